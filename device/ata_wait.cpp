#include "device/ata_wait.h"

#include <algorithm>

#include "base/bios_ticks.h"
#include "base/keyboard.h"
#include "host/clock.h"
#include "host/cpu_interrupts.h"
#include "host/cpu_timer.h"
#include "host/io_ports.h"

namespace zova {
namespace {

// Stores the compiler must keep, so a pause is not optimised away.
volatile uint32_t pauseSink = 0;

constexpr uint64_t kPollsPerBlock = 65536;
constexpr uint64_t kClockLookMask = 0x7FFF;  // the clocks are read every 32,768 polls
constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kTscCoarseMask = 0x0FFFFFFF;
constexpr uint32_t kTscCoarseWrap = 0x10000000;
constexpr uint16_t kCmosIndex = 0x70, kCmosData = 0x71;
constexpr uint8_t kCmosRegSeconds = 0x00, kCmosRegMinutes = 0x02, kCmosRegStatusA = 0x0A, kCmosRegStatusB = 0x0B;
constexpr uint8_t kCmosUpdating = 0x80, kCmosBinaryMode = 0x04;
constexpr uint32_t kCmosPause = 1000;
constexpr uint32_t kCmosUpdatePolls = 32000;
constexpr uint32_t kCalibrationUnits = 4;
constexpr uint32_t kCalibrationTicks = 4;
constexpr uint32_t kCalibrationPassLimit = 1000;
// 18.2 ticks a second, taken as 18 per 100 units, as the measurement has it.
constexpr uint32_t kTicksPer100Units = 18;
constexpr uint32_t kUnitsPerSecond = 100;

uint8_t CmosRead(uint8_t reg) {
  PortOut8(kCmosIndex, reg);
  AtaBusyPause(kCmosPause);
  return PortIn8(kCmosData);
}

uint32_t FromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

bool RtcSecondOfHourMasked(uint32_t& seconds) {
  PortOut8(kCmosIndex, kCmosRegStatusA);
  AtaBusyPause(kCmosPause);
  uint32_t polls = 0;
  while (PortIn8(kCmosData) & kCmosUpdating) {
    if (++polls >= kCmosUpdatePolls) return false;
  }
  const bool binary = CmosRead(kCmosRegStatusB) & kCmosBinaryMode;
  const uint8_t sec = CmosRead(kCmosRegSeconds);
  const uint8_t min = CmosRead(kCmosRegMinutes);
  seconds = binary ? min * 60u + sec : FromBcd(min) * 60 + FromBcd(sec);
  return seconds < kSecondsPerHour;
}

}  // namespace

void AtaBusyPause(uint32_t iterations) {
  for (uint32_t i = 0; i < iterations; ++i) pauseSink = i;
}

WaitCalibration& AtaWaitState() {
  static WaitCalibration state;
  return state;
}

// The tick count of the BIOS data area, not int 1Ah AH=00h: that call eats
// the midnight flag DOS needs to move its date on.
uint32_t BiosTickRead() { return BiosTickCount(); }

void TickDeadlineStart(uint32_t ticks) {
  WaitCalibration& w = AtaWaitState();
  KbdBreakRequest = 0;
  w.tickStart = BiosTickRead();
  w.tickDeadline = w.tickStart + ticks;
}

bool TickDeadlinePassed() {
  const WaitCalibration& w = AtaWaitState();
  if (KbdBreakRequest & 1) return true;
  uint32_t now = BiosTickRead();
  if (now < w.tickStart) now += kBiosTicksPerDay;
  return now > w.tickDeadline;
}

uint32_t TscCoarse() { return uint32_t(ReadTimeStampCounter() >> 16) & kTscCoarseMask; }

bool RtcSecondOfHour(uint32_t& seconds) {
  const bool wasOn = CpuInterruptsEnabled();
  CpuDisableInterrupts();
  const bool ok = RtcSecondOfHourMasked(seconds);
  if (wasOn) CpuEnableInterrupts();
  return ok;
}

void WaitBudgetStart(uint32_t units) {
  WaitCalibration& w = AtaWaitState();
  units = std::max<uint32_t>(units, 1);
  // Uncalibrated, the count wraps to "no limit" and only the clocks end the wait.
  w.pollCountdown = uint64_t(units) * w.loopBlocksPerUnit * kPollsPerBlock - 1;
  uint32_t now = 0;
  w.cmosUsable = RtcSecondOfHour(now);
  w.cmosStart = now;
  w.cmosDeadline = now + (units + 99) / 100 + 1;
  if (w.tscUnitsPer10Ms != 0) {
    w.tscStart = TscCoarse();
    w.tscDeadline = w.tscStart + units * w.tscUnitsPer10Ms;
  }
}

bool WaitBudgetExpired() {
  WaitCalibration& w = AtaWaitState();
  if (w.pollCountdown == 0) return true;
  --w.pollCountdown;
  if ((w.pollCountdown & kClockLookMask) != 0) return false;
  uint32_t now = 0;
  if (w.cmosUsable && RtcSecondOfHour(now)) {
    if (now < w.cmosStart) now += kSecondsPerHour;
    if (now > w.cmosDeadline) return true;
  }
  if (w.tscUnitsPer10Ms == 0) return false;
  uint32_t tsc = TscCoarse();
  if (tsc < w.tscStart) tsc += kTscCoarseWrap;
  return tsc > w.tscDeadline;
}

CalibrationResult CalibrationFromMeasurement(uint32_t passes, uint32_t tscCount, uint32_t ticks,
                                             uint32_t cmosSeconds) {
  const uint64_t polled = uint64_t(passes) * kCalibrationUnits;
  uint64_t blocks = 0, tsc = 0;
  if (cmosSeconds > 1) {
    const uint64_t units = uint64_t(cmosSeconds - 1) * kUnitsPerSecond;
    blocks = polled / units;
    tsc = tscCount / units;
  } else if (ticks != 0) {
    // Divided by the ticks that really passed: the pass limit can end the
    // measurement early on a fast machine.
    const uint64_t unitsTimes18 = uint64_t(ticks) * kUnitsPerSecond;
    blocks = polled * kTicksPer100Units / unitsTimes18;
    tsc = uint64_t(tscCount) * kTicksPer100Units / unitsTimes18;
  }
  return {uint16_t(std::min<uint64_t>(blocks, UINT16_MAX)), uint32_t(std::min<uint64_t>(tsc, UINT32_MAX))};
}

void WaitCalibrate() {
  WaitCalibration& w = AtaWaitState();
  uint32_t cmosStart = 0;
  const bool cmosOk = RtcSecondOfHour(cmosStart);
  w.loopBlocksPerUnit = 1;
  w.tscUnitsPer10Ms = 0;
  if (!CpuHasTsc()) w.tscEnabled = 0;
  const bool wasOn = CpuInterruptsEnabled();
  CpuEnableInterrupts();
  TickDeadlineStart(kCalibrationTicks);
  const uint32_t tscFirst = w.tscEnabled ? TscCoarse() : 0;
  uint32_t passes = 0;
  bool ticksEnded = false;
  while (passes < kCalibrationPassLimit) {
    ticksEnded = TickDeadlinePassed();
    if (ticksEnded) break;
    WaitBudgetStart(kCalibrationUnits);
    while (!WaitBudgetExpired()) {
    }
    ++passes;
  }
  uint32_t tscLast = w.tscEnabled ? TscCoarse() : 0;
  if (tscLast < tscFirst) tscLast += kTscCoarseWrap;
  uint32_t ticks = kCalibrationTicks;
  if (!ticksEnded) {
    uint32_t now = BiosTickRead();
    if (now < w.tickStart) now += kBiosTicksPerDay;
    ticks = std::min(now - w.tickStart, kCalibrationTicks);
  }
  uint32_t cmosNow = 0;
  uint32_t seconds = 0;
  if (cmosOk && RtcSecondOfHour(cmosNow)) {
    if (cmosNow < cmosStart) cmosNow += kSecondsPerHour;
    seconds = cmosNow - cmosStart;
  }
  const CalibrationResult r = CalibrationFromMeasurement(passes, tscLast - tscFirst, ticks, seconds);
  w.loopBlocksPerUnit = r.loopBlocksPerUnit;
  w.tscUnitsPer10Ms = w.tscEnabled ? r.tscUnitsPer10Ms : 0;
  if (!wasOn) CpuDisableInterrupts();
}

}  // namespace zova
