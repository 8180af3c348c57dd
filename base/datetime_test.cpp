/*
 * Tests the calendar conversions at the places where they are likeliest to slip: leap days, year
 * ends, epochs and the limits of the packed fields. Make builds a record from plain ints and
 * ExpectRec compares two records field by field. Fixed expectations come first, then round trips
 * through FILETIME, DOS and Unix values.
 */
#include "base/datetime.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zova {
namespace {

DateTimeRec Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int f = 0) {
  // The casts are needed because brace initialisation rejects narrowing an int variable to
  // uint16_t.
  return DateTimeRec{uint16_t(y), uint16_t(mo), uint16_t(d), uint16_t(h), uint16_t(mi), uint16_t(s), uint16_t(f)};
}

void ExpectRec(const DateTimeRec& got, const DateTimeRec& want) {
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.day, want.day);
  EXPECT_EQ(got.hour, want.hour);
  EXPECT_EQ(got.minute, want.minute);
  EXPECT_EQ(got.second, want.second);
  EXPECT_EQ(got.fraction, want.fraction);
}

TEST(SecondsToDateTime, YearAndLeapDayBoundaries) {
  DateTimeRec r;
  // 1096 days are 365 + 365 + 366, the years 1970 to 1972, so this is the first second after a
  // leap year.
  SecondsToDateTime(1970, &r, 1096 * 86400);
  ExpectRec(r, Make(1973, 1, 1));
  SecondsToDateTime(1970, &r, 1096 * 86400 - 1);
  ExpectRec(r, Make(1972, 12, 31, 23, 59, 59));
  // 31 days of January and 28 of February have passed, which in a leap year leads to 29 February.
  SecondsToDateTime(1904, &r, 59 * 86400);
  ExpectRec(r, Make(1904, 2, 29));
  SecondsToDateTime(1601, &r, int64_t(146097) * 86400);  // one 400-year cycle
  ExpectRec(r, Make(2001, 1, 1));
  SecondsToDateTime(1970, &r, -1);  // before the epoch: the previous day
  ExpectRec(r, Make(1969, 12, 31, 23, 59, 59));
}

TEST(FileTimeToDateTime, ZeroUnixEpochAndTheLargestValue) {
  // Each field starts out non-zero, so the comparison with zeros shows that the whole record was
  // cleared.
  DateTimeRec r = Make(1, 2, 3, 4, 5, 6, 7);
  FileTimeToDateTime(&r, 0);
  ExpectRec(r, Make(0, 0, 0));
  // 1601 to 1970 is 134774 days, or 11644473600 seconds, at ten million ticks each.
  FileTimeToDateTime(&r, 11644473600ull * 10000000ull);
  ExpectRec(r, Make(1970, 1, 1));
  // 12345678 ticks are 1.2345678 seconds; what lies below the millisecond is dropped, leaving 1
  // second and 234.
  FileTimeToDateTime(&r, 11644473600ull * 10000000ull + 12345678);
  ExpectRec(r, Make(1970, 1, 1, 0, 0, 1, 234));
  // The largest value of a signed 64-bit count.
  FileTimeToDateTime(&r, 0x7FFFFFFFFFFFFFFFull);
  ExpectRec(r, Make(30828, 9, 14, 2, 48, 5, 477));
}

TEST(DateTimeToSeconds, RejectsInvalidDatesOnly) {
  EXPECT_EQ(DateTimeToSeconds(1601, Make(2001, 2, 29)), -1);
  // 1900 divides by 100 but not by 400, so it has no 29 February.
  EXPECT_EQ(DateTimeToSeconds(1601, Make(1900, 2, 29)), -1);
  EXPECT_EQ(DateTimeToSeconds(1970, Make(1969, 12, 31)), -1);
  EXPECT_EQ(DateTimeToSeconds(1970, Make(2000, 0, 1)), -1);
  EXPECT_EQ(DateTimeToSeconds(1970, Make(2000, 13, 1)), -1);
  EXPECT_EQ(DateTimeToSeconds(1970, Make(2000, 4, 31)), -1);
  EXPECT_EQ(DateTimeToSeconds(1970, Make(2000, 1, 0)), -1);
  // 30 years with 7 leap days make 10957 days, and 59 more reach 29 February: 11016 * 86400.
  EXPECT_EQ(DateTimeToSeconds(1970, Make(2000, 2, 29)), 951782400);
  EXPECT_EQ(DateTimeToSeconds(1970, Make(1970, 1, 1)), 0);
  // The time of day is not checked: hour 24 is the end of the day.
  EXPECT_EQ(DateTimeToSeconds(1970, Make(1970, 1, 1, 24)), 86400);
}

TEST(DateTimeConversions, RoundTrips) {
  // The 1601 entry is one second past the epoch because the epoch itself converts to 0, which the
  // loop rejects. Dates in the DOS range have even seconds, as odd ones would not survive the
  // two-second steps. Fractions stay 0, since FILETIME is written from hundredths but read back as
  // milliseconds.
  const DateTimeRec dates[] = {
      Make(1601, 1, 1, 0, 0, 1), Make(1970, 1, 1),          Make(1980, 1, 1),
      Make(2000, 2, 29, 12, 34, 56), Make(2038, 1, 19, 3, 14, 8), Make(2100, 3, 1, 23, 59, 58),
      Make(2107, 12, 31, 23, 59, 58), Make(9999, 12, 31, 23, 59, 58),
  };
  for (const auto& d : dates) {
    SCOPED_TRACE(d.year);
    const uint64_t ft = DateTimeToFileTime(d);
    ASSERT_NE(ft, 0u);
    DateTimeRec back;
    FileTimeToDateTime(&back, ft);
    ExpectRec(back, d);
    if (d.year >= 1980 && d.year <= 2107) {
      // 77 is a marker: the DOS conversion must leave it in place.
      DateTimeRec dos = Make(0, 0, 0, 0, 0, 0, 77);
      DosDateTimeToDateTime(DateTimeToDosDateTime(d), &dos);
      ExpectRec(dos, Make(d.year, d.month, d.day, d.hour, d.minute, d.second, 77));  // fraction kept
    }
  }
  // The last two values straddle the signed 32-bit limit and would turn negative if the count were
  // not widened as unsigned.
  for (const uint32_t unix : {0u, 1u, 951782400u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    DateTimeRec r;
    UnixTimeToDateTime(unix, &r);
    EXPECT_EQ(DateTimeToSeconds(1970, r), int64_t(unix));
  }
}

TEST(DateTimeConversions, FileTimeAndDosEdges) {
  EXPECT_EQ(DateTimeToFileTime(Make(1600, 12, 31)), 0u);
  EXPECT_EQ(DateTimeToFileTime(Make(2001, 2, 29)), 0u);
  EXPECT_EQ(DateTimeToFileTime(Make(1601, 1, 1, 0, 0, 1)), 10000000u);
  // The fraction counts as hundredths of a second, as the DOS clock gives it.
  EXPECT_EQ(DateTimeToFileTime(Make(1601, 1, 1, 0, 0, 0, 50)), 5000000u);
  EXPECT_EQ(DateTimeToDosDateTime(Make(1979, 12, 31, 23, 59, 59)), 0u);
  // Year offset 0, month 1 in bit 5 and day 1 make 0x21 in the high word.
  EXPECT_EQ(DateTimeToDosDateTime(Make(1980, 1, 1)), 0x00210000u);
  EXPECT_EQ(DateTimeToDosDateTime(Make(1980, 1, 1, 0, 0, 59)), 0x0021001Du);  // two-second steps
  DateTimeRec r;
  // With each bit set, every field shows its largest value: 1980 + 127 for the year and 2 * 31 for
  // the seconds.
  DosDateTimeToDateTime(0xFFFFFFFFu, &r);  // not validated
  EXPECT_EQ(r.year, 2107);
  EXPECT_EQ(r.month, 15);
  EXPECT_EQ(r.day, 31);
  EXPECT_EQ(r.hour, 31);
  EXPECT_EQ(r.minute, 63);
  EXPECT_EQ(r.second, 62);
}

}  // namespace
}  // namespace zova
