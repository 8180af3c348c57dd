/*
 * Exercises windows and the application object through the event queue and the screen: the fixture
 * puts a focused TestApp under the screen root, and the tests post or route events and then
 * compare bounds, recorded commands and drawn cells. Loops and drags read the queue until
 * something ends them, so the ending event (a quit, an Enter, a mouse release) must be queued
 * before the call that starts them.
 */
#include "ui/window.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/app_commands.h"
#include "ui/glyphs.h"
#include "ui/ui_test_support.h"
#include "ui/view_drag.h"

namespace zova {
namespace {

// An application whose command handler can fail, and that records the
// commands it handled.
class TestApp : public Application {
 public:
  TestApp() : Application(TextPtr("App")) {}
  intptr_t HandleCommand(uint16_t command, uintptr_t) override {
    if (command == kFail) throw std::runtime_error("boom");
    // Reached only when nothing was thrown, so a failing command leaves no record; the 0 returned
    // marks the command as not taken.
    handled.push_back(command);
    return 0;
  }
  intptr_t HandleAppCommand(uint16_t command, uintptr_t) override {
    appCommands.push_back(command);
    return 0;
  }
  static constexpr uint16_t kFail = 999;
  std::vector<uint16_t> handled;
  std::vector<uint16_t> appCommands;
};

// A CrashHook is a plain function pointer and carries no state, so the count is a global.
int g_crashes = 0;
void CountCrash(std::exception_ptr) { ++g_crashes; }

class WindowTest : public UiTest {
 protected:
  WindowTest() {
    // WindowNew calls CreateMenuBar on the finished object, where an override is reached; the
    // Window constructor could not do that.
    app = WindowNew<TestApp>();
    GroupAdd(ScreenRoot(), app);
    ViewFocus(app);
    Pump();
  }
  ~WindowTest() override {
    // Hook and count outlive a test, so both are put back for the next one.
    AppSetCrashHook(nullptr);
    g_crashes = 0;
  }
  TestApp* app;
};

TEST_F(WindowTest, TheMainLoopEndsWithTheEndCodeAndLeavesLaterEventsQueued) {
  AppPostCommand(100);
  UiPostQuit(5);
  // Queued behind the quit, so the loop returns 5 before reaching it.
  AppPostCommand(101);
  EXPECT_TRUE(UiQuitPending());
  EXPECT_EQ(AppRunMainLoop(), 5);
  EXPECT_EQ(app->handled, std::vector<uint16_t>{100});
  UiEvent e;
  ASSERT_TRUE(EventQueueFind(&e, kEventCommand, 0));
  EXPECT_EQ(e.code(), 101);
}

TEST_F(WindowTest, AFailureGoesToTheCrashHookAndTheLoopGoesOn) {
  AppSetCrashHook(CountCrash);
  AppPostCommand(TestApp::kFail);
  AppPostCommand(102);
  UiPostQuit(1);
  EXPECT_EQ(AppRunMainLoop(), 1);
  EXPECT_EQ(g_crashes, 1);
  EXPECT_EQ(app->handled, std::vector<uint16_t>{102});
  AppSetCrashHook(nullptr);
  AppPostCommand(TestApp::kFail);
  EXPECT_THROW(AppRunMainLoop(), std::runtime_error);  // without a hook the failure leaves the loop
}

TEST_F(WindowTest, HotKeysKeepTheFirstEntryAndAtMost256) {
  // Keys 0x1000 to 0x10FF fill all 256 places, so the next key, 0x3B00, is dropped and looks up as
  // 0.
  for (int i = 0; i < kWindowHotkeysMax; ++i) WindowAddHotkey(app, uint16_t(0x1000 + i), uint16_t(i + 1));
  WindowAddHotkey(app, 0x3B00, 7);
  EXPECT_EQ(app->hotkeyCount, kWindowHotkeysMax);
  EXPECT_EQ(WindowHotkeyCommand(app, 0x3B00), 0);
  const HotkeyEntry table[] = {{0x3C00, 8}, {0x3C00, 9}};
  // Replaces the full table, so the new entries fit; of the two with the same key the first, 8,
  // answers.
  WindowSetHotkeys(app, table, 2);
  EXPECT_EQ(WindowHotkeyCommand(app, 0x3C00), 8);
  // A hot key posts its command to the window.
  UiEvent key = KeyEvent(0x3C00);
  UiRouteEvent(key);
  UiEvent e;
  ASSERT_TRUE(EventQueueFind(&e, kEventCommand, kEventCommand));
  EXPECT_EQ(e.code(), 8);
  EXPECT_EQ(e.target(), app);
}

TEST_F(WindowTest, CtrlArrowsMoveAMovableWindowButKeepItReachable) {
  auto* w = new Window(MakeRect(-2, 3, 5, 8), TextPtr("W"), kWinMovable, 0);
  GroupAdd(app, w);
  ViewFocus(w);
  UiEvent left = KeyEvent(0x4B04);
  UiRouteEvent(left);  // the right edge is at column 5: no move, but consumed
  EXPECT_EQ(left.kind, kEventNone);
  EXPECT_EQ(ViewBounds(w), MakeRect(-2, 3, 5, 8));
  UiEvent right = KeyEvent(0x4D04);
  // The left edge is at -2 and -2 + 6 is below the column count, so the window moves one column.
  UiRouteEvent(right);
  EXPECT_EQ(ViewBounds(w), MakeRect(-1, 3, 6, 8));
  auto* fixed = new Window(MakeRect(10, 3, 20, 8), TextPtr("F"), 0, 0);
  GroupAdd(app, fixed);
  ViewFocus(fixed);
  UiEvent again = KeyEvent(0x4D04);
  UiRouteEvent(again);
  EXPECT_EQ(ViewBounds(fixed), MakeRect(10, 3, 20, 8));
}

TEST_F(WindowTest, CloseIsAllowedOnlyOnClosableWindowsAndModalRunsDoNotNest) {
  Window plain(MakeRect(0, 0, 10, 5), 0, 0, 0);
  Window closable(MakeRect(0, 0, 10, 5), 0, kWinClosable, 0);
  EXPECT_FALSE(plain.CommandAllowed(kCmdClose));
  EXPECT_TRUE(closable.CommandAllowed(kCmdClose));
  EXPECT_TRUE(plain.CommandAllowed(100));
  plain.state |= kStateModal;
  // The modal bit set by hand makes the call return before it waits for an event.
  EXPECT_EQ(WindowRunModal(&plain), 0);
}

TEST_F(WindowTest, AModalRunEndsWithTheResultOfEndModal) {
  class Ender : public Window {
   public:
    Ender() : Window(MakeRect(5, 5, 25, 10), TextPtr("M"), 0, 0) {}
    intptr_t HandleCommand(uint16_t command, uintptr_t) override {
      if (command != 300) return 0;
      EndModal(command);
      return 1;
    }
  };
  auto* w = new Ender;
  GroupAdd(ScreenRoot(), w);
  // Posted beforehand so that the modal loop finds it in the queue.
  ViewPostCommand(w, 300, 0);
  EXPECT_EQ(ViewExecOnDesktop(w), 300);
  EXPECT_EQ(w->owner, ScreenRoot());
  EXPECT_FALSE(w->state & kStateModal);
  EXPECT_EQ(UiFocusedView(), app);  // the focus goes back
}

TEST_F(WindowTest, TheFrameShowsTheTitleCentredInTheTopEdge) {
  auto* w = new Window(MakeRect(10, 5, 30, 10), TextPtr("Demo"), kWinMovable, 0);
  GroupAdd(app, w);
  Pump();
  EXPECT_EQ(Char(10, 5), UiGlyph(kGlyphWindowFrame, 0));
  EXPECT_EQ(Char(29, 9), UiGlyph(kGlyphWindowFrame, 7));
  // The window is 20 columns wide and the title with its blanks 6, so it starts at 10 + (20 - 6) /
  // 2 = 17.
  EXPECT_EQ(Row(5, 17, 6), " Demo ");
  EXPECT_EQ(Char(10, 7), UiGlyph(kGlyphWindowFrame, 3));
}

TEST_F(WindowTest, DraggingTheTitleOfAResizeOnlyWindowResizesFromTheTop) {
  auto* w = new Window(MakeRect(10, 5, 30, 15), TextPtr("R"), kWinResizable, 0);
  GroupAdd(app, w);
  Pump();
  EventPost(MouseEvent(kEventMouseMove, 15, 3));
  EventPost(MouseEvent(kEventMouseUp, 15, 3, 0));
  UiEvent down = MouseEvent(kEventMouseDown, 15, 5);
  UiRouteEvent(down);
  // The title was pressed in row 5 and released in row 3, so the top edge goes up by 2 and the
  // bottom stays at 15.
  EXPECT_EQ(ViewBounds(w), MakeRect(10, 3, 30, 15));
  EXPECT_FALSE(w->state & kStateDragging);
}

TEST_F(WindowTest, AppCommandsReachTheApplication) {
  EXPECT_EQ(AppSendMessage(25, 0), 0u);
  EXPECT_EQ(app->appCommands, std::vector<uint16_t>{25});
  AppSendCommand(103, 0);
  EXPECT_EQ(app->handled, std::vector<uint16_t>{103});
  delete app;  // the global goes with it
  EXPECT_EQ(AppObject(), nullptr);
  EXPECT_FALSE(AppPostCommand(104));
  EXPECT_EQ(AppSendCommand(104, 0), 0u);
  EXPECT_EQ(AppRunMainLoop(), 0);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

TEST_F(WindowTest, TheKeyboardMoveCommandDragsWithArrowsUntilEnter) {
  auto* w = new Window(MakeRect(10, 5, 30, 10), TextPtr("K"), kWinMovable, 0);
  GroupAdd(app, w);
  ViewFocus(w);
  for (uint16_t key : {kKeyRight, kKeyRight, kKeyDown, kKeyEnter}) PostKey(key);
  ViewSendCommand(w, kCmdKeyboardMove, 0);
  // Two steps right and one down: 10 + 2 and 5 + 1, with the size kept.
  EXPECT_EQ(ViewBounds(w), MakeRect(12, 6, 32, 11));
  EXPECT_FALSE(w->state & (kStateDragging | kStateModalWait));
  Window fixed(MakeRect(0, 0, 10, 5), 0, 0, 0);  // may not move: nothing happens
  ViewDrag(&fixed, UiEvent{}, kDragMove, MakeRect(0, 0, 80, 25), {1, 1}, {80, 25});
  EXPECT_FALSE(fixed.state & kStateDragging);
}

}  // namespace
}  // namespace zova
