#include "host/flaky_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace zova {
namespace {

// A pass over a flaky range as a reader makes it, each sector retried until
// it reads: what is kept stays a run or two however far the pass goes.
TEST(FlakyCountsTest, APassOverARangeKeepsAFewRunsNotOnePerSector) {
  constexpr uint32_t kFailures = 3;
  constexpr uint64_t kFirst = 1000, kSectors = 100000;
  FlakyCounts counts;
  size_t most = 0;
  for (uint64_t lba = kFirst; lba < kFirst + kSectors; ++lba) {
    while (counts.count(lba) < kFailures) counts.increment(lba);
    most = std::max(most, counts.runCount());
  }
  EXPECT_LE(most, 2u);
  EXPECT_EQ(counts.runCount(), 1u);
  EXPECT_EQ(counts.count(kFirst), kFailures);
  EXPECT_EQ(counts.count(kFirst + kSectors - 1), kFailures);
  EXPECT_EQ(counts.count(kFirst - 1), 0u);
  EXPECT_EQ(counts.count(kFirst + kSectors), 0u);
  EXPECT_TRUE(counts.Valid());
}

// Any order of increments counts as a map per sector would.
TEST(FlakyCountsTest, CountsAgreeWithOneCounterPerSector) {
  std::mt19937 random(19);
  FlakyCounts counts;
  std::map<uint64_t, uint32_t> model;
  for (int step = 0; step < 20000; ++step) {
    const uint64_t lba = random() % 300;
    counts.increment(lba);
    ++model[lba];
    ASSERT_TRUE(counts.Valid()) << step;
  }
  for (uint64_t lba = 0; lba < 310; ++lba) EXPECT_EQ(counts.count(lba), model.count(lba) ? model[lba] : 0u) << lba;
}

}  // namespace
}  // namespace zova
