#include "base/realmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/dpmi.h"
#include "base/realmode_buffer.h"
#include "host/machine.h"

namespace zova {
namespace {

class RealModeTest : public ::testing::Test {
 protected:
  RealModeTest() { DpmiUnitInit(); }

  ManualClock clock;
  Machine machine{MachineOptions{}, clock, 0};
};

TEST_F(RealModeTest, InitTakesTheExtendersBufferThroughAFlatSelector) {
  const StartupInfo startup = machine.startupInfo();
  EXPECT_EQ(DataSelector(), startup.dataSelector);
  EXPECT_EQ(CodeSelector(), startup.codeSelector);
  ASSERT_NE(FlatSelector(), 0);
  EXPECT_EQ(DpmiGetSegmentBase(FlatSelector()), 0u);

  const TransferBufferInfo& tb = TransferBuffer();
  EXPECT_EQ(tb.selector, FlatSelector());
  EXPECT_EQ(tb.linear, startup.transferBufferLinear);
  EXPECT_EQ(tb.size, startup.transferBufferSize);
  EXPECT_EQ(LinearOf(tb.segment, tb.offset), tb.linear);
  EXPECT_LT(tb.offset, 16);
}

TEST_F(RealModeTest, TransferBufferTakesOneUserAtATime) {
  EXPECT_TRUE(TransferBufferAcquire());
  EXPECT_FALSE(TransferBufferAcquire());
  EXPECT_TRUE(TransferBufferRelease());
  EXPECT_TRUE(TransferBufferAcquire());
  EXPECT_TRUE(TransferBufferRelease());
  // A stray release does not lock the buffer for the next user.
  EXPECT_TRUE(TransferBufferRelease());
  EXPECT_TRUE(TransferBufferAcquire());
  EXPECT_FALSE(TransferBufferAcquire());
}

TEST_F(RealModeTest, TransferBufferCopiesStayInsideIt) {
  const TransferBufferInfo& tb = TransferBuffer();
  const char text[] = "C:\\ZOVA.INI";
  ASSERT_TRUE(TransferBufWrite(10, text, sizeof text));
  EXPECT_STREQ(reinterpret_cast<const char*>(machine.memory().at(tb.linear + 10, sizeof text)), text);
  char back[sizeof text] = {};
  ASSERT_TRUE(TransferBufRead(10, back, sizeof back));
  EXPECT_STREQ(back, text);

  // The last bytes are usable; one past them is refused and nothing is written.
  EXPECT_TRUE(TransferBufWrite(tb.size - 2, text, 2));
  const uint8_t past = machine.memory().read8(tb.linear + tb.size);
  EXPECT_FALSE(TransferBufWrite(tb.size - 2, "xyz", 3));
  EXPECT_EQ(machine.memory().read8(tb.linear + tb.size), past);
  EXPECT_FALSE(TransferBufWrite(0xFFFFFFFF, text, 2));
  EXPECT_FALSE(TransferBufRead(tb.size, back, 1));
}

TEST_F(RealModeTest, RealMemoryReadsTheLiveTickCountAndWritesTheBiosData) {
  uint32_t ticks = 1;
  ASSERT_TRUE(RealMemRead(RealAddress(0x0040, 0x006C), &ticks, sizeof ticks));
  EXPECT_EQ(ticks, 0u);
  clock.advanceMs(10000);
  ASSERT_TRUE(RealMemRead(RealAddress(0x0040, 0x006C), &ticks, sizeof ticks));
  EXPECT_EQ(ticks, 182u);

  const uint8_t flags = 0x20;  // Num Lock
  ASSERT_TRUE(RealMemWrite(&flags, RealAddress(0x0040, 0x0017), 1));
  EXPECT_EQ(machine.memory().read8(0x417), flags);
  // The same bytes through another segment:offset.
  uint8_t again = 0;
  ASSERT_TRUE(RealMemRead(RealAddress(0x0000, 0x0417), &again, 1));
  EXPECT_EQ(again, flags);
  uint8_t block[32];
  EXPECT_TRUE(RealMemRead(RealAddress(0xFFFF, 0xFFFF), block, 17));  // up to the top of the high memory area
  EXPECT_FALSE(RealMemRead(RealAddress(0xFFFF, 0xFFFF), block, 18));  // one byte past the emulated memory
}

TEST_F(RealModeTest, IntrReportsWhetherTheCallWasMadeNotWhatTheServiceAnswered) {
  machine.setInterruptService(0x21, [](RealModeRegs& r) {
    EXPECT_EQ(r.reserved, 0u);
    r.setAx(0x0002);  // file not found
    r.setCarry(true);
  });
  RealModeRegs regs{};
  regs.setAx(0x3D00);
  regs.reserved = 0xDEADBEEF;
  DpmiLastError = 0x1234;
  EXPECT_TRUE(RealModeIntr(0x21, regs));
  EXPECT_EQ(DpmiLastError, 0);
  EXPECT_TRUE(regs.carry());
  EXPECT_EQ(regs.ax(), 2);

  // A vector on code the machine cannot run: refused, record as it was.
  machine.memory().write32(0x66 * 4, RealAddress(0x2000, 0x0000));
  RealModeRegs before{};
  before.setAx(0x4242);
  RealModeRegs refused = before;
  EXPECT_FALSE(RealModeIntr(0x66, refused));
  EXPECT_EQ(DpmiLastError, kDpmiErrUnsupported);
  EXPECT_EQ(std::memcmp(&refused, &before, sizeof refused), 0);
}

TEST_F(RealModeTest, FarCallsPutTheWordsOnAStackTheHostSupplies) {
  std::vector<uint16_t> seen;
  uint16_t ss = 1, sp = 1;
  machine.setRealModeEntry(0xD000, 0x0100, [&](RealModeRegs& r, std::span<const uint16_t> stack) {
    seen.assign(stack.begin(), stack.end());
    ss = r.ss;
    sp = r.sp;
    r.setAx(0x0001);
  });
  RealModeRegs regs{};
  regs.cs = 0xD000;
  regs.ip = 0x0100;
  regs.ss = 0x1234;
  regs.sp = 0x0100;
  const uint16_t srb[] = {0x0010, 0x0170};  // offset, then segment
  EXPECT_TRUE(RealModeIntrStack(regs, srb));
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x0010, 0x0170}));
  EXPECT_EQ(ss, 0);
  EXPECT_EQ(sp, 0);
  EXPECT_EQ(regs.ax(), 1);

  EXPECT_TRUE(RealModeIntrNoStack(regs));
  EXPECT_TRUE(seen.empty());
  regs.ip = 0x0102;
  EXPECT_FALSE(RealModeIntrNoStack(regs));
  EXPECT_EQ(DpmiLastError, kDpmiErrUnsupported);
}

void MouseProc(DpmiRegs&) {}

TEST_F(RealModeTest, CallbackAllocReturnsTheRealModeAddressTheMachineRecorded) {
  static RealModeRegs record;
  const uint32_t address = RealModeCallbackAlloc(&MouseProc, record);
  ASSERT_NE(address, 0u);
  const RealModeCallback* cb = machine.realModeCallback(uint16_t(address >> 16), uint16_t(address));
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->procedure, reinterpret_cast<uintptr_t>(&MouseProc));
  EXPECT_EQ(cb->record, reinterpret_cast<uintptr_t>(&record));
  EXPECT_EQ(cb->codeSelector, CodeSelector());
}

TEST(RealModeWithoutMachineTest, EveryUserFailsCleanly) {
  ASSERT_EQ(Machine::Current(), nullptr);
  DpmiUnitInit();
  EXPECT_EQ(FlatSelector(), 0);
  EXPECT_EQ(TransferBuffer().selector, 0);
  EXPECT_TRUE(TransferBufferAcquire());
  char byte = 'x';
  EXPECT_FALSE(TransferBufWrite(0, &byte, 1));
  EXPECT_FALSE(RealMemRead(RealAddress(0x40, 0x6C), &byte, 1));
  RealModeRegs regs{};
  EXPECT_FALSE(RealModeIntr(0x21, regs));
  EXPECT_EQ(DpmiLastError, kDpmiErrUnsupported);
}

}  // namespace
}  // namespace zova
