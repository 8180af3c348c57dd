#pragma once
// The self-calibrating wait budget that bounds every ATA poll loop. A budget
// ends by whichever comes first: the poll count, the CMOS clock (the timeout
// taken up to whole seconds, plus one) or the time-stamp counter. Timeouts
// are in units of 10 ms.
#include <cstdint>

namespace zova {

struct WaitCalibration {
  uint16_t loopBlocksPerUnit = 0;  // blocks of 65,536 polls per 10 ms; 0 = not calibrated
  uint32_t tscUnitsPer10Ms = 0;    // coarse TSC units per 10 ms; 0 = TSC not used
  uint8_t tscEnabled = 1;          // "detectcpuspeed="
  // The current budget.
  uint64_t pollCountdown = 0;
  bool cmosUsable = false;
  uint32_t cmosStart = 0;
  uint32_t cmosDeadline = 0;
  uint32_t tscStart = 0;
  uint32_t tscDeadline = 0;
  // Used only by the calibration.
  uint32_t tickStart = 0;
  uint32_t tickDeadline = 0;
};

WaitCalibration& AtaWaitState();

// A counted busy loop, for the short fixed pauses of the channel.
void AtaBusyPause(uint32_t iterations);

// Ticks since midnight, 18.2 a second.
uint32_t BiosTickRead();
void TickDeadlineStart(uint32_t ticks);
bool TickDeadlinePassed();
// The time-stamp counter >> 16, 28 bits.
uint32_t TscCoarse();
// Seconds within the hour (0-3599) from the CMOS clock; false when the clock
// stays in its update.
bool RtcSecondOfHour(uint32_t& seconds);

void WaitBudgetStart(uint32_t units);
bool WaitBudgetExpired();

struct CalibrationResult {
  uint16_t loopBlocksPerUnit;
  uint32_t tscUnitsPer10Ms;
};
// The rates from one measurement: passes of 4 x 65,536 polls that took
// `ticks` BIOS ticks, or `cmosSeconds` when that is above 1.
CalibrationResult CalibrationFromMeasurement(uint32_t passes, uint32_t tscCount, uint32_t ticks,
                                             uint32_t cmosSeconds);
void WaitCalibrate();

}  // namespace zova
