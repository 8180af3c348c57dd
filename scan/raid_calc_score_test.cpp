// The scoring over generated members: samples and distances, a degraded
// RAID-5 and members that carry no signal.
#include <gtest/gtest.h>

#include "scan/raid_calc_test_support.h"

namespace zova {
namespace {

using test::Layout;
using test::RaidSpec;
using test::SourceBytes;

// 64 KiB of one value: counts past 32,767 must not wrap.
TEST(RaidCalcSample, LargeUnitsCountInFull) {
  const std::vector<uint8_t> zeros(65536, 0), ones(65536, 0xFF);
  RaidCalcSample a, b;
  RaidCalcFillSample(a, zeros.data(), 65536, nullptr);
  RaidCalcFillSample(b, ones.data(), 65536, nullptr);
  EXPECT_EQ(a.cumulative[0], 65536u);
  EXPECT_EQ(RaidCalcHistogramDistance(a, b), 65536u);
  EXPECT_FALSE(a.unusable);
  const std::vector<uint8_t> noise = test::RandomBytes(65536, 3);
  RaidCalcFillSample(b, noise.data(), 65536, nullptr);
  EXPECT_TRUE(b.unusable);
  const std::vector<uint8_t> text = test::DriftingText(65536, 3);
  RaidCalcFillSample(b, text.data(), 65536, nullptr);
  EXPECT_FALSE(b.unusable);
}

TEST(RaidCalcScore, DegradedRaid5IsFoundAndReadsTheSource) {
  RaidSpec spec;
  spec.layout = Layout::Raid5;
  spec.members = 4;
  spec.stripe = 128;
  spec.symmetric = true;  // left-symmetric, as md writes it
  const RaidCalcParams p = test::CalcParams(4, 0xF4, 16384, 131072);
  const std::vector<uint8_t> source = test::DriftingText(SourceBytes(p, spec), 11);
  test::CalcRig rig;
  const std::vector<int> shuffle = {2, 0, 3, 1};
  rig.Build(source, spec, shuffle, {3});
  ASSERT_TRUE(rig.Run(p));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* c = rig.module()->ItemConfig(top);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(int(s.types[size_t(c->typeIndex)].type), int(RaidType::Raid5BackwardDynamic));
  EXPECT_EQ(int64_t(s.axes.s0) << c->stripeIndex, 128 * 512);
  for (int32_t pos = 0; pos < 4; ++pos) {
    const int32_t member = int32_t(std::find(shuffle.begin(), shuffle.end(), pos) - shuffle.begin());
    EXPECT_EQ(RaidCalcOrderEntry(s, c->orderIndex, pos), member) << pos;
  }
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

// Data that starts 16 sectors into every member: the offset search finds
// the shift, and the RAID it builds starts there.
TEST(RaidCalcScore, OffsetSearchFindsTheDataStart) {
  RaidSpec spec;
  spec.layout = Layout::Raid5;
  spec.members = 3;
  spec.stripe = 64;
  spec.symmetric = true;
  RaidCalcParams p = test::CalcParams(3, 0xF4, 32768, 65536);
  p.offsetStep = 16;
  const std::vector<uint8_t> source = test::DriftingText(SourceBytes(p, spec), 29);
  test::CalcRig rig;
  rig.Build(source, spec, {1, 2, 0}, {}, 16);
  ASSERT_TRUE(rig.Run(p));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* c = rig.module()->ItemConfig(top);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(int(s.types[size_t(c->typeIndex)].type), int(RaidType::Raid5BackwardDynamic));
  EXPECT_EQ(int64_t(s.axes.s0) << c->stripeIndex, 64 * 512);
  EXPECT_EQ(RaidCalcConfigOffset(s, *c), 16);
  EXPECT_EQ(rig.module()->resultItems[size_t(top)].start, 16 * 512);
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

// A left-symmetric RAID-5 with a 64 KiB chunk and md's 1 MiB data offset,
// given as the LBA offset: found, and built from the offset on.
TEST(RaidCalcScore, DataOffsetOfMdIsTaken) {
  RaidSpec spec;
  spec.layout = Layout::Raid5;
  spec.members = 4;
  spec.stripe = 128;
  spec.symmetric = true;
  RaidCalcParams p = test::CalcParams(4, 0xF4, 16384, 131072);
  p.lbaOffset = 2048;
  const std::vector<uint8_t> source = test::DriftingText(SourceBytes(p, spec), 31);
  test::CalcRig rig;
  rig.Build(source, spec, {3, 1, 0, 2}, {}, 2048);
  ASSERT_TRUE(rig.Run(p));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* c = rig.module()->ItemConfig(top);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(int(s.types[size_t(c->typeIndex)].type), int(RaidType::Raid5BackwardDynamic));
  EXPECT_EQ(int64_t(s.axes.s0) << c->stripeIndex, 128 * 512);
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

// Compressed or encrypted data and empty disks give nothing to decide on:
// page 0 stays empty and the undefined records count the tests.
TEST(RaidCalcScore, MembersWithoutSignalLeaveNoMainResult) {
  RaidSpec spec;
  spec.layout = Layout::Raid0;
  spec.members = 3;
  spec.stripe = 64;
  const RaidCalcParams p = test::CalcParams(3, kRaidCalcLevel0, 16384, 65536);
  for (int kind = 0; kind < 2; ++kind) {
    const size_t bytes = SourceBytes(p, spec);
    const std::vector<uint8_t> source = kind == 0 ? test::RandomBytes(bytes, 5) : std::vector<uint8_t>(bytes, 0);
    test::CalcRig rig;
    rig.Build(source, spec, {1, 2, 0});
    ASSERT_TRUE(rig.Run(p));
    EXPECT_EQ(rig.TopItem(), -1) << kind;
    const RaidCalcSpace& s = rig.module()->calc.space;
    for (int64_t i = 0; i < s.axes.t; ++i) EXPECT_EQ(s.configs[size_t(i)].comparisons, 0);
    EXPECT_GT(s.configs[size_t(s.axes.t)].hits, 0);
    EXPECT_EQ(s.decided, 0);
  }
}

}  // namespace
}  // namespace zova
