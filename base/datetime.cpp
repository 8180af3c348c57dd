/*
 * Converts between DateTimeRec and counts of seconds, FILETIME ticks and packed DOS values.
 * SecondsToDateTime does the calendar work for the FILETIME and Unix directions, and
 * DateTimeToSeconds is its inverse, with validation, under DateTimeToFileTime. The DOS conversions
 * only move bit fields and do no calendar arithmetic. Nothing is kept between calls.
 */
#include "base/datetime.h"

namespace zova {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysPer400Years = 146097;
constexpr int kFileTimeEpoch = 1601;
constexpr int kUnixEpoch = 1970;
constexpr int kDosEpoch = 1980;
constexpr uint64_t kFileTimePerMs = 10000;
constexpr uint64_t kFileTimePerSecond = 10000000;
constexpr uint64_t kFileTimePerHundredth = 100000;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// C++ division rounds toward zero, which would put times before the epoch on the wrong day. Here
// -1 / 86400 gives -1, so second -1 is second 86399 of the previous day.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1 January of year 1 to 1 January of `year`, proleptic Gregorian.
int64_t DaysBeforeYear(int64_t year) {
  const int64_t y = year - 1;
  // For 1601, y is 1600: 400 - 16 + 4 = 388 leap days on top of 365 * 1600.
  return 365 * y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
}

// Leap years repeat every 400 years, so the remainder gives the same answer and fits an int.
int DaysInYear(int64_t year) { return IsLeapYear(int(year % 400)) ? 366 : 365; }

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  if (month == 2 && IsLeapYear(year)) return 29;
  // The month must be 1 to 12, as it indexes the array unchecked.
  return kMonthDays[month - 1];
}

void SecondsToDateTime(int epochYear, DateTimeRec* rec, int64_t seconds) {
  int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t secondOfDay = seconds - days * kSecondsPerDay;
  // Whole 400-year cycles first, so the year count stays short for any input.
  int64_t year = epochYear + 400 * FloorDiv(days, kDaysPer400Years);
  // Leaves 0 to 146096 days. The year is advanced first because it needs the day count from before
  // this reduction.
  days -= FloorDiv(days, kDaysPer400Years) * kDaysPer400Years;
  while (days >= DaysInYear(year)) days -= DaysInYear(year++);
  int month = 1;
  const int leap = DaysInYear(year) == 366;
  while (days >= kMonthDays[month - 1] + (month == 2 ? leap : 0)) {
    days -= kMonthDays[month - 1] + (month == 2 ? leap : 0);
    ++month;
  }
  rec->year = uint16_t(year);
  rec->month = uint16_t(month);
  rec->day = uint16_t(days + 1);
  rec->hour = uint16_t(secondOfDay / 3600);
  rec->minute = uint16_t(secondOfDay % 3600 / 60);
  rec->second = uint16_t(secondOfDay % 60);
  rec->fraction = 0;
}

void FileTimeToDateTime(DateTimeRec* rec, uint64_t fileTime) {
  // Zero stands for no time here, not for 1 January 1601.
  if (fileTime == 0) {
    *rec = DateTimeRec{};
    return;
  }
  const uint64_t ms = fileTime / kFileTimePerMs;
  // The largest 64-bit FILETIME falls in year 60056, which still fits the 16-bit year.
  SecondsToDateTime(kFileTimeEpoch, rec, int64_t(ms / 1000));
  // Must follow the call above, which clears the fraction.
  rec->fraction = uint16_t(ms % 1000);
}

void UnixTimeToDateTime(uint32_t seconds, DateTimeRec* rec) { SecondsToDateTime(kUnixEpoch, rec, seconds); }

int64_t DateTimeToSeconds(int minYear, const DateTimeRec& rec) {
  // The month is checked before DaysInMonth uses it as an index. Valid dates give 0 or more, so -1
  // is free to mean failure.
  if (rec.year < minYear || rec.month == 0 || rec.month > 12) return -1;
  if (rec.day == 0 || rec.day > DaysInMonth(rec.year, rec.month)) return -1;
  int64_t days = DaysBeforeYear(rec.year) - DaysBeforeYear(minYear);
  for (int m = 1; m < rec.month; ++m) days += DaysInMonth(rec.year, m);
  days += rec.day - 1;
  // Hours are simply added up, so hour 24 gives midnight of the next day.
  return days * kSecondsPerDay + (int64_t(rec.hour) * 60 + rec.minute) * 60 + rec.second;
}

uint64_t DateTimeToFileTime(const DateTimeRec& rec) {
  const int64_t seconds = DateTimeToSeconds(kFileTimeEpoch, rec);
  if (seconds < 0) return 0;
  return uint64_t(seconds) * kFileTimePerSecond + uint64_t(rec.fraction) * kFileTimePerHundredth;
}

uint32_t DateTimeToDosDateTime(const DateTimeRec& rec) {
  if (rec.year < kDosEpoch) return 0;
  const uint32_t date = (uint32_t((rec.year - kDosEpoch) & 0x7F) << 9) | (uint32_t(rec.month & 0x0F) << 5) |
                        (rec.day & 0x1F);
  // Seconds are stored in steps of two, so 59 becomes 29 and reads back as 58. The hour has no
  // mask of its own; the 0xFFFF below keeps one above 31 out of the date half.
  const uint32_t time = (uint32_t(rec.hour) << 11) | (uint32_t(rec.minute & 0x3F) << 5) | ((rec.second / 2) & 0x1F);
  return (date << 16) | (time & 0xFFFF);
}

void DosDateTimeToDateTime(uint32_t packed, DateTimeRec* rec) {
  rec->day = uint16_t((packed >> 16) & 0x1F);
  rec->month = uint16_t((packed >> 21) & 0x0F);
  // The seven bits left by the shift hold 0 to 127, hence the years 1980 to 2107.
  rec->year = uint16_t(kDosEpoch + (packed >> 25));
  rec->second = uint16_t(2 * (packed & 0x1F));
  rec->minute = uint16_t((packed >> 5) & 0x3F);
  rec->hour = uint16_t((packed >> 11) & 0x1F);
}

}  // namespace zova
