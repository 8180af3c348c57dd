// Enter on a file of an ext panel: the item opens into the volume's editor
// file as a file the editor shows; a folder or empty file opens its inode
// record.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fs/common/open_item_test_support.h"
#include "fs/ext/ext_test_device.h"
#include "fs/ext/ext_volume.h"
#include "volume/test_device.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

// An ext item without data (a folder, an empty file) shows its inode record;
// with the entry mode a file shows its record and a folder its entries.
void ExpectOpensInodeRecords(ExtVolume& volume) {
  std::map<std::string, test::Listed> byPath;
  for (const test::Listed& l : test::ListTree(volume)) byPath[l.path] = l;
  FileRef editor;
  volume.editorFile = &editor;
  struct Case {
    const char* path;
    int32_t mode;
    int32_t view;
  } cases[] = {
      {"empty.txt", 0, kExtViewInodeTable},
      {"docs", 0, kExtViewInodeTable},
      {"README.TXT", kExtOpenItemEntry, kExtViewInodeTable},
      {"docs", kExtOpenItemEntry, kExtViewDirectory},
  };
  for (const Case& c : cases) {
    ExtItemInfo info;
    ASSERT_TRUE(volume.ExtVolumeReadItem(byPath[c.path].id, info)) << c.path;
    EXPECT_TRUE(volume.VolumeOpenNodeData(byPath[c.path].id, 0, c.mode)) << c.path << " " << c.mode;
    EXPECT_EQ(editor.requestedViewType, c.view) << c.path << " " << c.mode;
    if (c.view == kExtViewInodeTable) {
      const int64_t at = editor.editorPosition * volume.reader().deviceSectorSize + editor.editorField;
      EXPECT_EQ(at, info.inodePosition - volume.reader().params().volumeStart) << c.path;
    }
  }
  FileRefClose(editor);
  volume.editorFile = nullptr;
}

TEST(ExtOpenItem, AFileOpensIntoTheEditorFileAndARecordItsInode) {
  test::RecordingViews views;
  test::TempFolder folder("zova-open-item");
  test::ExtDeviceVolume ext(folder.Unpack("local/ext4.img.xz", "volume.img"), 0);
  ASSERT_NE(ext.reader(), nullptr);
  ExtVolume extVolume(*ext.reader());
  test::ExpectOpensAsFiles(extVolume);
  ExpectOpensInodeRecords(extVolume);
}

}  // namespace
}  // namespace zova
