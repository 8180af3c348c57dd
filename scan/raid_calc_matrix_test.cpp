// The calculation over members generated from drifting text in a shuffled
// order: the first result of page 0 names the true type, the order that
// undoes the shuffle, the stripe and the delay, and the RAID it builds reads
// the source back.
#include <gtest/gtest.h>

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
  test::ExpectTopIsTheBuiltLayout(rig, spec, source);
}

INSTANTIATE_TEST_SUITE_P(Generated, RaidCalcMatrix, ::testing::ValuesIn(Cases()), Name);

}  // namespace
}  // namespace zova
