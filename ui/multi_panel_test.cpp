#include "ui/multi_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/desktop_test_support.h"

namespace zova {
namespace {

using MultiPanelTest = DesktopTest;

TEST_F(MultiPanelTest, APanelMovedToAnotherWindowLeavesItsOldWindow) {
  MultiPanelWindow* a = OpenWindow(&MainLayoutRecord(), {0, 1, 2}, false);
  PanelWindow* moving = a->slots[2];
  MultiPanelSetCurrent(a, moving, false);
  MultiPanelWindow* b = OpenWindow(&MainLayoutRecord(), {0}, false);
  // a is no longer active: it gets its first focusable panel as current.
  MultiPanelSetPanel(b, 1, moving, true, false);
  EXPECT_EQ(MultiPanelSlotOf(a, moving), -1);
  EXPECT_EQ(MultiPanelSlotOf(b, moving), 1);
  EXPECT_EQ(moving->host, b);
  EXPECT_EQ(moving->owner, b);
  EXPECT_EQ(a->currentPanel, a->slots[0]);
  // a is laid out again for two panels: the file panel takes the rest.
  DesktopSelectTab(desktop, 0);
  EXPECT_EQ(ViewBounds(a->slots[1]).b.y, 22);
  // The same panel into the slot it holds changes nothing.
  const Rect before = ViewBounds(moving);
  MultiPanelSetPanel(b, 1, moving, true, true);
  EXPECT_EQ(ViewBounds(moving), before);
  EXPECT_EQ(MultiPanelPanelCount(b), 2);
}

TEST_F(MultiPanelTest, RemovingTheFocusedPanelFocusesTheFirstRemainingOne) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {0, 1, 2}, false);
  PanelWindow* focused = w->slots[2];
  ASSERT_EQ(w->currentPanel, focused);
  MultiPanelRemovePanel(w, focused, true, true);
  ViewDestroy(focused);
  EXPECT_EQ(w->currentPanel, w->slots[0]);
  MultiPanelUpdateIndicator(w);
  EXPECT_EQ(desktop->indicator, w->slots[0]);
  // The last panel: only the indicator is updated.
  PanelWindow* second = w->slots[1];
  MultiPanelRemovePanel(w, second, true, true);
  ViewDestroy(second);
  PanelWindow* last = w->slots[0];
  MultiPanelRemovePanel(w, last, true, true);
  ViewDestroy(last);
  EXPECT_EQ(MultiPanelPanelCount(w), 0);
  EXPECT_EQ(desktop->indicator, nullptr);
}

TEST_F(MultiPanelTest, PanelQueriesFollowTheSlots) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {0, 4}, false);
  w->currentPanel = nullptr;
  // Two panels could take the focus and none is current: no active panel.
  EXPECT_EQ(MultiPanelActivePanelEx(w, true), nullptr);
  EXPECT_EQ(MultiPanelNextPanel(w, w->slots[4], true), w->slots[0]);  // wraps
  EXPECT_EQ(MultiPanelNextPanel(w, w->slots[0], false), w->slots[4]);
  PanelWindow* strip = w->slots[4];
  MultiPanelRemovePanel(w, strip, false, false);
  ViewDestroy(strip);
  EXPECT_EQ(MultiPanelActivePanelEx(w, true), w->slots[0]);
  EXPECT_EQ(MultiPanelNextPanel(w, w->slots[0], true), w->slots[0]);
  EXPECT_TRUE(MultiPanelIsSingle(w));
  MultiPanelSetSlotShown(w, kSlotEditor, true);
  EXPECT_FALSE(MultiPanelIsSingle(w));
  const std::u16string hundred(100, u'x');
  MultiPanelSetTitle(w, hundred.c_str());
  EXPECT_EQ(std::u16string(w->tabTitle), hundred.substr(0, kTabTitleMax));
}

TEST_F(MultiPanelTest, AWindowOpenedBesideAnotherStartsBelowTheTabsWithOpenTopFrames) {
  MultiPanelWindow* first = OpenWindow(&MainLayoutRecord(), {1}, false);
  EXPECT_EQ(first->options & kOptOpenTop, 0);
  MultiPanelWindow* second = MultiPanelWindowNew(nullptr, nullptr, -1);
  EXPECT_EQ(ViewBounds(second), MakeRect(0, 3, 80, 25));
  EXPECT_TRUE(second->options & kOptOpenTop);
  auto* panel = new TestPanel(second, kPanelKindFiles);
  PanelWindowShow(panel);
  MultiPanelAttach(second, panel, 1, true);
  EXPECT_TRUE(panel->options & kOptOpenTop);
  // A new window for the active window's device goes right after it.
  StandInDevice device;
  first->device = device.get();
  DesktopSelectTab(desktop, 0);
  MultiPanelWindow* third = MultiPanelWindowNew(device.get(), nullptr, -1);
  EXPECT_EQ(DesktopIndexOf(desktop, third), 1);
  EXPECT_EQ(DesktopIndexOf(desktop, second), 2);
}

TEST_F(MultiPanelTest, ANegativeSplitCountsCellsFromItsEdgeAndStaysACount) {
  PanelLayoutRecord record = kMainLayoutDefaults;
  record.preset = 5;
  record.xSplit[1] = -15;
  MultiPanelWindow* w = OpenWindow(&record, {0, 1, 2}, false);
  EXPECT_EQ(ViewBounds(w->slots[2]), MakeRect(65, 0, 80, 24));
  Rect r = ViewBounds(w->slots[2]);
  r.a.x = 60;
  ViewLocate(w->slots[2], r);
  EXPECT_EQ(record.xSplit[1], -20);
  EXPECT_EQ(ViewBounds(w->slots[0]), MakeRect(0, 0, 60, SplitCell(682, 24)));
}

TEST_F(MultiPanelTest, CtrlArrowsNudgeTheCurrentPanelsSplit) {
  PanelLayoutRecord record = kMainLayoutDefaults;
  record.preset = 1;
  MultiPanelWindow* w = OpenWindow(&record, {0, 1, 2}, false);
  ASSERT_TRUE(w->slots[1]->Activate());
  UiEvent key = KeyEvent(0x4D08);  // Alt+Right: the file panel's right edge
  UiRouteEvent(key);
  EXPECT_EQ(ViewBounds(w->slots[1]).b.x, 55);
  EXPECT_EQ(ViewBounds(w->slots[2]).a.x, 55);
  UiRouteEvent(key = KeyEvent(0x4808));  // Alt+Up: no split above or below it
  EXPECT_NE(key.kind, kEventNone);
}

// After a split moves, the screen shows what a full redraw shows: the
// panel that shrank draws its frame at its new edge too (a panel that had
// been invalidated while larger used to keep that request for ever and
// ignore later ones).
TEST_F(MultiPanelTest, AMovedSplitLeavesNoStaleCells) {
  PanelLayoutRecord record = kMainLayoutDefaults;
  record.preset = 1;
  MultiPanelWindow* w = OpenWindow(&record, {0, 1, 2}, false);
  ASSERT_TRUE(w->slots[2]->Activate());
  auto screen = [&] {
    std::string all;
    for (int y = 0; y < 25; ++y) all += Row(y) + "\n";
    return all;
  };
  Pump();
  for (const uint16_t key : {uint16_t(0x4B08), uint16_t(0x4D08), uint16_t(0x4D08)}) {
    UiEvent e = KeyEvent(key);
    UiRouteEvent(e);
    Pump();
    const std::string after = screen();
    ViewRedraw(desktop);
    Pump();
    EXPECT_EQ(after, screen()) << std::hex << key;
  }
}

}  // namespace
}  // namespace zova
