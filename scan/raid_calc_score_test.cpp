// The scoring over generated members: samples and distances, a degraded
// RAID-5, members that carry no signal, and MFT records across stripes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/endian.h"
#include "scan/raid_calc_test_support.h"

namespace zova {
namespace {

using test::Layout;
using test::RaidSpec;

RaidCalcParams Params(int32_t n, uint32_t mask, uint32_t minStripe, uint32_t maxStripe) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, n, 512);
  p.levelMask = mask;
  p.minStripe = minStripe;
  p.maxStripe = maxStripe;
  p.offsetStep = 0;
  return p;
}

size_t SourceBytes(const RaidCalcParams& p, const RaidSpec& spec) {
  return size_t(RaidCalcViewStripe(spec.members, 512, p, DevSettings().readAheadBytes)) * 512 *
         size_t(test::DataPerRow(spec));
}

// 64 KiB of one value: counts past 32,767 must not wrap.
TEST(RaidCalcSample, LargeUnitsCountInFull) {
  const std::vector<uint8_t> zeros(65536, 0), ones(65536, 0xFF);
  RaidCalcSample a, b;
  RaidCalcFillSample(a, zeros.data(), 65536, false);
  RaidCalcFillSample(b, ones.data(), 65536, false);
  EXPECT_EQ(a.cumulative[0], 65536u);
  EXPECT_EQ(RaidCalcHistogramDistance(a, b), 65536u);
  EXPECT_FALSE(a.unusable);
  const std::vector<uint8_t> noise = test::RandomBytes(65536, 3);
  RaidCalcFillSample(b, noise.data(), 65536, false);
  EXPECT_TRUE(b.unusable);
  const std::vector<uint8_t> text = test::DriftingText(65536, 3);
  RaidCalcFillSample(b, text.data(), 65536, false);
  EXPECT_FALSE(b.unusable);
}

TEST(RaidCalcScore, DegradedRaid5IsFoundAndReadsTheSource) {
  RaidSpec spec;
  spec.layout = Layout::Raid5;
  spec.members = 4;
  spec.stripe = 128;
  spec.symmetric = true;  // left-symmetric, as md writes it
  const RaidCalcParams p = Params(4, 0xF4, 16384, 131072);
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
  RaidCalcParams p = Params(3, 0xF4, 32768, 65536);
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
  RaidCalcParams p = Params(4, 0xF4, 16384, 131072);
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
  const RaidCalcParams p = Params(3, kRaidCalcLevel0, 16384, 65536);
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

// 1 KiB FILE records numbered on through the volume, the rest of each
// record drifting text.
std::vector<uint8_t> MftVolume(size_t bytes) {
  std::vector<uint8_t> v = test::DriftingText(bytes, 17);
  constexpr size_t kRecord = 1024;
  for (size_t at = 0, number = 0; at + kRecord <= bytes; at += kRecord, ++number) {
    uint8_t* r = v.data() + at;
    std::memcpy(r, "FILE", 4);
    StoreLe16(r + 4, 0x30);  // update sequence offset
    StoreLe16(r + 6, 3);     // count: the number and two sectors
    StoreLe32(r + 0x18, 0x200);
    StoreLe32(r + 0x1C, uint32_t(kRecord));
    StoreLe32(r + 0x2C, uint32_t(number));
    StoreLe16(r + 0x30, 1);
    StoreLe16(r + 510, 1);
    StoreLe16(r + 1022, 1);
  }
  return v;
}

TEST(RaidCalcScore, MftRecordsAcrossStripesPickTheOrder) {
  RaidSpec spec;
  spec.layout = Layout::Raid0;
  spec.members = 2;
  spec.stripe = 16;
  RaidCalcParams p = Params(2, kRaidCalcLevel0, 8192, 8192);
  p.ntfsMft = true;
  const std::vector<uint8_t> source = MftVolume(SourceBytes(p, spec));
  test::CalcRig rig;
  rig.Build(source, spec, {1, 0});
  ASSERT_TRUE(rig.Run(p));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* c = rig.module()->ItemConfig(top);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(RaidCalcOrderEntry(s, c->orderIndex, 0), 1);
  EXPECT_EQ(RaidCalcOrderEntry(s, c->orderIndex, 1), 0);
  EXPECT_EQ(c->distanceSum, 0);  // every border an aligned MFT pair
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

// A volume mkntfs made, striped over two members: its MFT records across
// the stripe borders decide the order.
TEST(RaidCalcScore, MkntfsVolumeOverTwoMembers) {
  test::TempFolder folder("zova-raidntfs");
  const std::string path = (folder.path() / "ntfs.img").string();
  if (std::system(("truncate -s 16M " + path + " && mkntfs -F -Q -c 4096 " + path + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "mkntfs is not installed";
  const std::vector<uint8_t> source = test::ReadBytes(path);
  RaidSpec spec;
  spec.layout = Layout::Raid0;
  spec.members = 2;
  spec.stripe = 16;
  RaidCalcParams p = Params(2, kRaidCalcLevel0, 8192, 8192);
  p.ntfsMft = true;
  test::CalcRig rig;
  rig.Build(source, spec, {1, 0});
  ASSERT_TRUE(rig.Run(p));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* c = rig.module()->ItemConfig(top);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(RaidCalcOrderEntry(s, c->orderIndex, 0), 1);
  EXPECT_EQ(RaidCalcOrderEntry(s, c->orderIndex, 1), 0);
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

}  // namespace
}  // namespace zova
