/*
 * Drives a whole cluster map window over a FAT16 image by commands and checks its status text,
 * cursor, menu and screen. The fixture pushes a map place onto a navigation history, opens the
 * window from it and attaches it to a host. The tests then switch between one cell per cluster and
 * one per fragment, and free and rebuild the map under the open window.
 */
#include "editor/ui/cluster_map_window.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "fs/fat/editor/ui/fat_cluster_map_test_support.h"
#include "ui/menu.h"
#include "ui/multi_panel.h"

namespace zova {
namespace {

std::string Utf8(const char16_t* text) {
  char out[1024];
  WideToUtf8(text, out, -1, 1023);
  return out;
}

// A cluster map window over fat16.img opened as the editor opens it: the
// history's current entry is the map's, an editor place before it.
class ClusterMapWindowTest : public test::Fat16MapTest {
 protected:
  void SetUp() override {
    Fat16MapTest::SetUp();
    host = MultiPanelWindowNew(&device(), nullptr, -1);
    host->ShowWindow();
    auto* history = new NavigationHistory;
    NavHistoryPush(*history, WholeDevice(), true, {}, 0, 0);
    FileRef place = WholeDevice(kViewModeClusterMap);
    // For a cluster map place this field carries the cluster the cursor opens on.
    place.editorField = 340;  // fragmented.bin
    NavHistoryPush(*history, place, true, {}, 0, 0);
    window = OpenClusterMap(host, history, reader.get());
    ASSERT_NE(window, nullptr);
    PanelWindowShow(window);
    MultiPanelAttach(host, window, kSlotEditor, true);
    window->HandleCommand(kCmdPlaceCursor, 1);
  }
  // Runs before the base fixture's destructor, so the window is gone before the volume and reader
  // it shows.
  void TearDown() override { ViewDestroy(host); }
  ClusterMapView* View() { return window->mapView; }
  std::string Info() { return Utf8(window->infoText); }
  int64_t Cursor() {
    // Stays -1 if the command writes no position.
    int64_t at = -1;
    ViewHandleCommand<kCmdClusterMapCursor>(window, &at);
    return at;
  }

  MultiPanelWindow* host = nullptr;
  ClusterMapWindow* window = nullptr;
};

TEST_F(ClusterMapWindowTest, OpensOnTheEntrysPositionAndNamesTheFileThere) {
  EXPECT_EQ(window->windowKind, kPanelKindClusterMap);
  EXPECT_EQ(Utf8(window->storedTitle), "Cluster Map");
  EXPECT_EQ(MultiPanelSlotOf(host, window), kSlotTree) << "the first slot, while it is free";
  EXPECT_EQ(Cursor(), 340);
  // The total is 8145 because clusters count from 0 to 8144; the vcn is 340 - 339 = 1.
  EXPECT_EQ(Info(), "[340/8145] fragmented.bin vcn: 1") << Info();
  // The status bar is the window's bottom client row.
  const Point bottom{window->origin.x + 1, window->origin.y + window->size.y - 2};
  EXPECT_EQ(ScreenRows()[size_t(bottom.y)].substr(size_t(bottom.x), 12), "[340/8145] f");
  EXPECT_EQ(window->GetHintMask(), 1841u | 0x80000u) << "[Enter] Open file data, [Esc] Back";
  int64_t cluster = 3000;
  ViewHandleCommand<kCmdClusterMapGoto>(window, &cluster);
  EXPECT_EQ(Cursor(), 3000);
  EXPECT_EQ(Info(), "[3000/8145] ") << "a free cluster";
  EXPECT_EQ(window->GetHintMask(), 1859u | 0x80000u);
}

TEST_F(ClusterMapWindowTest, CompactModeKeepsTheCursorsFragmentAndBack) {
  window->HandleCommand(kCmdClusterMapCompact, 0);
  ASSERT_FALSE(View()->clusterMode);
  EXPECT_TRUE(ClusterMapRememberedCompact()) << "for the next map";
  EXPECT_EQ(View()->cellCount, 16) << "fsstat's 16 chains";
  EXPECT_EQ(View()->cursorFragment, 12) << "fragmented.bin's first fragment";
  // In compact mode the cursor stands for a whole fragment and reports its first cluster, so 340
  // becomes 339.
  EXPECT_EQ(Cursor(), 339);
  EXPECT_EQ(Info(), "[339/8145] fragmented.bin vcn: 0 len: 3 gap: 0") << "frag/after.bin follows at 342";
  Menu* menu = MenuNew();
  MenuAddItem(menu, TextPtr("Cluster Map Compact Mode"), int16_t(kCmdClusterMapCompact));
  // Disabled first, so the enabled state checked below must come from PanelMenuState.
  MenuEnableCommand(menu, int16_t(kCmdClusterMapCompact), false);
  window->PanelMenuState(menu, false);
  const MenuItem* item = MenuFindItemByCommand(menu, int16_t(kCmdClusterMapCompact), true);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Enabled());
  EXPECT_TRUE(item->flags & kMenuChecked);
  int64_t cluster = 346;
  ViewHandleCommand<kCmdClusterMapGoto>(window, &cluster);
  // Fragment 12 is clusters 339 to 341, 13 is 342 and 343, and 14 is 344 to 349.
  EXPECT_EQ(View()->cursorFragment, 14) << "the fragment holding 346";
  window->HandleCommand(kCmdClusterMapCompact, 0);
  EXPECT_TRUE(View()->clusterMode);
  EXPECT_EQ(Cursor(), 344) << "the fragment's first cluster";
  window->PanelMenuState(menu, false);
  EXPECT_FALSE(item->flags & kMenuChecked);
  MenuFree(menu);
  // The remembered mode outlives the window, so it is reset or later tests would open their maps
  // compact.
  ClusterMapRememberedCompact() = false;
}

TEST_F(ClusterMapWindowTest, AFreedMapLeavesTheAreaBlankUntilItIsBuiltAgain) {
  const int64_t cells = View()->cellCount;
  FsViewFreeClusterMap(*volume);
  // The window learns of a freed or rebuilt map through this command, so it is sent after each
  // change.
  ViewHandleCommand<kCmdClusterMapChanged>(window, volume.get());
  EXPECT_EQ(View()->cellCount, cells) << "kept without a map";
  EXPECT_EQ(Info(), "[340/8145] ") << "no look-up without a map";
  const Point cell = CellPoint(View(), 340);
  // The cell's point is relative to the view; the 1 added each way steps over the window frame.
  const Point at{window->origin.x + 1 + cell.x, window->origin.y + 1 + cell.y};
  EXPECT_EQ(ScreenRows()[size_t(at.y)][size_t(at.x)], ' ');
  FsViewCreateClusterMap(*volume);
  ViewHandleCommand<kCmdClusterMapChanged>(window, volume.get());
  EXPECT_EQ(Info(), "[340/8145] fragmented.bin vcn: 1");
  // Cluster 340 is the middle of 339 to 341, so its cell shows the inner glyph again.
  EXPECT_EQ(ScreenRows()[size_t(at.y)][size_t(at.x)], '=');
}

}  // namespace
}  // namespace zova
