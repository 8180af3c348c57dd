#include "base/bits.h"

#include <gtest/gtest.h>

#include "base/selftest.h"

namespace zova {
namespace {

TEST(Bits, CountsAndIndices) {
  EXPECT_TRUE(HasAtLeastNBits(0, 0));
  EXPECT_FALSE(HasAtLeastNBits(0xFFFFFFFF, 33));
  EXPECT_TRUE(HasAtLeastNBits(0x80000001, 2));
  EXPECT_FALSE(HasAtLeastNBits(0x80000001, 3));
  EXPECT_FALSE(IsPowerOfTwo(0));
  EXPECT_TRUE(IsPowerOfTwo(4096));
  EXPECT_FALSE(IsPowerOfTwo(4097));
  EXPECT_EQ(LowestSetBitIndex(0), 0);
  EXPECT_EQ(LowestSetBitIndex(0x80000000), 31);
  EXPECT_EQ(FloorLog2(0), 0);
  EXPECT_EQ(FloorLog2(1), 0);
  EXPECT_EQ(FloorLog2(4097), 12);
}

TEST(Scale, ToRangeNeverHitsEndsEarly) {
  EXPECT_EQ(ScaleToRange32(1, 1000, 10), 1);
  EXPECT_EQ(ScaleToRange32(998, 1000, 10), 9);
  EXPECT_EQ(ScaleToRange32(999, 1000, 10), 10);
  EXPECT_EQ(ScaleToRange32(0, 1000, 10), 0);
  EXPECT_EQ(ScaleToRange32(5, 1, 10), 0);
  EXPECT_EQ(ScaleToRange32(5, 100, 0), 0);
  EXPECT_EQ(ScaleToRange64(10, 1, 1000), 1);
  EXPECT_EQ(ScaleToRange64(10, 998, 1000), 9);
  const uint64_t big = 1ull << 40;
  EXPECT_EQ(ScaleToRange64(100, big / 2, big), 51);  // 50.00000000005 rounded up
  EXPECT_EQ(ScaleToRange64(100, 1ull << 33, big), 1);
  EXPECT_EQ(ScaleToRange64(100, big - 2, big), 99);
  EXPECT_EQ(ScaleToRange64(100, big - 1, big), 100);
}

TEST(Scale, FromRange) {
  EXPECT_EQ(ScaleFromRange32(0, 10, 1000), 0);
  EXPECT_EQ(ScaleFromRange32(10, 10, 1000), 999);
  EXPECT_EQ(ScaleFromRange32(5, 10, 1000), 499);
  EXPECT_EQ(ScaleFromRange32(1, 10, 3), 1);  // raised to 1, never 0 for a non-zero position
  const uint64_t big = 1ull << 40;
  EXPECT_EQ(ScaleFromRange64(50, 100, big), (big - 1) / 100 * 50);
  EXPECT_EQ(ScaleFromRange64(100, 100, big), big - 1);
  EXPECT_EQ(ScaleFromRange64(5, 10, 1000), 499u);
}

TEST(Scale, RoundTripStaysInside) {
  for (int32_t total : {2, 3, 17, 1000, 123457}) {
    for (int32_t v = 0; v < total; v += 1 + total / 50) {
      const int32_t pos = ScaleToRange32(v, total, 40);
      ASSERT_GE(pos, 0);
      ASSERT_LE(pos, 40);
      const int32_t back = ScaleFromRange32(pos, 40, total);
      ASSERT_GE(back, 0);
      ASSERT_LT(back, total);
    }
  }
}

TEST(FloorDivMod, RemainderIsNeverNegative) {
  uint32_t r = 99;
  EXPECT_EQ(FloorDivMod(-7, 2, &r), -4);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(FloorDivMod(0x3456985618539874, 0xFFFFFFFF, &r), 0x34569856);
  EXPECT_EQ(r, 0x4CAA30CAu);
}

// A failure is reported and handed back; the caller ends the program.
TEST(SelfTest, PassesAndAFailureWritesItsLabelAndReturns) {
  EXPECT_EQ(BaseSelfTestFailure(), nullptr);
  EXPECT_TRUE(BaseSelfTest());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(FatalSelfTest("!bswp32"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "!bswp32\n");
}

}  // namespace
}  // namespace zova
