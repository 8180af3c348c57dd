#pragma once
// DOS's packed dates and times (local time, 1980 to 2107, two-second steps)
// and Windows FILETIMEs (100 ns since 1601, UTC), from and to host times.
#include <cstdint>
#include <ctime>

namespace zova {

struct DosDateTime {
  uint16_t date = 0;  // year-1980 << 9 | month << 5 | day
  uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
};

// Times before 1980 give 1-Jan-1980 0:00, times after 2107 the last DOS time.
DosDateTime DosDateTimeOf(const timespec& t);
// Out-of-range fields are brought into range rather than refused, as DOS
// itself stores whatever it is given.
timespec TimespecOfDos(uint16_t date, uint16_t time);
uint64_t FileTimeOf(const timespec& t);

}  // namespace zova
