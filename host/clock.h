#pragma once
// The machine's one time base. The BIOS tick count (and later int 1Ah, the
// CMOS clock and the TSC) all derive from a single monotonic host clock, so
// code that calibrates one against another sees them agree.
#include <cstdint>

namespace zova {

class HostClock {
 public:
  virtual ~HostClock() = default;
  // Monotonic nanoseconds; the origin is arbitrary.
  virtual uint64_t nowNs() const = 0;
};

class SteadyHostClock final : public HostClock {
 public:
  uint64_t nowNs() const override;
};

// A clock that moves only when told to; for tests and headless runs.
class ManualClock final : public HostClock {
 public:
  uint64_t nowNs() const override { return now_; }
  void advanceNs(uint64_t ns) { now_ += ns; }
  void advanceMs(uint64_t ms) { now_ += ms * 1000000; }

 private:
  uint64_t now_ = 0;
};

constexpr uint64_t kNsPerDay = 86400ull * 1000000000ull;
// The PC timer's 1193182 Hz / 65536 makes 1573040 (1800B0h) ticks a day.
constexpr uint32_t kBiosTicksPerDay = 0x1800B0;

// The host's wall clock: nanoseconds since 1970-01-01 UTC.
int64_t WallClockNs();

// Local time of day from the host's wall clock, used once as the phase of
// the tick count (as a BIOS reads the real-time clock at power-on).
uint64_t LocalTimeOfDayNs();

struct BiosTickReading {
  uint32_t ticks;        // since midnight, below kBiosTicksPerDay
  bool midnightPassed;   // a midnight lay between the previous reading and this one
};

class BiosTickCounter {
 public:
  BiosTickCounter(const HostClock& clock, uint64_t timeOfDayNs);
  BiosTickReading read();

 private:
  const HostClock& clock_;
  uint64_t startNs_;
  uint64_t timeOfDayNs_;
  uint64_t lastDay_ = 0;
};

}  // namespace zova
