// Enter on a file of a Btrfs panel: the item opens into the volume's editor
// file as a file the editor shows; a folder or empty file opens nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fs/btrfs/btrfs_test_fixture.h"
#include "fs/btrfs/btrfs_volume.h"
#include "fs/common/open_item_test_support.h"
#include "volume/test_device.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

TEST(BtrfsOpenItem, AFileOpensIntoTheEditorFileAndAnEmptyOneNothing) {
  test::RecordingViews views;
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume btrfsVolume(reader);
  test::ExpectOpensAsFiles(btrfsVolume);
  FileRef editor;
  btrfsVolume.editorFile = &editor;
  std::map<std::string, test::Listed> byPath;
  for (const test::Listed& l : test::ListTree(btrfsVolume)) byPath[l.path] = l;
  EXPECT_FALSE(btrfsVolume.VolumeOpenNodeData(byPath["empty.txt"].id, 0, 0)) << "no data to show";
  EXPECT_EQ(editor.handle, nullptr);
}

}  // namespace
}  // namespace zova
