/*
 * Answers each clock register by converting the callback's wall time to local time at the moment
 * of the read, so no time is stored here; other indexes go to ram_. The index port picks the
 * register that later data port reads and writes use.
 */
#include "host/cmos_clock.h"

#include <ctime>

namespace zova {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
// A real clock raises update-in-progress this long before each update.
constexpr int64_t kUpdateLeadNs = 244000;
constexpr uint8_t kDividerAndRate = 0x26;  // 32.768 kHz time base, 1024 Hz rate
constexpr uint8_t kTwentyFourHourBcd = 0x02;
constexpr uint8_t kValidRamAndTime = 0x80;

// Holds for 0 to 99 only: 59 becomes 59h.
uint8_t Bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

struct WallReading {
  tm local{};
  int64_t nsOfSecond = 0;
};

WallReading LocalTimeOf(int64_t wallNs) {
  WallReading w;
  int64_t seconds = wallNs / kNsPerSecond;
  w.nsOfSecond = wallNs % kNsPerSecond;
  // Division rounds toward zero, so times before 1970 need a step down: -1 ns becomes second -1
  // with 999999999 ns, which keeps nsOfSecond within 0 to 999999999.
  if (w.nsOfSecond < 0) {
    w.nsOfSecond += kNsPerSecond;
    --seconds;
  }
  const time_t t = time_t(seconds);
  localtime_r(&t, &w.local);
  return w;
}

}  // namespace

CmosClock::CmosClock(WallClock wallNs) : wallNs_(std::move(wallNs)) {}

void CmosClock::install(PortBus& ports) {
  ports.map(
      kCmosIndexPort, 2, [this](uint16_t port, int) -> uint32_t { return port == kCmosDataPort ? readData() : index_; },
      [this](uint16_t port, uint32_t value, int) {
        if (port == kCmosDataPort) {
          writeData(uint8_t(value));
        } else {
          selectIndex(uint8_t(value));
        }
      });
}

bool CmosClock::IsClockRegister(uint8_t index) {
  // The alarm registers count as RAM: they keep what is written, and nothing here compares them
  // with the time.
  const bool alarm = index == 0x01 || index == 0x03 || index == 0x05;
  return (index <= kCmosStatusD && !alarm) || index == kCmosCentury;
}

void CmosClock::writeData(uint8_t value) {
  if (!IsClockRegister(index_)) ram_[index_] = value;
}

uint8_t CmosClock::read(uint8_t index) const {
  index &= kIndexMask;
  if (!IsClockRegister(index)) return ram_[index];
  // Every call takes a new time, so registers read one after another can fall in different seconds
  // unless the reader polls status A first.
  const WallReading w = LocalTimeOf(wallNs_());
  switch (index) {
    case kCmosSeconds:
      return Bcd(w.local.tm_sec > 59 ? 59 : w.local.tm_sec);  // a leap second stays on :59
    case kCmosMinutes:
      return Bcd(w.local.tm_min);
    case kCmosHours:
      return Bcd(w.local.tm_hour);
    case kCmosWeekday:
      return Bcd(w.local.tm_wday + 1);
    case kCmosDay:
      return Bcd(w.local.tm_mday);
    case kCmosMonth:
      return Bcd(w.local.tm_mon + 1);
    case kCmosYear:
      return Bcd((w.local.tm_year + 1900) % 100);
    case kCmosCentury:
      return Bcd((w.local.tm_year + 1900) / 100 % 100);
    case kCmosStatusA:
      return uint8_t(kDividerAndRate | (w.nsOfSecond >= kNsPerSecond - kUpdateLeadNs ? kCmosUpdateInProgress : 0));
    case kCmosStatusB:
      return kTwentyFourHourBcd;
    case kCmosStatusD:
      return kValidRamAndTime;
    default:
      return 0;  // status C: no interrupt flags
  }
}

}  // namespace zova
