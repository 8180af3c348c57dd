/*
 * Pins the exact text of the written lines and runs the parsers over tables of good and bad input.
 * Each table row holds a line and what must come out of it, and the line is printed when a check
 * fails.
 */
#include "copy/copy_log_line.h"

#include <gtest/gtest.h>

#include <string>

namespace zova {
namespace {

TEST(CopyLogLineTest, RangeLinesAreWrittenInTheirColumns) {
  char line[kCopyLogLineBytes];
  const int n = CopyLogWriteRange(line, CopyLogStatus::kCopied, 1, 2048, 2048 + 40960, false, false);
  EXPECT_EQ(std::string(line, size_t(n)), "C 1 > >          2048 :        40960\r\n");
  // The two marks differ here, which shows that the run's direction is written before the range's.
  CopyLogWriteRange(line, CopyLogStatus::kReadError, 1, 7, 8, true, false);
  EXPECT_STREQ(line, "E 1 < >             7 :            1\r\n");
  DateTimeRec t{2024, 5, 1, 10, 0, 7, 25};
  CopyLogWriteMark(line, "START", t);
  EXPECT_STREQ(line, "START 2024-05-01 10:00:07.25\r\n");
  CopyLogWriteUnit(line, 512);
  EXPECT_STREQ(line, "logsec=512\r\n");
}

TEST(CopyLogLineTest, BothFormsParseAndTheUnitScales) {
  struct Case {
    const char* line;
    uint32_t unit;
    bool ok;
    char status;
    int64_t start;
    int64_t end;
    bool runReverse;
  };
  // The three long numbers fail at different steps: 4611686018427387904 is 2^62 and overflows when
  // doubled by the unit, 9223372036854775807 fits but not with the length 1 added, and the twenty
  // nines are refused while the digits are read.
  const Case cases[] = {
      {"C 1 > >          2048 :        40960", 512, true, 'C', 2048 * 512, (2048 + 40960) * 512LL, false},
      {"C 1 > > 10 -20", 512, true, 'C', 5120, 10240, false},
      {"E 7 < > 0x10 : 0x2 trailing text", 1, true, 'E', 16, 18, true},
      {"C 1>>5:3", 1, true, 'C', 5, 8, false},
      {"S 1 > > -4 : 2", 2, true, 'S', -8, -4, false},
      {"C 1 > > 10 : -20", 1, true, 'C', 10, -10, false},
      {"C 1 > > 4611686018427387904 : 1", 2, false, 0, 0, 0, false},
      {"C 1 > > 9223372036854775807 : 1", 1, false, 0, 0, 0, false},
      {"C 1 > > 99999999999999999999 : 1", 1, false, 0, 0, 0, false},
      {"C 1 > > 10", 1, false, 0, 0, 0, false},
      {"START 2024-05-01 10:00:07.25", 1, false, 0, 0, 0, false},
      {"STOP 2024-05-01 10:00:07.25", 1, false, 0, 0, 0, false},
      {"logsec=512", 1, false, 0, 0, 0, false},
      {"", 1, false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    CopyLogRangeLine r;
    EXPECT_EQ(CopyLogParseRange(c.unit, c.line, r), c.ok) << c.line;
    // A refused line leaves r at its defaults, so there is nothing further to compare.
    if (!c.ok) continue;
    EXPECT_EQ(r.status, c.status) << c.line;
    EXPECT_EQ(r.start, c.start) << c.line;
    EXPECT_EQ(r.end, c.end) << c.line;
    EXPECT_EQ(r.runReverse, c.runReverse) << c.line;
  }
}

TEST(CopyLogLineTest, UnitLinesTakeOneToTheLargestSector) {
  // 1099511627776 is 2^40, whose low 32 bits are zero; it has to be refused as a whole number, not
  // after narrowing.
  const struct {
    const char* line;
    bool ok;
    uint32_t unit;
  } cases[] = {{"logsec=512", true, 512},     {"logsec=1", true, 1},   {"logsec=65536", true, 65536},
               {"logsec=0", false, 0},        {"logsec=65537", false, 0}, {"logsec=1099511627776", false, 0},
               {"logsec=-512", false, 0},     {"logsec=", false, 0},   {"logsecs=512", false, 0}};
  for (const auto& c : cases) {
    // 7 appears in no row, so finding it afterwards proves that a refused line left unit alone.
    uint32_t unit = 7;
    EXPECT_EQ(CopyLogParseUnit(c.line, unit), c.ok) << c.line;
    EXPECT_EQ(unit, c.ok ? c.unit : 7u) << c.line;
  }
}

}  // namespace
}  // namespace zova
