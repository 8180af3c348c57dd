// The range list: range files, shifting, clipping to the device, overlap.
#include "base/sector_range_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zova {
namespace {

// Eight lines give four ranges: the two logsec lines, the garbage and the negative length add
// none.
TEST(SectorRangesParse, RangeFileWithAUnitChange) {
  const std::vector<std::string> lines = {"100 8", "5000", "logsec=4096", "10 2", "garbage", "7 -3", "logsec=0",
                                          "1 1"};
  // Passed by reference to each call, so the unit set by one line reaches the next. It starts at
  // 512, which puts sector 100 at byte 51200 and ends its 8 sectors at 55296.
  int64_t unit = 512;
  std::vector<SectorRange> out;
  for (const std::string& l : lines) SectorRangesParseLine(l, unit, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].start, 51200);
  EXPECT_EQ(out[0].end, 55296);
  EXPECT_EQ(out[1].start, 2560000);
  EXPECT_EQ(out[1].end, 2560512);
  // After logsec=4096 the same kind of line counts in larger sectors: 10 * 4096 is 40960, and 2
  // sectors more end at 49152.
  EXPECT_EQ(out[2].start, 40960);
  EXPECT_EQ(out[2].end, 49152);
  // "logsec=0" is ignored: the unit stays 4096; the negative length is skipped.
  EXPECT_EQ(out[3].start, 4096);
  EXPECT_EQ(out[3].end, 8192);
}

TEST(SectorRangesParse, NumbersPastSixtyFourBitsAreSkipped) {
  int64_t unit = 512;
  std::vector<SectorRange> out;
  // Both numbers are readable as 64-bit values; it is the product with 512 that overflows, first
  // for the start and then for the length.
  SectorRangesParseLine("9223372036854775807 1", unit, out);
  SectorRangesParseLine("1 9223372036854775807", unit, out);
  EXPECT_TRUE(out.empty());
}

TEST(SectorRangesShift, ShiftsInUnitsAndRefusesOverflow) {
  SectorRangeSet set;
  set.unit = 512;
  set.entries = {{51200, 55296}};
  // -200 sectors are -102400 bytes, and 51200 - 102400 is -51200. A shift may leave a negative
  // start, which clipping deals with later.
  ASSERT_TRUE(SectorRangesShift(set, -200));
  EXPECT_EQ(set.entries[0].start, -51200);
  // Here 512 bytes still fit the start but not the end. The start must remain 0, which shows that
  // nothing was changed.
  set.entries = {{0, INT64_MAX - 10}};
  EXPECT_FALSE(SectorRangesShift(set, 1));
  EXPECT_EQ(set.entries[0].start, 0);
}

TEST(SectorRangesClip, WritersKeepToTheDevice) {
  SectorRangeSet set;
  set.unit = 512;
  // One range for each outcome: cut at the front, wholly before the device, cut at the end, and
  // wholly past the end. Only the first and third survive.
  set.entries = {{-51200, 1024}, {-2048, -512}, {4096, 9000}, {10000, 20000}};
  SectorRangesClip(set, 8192);
  ASSERT_EQ(set.entries.size(), 2u);
  EXPECT_EQ(set.entries[0].start, 0);
  EXPECT_EQ(set.entries[0].end, 1024);
  EXPECT_EQ(set.entries[1].end, 8192);
}

TEST(SectorRangesOverlap, SharesAByteOrNot) {
  SectorRangeSet set;
  set.entries = {{1000, 2000}, {5000, 6000}};
  struct Case {
    int64_t start, end;
    bool overlaps;
  };
  // The cases sit on the edges: 1000 as an end only meets the first range while 1001 shares byte
  // 1000, and 2000 to 5000 exactly fills the gap between the two ranges.
  for (const Case& c : {Case{0, 1000, false}, Case{0, 1001, true}, Case{1999, 3000, true}, Case{2000, 5000, false},
                        Case{4000, 7000, true}, Case{6000, 9000, false}})
    EXPECT_EQ(SectorRangesOverlap(set, c.start, c.end), c.overlaps) << c.start << ".." << c.end;
  EXPECT_FALSE(SectorRangesOverlap(SectorRangeSet{}, 0, 1000)) << "an empty list holds nothing";
}

}  // namespace
}  // namespace zova
