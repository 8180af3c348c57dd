/*
 * Drives the mouse code through a simulated machine: tests push reports in pixels, advance the
 * tick count and compare the events that come out. The fixture installs the mouse in the current
 * handler mode; the callback test does its own installs because it must choose the mode first.
 * Time moves only through advanceTicks in the click and repeat tests, which makes their limits
 * exact.
 */
#include "base/mouse.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/console_test_machine.h"

namespace zova {
namespace {

// The parts of an event the tests compare, with equality member by member; the operator below lets
// a failed comparison print them readably.
struct Seen {
  uint16_t kind;
  int32_t column, row;
  uint8_t buttons, doubleClick;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.kind << " " << s.column << "," << s.row << " b" << int(s.buttons) << " d"
            << int(s.doubleClick) << "}";
}

class MouseTest : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so the machine and its driver exist when the
  // install looks for them.
  MouseTest() { MouseInstall(); }

  void report(int column, int row, uint8_t buttons) {
    MouseReport r;
    r.action = MouseReport::Action::kMove;
    r.buttons = buttons;
    // Gives the first pixel of the cell, which the division by 8 turns back into the same column.
    r.x = uint16_t(column * 8);
    r.y = uint16_t(row * 8);
    m.hw().pushMouse(r);
  }
  // The events that come of the reports now waiting.
  std::vector<Seen> events() {
    std::vector<Seen> out;
    // Events are taken, not peeked at, so the loop normally ends by itself; the bound stops it if
    // one never drains.
    for (int i = 0; i < 16; ++i) {
      UiEvent e;
      MouseGetEvent(&e, true);
      if (e.kind == kEventNone) break;
      out.push_back({uint16_t(e.kind), e.column(), e.row(), e.buttons(), e.doubleClick()});
    }
    return out;
  }

  ConsoleTestMachine m;
};

constexpr uint16_t kDown = kEventMouseDown, kUp = kEventMouseUp, kMove = kEventMouseMove;

TEST_F(MouseTest, ClicksWithinTheLimitMakeADoubleClickAndAThirdIsPlain) {
  ASSERT_TRUE(MousePresent());
  report(10, 5, 1);
  // The terminal reports the click where it happens: the pointer gets there first.
  EXPECT_EQ(events(), (std::vector<Seen>{{kMove, 10, 5, 0, 0}, {kDown, 10, 5, 1, 0}}));
  report(10, 5, 0);
  EXPECT_EQ(events(), (std::vector<Seen>{{kUp, 10, 5, 1, 0}}));
  // 3 ticks are under the limit of 8, so the next press is a double click. It uses up the pair,
  // which is why the press 2 ticks later is plain.
  m.advanceTicks(3);
  report(10, 5, 1);
  report(10, 5, 0);
  EXPECT_EQ(events(), (std::vector<Seen>{{kDown, 10, 5, 1, 1}, {kUp, 10, 5, 1, 0}}));
  m.advanceTicks(2);
  report(10, 5, 1);
  report(10, 5, 0);
  EXPECT_EQ(events(), (std::vector<Seen>{{kDown, 10, 5, 1, 0}, {kUp, 10, 5, 1, 0}}));

  // Too slow, or moved in between: no double click either.
  m.advanceTicks(kMouseDoubleClickTicks);
  // Exactly 8 ticks after the last plain press: the limit itself already counts as too slow.
  report(10, 5, 1);
  report(10, 5, 0);
  EXPECT_EQ(events(), (std::vector<Seen>{{kDown, 10, 5, 1, 0}, {kUp, 10, 5, 1, 0}}));
  m.advanceTicks(1);
  // Only 1 tick has passed, so it is the move to column 11 that rules out the double click.
  report(11, 5, 0);
  report(11, 5, 1);
  report(11, 5, 0);
  EXPECT_EQ(events(), (std::vector<Seen>{{kMove, 11, 5, 0, 0}, {kDown, 11, 5, 1, 0}, {kUp, 11, 5, 1, 0}}));
}

// A peek between a click's press and release (the views ask for the buttons
// while they draw) leaves both pending: the press still comes first, with the
// button it pressed.
TEST_F(MouseTest, APeekBetweenPressAndReleaseKeepsTheirOrder) {
  report(10, 5, 0);
  // Takes the move to the cell, leaving only the click to be compared below.
  events();
  report(10, 5, 1);
  // Records the press without taking it, so the release that follows finds it still pending.
  MousePollIdle();
  report(10, 5, 0);
  EXPECT_EQ(events(), (std::vector<Seen>{{kDown, 10, 5, 1, 0}, {kUp, 10, 5, 1, 0}}));
  // Lets the double-click time run out, so the next press is a plain one.
  m.advanceTicks(kMouseDoubleClickTicks);
  report(10, 5, 1);
  events();
  report(10, 5, 0);  // a release, then a new press, before the views look
  // Here the peek records a release with no press waiting. The later press must therefore come
  // second, the reverse of the case above.
  MousePollIdle();
  m.advanceTicks(kMouseDoubleClickTicks);
  report(10, 5, 1);
  const std::vector<Seen> seen = events();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, kUp);
  EXPECT_EQ(seen[1].kind, kDown);
}

TEST_F(MouseTest, APeekReturnsTheSameEventAgain) {
  report(3, 4, 2);
  events();  // the move there
  report(3, 4, 0);
  UiEvent first, again, taken;
  MouseGetEvent(&first, false);
  MouseGetEvent(&again, false);
  MouseGetEvent(&taken, true);
  EXPECT_EQ(first.kind, kEventMouseUp);
  EXPECT_EQ(again.kind, kEventMouseUp);
  EXPECT_EQ(taken.kind, kEventMouseUp);
  // A release carries the button that went up, not the ones still held, which would be 0 here.
  EXPECT_EQ(taken.buttons(), 2);
  EXPECT_TRUE(events().empty());
}

TEST_F(MouseTest, AHeldButtonRepeatsAfterTheDelayThenOncePerTick) {
  report(20, 8, 1);
  events();
  std::vector<int> repeatedAt;
  for (int tick = 1; tick <= 11; ++tick) {
    m.advanceTicks(1);
    for (const Seen& s : events())
      if (s.kind == kEventMouseAuto) repeatedAt.push_back(tick);
  }
  // The delay is 440 / 55 = 8 ticks, so ticks 1 to 7 give nothing; from then on there is one
  // repeat per tick.
  EXPECT_EQ(repeatedAt, (std::vector<int>{8, 9, 10, 11}));
}

TEST_F(MouseTest, ALongPauseCountsAsLongAndNeverWrapsIntoADoubleClick) {
  report(1, 1, 1);
  report(1, 1, 0);
  events();
  m.advanceTicks(65536 + 3);  // a 16-bit counter fed without the cap would read 3
  report(1, 1, 1);
  const std::vector<Seen> seen = events();
  ASSERT_FALSE(seen.empty());
  // The press comes last, after anything else the pause may have produced.
  EXPECT_EQ(seen.back().doubleClick, 0);
}

TEST_F(MouseTest, ModifiersOfTheReportReachTheEvent) {
  // In this terminal sequence 16 is the Ctrl bit added to button 0, and positions count from 1, so
  // 11;6 is column 10, row 5.
  m.hw().pushTerminalBytes("\x1b[<16;11;6M");  // Ctrl + left press at column 10, row 5
  UiEvent e;
  MouseGetEvent(&e, true);  // the move there
  MouseGetEvent(&e, true);
  EXPECT_EQ(e.kind, kEventMouseDown);
  EXPECT_EQ(e.ctrl(), 1);
  EXPECT_EQ(e.shift(), 0);
  EXPECT_EQ(e.column(), 10);
  EXPECT_EQ(e.row(), 5);
}

TEST_F(MouseTest, TheCursorNestingHidesTheDriverCursorUntilTheLastShow) {
  EXPECT_TRUE(m.hw().mouse().cursorVisible());
  MouseCursorHide();
  MouseCursorHide();
  EXPECT_FALSE(m.hw().mouse().cursorVisible());
  MouseCursorShow();
  // Two hides need two shows; after the first one the count is still 1.
  EXPECT_FALSE(m.hw().mouse().cursorVisible());
  MouseCursorShow();
  EXPECT_TRUE(m.hw().mouse().cursorVisible());
  MouseRemove();
  EXPECT_FALSE(m.hw().mouse().cursorVisible());
}

TEST(MouseCallbackTest, TheCallbackRecordsTheStateAndOneCallbackServesEveryStart) {
  ConsoleTestMachine m;
  // Must be set before MouseInstall, which reads the mode once to decide whether to set up a
  // callback.
  MouseHandlerMode = kMouseModeCallback;
  // More console starts than the host has callbacks.
  for (int start = 0; start < 20; ++start) {
    MouseInstall();
    MouseRemove();
  }
  MouseInstall();
  EXPECT_TRUE(m.hw().mouse().handlerSet());
  MouseReport r;
  r.buttons = 1;
  r.x = 5 * 8;
  r.y = 7 * 8;
  m.hw().pushMouse(r);
  std::vector<uint16_t> kinds;
  // Two events are expected; the extra rounds would catch a surplus one.
  for (int i = 0; i < 4; ++i) {
    UiEvent e;
    if (ConsoleWaitInput(&e, 0)) {
      kinds.push_back(uint16_t(e.kind));
      EXPECT_EQ(e.column(), 5);
      EXPECT_EQ(e.row(), 7);
    }
  }
  EXPECT_EQ(kinds, (std::vector<uint16_t>{kEventMouseMove, kEventMouseDown}));
  MouseRemove();
  EXPECT_FALSE(m.hw().mouse().handlerSet());
  // The mode is a global, so it is put back for tests that run later in the same process.
  MouseHandlerMode = kMouseModePoll;
}

}  // namespace
}  // namespace zova
