#include "volume/fs_view.h"

#include <gtest/gtest.h>

#include "volume/file_ref.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/test_device.h"
#include "volume/vfs_test_support.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

class FsViewTest : public ::testing::Test {
 protected:
  FsViewTest() : view(VfsTreeSource{nullptr, nullptr, test::kStandInFs, nullptr}, 0) {
    test::MakeFixedNodes(view);
    // Nodes 0, 1, 2 numbered 0, 5 and 9; the rest above.
    const int64_t numbers[] = {0, 5, 9, 20, 30, 40, 50, 60, 70};
    for (int32_t n = 0; n < kVfsFixedNodes; ++n) view.itemNumbers.Set(n, numbers[n]);
  }
  FsView view;
};

TEST_F(FsViewTest, OwnerKeysNameNodesAndEntries) {
  struct Case {
    int64_t key;
    bool found;
    VfsItemId item;
  };
  const Case cases[] = {
      {0, true, {0, kNodeItself}}, {3, true, {0, 2}}, {5, true, {1, kNodeItself}},
      {8, true, {1, 2}},           {9, true, {2, kNodeItself}}, {-1, false, {}},
  };
  for (const Case& c : cases) {
    VfsItemId item;
    ASSERT_EQ(FsViewOwnerToItem(view, c.key, item), c.found) << c.key;
    if (c.found) {
      EXPECT_EQ(item, c.item) << c.key;
    }
  }
  view.keyMap.Set(3, 8);
  view.keyMapLimit = 4;
  VfsItemId item;
  ASSERT_TRUE(FsViewOwnerToItem(view, 3, item));
  EXPECT_EQ(item, (VfsItemId{1, 2})) << "translated through the key map";
  EXPECT_FALSE(FsViewOwnerToItem(view, 2, item)) << "maps to 0";
  EXPECT_FALSE(FsViewOwnerToItem(view, 5, item)) << "above the limit";
}

TEST_F(FsViewTest, ClusterOwnersFromTheMap) {
  view.clusterMap = IntervalList::Create();
  view.clusterMap->IntervalListInsert(100, 10, 8 | kOwnerFirstRun);
  EXPECT_EQ(view.VfsHandleQuery(kQueryClusterMap, 0), 0u) << "a map that is not built yet";
  int32_t cursor = -1;
  EXPECT_FALSE(FsViewBlockOwner(view, cursor, 105).found);
  view.mapBuilt = 1;
  EXPECT_NE(view.VfsHandleQuery(kQueryClusterMap, 0), 0u);
  cursor = -1;
  const BlockOwnerResult owner = FsViewBlockOwner(view, cursor, 105);
  ASSERT_TRUE(owner.found);
  EXPECT_EQ(owner.item, (VfsItemId{1, 2})) << "the first-run flag does not change the owner";
  EXPECT_EQ(owner.start, 100);
  view.firstCluster = 2;
  OwnerOpen open;
  cursor = 0;
  const ClusterOwnerResult before = view.FsViewClusterOwner(0, cursor, 1, open);
  EXPECT_FALSE(before.found);
  EXPECT_EQ(cursor, -1) << "before the first cluster: no owner";
}

TEST_F(FsViewTest, GotoWithoutAMapAsksForOne) {
  test::RecordingViews views;
  test::PatternDisk disk(1 << 16);
  ASSERT_NE(disk.device(), nullptr);
  FsReader reader(disk.device(), test::kStandInFs);
  reader.runSource.regionSize = 1 << 16;
  reader.runSource.unitSize = 512;
  FsView v(VfsTreeSource{&reader, disk.device(), test::kStandInFs, nullptr}, 0);
  FileRef file;
  FileRefInitSectors(file, disk.device(), nullptr, 512);
  EditorPositionRecord at{&file, 4096};
  v.VfsHandleCommand(nullptr, kCmdGotoDirEntry, PayloadInfo<kCmdGotoDirEntry>(&at));
  EXPECT_TRUE(views.Posted(kCmdBuildClusterMap));
  EditorPositionRecord none{&file, -1};
  views.posted.clear();
  v.VfsHandleCommand(nullptr, kCmdGotoFileData, PayloadInfo<kCmdGotoFileData>(&none));
  EXPECT_TRUE(views.posted.empty()) << "no position: nothing";
  FileRefClose(file);
}

TEST_F(FsViewTest, PathPartsLeaveRoomForTheName) {
  test::NameMaker name;
  int32_t parent = kVfsVolumeNode;
  for (int i = 0; i < 12; ++i) {
    const VfsName n = name(u"folder" + std::u16string(1, char16_t(u'a' + i)));
    parent = test::AddChild(view, parent, 1000 + i, &n);
  }
  VfsEntryListAdd(view, parent, 0, 0, 0, VfsEntryCaption(), nullptr);
  char16_t buffer[128];
  int32_t room = 39;
  EXPECT_EQ(FsViewAppendPathPart(view, {parent, 0}, buffer, room), 0);
  EXPECT_EQ(room, 39);
  room = 60;
  const int32_t n = FsViewAppendPathPart(view, {parent, 0}, buffer, room);
  EXPECT_EQ(n, 41) << "40 characters of path and the backslash";
  EXPECT_EQ(buffer[n - 1], u'\\');
  EXPECT_EQ(room, 19);
}

}  // namespace
}  // namespace zova
