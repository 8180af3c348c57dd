#include "base/console_events.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/bios_ticks.h"
#include "base/console.h"
#include "base/console_test_machine.h"
#include "base/realmode.h"

namespace zova {
namespace {

View* const kViewA = reinterpret_cast<View*>(0x1000);
View* const kViewB = reinterpret_cast<View*>(0x2000);

UiEvent Key(uint16_t keyWord) {
  UiEvent e;
  e.kind = kEventKeyDown;
  e.setKey(keyWord, 0, false);
  return e;
}

UiEvent Move(int column, int row, uint8_t buttons = 0) {
  UiEvent e;
  e.kind = kEventMouseMove;
  e.setMouse(buttons, 0, 0, 0, column, row);
  return e;
}

std::vector<uint32_t> Kinds() {
  std::vector<uint32_t> out;
  for (int i = 0; i < EventQueueCount(); ++i) out.push_back(EventQueueSlot(i)->kind);
  return out;
}

class EventQueueTest : public ::testing::Test {
 protected:
  EventQueueTest() { EventQueueAlloc(); }
};

TEST_F(EventQueueTest, AMoveAfterAMoveReplacesItsPositionAndButtons) {
  EXPECT_TRUE(EventPost(Move(1, 1)));
  EXPECT_FALSE(EventPost(Move(5, 6, 1)));
  ASSERT_EQ(EventQueueCount(), 1);
  EXPECT_EQ(EventQueueSlot(0)->column(), 5);
  EXPECT_EQ(EventQueueSlot(0)->row(), 6);
  EXPECT_EQ(EventQueueSlot(0)->buttons(), 1);
  EXPECT_TRUE(EventPost(Key(0x1E00)));
  EXPECT_TRUE(EventPost(Move(7, 7)));  // the newest is a key now
  EXPECT_EQ(EventQueueCount(), 3);
  EXPECT_FALSE(EventPost(UiEvent{}));
}

TEST_F(EventQueueTest, MessagesGoInFrontOfTrailingInputAndPaintsAreKeptOncePerView) {
  EventPost(Key(0x1E00));
  EventPost(MessageEvent(kEventCommand, kViewA, 100, 0));
  EventPost(Key(0x3000));
  EventPost(Key(0x2E00));
  int slot = -1;
  EXPECT_TRUE(EventQueuePut(MessageEvent(kEventMessage, kViewA, kPaintMessage, 0), true, &slot));
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{kEventCommand, kEventMessage, kEventKeyDown, kEventKeyDown, kEventKeyDown}));
  EXPECT_FALSE(EventPost(MessageEvent(kEventMessage, kViewA, kPaintMessage, 0)));
  EXPECT_TRUE(EventQueuePut(MessageEvent(kEventMessage, kViewB, kPaintMessage, 0), true, &slot));
  EXPECT_EQ(slot, 2);

  UiEvent e;
  EXPECT_TRUE(EventQueueFind(&e, kEventKeyDown, kEventCommand));
  EXPECT_EQ(e.kind, kEventCommand);  // the first of either mask, taken
  EXPECT_TRUE(EventQueueFind(&e, kEventKeyDown, 0));
  EXPECT_EQ(e.keyWord(), 0x1E00);  // peeked, stays
  EXPECT_TRUE(EventQueueRemoveForView(kViewA, kEventMessage | kEventCommand));
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{kEventMessage, kEventKeyDown, kEventKeyDown, kEventKeyDown}));
  EXPECT_EQ(EventQueueSlot(0)->target(), kViewB);
  EXPECT_FALSE(EventQueueFind(&e, kEventMouseMask, 0));
  EXPECT_EQ(e.kind, kEventNone);
}

TEST_F(EventQueueTest, AFullQueueOfKeysRefusesKeysButMakesRoomForACommand) {
  for (int i = 0; i < kEventQueueSlots; ++i) ASSERT_TRUE(EventPost(Key(uint16_t(0x0100 + i))));
  EXPECT_FALSE(EventPost(Key(0x1E00)));
  EXPECT_FALSE(EventPost(MessageEvent(kEventMessage, kViewA, kPaintMessage, 0)));
  int slot = -1;
  EXPECT_TRUE(EventQueuePut(MessageEvent(kEventCommand, kViewA, 42, 0), true, &slot));
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(EventQueueCount(), kEventQueueSlots);
  EXPECT_EQ(EventQueueSlot(0)->kind, kEventCommand);
  EXPECT_EQ(EventQueueSlot(1)->keyWord(), 0x0100);
  EXPECT_EQ(EventQueueSlot(kEventQueueSlots - 1)->keyWord(), 0x0100 + kEventQueueSlots - 2);  // the newest key went
}

TEST_F(EventQueueTest, RangesRemoveOnlyTheirCommands) {
  for (uint16_t code : {10, 20, 30}) EventPost(MessageEvent(kEventCommand, kViewA, code, 0));
  EventPost(MessageEvent(kEventCommand, kViewB, 20, 0));
  EXPECT_TRUE(EventQueueRemoveRange(nullptr, kEventCommand, 15, 25));
  ASSERT_EQ(EventQueueCount(), 2);
  EXPECT_EQ(EventQueueSlot(0)->code(), 10);
  EXPECT_EQ(EventQueueSlot(1)->code(), 30);
  EXPECT_FALSE(EventQueueRemoveRange(kViewB, kEventCommand, 0, 0));
}

class ConsoleEventsTest : public ::testing::Test {
 protected:
  // The timer table lives for the run: every test stops what it started.
  ~ConsoleEventsTest() override {
    for (int32_t h : started) TimerStop(h);
  }
  int32_t start(View* view, uint32_t id, int32_t ms, bool singleShot = false) {
    const int32_t h = TimerStart(view, id, ms, singleShot);
    started.push_back(h);
    return h;
  }
  // The next event the UI's main loop would take.
  UiEvent next(int32_t wait = 0, uint32_t mask = 0xFFFFFFFF) {
    UiEvent e;
    if (!EventWait(&e, mask, false, &wait)) e = UiEvent{};
    return e;
  }

  ConsoleTestMachine m;
  std::vector<int32_t> started;
};

TEST_F(ConsoleEventsTest, TimersRestartKeepTheirHandleAndFireMostOverdueFirst) {
  EXPECT_EQ(TimerStart(kViewA, 1, 0, false), 0);
  const int32_t a = start(kViewA, 1, 200);
  m.advanceMs(100);
  EXPECT_EQ(start(kViewA, 1, 200), a);  // restarted: due 200 ms from now
  const int32_t b = start(kViewB, 2, 110);
  m.advanceMs(150);
  EXPECT_EQ(next().info(), 2u);  // only b is due
  m.advanceMs(250);              // a is late by about 240 ms, b by 165
  UiEvent e = next();
  EXPECT_EQ(e.kind, kEventMessage);
  EXPECT_EQ(e.code(), kTimerMessage);
  EXPECT_EQ(e.target(), kViewA);
  EXPECT_EQ(next().target(), kViewB);
  EXPECT_EQ(next().kind, kEventNone);
  EXPECT_NE(a, b);
}

TEST_F(ConsoleEventsTest, ASingleShotFiresOnceARepeatingTimerOneIntervalAfterFiring) {
  start(kViewA, 7, 100, true);
  start(kViewB, 8, 100);
  m.advanceMs(120);
  std::vector<uintptr_t> fired;
  for (UiEvent e = next(); e.kind != kEventNone; e = next()) fired.push_back(e.info());
  EXPECT_EQ(fired.size(), 2u);
  m.advanceMs(60);
  EXPECT_EQ(next().kind, kEventNone);
  m.advanceMs(60);
  EXPECT_EQ(next().info(), 8u);
  EXPECT_EQ(next().kind, kEventNone);
}

TEST_F(ConsoleEventsTest, ASeventeenthTimerIsRefusedAndFreedSlotsAreReused) {
  std::vector<int32_t> handles;
  for (int i = 0; i < kTimerSlots; ++i) handles.push_back(start(kViewA, uint32_t(100 + i), 1000));
  EXPECT_EQ(TimerStart(kViewA, 999, 1000, false), -1);
  TimerStop(handles[3]);
  EXPECT_GT(start(kViewA, 999, 1000), 0);
}

TEST_F(ConsoleEventsTest, AWaitLowersToTheNextTimerAndACallerTakingNoMessagesLeavesItPending) {
  start(kViewA, 5, 300);
  int32_t wait = kWaitForever;
  uint32_t now = 0;
  EXPECT_EQ(TimerNextDue(&wait, 0, &now), -1);
  EXPECT_GE(wait, 299);
  EXPECT_LE(wait, 300);
  m.advanceMs(340);  // the clock moves in 55 ms ticks
  EXPECT_TRUE(EventPending());  // fires for a caller that takes no messages
  EXPECT_NE(TimerPendingHandle, 0);
  const UiEvent e = next(0, kEventMessage);
  EXPECT_EQ(e.info(), 5u);
  EXPECT_EQ(TimerPendingHandle, 0);
  EXPECT_EQ(next(0, kEventMessage).kind, kEventNone);
}

TEST_F(ConsoleEventsTest, KeysArriveThroughTheWaitAndAPeekQueuesThem) {
  m.hw().pushTerminalBytes("q");
  EXPECT_TRUE(EventPending());
  ASSERT_EQ(EventQueueCount(), 1);
  const UiEvent down = next(0, kEventKeyMask);
  EXPECT_EQ(down.kind, kEventKeyDown);
  EXPECT_EQ(down.keyWord(), 0x1000);
  m.advanceTicks(1);
  EXPECT_EQ(next(0, kEventKeyMask).kind, kEventKeyUp);
}

TEST_F(ConsoleEventsTest, PollsWithoutWaitingReadTheDevicesAtMostOncePerTick) {
  EXPECT_EQ(next().kind, kEventNone);  // an empty poll
  m.hw().pushTerminalBytes("w");
  EXPECT_EQ(next().kind, kEventNone);  // same tick: the keyboard is not read
  m.advanceTicks(1);
  EXPECT_EQ(next().keyWord(), 0x1100);
  EXPECT_EQ(next().kind, kEventKeyUp);  // a poll that found input does not hold the next back
}

TEST_F(ConsoleEventsTest, AHeldButtonRepeatsAfter440MsThenAtMostOncePer55Ms) {
  MouseInstall();
  MouseReport r;
  r.buttons = 1;
  r.x = 8;
  r.y = 8;
  m.hw().pushMouse(r);
  CkEventTick = 0;
  uint32_t pressAt = 0;
  std::vector<uint32_t> repeats;
  for (int step = 0; step < 40; ++step) {
    for (UiEvent e = next(); e.kind != kEventNone; e = next()) {
      if (e.kind == kEventMouseDown) pressAt = ClockMs();
      if (e.kind == kEventMouseAuto) repeats.push_back(ClockMs() - pressAt);
    }
    m.advanceMs(20);
  }
  ASSERT_GE(repeats.size(), 3u);
  EXPECT_GE(repeats[0], 440u);
  EXPECT_LE(repeats[0], 440u + 60u);
  for (size_t i = 1; i < repeats.size(); ++i) EXPECT_GE(repeats[i] - repeats[i - 1], 55u);
}

TEST_F(ConsoleEventsTest, RightToLeftSwapsTheArrowKeys) {
  RtlMode = true;
  CkEventTick = 0;
  m.hw().pushTerminalBytes("\x1b[C\x1b[1;5Da");
  std::vector<uint16_t> downs;
  for (UiEvent e = next(); e.kind != kEventNone; e = next())
    if (e.kind == kEventKeyDown) downs.push_back(e.keyWord());
  EXPECT_EQ(downs, (std::vector<uint16_t>{0x4B00, 0x4D04, 0x1E00}));
}

TEST_F(ConsoleEventsTest, TheOwnMultiplexHandlerAnswersThePromptAndPassesTheRestOn) {
  const uint32_t before = m.mem().read32(0x2F * 4);
  ConsoleInit();
  EXPECT_NE(m.mem().read32(0x2F * 4), before);
  RealModeRegs prompt{};
  prompt.setAx(0x4A00);
  prompt.setCx(0);
  ASSERT_TRUE(RealModeIntr(0x2F, prompt));
  EXPECT_EQ(prompt.cx(), 0xFFFF);
  RealModeRegs windows{};
  windows.setAx(0x1600);
  ASSERT_TRUE(RealModeIntr(0x2F, windows));
  EXPECT_EQ(windows.al(), 0x00);  // answered by the machine's handler behind it
  RealModeRegs other{};
  other.setAx(0x4A00);
  other.setCx(1);
  ASSERT_TRUE(RealModeIntr(0x2F, other));
  EXPECT_EQ(other.cx(), 1);
  ConsoleDone();
  EXPECT_EQ(m.mem().read32(0x2F * 4), before);
}

}  // namespace
}  // namespace zova
