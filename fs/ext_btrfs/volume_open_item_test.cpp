// Enter on a file of an ext or Btrfs panel: the item opens into the
// volume's editor file as a file the editor shows, and a folder or an empty
// file opens nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fs/ext_btrfs/btrfs_test_fixture.h"
#include "fs/ext_btrfs/btrfs_volume.h"
#include "fs/ext_btrfs/ext_test_device.h"
#include "fs/ext_btrfs/ext_volume.h"
#include "fs/ext_btrfs/volume_tree_test_support.h"
#include "volume/editor_link.h"
#include "volume/test_device.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

void ExpectOpensAsFiles(FsVolume& volume) {
  std::map<std::string, test::Listed> byPath;
  for (const test::Listed& l : test::ListTree(volume)) byPath[l.path] = l;
  ASSERT_TRUE(byPath.count("README.TXT") && byPath.count("empty.txt") && byPath.count("docs"));
  FileRef editor;
  volume.editorFile = &editor;
  EXPECT_TRUE(volume.VolumeOpenNodeData(byPath["README.TXT"].id, 0, 0));
  EXPECT_EQ(editor.viewMode, EditorDefaultViewMode());
  EXPECT_EQ(FileRefGetSize(editor, false), 68);
  EXPECT_FALSE(volume.VolumeOpenNodeData(byPath["empty.txt"].id, 0, 0)) << "no data to show";
  EXPECT_EQ(editor.handle, nullptr);
  FileRefClose(editor);
  volume.editorFile = nullptr;
}

TEST(ExtBtrfsOpenItem, AFileOpensIntoTheEditorFile) {
  test::RecordingViews views;
  test::TempFolder folder("zova-open-item");
  test::ExtDeviceVolume ext(folder.Unpack("local/ext4.img.xz", "volume.img"), 0);
  ASSERT_NE(ext.reader(), nullptr);
  ExtVolume extVolume(*ext.reader());
  ExpectOpensAsFiles(extVolume);

  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume btrfsVolume(reader);
  ExpectOpensAsFiles(btrfsVolume);
}

}  // namespace
}  // namespace zova
