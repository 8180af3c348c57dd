/*
 * Reads the host's steady and wall clocks and turns elapsed time into BIOS ticks. BiosTickCounter
 * takes the time of day once as its phase and then adds only what its HostClock has advanced, so a
 * later change of the wall clock does not move the ticks.
 */
#include "host/clock.h"

#include <chrono>
#include <ctime>

namespace zova {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

}  // namespace

uint64_t SteadyHostClock::nowNs() const {
  using namespace std::chrono;
  return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t WallClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

uint64_t LocalTimeOfDayNs() {
  const int64_t now = WallClockNs();
  const time_t seconds = time_t(now / kNsPerSecond);
  tm local{};
  localtime_r(&seconds, &local);
  const uint64_t ofDay = uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 + uint64_t(local.tm_sec);
  // A leap second, 23:59:60, would make 86400 s; the outer remainder keeps the result below one
  // day.
  return (ofDay * kNsPerSecond + uint64_t(now % kNsPerSecond)) % kNsPerDay;
}

BiosTickCounter::BiosTickCounter(const HostClock& clock, uint64_t timeOfDayNs)
    : clock_(clock), startNs_(clock.nowNs()), timeOfDayNs_(timeOfDayNs % kNsPerDay) {}

BiosTickReading BiosTickCounter::read() {
  const uint64_t sinceMidnightZero = timeOfDayNs_ + (clock_.nowNs() - startNs_);
  const uint64_t day = sinceMidnightZero / kNsPerDay;
  // Microseconds keep the product inside 64 bits (86400e6 x 1573040 < 2^57).
  const uint64_t usOfDay = (sinceMidnightZero % kNsPerDay) / 1000;
  const uint32_t ticks = uint32_t(usOfDay * kBiosTicksPerDay / (kNsPerDay / 1000));
  // Any change of day counts as one passed midnight, even when several lie between two readings.
  const bool passed = day != lastDay_;
  lastDay_ = day;
  return {ticks, passed};
}

}  // namespace zova
