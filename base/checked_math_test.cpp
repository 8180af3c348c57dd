#include "base/checked_math.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

constexpr int64_t kMax = INT64_MAX;
constexpr int64_t kMin = INT64_MIN;

TEST(CheckedMath, SumsAndProductsThatDoNotFitAreRefused) {
  int64_t out = 7;
  EXPECT_TRUE(CheckedAdd<int64_t>(kMax - 1, 1, out));
  EXPECT_EQ(out, kMax);
  out = 7;
  EXPECT_FALSE(CheckedAdd<int64_t>(kMax, 1, out));
  EXPECT_FALSE(CheckedAdd<int64_t>(kMin, -1, out));
  // The NTFS boot sector's sector count at 2^63 - 1 times 512 bytes.
  EXPECT_FALSE(CheckedMul<int64_t>(kMax, 512, out));
  EXPECT_EQ(out, 7);  // untouched on refusal
  EXPECT_TRUE(CheckedMul<int64_t>(int64_t(1) << 40, 4096, out));
  EXPECT_EQ(out, int64_t(1) << 52);
  uint32_t small = 0;
  EXPECT_FALSE(CheckedMul<uint32_t>(0x10000, 0x10000, small));
  EXPECT_TRUE(CheckedAdd<uint32_t>(0xFFFFFFFE, 1, small));
  EXPECT_EQ(small, 0xFFFFFFFFu);
}

TEST(CheckedMath, SaturationHoldsAtTheLimitOnTheSideOfTheResult) {
  EXPECT_EQ(SaturatingAdd<int64_t>(kMax, 1), kMax);
  EXPECT_EQ(SaturatingAdd<int64_t>(kMin, -1), kMin);
  EXPECT_EQ(SaturatingAdd<int64_t>(2048 * 512, kMax), kMax);
  EXPECT_EQ(SaturatingAdd<int64_t>(-5, 3), -2);
  EXPECT_EQ(SaturatingMul<int64_t>(kMax, 4096), kMax);
  EXPECT_EQ(SaturatingMul<int64_t>(kMax, -2), kMin);
  EXPECT_EQ(SaturatingMul<int64_t>(-kMax, -2), kMax);
  EXPECT_EQ(SaturatingMul<int64_t>(3, 5), 15);
  EXPECT_EQ(SaturatingMul<uint32_t>(0xFFFFFFFF, 2), 0xFFFFFFFFu);
}

TEST(CheckedMath, LengthsAreClippedToTheLimit) {
  struct Case {
    int64_t start, length, limit, clipped;
  };
  const Case cases[] = {
      {0, 100, 1000, 100},     {900, 200, 1000, 100}, {1000, 1, 1000, 0}, {-1, 10, 1000, 0},
      {10, -5, 1000, 0},       {0, kMax, 1000, 1000}, {999, kMax, 1000, 1}, {5, 0, 1000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClipLength(c.start, c.length, c.limit), c.clipped) << c.start << "+" << c.length << " < " << c.limit;
}

}  // namespace
}  // namespace zova
