#pragma once
// Test support: Enter on a file of a panel, the item opened into the
// volume's editor file as a file the editor shows (every local fixture holds
// README.TXT of 68 bytes, empty.txt and docs/).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fs/common/volume_tree_test_support.h"
#include "volume/editor_link.h"

namespace zova::test {

inline void ExpectOpensAsFiles(FsVolume& volume) {
  std::map<std::string, Listed> byPath;
  for (const Listed& l : ListTree(volume)) byPath[l.path] = l;
  ASSERT_TRUE(byPath.count("README.TXT") && byPath.count("empty.txt") && byPath.count("docs"));
  FileRef editor;
  volume.editorFile = &editor;
  EXPECT_TRUE(volume.VolumeOpenNodeData(byPath["README.TXT"].id, 0, 0));
  EXPECT_EQ(editor.viewMode, EditorDefaultViewMode());
  EXPECT_EQ(FileRefGetSize(editor, false), 68);
  FileRefClose(editor);
  volume.editorFile = nullptr;
}

}  // namespace zova::test
