// The configuration space: the order table, the axes, the checks that keep
// a parameter record searchable, and the table a preparation builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "scan/raid_calc_space.h"

namespace zova {
namespace {

// Cuts the flat table into rows of n. Widening to int makes failures print numbers instead of
// characters. The table length must be a multiple of n.
std::vector<std::vector<int>> Rows(const std::vector<int8_t>& table, int32_t n) {
  std::vector<std::vector<int>> rows;
  for (size_t i = 0; i < table.size(); i += size_t(n)) rows.emplace_back(table.begin() + long(i), table.begin() + long(i) + n);
  return rows;
}

TEST(RaidCalcOrders, ArrangementsInLexicographicOrder) {
  std::vector<int8_t> t;
  RaidCalcOrders(3, 3, t);
  EXPECT_EQ(Rows(t, 3), (std::vector<std::vector<int>>{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}));
  // Four positions for three members: 4 places for the missing disk times 3! arrangements make 24.
  RaidCalcOrders(4, 3, t);
  const auto rows = Rows(t, 4);
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(RaidCalcOrderCount(4, 3), 24);
  // Vectors compare lexicographically with -1 lowest, so this also checks that the missing disk is
  // tried first. The set below rules out duplicates.
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_EQ(std::set<std::vector<int>>(rows.begin(), rows.end()).size(), 24u);
  for (const auto& r : rows) {
    EXPECT_EQ(std::count(r.begin(), r.end(), -1), 1);
    EXPECT_TRUE(RaidCalcOrderValid(std::vector<int8_t>(r.begin(), r.end()).data(), 4, 3));
  }
  // Fewer disks than members: 4 x 3 ordered pairs, two entries each, and no missing disk.
  RaidCalcOrders(2, 4, t);
  EXPECT_EQ(t.size(), 2u * 12u);
}

// Nine disks: every permutation made directly, none of the 9^9 tuples.
TEST(RaidCalcOrders, NineDisksHaveEveryPermutation) {
  std::vector<int8_t> t;
  RaidCalcOrders(9, 9, t);
  ASSERT_EQ(t.size(), size_t(362880) * 9);
  EXPECT_EQ(RaidCalcOrderCount(9, 9), 362880);
  // The fully descending row is the last one in lexicographic order, so reaching it shows that the
  // enumeration ran to its end.
  EXPECT_EQ(std::vector<int>(t.end() - 9, t.end()), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

// Besides wild values, the cases cover the edges: index 3 with three members is one too many, two
// missing disks exceed 3 - 2 = 1, and a missing disk is refused when there are enough members.
TEST(RaidCalcOrders, ValidityRefusesIndicesOutOfRange) {
  struct Case {
    std::vector<int8_t> order;
    int32_t n, m;
    bool valid;
  } cases[] = {
      {{0, 1, 2}, 3, 3, true},   {{0, 1, 1}, 3, 3, false}, {{1, 0, -1}, 3, 2, true}, {{2, 0, -1}, 3, 2, false},
      {{-1, -1, 0}, 3, 2, false}, {{0, 99}, 2, 3, false},   {{0, -7}, 2, 3, false},
      {{3, 0, 1}, 3, 3, false},   {{-1, 0, 1}, 3, 3, false},
  };
  for (const Case& c : cases) EXPECT_EQ(RaidCalcOrderValid(c.order.data(), c.n, c.m), c.valid);
}

TEST(RaidCalcAxes, StripesDelaysOffsets) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 4, 512);
  p.minStripe = 4096;
  p.maxStripe = 0x100000;
  RaidCalcAxes a = RaidCalcAxesOf(p, 4, 512);
  EXPECT_EQ(a.s0, 4096u);
  // 4096 is 2^12 and 0x100000 is 2^20, which makes nine powers of two.
  EXPECT_EQ(a.ns, 9);
  p.minStripe = 0x10000;
  p.maxStripe = 0x30000;
  a = RaidCalcAxesOf(p, 4, 512);
  EXPECT_EQ(a.ns, 3);  // 0x10000, 0x20000 and 0x40000
  p.offsetStep = 0;
  a = RaidCalcAxesOf(p, 4, 512);
  EXPECT_EQ(a.nk, 1);
  EXPECT_FALSE(a.offsetSearch);
  // RaidCalcAxesOf is called without the checks here, so it has to cope with a step of 6 itself
  // and falls back to single sectors.
  p.offsetStep = 6;
  a = RaidCalcAxesOf(p, 4, 512);
  EXPECT_EQ(a.step, 1u);
  // The default mask includes the two RAID-5 rotations that are not dynamic, and these are
  // sensitive even with a free order.
  EXPECT_TRUE(a.rotationSensitive);
  // Only RAID-0: whole rows are never an offset unit.
  p.levelMask = kRaidCalcLevel0;
  p.fixedOrder = true;
  a = RaidCalcAxesOf(p, 4, 512);
  EXPECT_FALSE(a.rotationSensitive);
  EXPECT_EQ(a.no, 1);
  // The step is still 1 sector and the delay 1, so each of the 384 sectors of the largest stripe
  // is one offset.
  EXPECT_EQ(a.nk, int32_t((0x30000 / 512) / 1));
}

TEST(RaidCalcParams, DefaultsByDiskCount) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 2, 512);
  EXPECT_EQ(p.levelMask, kRaidCalcLevel0);
  EXPECT_EQ(p.minStripe, 512u);
  EXPECT_EQ(p.maxStripe, 0x100000u);
  // 8192 bytes in sectors of 512; the 4096-byte case below gives 2.
  EXPECT_EQ(p.offsetStep, 16u);
  EXPECT_TRUE(p.separate);
  RaidCalcParamsDefaults(p, 4, 4096);
  EXPECT_EQ(p.levelMask, 0xF4u);
  EXPECT_EQ(p.offsetStep, 2u);
  EXPECT_EQ(p.sampleSize, 4096u);
}

// The dialog's corrections, one check at a time.
TEST(RaidCalcCheck, CorrectsTheFirstOffendingValue) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 6, 512);
  // Six members allow up to 12 disks, so the case below fails on the free order alone and drops to
  // 9.
  RaidCalcCheckInput in{6, 512, 0x100000, false};
  p.disks = 12;
  EXPECT_EQ(RaidCalcCheckParams(p, in), RaidCalcCheck::Disks);
  EXPECT_EQ(p.disks, 9);
  // From here the record is carried on from step to step. Each edit spoils a value whose
  // predecessors are already valid, so the check under test is the first to fail.
  p.disks = 3;
  p.levelMask = 0xF08;
  EXPECT_EQ(RaidCalcCheckParams(p, in), RaidCalcCheck::Levels);
  // Without RAID-6 nothing is left of the mask. The empty mask is a second finding, which the next
  // call repairs.
  EXPECT_EQ(p.levelMask, 0u);
  EXPECT_EQ(RaidCalcCheckParams(p, in), RaidCalcCheck::Levels);
  EXPECT_EQ(p.levelMask, 0xF4u);
  p.minStripe = 6000;
  EXPECT_EQ(RaidCalcCheckParams(p, in), RaidCalcCheck::Stripe);
  EXPECT_EQ(p.minStripe, 4096u);
  p.maxStripe = 0x30000;
  EXPECT_EQ(RaidCalcCheckParams(p, in), RaidCalcCheck::Stripe);
  EXPECT_EQ(p.maxStripe, 0x40000u);
  p.offsetStep = 24;
  EXPECT_EQ(RaidCalcCheckParams(p, in), RaidCalcCheck::OffsetStep);
  EXPECT_EQ(p.offsetStep, 8u);
  // Lies between the sector size and maxStripe, so it is rounded up rather than clamped.
  p.sampleSize = 5000;
  EXPECT_EQ(RaidCalcCheckParams(p, in), RaidCalcCheck::SampleSize);
  EXPECT_EQ(p.sampleSize, 8192u);
  EXPECT_EQ(RaidCalcCheckParams(p, in), RaidCalcCheck::Ok);
  p.fixedOrder = true;
  p.order = {0, 1, 1};
  EXPECT_EQ(RaidCalcCheckParams(p, in), RaidCalcCheck::FixedOrder);
  // Two members have no index 2: such an order would read past them.
  p.order = {1, 0, -1};
  EXPECT_EQ(RaidCalcCheckParams(p, {2, 512, 0x100000, false}), RaidCalcCheck::Ok);
  p.order = {2, 0, -1};
  EXPECT_EQ(RaidCalcCheckParams(p, {2, 512, 0x100000, false}), RaidCalcCheck::FixedOrder);
}

TEST(RaidCalcCheck, TooManyConfigurationsAskOrRefuse) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 9, 512);
  p.levelMask = 0xF4;
  p.offsetStep = 0;
  // 9 stripes x 4 rotations x 362880 orders: over 0x400000, within the table.
  EXPECT_EQ(RaidCalcCheckParams(p, {9, 512, 0x100000, false}), RaidCalcCheck::AskMany);
  // Consent lifts only the question. 13063680 configurations, counted twice at 40 bytes, take
  // about 1.05 GB, below the limit of 0x7FFFFFFF.
  EXPECT_EQ(RaidCalcCheckParams(p, {9, 512, 0x100000, true}), RaidCalcCheck::Ok);
  // The factor is 2048 sectors / 16 = 128 steps for each of 9 rows.
  p.offsetStep = 16;  // x 1152 offsets: the table would pass 2 GiB
  EXPECT_EQ(RaidCalcCheckParams(p, {9, 512, 0x100000, true}), RaidCalcCheck::TooMany);
}

// What a log may bring: disks 40, stripe 0 and delay 0 settle to values a
// table can be built for.
TEST(RaidCalcCheck, SettlesLoggedNonsense) {
  RaidCalcParams p;
  p.disks = 40;
  p.levelMask = 0xFFFFFFFF;
  p.minStripe = 0;
  p.maxStripe = 0;
  p.minDelay = 0;
  p.maxDelay = 0;
  p.offsetStep = 0;
  p.sampleSize = 0;
  // Consent is not given here, but settling does not depend on it. Several rounds are needed:
  // disks become 2 x 4 = 8, minStripe rises to a sector, maxStripe follows it, and the delays and
  // the sample size come after.
  EXPECT_EQ(RaidCalcSettleParams(p, {4, 512, 0x100000, false}), RaidCalcCheck::Ok);
  EXPECT_EQ(p.disks, 8);
  EXPECT_EQ(p.minStripe, 512u);
  EXPECT_EQ(p.minDelay, 1u);
  EXPECT_GE(p.maxDelay, 1u);
  EXPECT_EQ(p.sampleSize, 512u);
}

TEST(RaidCalcPrepare, TableInEnumerationOrder) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 3, 512);
  p.minStripe = 8192;
  p.maxStripe = 16384;
  p.maxDelay = 2;
  p.offsetStep = 0;
  RaidCalcSpace s;
  bool statistics = false;
  // The null log makes this a fresh calculation, which is why statistics turns true.
  ASSERT_TRUE(RaidCalcPrepare(s, p, 3, 512, 4096, 0x100000, nullptr, statistics));
  EXPECT_TRUE(statistics);
  const RaidCalcAxes& a = s.axes;
  EXPECT_EQ(a.ns, 2);
  // The default mask selects the four RAID-5 rotations, and three disks are just enough for them.
  EXPECT_EQ(a.nt, 4);
  EXPECT_EQ(a.nd, 2);
  EXPECT_EQ(a.no, 6);
  EXPECT_EQ(a.t, 2 * 4 * 2 * 6);
  // Two more records than configurations: the groups are separate by default, and there are two
  // stripe sizes.
  ASSERT_EQ(s.configs.size(), size_t(a.t) + 2);
  for (int32_t st = 0; st < a.ns; ++st)
    for (int32_t t = 0; t < a.nt; ++t)
      for (int32_t d = 0; d < a.nd; ++d)
        for (int32_t o = 0; o < a.no; ++o) {
          // Looks up by formula what Prepare wrote by nested loops, so a change to the order of
          // either one fails here.
          const RaidCalcConfig& c = s.configs[size_t(RaidCalcConfigIndex(s, st, t, d, o, 0))];
          EXPECT_EQ(c.stripeIndex, st);
          EXPECT_EQ(c.typeIndex, t);
          EXPECT_EQ(c.delayIndex, d);
          EXPECT_EQ(c.orderIndex, o);
          EXPECT_EQ(c.flags, 0);
        }
  // The undefined records, one per stripe size, are listed from the start.
  EXPECT_EQ(s.results, (std::vector<int32_t>{int32_t(a.t), int32_t(a.t) + 1}));
  EXPECT_EQ(s.configs[size_t(a.t) + 1].stripeIndex, 1);
  EXPECT_EQ(s.configs[size_t(a.t) + 1].typeIndex, -1);
}

TEST(RaidCalcPrepare, RowOffsetsAndTheirSectors) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 3, 512);
  // A stripe of 8 sectors is shorter than the step of 16, so the offsets count rows. Three disks
  // have rowUnit 1 and therefore three row offsets.
  p.minStripe = p.maxStripe = 4096;
  p.levelMask = 0x80;  // RAID-5 forward
  p.offsetStep = 16;   // 8 KiB: larger than a stripe
  RaidCalcSpace s;
  bool statistics = false;
  ASSERT_TRUE(RaidCalcPrepare(s, p, 3, 512, 4096, 0x100000, nullptr, statistics));
  EXPECT_TRUE(s.axes.offsetSearch);
  EXPECT_EQ(s.axes.rowUnit, 1);
  EXPECT_EQ(s.axes.nk, 3);
  for (int32_t k = 0; k < 3; ++k) {
    const RaidCalcConfig& c = s.configs[size_t(RaidCalcConfigIndex(s, 0, 0, 0, 0, k))];
    EXPECT_TRUE(c.flags & kRaidConfigRowOffset);
    // Gives 0, 8 and 16 sectors: a row offset moves by whole stripes, not by the step of 16.
    EXPECT_EQ(RaidCalcConfigOffset(s, c), 8 * 1 * k * 1);  // stripe sectors x u x k x delay
  }
  // Without the search every record stands for offset 0.
  p.offsetStep = 0;
  // A second space is needed, because Prepare returns at once on one that is already prepared and
  // would ignore the new step.
  RaidCalcSpace plain;
  ASSERT_TRUE(RaidCalcPrepare(plain, p, 4, 512, 4096, 0x100000, nullptr, statistics));
  EXPECT_EQ(plain.axes.nk, 1);
  // The loop includes the undefined records, whose offset index is 0 as well.
  for (const RaidCalcConfig& r : plain.configs) EXPECT_EQ(RaidCalcConfigOffset(plain, r), 0);
}

// A log found with other parameters merges nothing; a matching record
// brings its counters.
TEST(RaidCalcPrepare, MergesOnlyMatchingRecords) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 2, 512);
  // One stripe size, RAID-0 and delay 1 leave the two disk orders as the only choice, so the table
  // index equals the order index.
  p.minStripe = p.maxStripe = 8192;
  p.offsetStep = 0;
  RaidCalcLoaded loaded;
  RaidCalcConfig good;
  good.orderIndex = 1;
  good.hits = 5;
  good.distanceSum = 70;
  good.comparisons = 9;
  RaidCalcConfig foreign = good;
  // There is a single stripe size, so index 3 is beyond the axis and the record is skipped.
  foreign.stripeIndex = 3;
  loaded.records = {good, foreign};
  RaidCalcSpace s;
  bool statistics = false;
  ASSERT_TRUE(RaidCalcPrepare(s, p, 2, 512, 4096, 0x100000, &loaded, statistics));
  // Loading a log first clears the flag; the non-zero comparisons of the matching record set it
  // again.
  EXPECT_TRUE(statistics);
  EXPECT_EQ(s.configs[1].hits, 5);
  EXPECT_EQ(s.configs[1].comparisons, 9);
  // The other order keeps its zero counters, so neither record went into the wrong slot.
  EXPECT_EQ(s.configs[0].hits, 0);
}

}  // namespace
}  // namespace zova
