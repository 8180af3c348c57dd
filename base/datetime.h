#pragma once
// A broken-down date and time, and the calendar conversions between it and
// the time counts file systems and DOS store: FILETIME (100 ns since 1601),
// Unix seconds, and the packed DOS date and time (date in the high word).
// Gregorian calendar for every epoch.
#include <cstdint>

namespace zova {

struct DateTimeRec {
  uint16_t year = 0;  // full year, e.g. 1999
  uint16_t month = 0;  // 1-12
  uint16_t day = 0;  // 1-31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  // Milliseconds when the record came from a FILETIME, hundredths of a
  // second when it came from the DOS clock.
  uint16_t fraction = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Seconds since 1 January 00:00 of the epoch year; fraction becomes 0.
void SecondsToDateTime(int epochYear, DateTimeRec* rec, int64_t seconds);
// 0 gives an all-zero record; milliseconds go to the fraction.
void FileTimeToDateTime(DateTimeRec* rec, uint64_t fileTime);
void UnixTimeToDateTime(uint32_t seconds, DateTimeRec* rec);
// -1 when the year is below minYear or month or day is invalid; the time of
// day is not checked (hour 24 is the end of the day).
int64_t DateTimeToSeconds(int minYear, const DateTimeRec& rec);
// 0 when the date is invalid or before 1601. The fraction counts as
// hundredths of a second (the DOS clock's form).
uint64_t DateTimeToFileTime(const DateTimeRec& rec);
// 0 for years before 1980.
uint32_t DateTimeToDosDateTime(const DateTimeRec& rec);
// Leaves the fraction as it was; no validation.
void DosDateTimeToDateTime(uint32_t packed, DateTimeRec* rec);

}  // namespace zova
