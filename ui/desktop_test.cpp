#include "ui/desktop.h"

#include <gtest/gtest.h>

#include "ui/desktop_test_support.h"
#include "ui/tab_bar.h"

namespace zova {
namespace {

struct Expected {
  Rect slot[4];
};

// The rects of slots 0-3 in a w x h window with the default splits and a
// one-row button bar, where no panel needs more than the split gives it.
Expected Unclamped(int preset, int32_t w, int32_t h) {
  const int32_t b = h - 1;  // the button bar's row
  const int32_t x1 = SplitCell(341, w), x2 = SplitCell(682, w), y1 = SplitCell(341, h), y2 = SplitCell(682, h);
  const Rect bar = MakeRect(0, b, w, h);
  switch (preset) {
    case 1: return {{MakeRect(0, 0, x1, b), MakeRect(x1, 0, x2, b), MakeRect(x2, 0, w, b), bar}};
    case 2: return {{MakeRect(0, 0, w, y1), MakeRect(0, y1, w, y2), MakeRect(0, y2, w, b), bar}};
    case 3: return {{MakeRect(0, 0, x1, b), MakeRect(x1, 0, w, y2), MakeRect(x1, y2, w, b), bar}};
    case 4: return {{MakeRect(0, 0, x1, y2), MakeRect(x1, 0, w, y2), MakeRect(0, y2, w, b), bar}};
    default: return {{MakeRect(0, 0, x2, y2), MakeRect(0, y2, x2, b), MakeRect(x2, 0, w, b), bar}};
  }
}

// On a 40 x 20 screen the windows are 40 x 17: the third row of panels
// would get 4 rows, so the split above it moves up to leave it the minimum
// of 5.
Expected Small(int preset) {
  const Rect bar = MakeRect(0, 16, 40, 17);
  switch (preset) {
    case 1: return Unclamped(1, 40, 17);
    case 2: return {{MakeRect(0, 0, 40, 6), MakeRect(0, 6, 40, 11), MakeRect(0, 11, 40, 16), bar}};
    case 3: return {{MakeRect(0, 0, 14, 16), MakeRect(14, 0, 40, 11), MakeRect(14, 11, 40, 16), bar}};
    case 4: return {{MakeRect(0, 0, 14, 11), MakeRect(14, 0, 40, 11), MakeRect(0, 11, 40, 16), bar}};
    default: return {{MakeRect(0, 0, 27, 11), MakeRect(0, 11, 27, 16), MakeRect(27, 0, 40, 16), bar}};
  }
}

class DesktopLayoutTest : public DesktopTest {
 protected:
  void Resize(int32_t w, int32_t h) { ScreenRoot()->SetBounds(MakeRect(0, 0, w, h)); }
  void ExpectLayout(MultiPanelWindow* window, const Expected& e, const char* what) {
    for (int slot = 0; slot < 4; ++slot)
      EXPECT_EQ(ViewBounds(window->slots[slot]), e.slot[slot]) << what << " slot " << slot;
  }
  PanelLayoutRecord records[3];
};

TEST_F(DesktopLayoutTest, EveryPanelOfEveryTabGetsItsPresetsRectsAtEachScreenSize) {
  const int presets[3][3] = {{1, 2, 3}, {4, 5, 1}, {3, 4, 5}};
  for (const auto& set : presets) {
    MultiPanelWindow* windows[3];
    for (int i = 0; i < 3; ++i) {
      records[i] = kMainLayoutDefaults;
      records[i].preset = set[i];
      windows[i] = OpenWindow(&records[i], {0, 1, 2}, true);
    }
    const struct {
      int32_t w, h;
    } screens[] = {{80, 25}, {60, 22}, {40, 20}};
    for (const auto& s : screens) {
      Resize(s.w, s.h);
      for (int i = 0; i < 3; ++i) {
        DesktopSelectTab(desktop, i);
        ASSERT_EQ(DesktopActiveWindow(desktop), windows[i]);
        // Three tabs: the windows start two rows below the menu row.
        EXPECT_EQ(ViewBounds(windows[i]), MakeRect(0, 3, s.w, s.h));
        const int32_t h = s.h - 3;
        const std::string what = "preset " + std::to_string(set[i]) + " at " + std::to_string(s.w);
        ExpectLayout(windows[i], s.w == 40 ? Small(set[i]) : Unclamped(set[i], s.w, h), what.c_str());
        EXPECT_TRUE(windows[i]->slots[0]->options & kOptOpenTop);
      }
    }
    Resize(80, 25);
    for (MultiPanelWindow* w : windows) DesktopCloseWindows(desktop, &w, 1, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(desktop->windowCount, 0);
  }
}

TEST_F(DesktopLayoutTest, ClosingDownToOneWindowHidesTheTabsAndMovesItUp) {
  MultiPanelWindow* first = OpenWindow(&MainLayoutRecord(), {0, 1, 2}, true);
  // One window: no tabs, the window starts right below the menu row.
  EXPECT_FALSE(desktop->tabBar->state & kStateVisible);
  EXPECT_EQ(ViewBounds(first), MakeRect(0, 1, 80, 25));
  ExpectLayout(first, Unclamped(3, 80, 24), "alone");
  MultiPanelWindow* second = OpenWindow(&MainLayoutRecord(), {1}, false);
  EXPECT_TRUE(desktop->tabBar->state & kStateVisible);
  EXPECT_EQ(ViewBounds(second), MakeRect(0, 3, 80, 25));
  DesktopSelectTab(desktop, 0);
  EXPECT_EQ(ViewBounds(first), MakeRect(0, 3, 80, 25));
  ExpectLayout(first, Unclamped(3, 80, 22), "two tabs");
  // Closing the only panel of a window closes it; the other one takes the
  // whole client area again.
  DesktopSelectTab(desktop, 1);
  DesktopCloseWindows(desktop, nullptr, 0, Panel(second, 1), nullptr, nullptr, true);
  EXPECT_EQ(desktop->windowCount, 1);
  EXPECT_EQ(DesktopActiveWindow(desktop), first);
  EXPECT_FALSE(desktop->tabBar->state & kStateVisible);
  EXPECT_EQ(ViewBounds(first), MakeRect(0, 1, 80, 25));
  EXPECT_FALSE(first->options & kOptOpenTop);
  ExpectLayout(first, Unclamped(3, 80, 24), "alone again");
}

TEST_F(DesktopLayoutTest, DraggingAPanelEdgeMovesTheSplitForEveryWindowOfTheRecord) {
  PanelLayoutRecord record = kMainLayoutDefaults;
  record.preset = 1;
  MultiPanelWindow* a = OpenWindow(&record, {0, 1, 2}, true);
  MultiPanelWindow* b = OpenWindow(&record, {0, 1, 2}, true);
  DesktopSelectTab(desktop, 0);
  // The tree panel's right edge from column 27 to 35: the file panel
  // shrinks from the left, the record follows.
  Rect r = ViewBounds(a->slots[0]);
  r.b.x = 35;
  ViewLocate(a->slots[0], r);
  EXPECT_EQ(ViewBounds(a->slots[0]), MakeRect(0, 0, 35, 21));
  EXPECT_EQ(ViewBounds(a->slots[1]), MakeRect(35, 0, 54, 21));
  EXPECT_EQ(record.xSplit[0], 35 * 1024 / 80);
  // Too far for the file panel's 10 columns: the split to its right is
  // pushed along.
  r.b.x = 50;
  ViewLocate(a->slots[0], r);
  EXPECT_EQ(ViewBounds(a->slots[0]), MakeRect(0, 0, 50, 21));
  EXPECT_EQ(ViewBounds(a->slots[1]), MakeRect(50, 0, 60, 21));
  EXPECT_EQ(ViewBounds(a->slots[2]), MakeRect(60, 0, 80, 21));
  EXPECT_EQ(record.xSplit[1], 60 * 1024 / 80);
  DesktopSelectTab(desktop, 1);
  ScreenRoot()->SetBounds(MakeRect(0, 0, 79, 25));
  EXPECT_EQ(ViewBounds(b->slots[0]).b.x, SplitCell(record.xSplit[0], 79));
  ScreenRoot()->SetBounds(MakeRect(0, 0, 80, 25));
}

TEST_F(DesktopLayoutTest, WithoutAPresetPanelsKeepTheirBoundsAndTheRecordStays) {
  PanelLayoutRecord record = kMainLayoutDefaults;
  record.preset = 0;
  MultiPanelWindow* w = OpenWindow(&record, {0, 1}, false);
  const Rect before = ViewBounds(w->slots[1]);
  ViewLocate(w->slots[0], MakeRect(2, 2, 30, 12));
  EXPECT_EQ(ViewBounds(w->slots[0]), MakeRect(2, 2, 30, 12));
  EXPECT_EQ(ViewBounds(w->slots[1]), before);
  EXPECT_EQ(record, [] {
    PanelLayoutRecord r = kMainLayoutDefaults;
    r.preset = 0;
    return r;
  }());
}

TEST_F(DesktopTest, NextTabWrapsAndDoesNothingWithOneWindow) {
  MultiPanelWindow* a = OpenWindow(&MainLayoutRecord(), {1}, false);
  DesktopNextTab(desktop);
  EXPECT_EQ(DesktopActiveWindow(desktop), a);
  MultiPanelWindow* b = OpenWindow(&MainLayoutRecord(), {1}, false);
  MultiPanelWindow* c = OpenWindow(&MainLayoutRecord(), {1}, false);
  EXPECT_EQ(DesktopActiveWindow(desktop), c);
  EXPECT_EQ(desktop->tabBar->current, 2);
  ViewSendCommand(desktop, kCmdNextTab, 0);
  EXPECT_EQ(DesktopActiveWindow(desktop), a);
  EXPECT_EQ(desktop->tabBar->current, 0);
  EXPECT_TRUE(ViewIsVisible(a));
  EXPECT_FALSE(ViewIsVisible(b));
  EXPECT_FALSE(ViewIsVisible(c));
  EXPECT_EQ(UiFocusedView()->linkedWindow, a->slots[1]);
}

TEST_F(DesktopTest, ASwitchBeforeThePaintsRanShowsTheNewTabRow) {
  OpenWindow(&MainLayoutRecord(), {0, 1}, false, nullptr, u"One");
  OpenWindow(&MainLayoutRecord(), {0, 1}, false, nullptr, u"Two");
  DesktopSelectTab(desktop, 0);  // the hidden window's paints are still queued
  Pump();
  const std::string tabs = Row(1);
  EXPECT_NE(tabs.find(" One "), std::string::npos);
  EXPECT_NE(tabs.find(" Two "), std::string::npos);
  for (int x = 0; x < 80; ++x) ASSERT_EQ(Char(x, 1), CellAt(Screen.draw, x, 1).ch) << x;  // nothing left unshown
}

// A panel with a menu tree of its own.
class MenuPanel : public TestPanel {
 public:
  explicit MenuPanel(MultiPanelWindow* host) : TestPanel(host, kPanelKindEditor) {
    MenuBuilder b;
    MenuBuilderBegin(b);
    MenuBuilderBeginSubmenu(b, TextPtr("&Edit"));
    MenuBuilderAddItem(b, TextPtr("&Undo"), false, 500, nullptr);
    MenuBuilderEndSubmenu(b);
    menu = b.root;
  }
  ~MenuPanel() override { MenuFree(menu); }
  Menu* GetMenu() override { return menu; }
  Menu* menu;
};

TEST_F(DesktopTest, TheMenuBarIsTheFocusedPanelsTreeAndStaysItsOwners) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {1}, false);
  auto* editor = new MenuPanel(w);
  PanelWindowShow(editor);
  MultiPanelAttach(w, editor, kSlotEditor, true);
  DesktopUpdateMenuBar(desktop, editor->content, 0);
  EXPECT_EQ(desktop->menuBar, editor->menu);
  DesktopUpdateMenuBar(desktop, w->slots[1], 0);  // neither the panel nor the desktop has one
  EXPECT_EQ(desktop->menuBar, nullptr);
  DesktopUpdateMenuBar(desktop, editor, 0);
  EXPECT_EQ(desktop->menuBar, editor->menu);
  // The desktop goes first and leaves the tree to its panel.
}

TEST_F(DesktopTest, ClickingATabSwitchesToItsWindow) {
  MultiPanelWindow* a = OpenWindow(&MainLayoutRecord(), {0, 1}, false, nullptr, u"First");
  OpenWindow(&MainLayoutRecord(), {1}, false, nullptr, u"Second");
  Rect tab;
  ItemBarItemRect(desktop->tabBar, 0, tab);
  Point at;
  ViewMakeGlobal(desktop->tabBar, tab.a, at);
  UiEvent click = MouseEvent(kEventMouseDown, at.x + 1, at.y);
  UiRouteEvent(click);
  EXPECT_EQ(DesktopActiveWindow(desktop), a);
  EXPECT_EQ(desktop->tabBar->current, 0);
  char16_t text[16];
  desktop->tabBar->GetItemText(1, text, 15);
  EXPECT_EQ(std::u16string(text), u"Second");
}

TEST_F(DesktopTest, ATabChosenWhileAPanelIsBusyIsSwitchedOnceTheBusyPanelIsDone) {
  OpenWindow(&MainLayoutRecord(), {1}, false);
  MultiPanelWindow* second = OpenWindow(&MainLayoutRecord(), {1}, false);
  TestPanel* busy = Panel(second, 1);
  busy->busy = true;
  EXPECT_FALSE(DesktopSelectTab(desktop, 0));
  EXPECT_EQ(desktop->deferredCommand, kCmdSelectTab);
  EXPECT_TRUE(DesktopIsDeferredFor(desktop, busy->content));
  bool done = false;
  for (int pass = 0; pass < 3; ++pass) {  // passes of the main loop while it stays busy
    desktop->SetEnabled(true);
    desktop->ResetPass();
    AppIdleWork(&done);
    EXPECT_EQ(DesktopActiveWindow(desktop), second);
  }
  busy->busy = false;
  desktop->SetEnabled(true);
  desktop->ResetPass();
  AppIdleWork(&done);
  EXPECT_EQ(DesktopIndexOf(desktop, DesktopActiveWindow(desktop)), 0);
  EXPECT_EQ(desktop->deferredCommand, 0);
  EXPECT_EQ(desktop->deferredTarget, nullptr);
}

TEST_F(DesktopTest, ADeferredCommandIsDroppedWhenItsTargetIsDisabled) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {1}, false);
  Panel(w, 1)->busy = true;
  auto* target = new TestPanel(w, kPanelKindEditor);
  PanelWindowShow(target);
  MultiPanelAttach(w, target, 2, false);
  EXPECT_FALSE(DesktopCurrentIdleOrDefer(target, 700, 5));
  target->SetEnabled(false);
  Panel(w, 1)->busy = false;
  desktop->SetEnabled(true);
  DesktopRunDeferred(desktop);
  EXPECT_EQ(target->Count(700), 0);
  EXPECT_EQ(desktop->deferredCommand, 0);
  // An enabled target gets it exactly once.
  target->SetEnabled(true);
  Panel(w, 1)->busy = true;
  EXPECT_FALSE(DesktopCurrentIdleOrDefer(target, 700, 5));
  Panel(w, 1)->busy = false;
  desktop->SetEnabled(true);
  DesktopRunDeferred(desktop);
  DesktopRunDeferred(desktop);
  EXPECT_EQ(target->Count(700), 1);
}

TEST_F(DesktopTest, BroadcastsReachEveryPanelOfTheMatchingWindows) {
  StandInDevice deviceA, deviceB;
  StandInVolume volume;
  MultiPanelWindow* a1 = OpenWindow(&MainLayoutRecord(), {0, 1, 2}, false, deviceA.get());
  MultiPanelWindow* a2 = OpenWindow(&MainLayoutRecord(), {1}, false, deviceA.get());
  MultiPanelWindow* b = OpenWindow(&MainLayoutRecord(), {1, 2}, false, deviceB.get());
  a2->volume = volume.get();
  auto received = [&](MultiPanelWindow* w) {
    int n = 0;
    for (int s = 0; s < kPanelSlots; ++s)
      if (w->slots[s]) n += Panel(w, s)->Count(600);
    return n;
  };
  DesktopBroadcastCommand(desktop, nullptr, nullptr, 600, 0);
  EXPECT_EQ(received(a1) + received(a2) + received(b), 6);
  DesktopBroadcastCommand(desktop, deviceA.get(), nullptr, 600, 0);
  EXPECT_EQ(received(a1), 6);
  EXPECT_EQ(received(a2), 2);
  EXPECT_EQ(received(b), 2);
  DesktopBroadcast(deviceA.get(), VolumeBinding::Unbound(), 600, 0);  // the device's windows without a volume
  EXPECT_EQ(received(a1), 9);
  EXPECT_EQ(received(a2), 2);
  MultiPanelWindow** bound = nullptr;
  EXPECT_EQ(DesktopWindowsBoundTo(desktop, deviceB.get(), volume.get(), &bound), 1);  // by volume alone
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound[0], a2);
  delete[] bound;
  EXPECT_EQ(DesktopFindPanel(deviceB.get(), nullptr, kPanelKindFiles), b->slots[1]);
}

TEST_F(DesktopTest, TabAndShiftTabMoveThroughTheFocusablePanels) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {0, 1, 2}, true);
  ASSERT_TRUE(Panel(w, 0)->Activate());
  EXPECT_EQ(w->currentPanel, w->slots[0]);
  UiEvent tab = KeyEvent(kKeyTab);
  UiRouteEvent(tab);
  EXPECT_EQ(w->currentPanel, w->slots[1]);
  UiRouteEvent(tab = KeyEvent(kKeyTab));
  UiRouteEvent(tab = KeyEvent(kKeyTab));  // past the editor into the button row
  EXPECT_EQ(w->currentPanel, w->slots[3]);
  UiRouteEvent(tab = KeyEvent(kKeyTab));
  EXPECT_EQ(w->currentPanel, w->slots[0]);
  UiEvent back = KeyEvent(kKeyShiftTab);
  UiRouteEvent(back);
  EXPECT_EQ(w->currentPanel, w->slots[3]);
  EXPECT_EQ(UiFocusedView()->owner, w->slots[3]->current);
}

// Back to the panel that was active before (Esc in an editor opened from a
// file list); a panel that went away is not returned to.
TEST_F(DesktopTest, ReturnToPreviousActivatesThePanelActiveBefore) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {0, 1, 2}, false);
  ASSERT_TRUE(Panel(w, 1)->Activate());
  ASSERT_TRUE(Panel(w, 2)->Activate());
  EXPECT_EQ(desktop->previous, w->slots[1]);
  ASSERT_TRUE(DesktopReturnToPrevious(desktop));
  EXPECT_EQ(w->currentPanel, w->slots[1]);
  EXPECT_EQ(desktop->previous, w->slots[2]);
  PanelWindow* gone = w->slots[2];
  MultiPanelRemovePanel(w, gone, true, false);
  EXPECT_NE(desktop->previous, gone);
  ViewDestroy(gone);
  EXPECT_FALSE(DesktopReturnToPrevious(desktop));
  EXPECT_EQ(w->currentPanel, w->slots[1]);
}

}  // namespace
}  // namespace zova
