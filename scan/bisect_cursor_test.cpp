#include "scan/bisect_cursor.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zova {
namespace {

// The block starts a whole search visits, in order, each block clipped to
// the range as the searches clip it.
std::vector<int64_t> Visits(int64_t start, int64_t end, int64_t block, std::set<int64_t>* covered = nullptr) {
  BisectCursor c;
  c.rangeStart = start;
  c.rangeEnd = end;
  c.block = block;
  BisectReset(c);
  std::vector<int64_t> out;
  for (int guard = 0; guard < 100000 && BisectNextPass(c); ++guard) {
    const int64_t base = BisectBlockBase(c);
    out.push_back(c.sec);
    for (int64_t s = c.sec; s < std::min(base + block, end + 1); ++s)
      if (covered) covered->insert(s);
    BisectAdvance(c, base);
    BisectProgress(c);
  }
  return out;
}

TEST(BisectCursorTest, AWholeDeviceIsVisitedCoarseFirstThenEverFiner) {
  // 16 blocks of 8 sectors: block 0, the middle, the quarters, the eighths.
  const std::vector<int64_t> v = Visits(0, 127, 8);
  const std::vector<int64_t> want = {0, 128 / 2, 32, 96, 16, 48, 80, 112, 8, 24, 40, 56, 72, 88, 104, 120};
  EXPECT_EQ(v, want);
}

TEST(BisectCursorTest, EverySectorOfAnOddRangeIsVisitedOnce) {
  struct Case {
    int64_t start, end, block;
  };
  for (const Case& k : {Case{0, 0, 8}, Case{5, 5, 8}, Case{3, 1000, 16}, Case{100, 4097, 64}, Case{8191, 9000, 8192},
                        Case{1, 63, 1}}) {
    std::set<int64_t> covered;
    const std::vector<int64_t> v = Visits(k.start, k.end, k.block, &covered);
    EXPECT_EQ(std::set<int64_t>(v.begin(), v.end()).size(), v.size()) << "no block twice " << k.start;
    EXPECT_EQ(int64_t(covered.size()), k.end - k.start + 1) << k.start << "-" << k.end;
    EXPECT_EQ(*covered.begin(), k.start);
    EXPECT_EQ(*covered.rbegin(), k.end);
  }
}

TEST(BisectCursorTest, TheEstimateGrowsToTheRangeAndTheBlockHoldsTheBytes) {
  BisectCursor c;
  c.rangeStart = 10;
  c.rangeEnd = 2000;
  c.block = 32;
  BisectReset(c);
  int64_t last = -1;
  while (BisectNextPass(c)) {
    BisectProgress(c);
    EXPECT_GE(c.scanned, last);
    last = c.scanned;
    BisectAdvance(c, BisectBlockBase(c));
  }
  BisectProgress(c);
  EXPECT_EQ(c.scanned, 1991);
  EXPECT_EQ(BisectBlockSectors(4194304, 512), 8192);
  EXPECT_EQ(BisectBlockSectors(4194304, 4096), 1024);
  EXPECT_EQ(BisectBlockSectors(1000, 512), 2);
}

}  // namespace
}  // namespace zova
