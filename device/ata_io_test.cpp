#include "device/ata_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/ata_regs.h"
#include "device/ata_wait.h"
#include "device/test_image_machine.h"
#include "host/cpu_timer.h"
#include "host/io_ports.h"

namespace zova {
namespace {

constexpr uint16_t kPrimary = 0x1F0, kPrimaryControl = 0x3F6;
constexpr uint16_t kSecondary = 0x170;
constexpr uint32_t kDiskSectors = 64;
constexpr uint8_t kReadSectors = 0x20;

// A disk of 64 sectors whose every byte tells its offset apart.
std::string PatternImage(const test::TempFolder& dir, std::vector<uint8_t>& bytes) {
  bytes.resize(kDiskSectors * 512);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 512);
  dir.Write("disk.img", std::string(bytes.begin(), bytes.end()));
  return (dir / "disk.img").string();
}

void UsePollCountOnly() {
  WaitCalibration& w = AtaWaitState();
  w.loopBlocksPerUnit = 1;
  w.tscUnitsPer10Ms = 0;
}

void IssueRead(uint32_t lba, uint8_t count) {
  ASSERT_TRUE(AtaSelectDevice(kPrimary, uint8_t(kAtaDeviceHead0 | (lba >> 24)), 10));
  PortOut8(kPrimaryControl, kAtaControlNien);
  PortOut8(kPrimary + kAtaRegCount, count);
  PortOut8(kPrimary + kAtaRegLbaLow, uint8_t(lba));
  PortOut8(kPrimary + kAtaRegLbaMid, uint8_t(lba >> 8));
  PortOut8(kPrimary + kAtaRegLbaHigh, uint8_t(lba >> 16));
  PortOut8(kPrimary + kAtaRegCommand, kReadSectors);
}

PioTransfer ReadTransfer(uint8_t* buffer, uint32_t blocks) {
  PioTransfer t;
  t.controlPort = kPrimaryControl;
  t.commandBase = kPrimary;
  t.buffer = buffer;
  t.wordsPerBlock = 256;
  t.blocks = blocks;
  t.completionWait = 10;
  t.drqWait = 10;
  return t;
}

TEST(AtaIo, PioReadOfSeveralSectorsEqualsTheImage) {
  test::TempFolder dir;
  std::vector<uint8_t> image;
  test::ImageMachine m({PatternImage(dir, image)}, "");
  ASSERT_TRUE(m.ok());
  UsePollCountOnly();
  for (const auto& [lba, count] : std::vector<std::pair<uint32_t, uint8_t>>{{0, 1}, {5, 3}, {60, 4}}) {
    IssueRead(lba, count);
    std::vector<uint8_t> got(count * 512 + 1);  // odd start: the buffer need not be aligned
    PioTransfer t = ReadTransfer(got.data() + 1, count);
    const AtaWaitResult r = AtaPioIn(t);
    EXPECT_FALSE(r.timedOut) << lba;
    EXPECT_EQ(r.status & (kAtaStatusErr | kAtaStatusDrq | kAtaStatusBsy), 0) << lba;
    EXPECT_EQ(t.blocks, 0u);
    EXPECT_TRUE(std::equal(got.begin() + 1, got.end(), image.begin() + lba * 512)) << lba;
  }
}

TEST(AtaIo, FaultySectorEndsTheTransferWithItsError) {
  test::TempFolder dir;
  std::vector<uint8_t> image;
  const std::string path = PatternImage(dir, image);
  dir.Write("faults.txt", "10 1 unc\n20 1 idnf\n");
  test::ImageMachine m({path + ",faults=" + (dir / "faults.txt").string()}, "");
  ASSERT_TRUE(m.ok());
  UsePollCountOnly();
  for (const auto& [lba, error] : std::vector<std::pair<uint32_t, uint8_t>>{{10, kAtaErrorUnc}, {20, kAtaErrorIdnf}}) {
    IssueRead(lba, 1);
    std::vector<uint8_t> got(512);
    PioTransfer t = ReadTransfer(got.data(), 1);
    const AtaWaitResult r = AtaPioIn(t);
    EXPECT_FALSE(r.timedOut) << lba;
    EXPECT_TRUE(r.status & kAtaStatusErr) << lba;
    EXPECT_EQ(r.error & error, error) << lba;
  }
}

TEST(AtaIo, TransferThatStillAsksForDataFailsAsTimeout) {
  test::TempFolder dir;
  std::vector<uint8_t> image;
  test::ImageMachine m({PatternImage(dir, image)}, "");
  ASSERT_TRUE(m.ok());
  UsePollCountOnly();
  IssueRead(0, 2);
  std::vector<uint8_t> got(512);
  PioTransfer t = ReadTransfer(got.data(), 1);  // one block taken of two
  EXPECT_TRUE(AtaPioIn(t).timedOut);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin()));
}

TEST(AtaIo, WaitThatAlreadyHoldsStartsNoBudget) {
  test::TempFolder dir;
  std::vector<uint8_t> image;
  test::ImageMachine m({PatternImage(dir, image)}, "");
  ASSERT_TRUE(m.ok());
  UsePollCountOnly();
  AtaWaitState().pollCountdown = 12345;
  const AtaWaitResult r = AtaWaitReady(kPrimary, 10);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status & 0xC0, kAtaStatusDrdy);
  EXPECT_EQ(AtaWaitState().pollCountdown, 12345u);
}

TEST(AtaIo, FloatingChannelTimesOutAfterThePollCount) {
  test::TempFolder dir;
  std::vector<uint8_t> image;
  test::ImageMachine m({PatternImage(dir, image)}, "");
  ASSERT_TRUE(m.ok());
  UsePollCountOnly();
  const AtaWaitResult r = AtaWaitNotBusy(kSecondary, 2);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, kAtaStatusFloating);
  EXPECT_EQ(AtaWaitState().pollCountdown, 0u);
  EXPECT_FALSE(AtaSelectDevice(kSecondary, kAtaDeviceHead0, 1));
}

// A status port that moves the machine's clock on by `stepNs` each read and
// never leaves BSY: the wait ends only by a clock.
struct SlowBusyPort {
  test::ImageMachine& m;
  uint64_t stepNs;
  void Install() {
    test::ImageMachine* machine = &m;
    const uint64_t step = stepNs;
    m.machine().ports().map(
        kSecondary + kAtaRegStatus, 1,
        [machine, step](uint16_t, int) {
          machine->clock().advanceNs(step);
          return uint32_t(kAtaStatusBsy);
        },
        [](uint16_t, uint32_t, int) {});
  }
};

TEST(AtaIo, TimeStampCounterEndsTheWaitCloseToItsTimeout) {
  test::TempFolder dir;
  std::vector<uint8_t> image;
  test::ImageMachine m({PatternImage(dir, image)}, "");
  ASSERT_TRUE(m.ok());
  SlowBusyPort{m, 1000}.Install();
  WaitCalibration& w = AtaWaitState();
  w.loopBlocksPerUnit = 0;  // no poll limit
  w.tscUnitsPer10Ms = uint32_t(kTimeStampCountsPerSecond / 100 / 65536);
  // Once at the start and once across the 28-bit wrap of the coarse counter.
  for (const uint64_t startNs : {uint64_t(0), (uint64_t(1) << 44) - 50000000}) {
    if (startNs > m.clock().nowNs()) m.clock().advanceNs(startNs - m.clock().nowNs());
    const uint64_t before = m.clock().nowNs();
    EXPECT_TRUE(AtaWaitNotBusy(kSecondary, 10).timedOut);
    const uint64_t tookMs = (m.clock().nowNs() - before) / 1000000;
    EXPECT_GE(tookMs, 100u);
    EXPECT_LE(tookMs, 100u + 40u);  // the clocks are looked at every 32,768 polls
  }
}

TEST(AtaIo, WithoutTimeStampCounterTheCmosClockEndsTheWait) {
  test::TempFolder dir;
  std::vector<uint8_t> image;
  test::ImageMachine m({PatternImage(dir, image)}, "");
  ASSERT_TRUE(m.ok());
  SlowBusyPort{m, 20000}.Install();
  WaitCalibration& w = AtaWaitState();
  w.loopBlocksPerUnit = 0;
  w.tscUnitsPer10Ms = 0;
  const uint64_t before = m.clock().nowNs();
  EXPECT_TRUE(AtaWaitNotBusy(kSecondary, 50).timedOut);
  const uint64_t tookMs = (m.clock().nowNs() - before) / 1000000;
  // 500 ms is taken up to 1 s, plus 1 s, counted in whole CMOS seconds.
  EXPECT_GE(tookMs, 2000u);
  EXPECT_LE(tookMs, 3000u + 700u);
}

TEST(AtaWait, CalibrationFromMeasurement) {
  struct Case {
    uint32_t passes, tsc, ticks, seconds;
    uint16_t blocks;
    uint32_t tscPer10Ms;
  } cases[] = {
      {1000, 40000, 4, 0, 180, 1800},  // four ticks: 22.2 units
      {1000, 40000, 4, 1, 180, 1800},
      {500, 80000, 0, 3, 10, 400},     // the CMOS clock: (3 - 1) seconds
      {1000, 20000, 2, 0, 360, 1800},  // the pass limit ended it after two ticks
      {1000, 20000, 0, 0, 0, 0},       // no tick passed: stays uncalibrated
      {3, 10, 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const CalibrationResult r = CalibrationFromMeasurement(c.passes, c.tsc, c.ticks, c.seconds);
    EXPECT_EQ(r.loopBlocksPerUnit, c.blocks) << c.passes << " " << c.ticks << " " << c.seconds;
    EXPECT_EQ(r.tscUnitsPer10Ms, c.tscPer10Ms) << c.passes << " " << c.ticks << " " << c.seconds;
  }
}

}  // namespace
}  // namespace zova
