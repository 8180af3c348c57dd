#include "ui/tab_bar.h"

#include <gtest/gtest.h>

#include "ui/desktop_test_support.h"

namespace zova {
namespace {

using TabBarTest = DesktopTest;

TEST_F(TabBarTest, ListChangesMoveTheCurrentTabAsTheWindowsMove) {
  DesktopTabBar* bar = desktop->tabBar;
  const struct {
    int32_t count, current, newIndex, oldIndex;
    int32_t countAfter, currentAfter;
  } cases[] = {
      {3, 1, -1, 1, 2, -1},  // the current tab's window goes: no current tab
      {3, 2, -1, 0, 2, 1},   // a window before it goes: one to the left
      {3, 0, -1, 2, 2, 0},   // one behind it goes: it stays
      {2, 1, 0, -1, 3, 1},   // an insert does not move it
      {3, 0, 2, 0, 3, 2},    // the current one moves
      {0, -1, -1, 0, 0, -1},  // never below zero
  };
  for (const auto& c : cases) {
    bar->count = c.count;
    bar->current = c.current;
    DesktopTabBarItemsChanged(bar, c.newIndex, c.oldIndex);
    EXPECT_EQ(bar->count, c.countAfter) << c.newIndex << " " << c.oldIndex;
    EXPECT_EQ(bar->current, c.currentAfter) << c.newIndex << " " << c.oldIndex;
  }
  bar->count = desktop->windowCount;
  bar->current = -1;
}

TEST_F(TabBarTest, ARenameWhileBusyRedrawsOnceTheBusySectionsEnd) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {1}, false, nullptr, u"Old");
  OpenWindow(&MainLayoutRecord(), {1}, false, nullptr, u"Other");
  Pump();
  DesktopBusyEnter(desktop, true);
  DesktopBusyEnter(desktop, true);
  MultiPanelSetTitle(w, u"New");
  EXPECT_TRUE(desktop->tabBar->pendingRefresh);
  DesktopBusyEnter(desktop, false);
  Pump();
  EXPECT_EQ(Row(1).find("New"), std::string::npos);  // still held
  DesktopBusyEnter(desktop, false);
  EXPECT_FALSE(desktop->tabBar->pendingRefresh);
  Pump();
  EXPECT_NE(Row(1).find(" New "), std::string::npos);
}

TEST_F(TabBarTest, ATabChosenWhileAPanelIsBusyIsDeferred) {
  OpenWindow(&MainLayoutRecord(), {1}, false);
  MultiPanelWindow* second = OpenWindow(&MainLayoutRecord(), {1}, false);
  Panel(second, 1)->busy = true;
  ItemBarSelect(desktop->tabBar, 0);
  EXPECT_EQ(DesktopActiveWindow(desktop), second);
  EXPECT_EQ(desktop->tabBar->current, 1);
  EXPECT_EQ(desktop->deferredCommand, kCmdSelectTab);
  EXPECT_EQ(desktop->deferredInfo, 0u);
}

TEST_F(TabBarTest, ThereIsRoomForANewTabWhileEachKeepsThreeCells) {
  EXPECT_TRUE(DesktopTabBarRoom(desktop));
  std::vector<MultiPanelWindow*> windows;
  for (int i = 0; i < 25; ++i) windows.push_back(MultiPanelWindowNew(nullptr, nullptr, -1));
  EXPECT_TRUE(DesktopTabBarRoom(desktop));  // 26 x 3 = 78 < 80
  windows.push_back(MultiPanelWindowNew(nullptr, nullptr, -1));
  EXPECT_FALSE(DesktopTabBarRoom(desktop));
}

TEST_F(TabBarTest, APanelMovedToANewTabTakesItsSlotThereRightAfterItsWindow) {
  StandInDevice device;
  StandInVolume volume;
  MultiPanelWindow* host = OpenWindow(&MainLayoutRecord(), {0, 1, 2}, false, device.get(), u"Disk");
  host->volume = volume.get();
  OpenWindow(&MainLayoutRecord(), {1}, false);
  DesktopSelectTab(desktop, 0);
  PanelWindow* files = host->slots[1];
  DesktopMovePanelToNewTab(desktop, host->slots[0], true);  // the tree stays
  EXPECT_EQ(desktop->windowCount, 2);
  DesktopMovePanelToNewTab(desktop, files, true);
  ASSERT_EQ(desktop->windowCount, 3);
  MultiPanelWindow* moved = DesktopWindowAt(desktop, 1);
  EXPECT_EQ(moved->slots[1], files);
  EXPECT_EQ(files->host, moved);
  EXPECT_EQ(moved->device, device.get());
  EXPECT_EQ(moved->volume, volume.get());
  EXPECT_EQ(std::u16string(moved->tabTitle), u"Disk");
  EXPECT_EQ(MultiPanelPanelCount(host), 2);
  EXPECT_EQ(DesktopActiveWindow(desktop), moved);
}

}  // namespace
}  // namespace zova
