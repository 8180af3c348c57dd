/*
 * Turns host times into DOS date and time words and into 1601-based ticks, and DOS words back into
 * host times. The DOS conversions go through the C library's local-time calls, while the tick
 * conversion is plain arithmetic on UTC seconds.
 */
#include "host/dos_time.h"

#include <algorithm>

namespace zova {

namespace {

constexpr int kDosEpochYear = 1980;
constexpr int kDosLastYear = 2107;
constexpr uint64_t kFileTimeUnixOffset = 11644473600ull;  // seconds from 1601 to 1970
constexpr uint64_t kFileTicksPerSecond = 10000000;

uint16_t PackDate(int year, int month, int day) { return uint16_t(((year - kDosEpochYear) << 9) | (month << 5) | day); }
// Halving drops odd seconds: 13:45:31 packs to 13 << 11 | 45 << 5 | 15, which reads back as
// 13:45:30.
uint16_t PackTime(int hour, int minute, int second) { return uint16_t((hour << 11) | (minute << 5) | (second / 2)); }

}  // namespace

DosDateTime DosDateTimeOf(const timespec& t) {
  tm local{};
  const time_t sec = t.tv_sec;
  if (!localtime_r(&sec, &local) || local.tm_year + 1900 < kDosEpochYear) return {PackDate(kDosEpochYear, 1, 1), 0};
  if (local.tm_year + 1900 > kDosLastYear) return {PackDate(kDosLastYear, 12, 31), PackTime(23, 59, 58)};
  return {PackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
          PackTime(local.tm_hour, local.tm_min, local.tm_sec)};
}

timespec TimespecOfDos(uint16_t date, uint16_t time) {
  tm local{};
  local.tm_year = kDosEpochYear + (date >> 9) - 1900;
  local.tm_mon = std::clamp((date >> 5) & 0x0F, 1, 12) - 1;
  local.tm_mday = std::clamp(date & 0x1F, 1, 31);
  local.tm_hour = std::min(time >> 11, 23);
  local.tm_min = std::min((time >> 5) & 0x3F, 59);
  local.tm_sec = std::min((time & 0x1F) * 2, 59);
  // -1 lets mktime decide whether daylight saving applies at that local time.
  local.tm_isdst = -1;
  return timespec{mktime(&local), 0};
}

uint64_t FileTimeOf(const timespec& t) {
  const int64_t sec = int64_t(t.tv_sec) + int64_t(kFileTimeUnixOffset);
  // Times before 1601 become 0, since the tick count is unsigned.
  if (sec < 0) return 0;
  return uint64_t(sec) * kFileTicksPerSecond + uint64_t(t.tv_nsec) / 100;
}

}  // namespace zova
