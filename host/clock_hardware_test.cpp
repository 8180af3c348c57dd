/*
 * Checks the CMOS clock alone against fixed instants, then the clock hardware inside a machine
 * whose clock the test moves by hand. Expected local times come from localtime_r, so the tests
 * hold in the time zone of whatever host runs them. The machine tests go through the emulated
 * ports and int 31h, the way a program reaches these services.
 */
#include "host/clock_hardware.h"

#include <gtest/gtest.h>

#include <ctime>

#include "host/bios_data.h"
#include "host/cmos_clock.h"
#include "host/cpu_timer.h"
#include "host/storage_test_harness.h"

namespace zova {
namespace {

using storagetest::StorageMachine;

constexpr int64_t kNsPerSecond = 1000000000;

int FromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

tm LocalOf(int64_t wallNs) {
  const time_t t = time_t(wallNs / kNsPerSecond);
  tm local{};
  localtime_r(&t, &local);
  return local;
}

TEST(CmosClockTest, RegistersShowTheLocalTimeInBcd) {
  // The epoch, the start of 29 February 2000 and the last half second of 2029, all in UTC: a leap
  // day in a century year and a moment when every field is about to roll over.
  const int64_t instants[] = {0, 951782400ll * kNsPerSecond + 123, 1893455999ll * kNsPerSecond + 5 * kNsPerSecond / 10};
  for (int64_t wall : instants) {
    SCOPED_TRACE(wall);
    CmosClock cmos([wall] { return wall; });
    const tm want = LocalOf(wall);
    EXPECT_EQ(FromBcd(cmos.read(kCmosSeconds)), want.tm_sec);
    EXPECT_EQ(FromBcd(cmos.read(kCmosMinutes)), want.tm_min);
    EXPECT_EQ(FromBcd(cmos.read(kCmosHours)), want.tm_hour);
    EXPECT_EQ(FromBcd(cmos.read(kCmosWeekday)), want.tm_wday + 1);
    EXPECT_EQ(FromBcd(cmos.read(kCmosDay)), want.tm_mday);
    EXPECT_EQ(FromBcd(cmos.read(kCmosMonth)), want.tm_mon + 1);
    EXPECT_EQ(FromBcd(cmos.read(kCmosCentury)) * 100 + FromBcd(cmos.read(kCmosYear)), want.tm_year + 1900);
    EXPECT_EQ(cmos.read(kCmosStatusB), 0x02) << "24-hour BCD";
    EXPECT_EQ(cmos.read(kCmosStatusD), 0x80);
  }
}

TEST(CmosClockTest, UpdateInProgressCoversTheLast244MicrosecondsOfASecond) {
  int64_t wall = 1700000000ll * kNsPerSecond;
  CmosClock cmos([&wall] { return wall; });
  struct Case {
    int64_t ns;
    // The boundary is 1000000000 - 244000 = 999756000 ns; the case 1000 ns before it must still
    // read as not updating.
    bool updating;
  } cases[] = {{0, false}, {999755000, false}, {999756000, true}, {999999999, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    wall = 1700000000ll * kNsPerSecond + c.ns;
    EXPECT_EQ((cmos.read(kCmosStatusA) & kCmosUpdateInProgress) != 0, c.updating);
    EXPECT_EQ(FromBcd(cmos.read(kCmosSeconds)), LocalOf(1700000000ll * kNsPerSecond).tm_sec) << "still the old second";
  }
}

TEST(CmosClockTest, IndexPortMasksNmiAndOnlyRamTakesWrites) {
  const int64_t wall = 1700000000ll * kNsPerSecond;
  CmosClock cmos([wall] { return wall; });
  PortBus bus;
  cmos.install(bus);
  bus.write(kCmosIndexPort, 0x80 | kCmosSeconds, 1);  // NMI off, seconds
  EXPECT_EQ(bus.read(kCmosDataPort, 1), cmos.read(kCmosSeconds));
  bus.write(kCmosDataPort, 0x59, 1);
  EXPECT_EQ(bus.read(kCmosDataPort, 1), cmos.read(kCmosSeconds)) << "the host's time cannot be set";
  bus.write(kCmosIndexPort, 0x40, 1);
  bus.write(kCmosDataPort, 0xA5, 1);
  bus.write(kCmosIndexPort, 0x41, 1);
  // Register 41h was never written, so 0 here shows that the A5h went to 40h alone.
  EXPECT_EQ(bus.read(kCmosDataPort, 1), 0u);
  bus.write(kCmosIndexPort, 0x40, 1);
  EXPECT_EQ(bus.read(kCmosDataPort, 1), 0xA5u);
}

// As the program reads it: register 0Ah until update-in-progress clears,
// then seconds and minutes.
int SecondOfHour(StorageMachine& m) {
  // The count bounds the wait, so a clock that stands still inside the update window cannot hang
  // the test.
  m.out8(kCmosIndexPort, kCmosStatusA);
  for (int i = 0; i < 32000 && (m.in8(kCmosDataPort) & kCmosUpdateInProgress); ++i) {
  }
  m.out8(kCmosIndexPort, kCmosSeconds);
  const int s = FromBcd(m.in8(kCmosDataPort));
  m.out8(kCmosIndexPort, kCmosMinutes);
  return FromBcd(m.in8(kCmosDataPort)) * 60 + s;
}

TEST(ClockHardwareTest, CmosTicksAndTscRunOnTheMachineClock) {
  TempDiskFiles files;
  MachineOptions o;
  o.disks = {storagetest::Disk(storagetest::PatternedDisk(files, "d.img", 8))};
  StorageMachine m(std::move(o));
  const tm now = LocalOf(WallClockNs());
  const int start = SecondOfHour(m);
  // Adding 3600 before the remainder carries the difference over an hour's end: start 1 against
  // 3599 gives 2. The two seconds allow for the time between the two readings of the host's clock.
  EXPECT_LE((start - (now.tm_min * 60 + now.tm_sec) + 3600) % 3600, 2) << "the host's local time";
  const uint64_t tsc = ReadTimeStampCounter();
  m.clock().advanceMs(61000);
  EXPECT_EQ((SecondOfHour(m) - start + 3600) % 3600, 61);
  EXPECT_EQ(ReadTimeStampCounter() - tsc, 61 * kTimeStampCountsPerSecond);
  EXPECT_TRUE(CpuHasTsc());
}

TEST(ClockHardwareTest, TickServiceReturnsTicksAndTheMidnightFlagOnce) {
  ManualClock clock;
  MachineOptions o;
  o.headless = true;
  Machine m(o, clock, kNsPerDay - 2ull * kNsPerSecond);
  // Issues int 1Ah through int 31h AX=0300h, with the register record passed in ES:EDI. The record
  // is cleared first, so AL and the carry flag seen afterwards come from this call and not from
  // the one before.
  auto call = [&m](RealModeRegs& r, uint8_t function) {
    r = {};
    r.setAh(function);
    DpmiRegs d;
    d.setAx(0x0300);
    d.setBx(kBiosTimeVector);
    d.es = m.startupInfo().dataSelector;
    d.edi = reinterpret_cast<uintptr_t>(&r);
    m.int31(d);
    return uint32_t(r.cx()) << 16 | r.dx();
  };
  RealModeRegs r;
  // Two seconds are 36.4 ticks, and the count is rounded down, which puts it 37 below a full day.
  EXPECT_EQ(call(r, 0x00), kBiosTicksPerDay - 37);
  EXPECT_EQ(r.al(), 0);
  clock.advanceNs(3ull * kNsPerSecond);
  // Three seconds on, the time is one second past midnight: 18.2 ticks, rounded down to 18.
  EXPECT_EQ(call(r, 0x00), 18u) << "past midnight";
  EXPECT_EQ(r.al(), 1);
  EXPECT_EQ(m.memory().read8(kBdaMidnightFlag), 0) << "the call clears the flag";
  EXPECT_EQ(call(r, 0x00), 18u);
  EXPECT_EQ(r.al(), 0);
  call(r, 0x02);
  EXPECT_TRUE(r.carry()) << "functions beyond the tick count are refused";
}

}  // namespace
}  // namespace zova
