#include "ui/menu_view.h"

#include <gtest/gtest.h>

#include "ui/colors.h"
#include "ui/glyphs.h"
#include "ui/ui_test_support.h"
#include "ui/window.h"

namespace zova {
namespace {

constexpr uint16_t kDown = 0x5000, kUp = 0x4800, kRight = 0x4D00, kLeft = 0x4B00, kEnter = 0x1C00, kEsc = 0x0100;

// A view whose timer message takes a picture of the screen once the paints
// queued before it are done; a timer id n first goes round the queue n times.
class Camera : public View {
 public:
  Camera() : View(MakeRect(0, 0, 1, 1)) {}
  void OnTimer(uint32_t id) override {
    if (id > 0) {
      UiPostEvent(this, kEventMessage, kViewMsgTimer, id - 1);
      return;
    }
    UiDispatchMessages();
    rows.clear();
    attrs.clear();
    for (int y = 0; y < 25; ++y) {
      std::string r, a;
      for (int x = 0; x < 80; ++x) {
        const Cell c = CellAt(Screen.shadow, x, y);
        r += char(c.ch);
        a += char(c.attr);
      }
      rows.push_back(r);
      attrs.push_back(a);
    }
  }
  std::vector<std::string> rows, attrs;
};

class MenuRunTest : public UiTest {
 protected:
  MenuRunTest() {
    camera = new Camera;
    GroupInsertAt(ScreenRoot(), camera, kViewBack);
    owner = new Probe("owner", MakeRect(0, 0, 80, 25), &log, ' ', kEventCommand);
    GroupAdd(ScreenRoot(), owner);
    Pump();
  }
  // A, separator, B, C (disabled), D.
  static Menu* Popup() {
    Menu* m = MenuNew();
    MenuAddItem(m, TextPtr("&Alpha"), 1);
    MenuAddSeparator(m);
    MenuAddItem(m, TextPtr("&Beta"), 2);
    MenuAddItem(m, TextPtr("&Gamma"), 3);
    MenuEnableCommand(m, 3, false);
    MenuAddItem(m, TextPtr("&Delta"), 4);
    return m;
  }
  void Keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) PostKey(k);
  }
  void Snapshot(uint32_t rounds = 0) { UiPostEvent(camera, kEventMessage, kViewMsgTimer, rounds); }
  std::vector<Seen> log;
  Camera* camera;
  Probe* owner;
};

TEST_F(MenuRunTest, KeysMoveOverEnabledItemsAndTheNextRunStartsWhereThisOneEnded) {
  Menu* m = Popup();
  Keys({kDown, kDown, kEnter});
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 2);
  EXPECT_EQ(MenuMarkedItem(m)->command, 2);
  EXPECT_EQ(ScreenRoot()->Count(), 2);  // the box is gone
  Keys({kDown, kEnter});  // from Beta, over the disabled Gamma
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 4);
  Keys({kUp, kUp, kEnter});  // cyclic, skipping the separator
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 1);
  MenuFree(m);
}

TEST_F(MenuRunTest, TheBoxShowsAFrameAndTheCurrentItemHighlighted) {
  Menu* m = Popup();
  MenuMarkCommand(m, 1);  // opens with Alpha current
  Snapshot();
  PostKey(kEsc);
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 0);
  ASSERT_EQ(camera->rows.size(), 25u);
  // The box: 5 + 6 columns wide at (10, 5), the frame one column in.
  EXPECT_EQ(uint8_t(camera->rows[5][11]), UiGlyph(kGlyphWindowFrame, 0));
  EXPECT_EQ(camera->rows[6].substr(12, 6), " Alpha");
  EXPECT_EQ(uint8_t(camera->attrs[6][14]), ColorText(ColorGet(kColorMenuCurrent)));
  EXPECT_EQ(uint8_t(camera->attrs[8][14]), ColorText(ColorGet(kColorMenuBox)));
  EXPECT_EQ(uint8_t(camera->attrs[8][13]), ColorHotKey(ColorGet(kColorMenuBox)));  // the hot-key letter
  EXPECT_EQ(uint8_t(camera->rows[7][13]), UiGlyph(kGlyphFrame, 1));  // the separator line
  EXPECT_EQ(uint8_t(camera->attrs[12][13]), kShadowAttr);            // the box casts a shadow
  MenuFree(m);
}

TEST_F(MenuRunTest, EscPostsNothingAndTheMenuIsFreed) {
  PostKey(kEsc);
  EXPECT_TRUE(PopupMenuRun(owner, {10, 5}, Popup(), 0, 0));  // ASan checks the free
  UiEvent e;
  EXPECT_FALSE(EventQueueFind(&e, kEventCommand, 0));
  EXPECT_FALSE(PopupMenuRun(nullptr, {10, 5}, nullptr, kPopupKeepMenu, 0));
}

TEST_F(MenuRunTest, TheChosenCommandIsPostedToTheOwner) {
  Keys({kDown, kEnter});
  EXPECT_TRUE(PopupMenuRun(owner, {10, 5}, Popup(), kPopupSwapCommand, 500));
  UiEvent e;
  ASSERT_TRUE(EventQueueFind(&e, kEventCommand, 0));
  EXPECT_EQ(e.code(), 500);  // the info became the command
  EXPECT_EQ(e.info(), 1u);
  EXPECT_EQ(e.target(), owner);
}

TEST_F(MenuRunTest, AClickOnAnItemChoosesItAndAClickOutsideEndsTheMenu) {
  Menu* m = Popup();
  // Beta is the third row inside the box at (10, 5): row 8.
  EventPost(MouseEvent(kEventMouseDown, 14, 8));
  EventPost(MouseEvent(kEventMouseUp, 14, 8, 0));
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 2);
  EventPost(MouseEvent(kEventMouseDown, 60, 20));
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 0);
  UiEvent e;
  ASSERT_TRUE(EventQueueFind(&e, kEventMouseDown, 0));  // the click takes effect where it landed
  EXPECT_EQ(e.column(), 60);
  MenuFree(m);
}

TEST_F(MenuRunTest, SubmenusOpenWithRightAndCloseWithLeft) {
  Menu* sub = MenuNew();
  MenuAddItem(sub, TextPtr("&Xray"), 7);
  MenuAddItem(sub, TextPtr("&Yoke"), 8);
  Menu* m = MenuNew();
  MenuAddItem(m, TextPtr("&Alpha"), 1);
  MenuAddSubmenu(m, sub, TextPtr("&Sub"));
  Keys({kDown, kDown, kRight, kDown, kDown, kEnter});
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 8);
  Keys({kRight, kLeft, kDown, kEnter});  // Sub is current again; Left closes, Down wraps
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 1);
  Keys({kRight, kEsc, kEsc});  // the first Esc closes only the submenu
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 0);
  PostKey(0x2D00, 'x');  // a hot key of the submenu is not one of the root level
  Keys({kEsc});
  EXPECT_EQ(PopupMenuRunAt(owner, {10, 5}, m), 0);
  MenuFree(m);
}

// A window with a menu bar: File (Open 10, Exit 11), Edit (Copy 20).
class BarWindow : public Window {
 public:
  BarWindow(std::vector<Seen>* log) : Window(MakeRect(0, 0, 60, 15), TextPtr("Demo"), kWinMovable, 0), log_(log) {}
  Menu* CreateMenuBar() override {
    MenuBuilder b;
    MenuBuilderBegin(b);
    MenuBuilderBeginSubmenu(b, TextPtr("&File"));
    MenuBuilderAddItem(b, TextPtr("&Open"), false, 10, "F3");
    MenuBuilderAddItem(b, TextPtr("E&xit"), false, 11, "Alt+X");
    MenuBuilderEndSubmenu(b);
    MenuBuilderBeginSubmenu(b, TextPtr("&Edit"));
    MenuBuilderAddItem(b, TextPtr("&Copy"), false, 20, nullptr);
    MenuBuilderEndSubmenu(b);
    return b.root;
  }
  intptr_t HandleCommand(uint16_t command, uintptr_t) override {
    log_->push_back({"win", kEventCommand, command});
    return 0;
  }
  std::vector<Seen>* log_;
};

class MenuBarTest : public MenuRunTest {
 protected:
  MenuBarTest() {
    win = WindowNew<BarWindow>(&log);
    GroupAdd(ScreenRoot(), win);
    ViewFocus(win);
    Pump();
    log.clear();
  }
  // Routes one key as the main loop would and then the commands it posted.
  void Press(uint16_t key, uint16_t ch) {
    UiEvent e = KeyEvent(key, ch);
    UiRouteEvent(e);
    UiEvent q;
    int32_t none = 0;
    while (EventWait(&q, kEventMessage | kEventCommand, false, &none)) {
      UiRouteEvent(q);
      none = 0;
    }
  }
  BarWindow* win;
};

TEST_F(MenuBarTest, AHotKeyOpensItsMenuAndTheChoiceIsPostedToTheWindow) {
  Keys({kDown, kEnter});
  Press(0x2108, 'f');  // Alt+F
  const std::vector<Seen> expected = {{"win", kEventCommand, kCmdMenuBarOpened},
                                      {"win", kEventCommand, kCmdMenuBarClosed},
                                      {"win", kEventCommand, 10}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(MenuCurrentItem(win->menuBar), nullptr);
}

TEST_F(MenuBarTest, RightOnACommandItemMovesToTheNextBarItemAndOpensIt) {
  Keys({kRight, kDown, kEnter});
  Press(0x2108, 'f');
  EXPECT_EQ(log.back(), (Seen{"win", kEventCommand, 20}));
  log.clear();
  // From Edit back to File, whose menu then opens at its first item.
  Keys({kLeft, kDown, kEnter});
  Press(0x1200, 'e');
  EXPECT_EQ(log.back(), (Seen{"win", kEventCommand, 11}));
}

TEST_F(MenuBarTest, ClicksOpenABarItemAndChooseFromItsDropDown) {
  // " File " takes columns 1-6 of the menu row, " Edit " 7-12; Edit's box
  // opens at (6, 2) with Copy on row 3.
  EventPost(MouseEvent(kEventMouseUp, 8, 1, 0));
  EventPost(MouseEvent(kEventMouseDown, 10, 3));
  EventPost(MouseEvent(kEventMouseUp, 10, 3, 0));
  UiEvent down = MouseEvent(kEventMouseDown, 8, 1);
  UiRouteEvent(down);
  UiEvent q;
  ASSERT_TRUE(EventQueueFind(&q, kEventCommand, kEventCommand));
  EXPECT_EQ(q.code(), 20);
  EXPECT_EQ(q.target(), win);
  // A click outside ends the menu and takes effect where it landed.
  EventPost(MouseEvent(kEventMouseUp, 2, 1, 0));
  EventPost(MouseEvent(kEventMouseDown, 50, 20));
  UiEvent again = MouseEvent(kEventMouseDown, 2, 1);
  UiRouteEvent(again);
  EXPECT_FALSE(EventQueueFind(&q, kEventCommand, 0));
  ASSERT_TRUE(EventQueueFind(&q, kEventMouseDown, 0));
  EXPECT_EQ(q.column(), 50);
  EXPECT_EQ(ScreenRoot()->Count(), 3);  // no box left open
}

TEST_F(MenuBarTest, AcceleratorsPostTheirCommandWithoutOpeningTheMenu) {
  Press(0x2D08, 'x');  // Alt+X
  EXPECT_EQ(log, (std::vector<Seen>{{"win", kEventCommand, 11}}));
}

TEST_F(MenuBarTest, TheBarShowsInTheMenuRowWithTheOpenItemHighlighted) {
  Snapshot(1);  // after the drop-down opened
  Keys({kEsc, kEsc});
  Press(0x2108, 'f');
  ASSERT_EQ(camera->rows.size(), 25u);
  EXPECT_EQ(camera->rows[1].substr(1, 12), " File  Edit ");
  EXPECT_EQ(uint8_t(camera->attrs[1][2]), ColorText(ColorGet(kColorMenuCurrent)));
  EXPECT_EQ(uint8_t(camera->attrs[1][9]), ColorText(ColorGet(kColorMenuBar)));
  EXPECT_EQ(uint8_t(camera->attrs[1][8]), ColorHotKey(ColorGet(kColorMenuBar)));
  EXPECT_NE(camera->rows[3].find(" Open"), std::string::npos);  // the drop-down below File
  Pump();
  EXPECT_EQ(Row(1, 1, 12), " File  Edit ");
  EXPECT_EQ(Attr(3, 1), ColorText(ColorGet(kColorMenuBar)));  // nothing current once it closed
}

}  // namespace
}  // namespace zova
