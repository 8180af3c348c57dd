// The calculation over members generated from drifting text in a shuffled
// order: the first result of page 0 names the true type, the order that
// undoes the shuffle, the stripe and the delay, and the RAID it builds reads
// the source back.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/raid_calc_test_support.h"

namespace zova {
namespace {

using test::Layout;
using test::RaidSpec;

struct MatrixCase {
  Layout layout;
  int members;
  int stripe;  // sectors
  int delay;
  bool forward;
  bool symmetric;
};

std::string Name(const ::testing::TestParamInfo<MatrixCase>& info) {
  const MatrixCase& c = info.param;
  std::string name = c.layout == Layout::Raid0 ? "R0" : "R5";
  if (c.layout == Layout::Raid5) name += std::string(c.forward ? "f" : "b") + (c.symmetric ? "d" : "");
  return name + "_m" + std::to_string(c.members) + "_s" + std::to_string(c.stripe) + "_d" + std::to_string(c.delay);
}

constexpr int kStripes[] = {16, 64, 128, 256};

// The whole matrix with ZOVA_RAID_FULL_MATRIX set (a ctest of its own);
// otherwise every level, member count and rotation once, the stripes and
// delays taken in turn.
std::vector<MatrixCase> Cases() {
  std::vector<MatrixCase> out;
  const bool full = std::getenv("ZOVA_RAID_FULL_MATRIX") != nullptr;
  int turn = 0;
  for (int stripe : kStripes) {
    for (int m = 2; m <= 4; ++m) out.push_back({Layout::Raid0, m, stripe, 1, false, false});
    for (int m = 3; m <= 5; ++m)
      for (int rotation = 0; rotation < 4; ++rotation)
        for (int delay : {1, 2}) out.push_back({Layout::Raid5, m, stripe, delay, (rotation & 1) != 0, rotation >= 2});
  }
  if (full) return out;
  std::vector<MatrixCase> some;
  for (int m = 2; m <= 4; ++m) some.push_back({Layout::Raid0, m, kStripes[turn++ % 4], 1, false, false});
  for (int m = 3; m <= 5; ++m)
    for (int rotation = 0; rotation < 4; ++rotation, ++turn)
      some.push_back({Layout::Raid5, m, kStripes[turn % 4], 1 + turn % 2, (rotation & 1) != 0, rotation >= 2});
  return some;
}

RaidCalcParams ParamsFor(const MatrixCase& c) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, c.members, 512);
  p.levelMask = c.layout == Layout::Raid0 ? kRaidCalcLevel0 : 0xF4;
  p.minStripe = 8192;
  p.maxStripe = 131072;
  p.minDelay = 1;
  p.maxDelay = c.layout == Layout::Raid0 ? 1 : 2;
  p.offsetStep = 0;
  return p;
}

// A shuffle that moves every member.
std::vector<int> Shuffle(int m) {
  std::vector<int> s(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) s[size_t(i)] = (i + 1) % m;
  if (m > 2) std::swap(s[0], s[1]);
  return s;
}

class RaidCalcMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(RaidCalcMatrix, FirstMainResultIsTheTrueLayout) {
  const MatrixCase& c = GetParam();
  const RaidCalcParams params = ParamsFor(c);
  RaidSpec spec;
  spec.layout = c.layout;
  spec.members = c.members;
  spec.stripe = c.stripe;
  spec.delay = c.delay;
  spec.forward = c.forward;
  spec.symmetric = c.symmetric;
  const int32_t chunk = RaidCalcViewStripe(c.members, 512, params, DevSettings().readAheadBytes);
  const int data = test::DataPerRow(spec);
  const size_t sourceBytes = size_t(chunk) * 512 * size_t(data);
  const std::vector<uint8_t> source = test::DriftingText(sourceBytes, 7 + uint32_t(c.members * 31 + c.stripe));
  test::CalcRig rig;
  rig.Build(source, spec, Shuffle(c.members));
  ASSERT_TRUE(rig.Run(params));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* config = rig.module()->ItemConfig(top);
  ASSERT_TRUE(config);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(int(s.types[size_t(config->typeIndex)].type), int(test::TypeOf(spec)));
  EXPECT_EQ(int64_t(s.axes.s0) << config->stripeIndex, int64_t(c.stripe) * 512);
  if (c.layout != Layout::Raid0) {
    EXPECT_EQ(int64_t(s.axes.d0) << config->delayIndex, c.delay);
  }
  for (int32_t p = 0; p < c.members; ++p)
    EXPECT_EQ(RaidCalcOrderEntry(s, config->orderIndex, p), rig.MemberOf(p)) << "position " << p;
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

INSTANTIATE_TEST_SUITE_P(Generated, RaidCalcMatrix, ::testing::ValuesIn(Cases()), Name);

// A real NTFS volume (ZOVA_RAID_NTFS_IMAGE names it; tools/raid-ntfs-image.py
// makes one with mkntfs and ntfscp: large, with many small files of their
// own contents, so that the MFT runs across many stripes) striped with 64 KiB
// chunks as a left-symmetric RAID-5 of three members and as a RAID-0 of two,
// attached out of order, with the MFT scoring on. Skipped without the image.
struct NtfsCase {
  Layout layout;
  int members;
  std::array<int, 3> shuffle;  // the first members entries
};

class RaidCalcRealNtfs : public ::testing::TestWithParam<NtfsCase> {};

TEST_P(RaidCalcRealNtfs, AVolumeWithManyFilesIsIdentified) {
  const char* path = std::getenv("ZOVA_RAID_NTFS_IMAGE");
  if (!path || !path[0]) GTEST_SKIP() << "ZOVA_RAID_NTFS_IMAGE names no image";
  const NtfsCase& c = GetParam();
  RaidSpec spec;
  spec.layout = c.layout;
  spec.members = c.members;
  spec.stripe = 128;
  spec.symmetric = true;
  std::vector<uint8_t> source = test::ReadBytes(path);
  const size_t row = size_t(spec.stripe) * 512 * size_t(test::DataPerRow(spec));
  source.resize(source.size() / row * row);
  ASSERT_FALSE(source.empty());
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, spec.members, 512);
  p.levelMask = kRaidCalcLevel0 | 0xF4;
  p.minStripe = 8192;
  p.maxStripe = 131072;
  p.minDelay = 1;
  p.maxDelay = 2;
  p.offsetStep = 0;
  p.ntfsMft = true;
  test::CalcRig rig;
  rig.Build(source, spec, std::vector<int>(c.shuffle.begin(), c.shuffle.begin() + c.members));
  ASSERT_TRUE(rig.Run(p));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* config = rig.module()->ItemConfig(top);
  ASSERT_TRUE(config);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(int(s.types[size_t(config->typeIndex)].type), int(test::TypeOf(spec)));
  EXPECT_EQ(int64_t(s.axes.s0) << config->stripeIndex, int64_t(spec.stripe) * 512);
  if (c.layout != Layout::Raid0) {
    EXPECT_EQ(int64_t(s.axes.d0) << config->delayIndex, spec.delay);
  }
  for (int32_t position = 0; position < spec.members; ++position)
    EXPECT_EQ(RaidCalcOrderEntry(s, config->orderIndex, position), rig.MemberOf(position)) << position;
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

INSTANTIATE_TEST_SUITE_P(Image, RaidCalcRealNtfs,
                         ::testing::Values(NtfsCase{Layout::Raid5, 3, {2, 0, 1}}, NtfsCase{Layout::Raid0, 2, {1, 0, -1}}),
                         [](const ::testing::TestParamInfo<NtfsCase>& info) {
                           return std::string(info.param.layout == Layout::Raid0 ? "R0" : "R5") + "_m" +
                                  std::to_string(info.param.members);
                         });

}  // namespace
}  // namespace zova
