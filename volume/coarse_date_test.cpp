#include "volume/coarse_date.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

struct DateCase {
  const char* what;
  CoarseDate (*convert)(uint64_t);
  uint64_t in;
  CoarseDate out;
};

CoarseDate FromUnix(uint64_t t) { return UnixTimeToCoarseDate(uint32_t(t)); }
CoarseDate FromHfs(uint64_t t) { return HfsTimeToCoarseDate(uint32_t(t)); }
CoarseDate FromFileTime(uint64_t t) { return FileTimeToCoarseDate(t); }

TEST(CoarseDate, ToCoarseAtTheOriginsAndLimits) {
  const DateCase cases[] = {
      {"unix before 1980", FromUnix, 315532799, 0},
      {"unix at 1980 is the first unit, 0", FromUnix, 315532800, 0},
      {"unix one unit on", FromUnix, 315532800 + 65536, 1},
      {"unix at its end", FromUnix, 0xFFFFFFFF, 60721},
      {"hfs before its origin", FromHfs, 2712095999u, 0},
      {"hfs at its origin", FromHfs, 2712096000u, 0},
      {"hfs one unit on", FromHfs, 2712096000u + 65536, 1},
      {"filetime before 1980", FromFileTime, 0x01A8E79FE1D58000ull - 1, 0},
      {"filetime one unit on", FromFileTime, 0x01A8E79FE1D58000ull + (1ull << 39), 1},
      {"filetime last unit", FromFileTime, 0x01A8E79FE1D58000ull + (0xFFFFull << 39), 0xFFFF},
      {"filetime after 2094 is 0, not clipped", FromFileTime, 0x01A8E79FE1D58000ull + (0x10000ull << 39), 0},
  };
  for (const DateCase& c : cases) EXPECT_EQ(c.convert(c.in), c.out) << c.what;
}

TEST(CoarseDate, ZeroBackToEachOrigin) {
  DateTimeRec rec;
  rec.year = 7;
  CoarseDateToUnixDate(0, &rec);
  EXPECT_EQ(rec.year, 0);
  EXPECT_EQ(rec.month, 0);
  EXPECT_EQ(rec.day, 0);
  CoarseDateToFileTime(0, &rec);
  EXPECT_EQ(rec.year, 1980);
  EXPECT_EQ(rec.month, 1);
  EXPECT_EQ(rec.day, 1);
  EXPECT_EQ(rec.hour, 0);
  CoarseDateToHfsDate(0, &rec);
  EXPECT_EQ(rec.year, 1989);
  EXPECT_EQ(rec.month, 12);
  EXPECT_EQ(rec.day, 10);
  EXPECT_EQ(rec.hour, 0);
}

TEST(CoarseDate, RoundTripKeepsTheUnit) {
  DateTimeRec rec;
  // 2001-09-09 01:46:40 UTC is Unix 1,000,000,000.
  const CoarseDate d = UnixTimeToCoarseDate(1000000000);
  CoarseDateToUnixDate(d, &rec);
  EXPECT_EQ(rec.year, 2001);
  EXPECT_EQ(rec.month, 9);
  EXPECT_TRUE(rec.day == 8 || rec.day == 9);  // the unit's start, at most 18 hours earlier
  // Beyond the Unix range the date is still right, not wrapped to 1970.
  CoarseDateToUnixDate(65535, &rec);
  EXPECT_EQ(rec.year, 2116);
}

}  // namespace
}  // namespace zova
