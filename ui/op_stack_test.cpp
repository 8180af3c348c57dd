/*
 * Tests the operation trace, the user abort, the integer helpers and the status line. The trace
 * and the status text are global state, so their fixtures reset them between tests. The status
 * tests count redraw requests through a small application object and move a test clock instead of
 * waiting.
 */
#include "ui/op_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/app_commands.h"
#include "ui/int_helpers.h"
#include "ui/status_line.h"
#include "ui/ui_test_support.h"
#include "ui/window.h"

namespace zova {
namespace {

class OpStackTest : public ::testing::Test {
 protected:
  ~OpStackTest() override { OpStackReset(); }
};

TEST_F(OpStackTest, PopsOnlyTheTopEntryWithItsId) {
  OpStackPush(0xA, true, 1);
  OpStackPush(0xB, true, 2);
  OpStackPush(0xA, false, 0);  // B is on top: nothing happens
  EXPECT_EQ(OpStackDepth(), 2);
  OpStackPush(0xB, false, 0);
  EXPECT_EQ(OpStackDepth(), 1);
  OpStackPush(0xA, false, 0);
  EXPECT_EQ(OpStackDepth(), 0);
  EXPECT_EQ(OpStackPush(0, true, 5), 0u);
  EXPECT_EQ(OpStackDepth(), 0);
}

TEST_F(OpStackTest, IsBoundedAndSnapshotsTopFirst) {
  // Ids start at 1 because a push with id 0 is ignored.
  for (int i = 1; i <= kOpStackCapacity; ++i) OpStackPush(uint32_t(i), true, uint64_t(i));
  OpStackPush(5000, true, 0);  // the 1025th is ignored
  EXPECT_EQ(OpStackDepth(), kOpStackCapacity);
  OpStackEntry top[1];
  OpStackSnapshot(top, 1);
  EXPECT_EQ(top[0].id, uint32_t(kOpStackCapacity));
  OpStackReset();
  OpStackPush(1, true, 10);
  OpStackPush(2, true, 20);
  OpStackPush(3, true, 30);
  // Id 0 selects the progress branch, so the push flag has no effect here.
  OpStackUpdate(0, false, 31, 32);  // progress of the top entry
  OpStackEntry out[10];
  EXPECT_EQ(OpStackSnapshot(out, 10), 3);
  EXPECT_EQ(out[0].id, 3u);
  EXPECT_EQ(out[0].value1, 31u);
  EXPECT_EQ(out[0].value2, 32u);
  EXPECT_EQ(out[2].id, 1u);
  // A push sets value2 to 0, and this entry was never on top during a progress update.
  EXPECT_EQ(out[2].value2, 0u);
  for (int i = 3; i < 10; ++i) EXPECT_EQ(out[i].id, 0u);
}

TEST(UserAbort, RaisesTheThreadUserAbortFailure) {
  try {
    RaiseUserAbort();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Thread User Abort");
  }
}

TEST(IntHelpers, PercentagesAndFlagWords) {
  EXPECT_EQ(Percent32(1, 3), 33);
  // 66.67 is cut, not rounded, to 66.
  EXPECT_EQ(Percent32(2, 3), 66);
  // A zero divisor counts as complete.
  EXPECT_EQ(Percent32(5, 0), 100);
  // -7 / 3 is -2.33, which goes down to -3, where C++ division would give -2.
  EXPECT_EQ(MulDivRound32(7, 3, -1), -3);  // towards negative infinity
  EXPECT_EQ(MulDivRound32(0xFFFFFFFF, 0xFFFFFFFF, 100), 100);  // 64-bit intermediate
  // 2^62 times 100 does not fit in 64 bits, so a plain product would overflow.
  EXPECT_EQ(Percent64(uint64_t(1) << 62, uint64_t(1) << 63), 50);
  EXPECT_EQ(MulDivRound64(~uint64_t(0), ~uint64_t(0), INT64_MAX), INT64_MAX);
  uint32_t word = 0x10;
  // The flag helpers return the masked bits as they were before the change: 0x10 & 0x11 is 0x10.
  EXPECT_EQ(FlagsSet(word, 0x11), 0x10u);
  EXPECT_EQ(word, 0x11u);
  EXPECT_EQ(FlagsClear(word, 0x01), 0x01u);
  EXPECT_EQ(word, 0x10u);
  EXPECT_EQ(FlagsUpdate(word, 0x10, false, false), 0x10u);
  EXPECT_EQ(FlagsTest(word, 0x30), 0x10u);
}

// The status line asks the application to redraw through command 25.
class StatusApp : public Application {
 public:
  StatusApp() : Application(0) {}
  intptr_t HandleAppCommand(uint16_t command, uintptr_t) override {
    if (command == kCmdStatusChanged) ++redraws;
    return 0;
  }
  int redraws = 0;
};

class StatusTest : public UiTest {
 protected:
  StatusTest() {
    StatusReset();
    app = new StatusApp;
  }
  ~StatusTest() override {
    delete app;
    StatusReset();
  }
  // StatusGetText also writes to expire; this helper drops that answer, so the expiry test calls
  // it directly.
  std::u16string Read(bool& changed, bool expire = true) {
    char16_t buffer[300] = {};
    changed = StatusGetText(buffer, 299, expire);
    return buffer;
  }
  StatusApp* app;
};

TEST_F(StatusTest, TextIsCutAtTheCarriageReturnAndABurstAsksForOneRedraw) {
  StatusSetText(u"first line\rsecond");
  StatusSetText(u"first line\rsecond");
  // Both sets came before any read, so they share one request.
  EXPECT_EQ(app->redraws, 1);
  bool changed;
  EXPECT_EQ(Read(changed), u"first line");
  EXPECT_TRUE(changed);
  EXPECT_EQ(Read(changed), u"");
  EXPECT_FALSE(changed);  // drawn already
  StatusSetText(u"again");
  EXPECT_EQ(app->redraws, 2);
  // The text set above has not been read yet, so this clear joins the pending request and the
  // count stays at 2.
  StatusClear();
  EXPECT_TRUE(Read(changed).empty());
  EXPECT_TRUE(changed);
  StatusClear();
  EXPECT_EQ(app->redraws, 2);  // nothing to clear: no redraw
}

TEST_F(StatusTest, AMessageExpiresFiveSecondsAfterItWasSet) {
  StatusSetText(u"saved");
  bool changed;
  Read(changed);
  // 4950 ms is just short of the five seconds; the 60 ms added later make 5010.
  m.advanceMs(4950);
  bool expire = true;
  char16_t buffer[16];
  EXPECT_FALSE(StatusGetText(buffer, 15, expire));
  EXPECT_FALSE(expire);  // still there
  m.advanceMs(60);
  expire = true;
  // Dropping the text counts as a change, so the call returns true.
  EXPECT_TRUE(StatusGetText(buffer, 15, expire));
  EXPECT_TRUE(expire);  // dropped
}

TEST_F(StatusTest, FormattedTextsGoThroughTheFormatter) {
  ArgRecord args;
  args.u32(42);
  StatusSetFmt(TextPtr("%u files"), args);
  bool changed;
  EXPECT_EQ(Read(changed), u"42 files");
}

}  // namespace
}  // namespace zova
