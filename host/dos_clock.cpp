// The system date and time, from the host's clock in local time.
#include <time.h>

#include "host/dos_state.h"

namespace zova {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kNsPerHundredth = 10000000;

struct LocalNow {
  tm local{};
  int hundredths = 0;
};

// An injected wallClockNs takes the place of the host's real-time clock. Either source is read as
// nanoseconds since the Unix epoch.
LocalNow Now(const DosState& s) {
  int64_t ns;
  if (s.config.wallClockNs) {
    ns = s.config.wallClockNs();
  } else {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    ns = int64_t(t.tv_sec) * kNsPerSecond + t.tv_nsec;
  }
  LocalNow now;
  const time_t sec = time_t(ns / kNsPerSecond);
  localtime_r(&sec, &now.local);
  // The remainder below one second is cut, not rounded: 1234567890 ns gives second 1 and 23
  // hundredths, so the value stays below 100.
  now.hundredths = int((ns % kNsPerSecond) / kNsPerHundredth);
  return now;
}

}  // namespace

void DosGetDate(DosState& s, RealModeRegs& r) {
  const LocalNow now = Now(s);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  r.setCx(uint16_t(now.local.tm_year + 1900));
  r.setDh(uint8_t(now.local.tm_mon + 1));
  r.setDl(uint8_t(now.local.tm_mday));
  r.setAl(uint8_t(now.local.tm_wday));
  DosSucceed(r);
}

void DosGetTime(DosState& s, RealModeRegs& r) {
  const LocalNow now = Now(s);
  r.setCh(uint8_t(now.local.tm_hour));
  r.setCl(uint8_t(now.local.tm_min));
  r.setDh(uint8_t(now.local.tm_sec));
  r.setDl(uint8_t(now.hundredths));
  DosSucceed(r);
}

}  // namespace zova
