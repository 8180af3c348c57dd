#include "editor/goto_offset.h"

#include <gtest/gtest.h>

#include <limits>

namespace zova {
namespace {

TEST(GotoOffsetTest, RangesOfALittleObject) {
  GotoParams g = GotoParamsAt(100, 512, 1000, 512);
  EXPECT_EQ(g.recordSize, 0) << "records of the sector size are no records";
  const GotoRange sectors = GotoUnitRange(g, 512);
  EXPECT_EQ(sectors.first, -1);
  EXPECT_EQ(sectors.last, 1);
  EXPECT_EQ(GotoUnitRange(g, 1).last, 999);
  g.fromCurrent = 1;
  EXPECT_EQ(GotoUnitRange(g, 1).first, -100);
  EXPECT_EQ(GotoUnitRange(g, 1).last, 899);
}

TEST(GotoOffsetTest, OffsetsFromTheEndAndFromTheCursor) {
  GotoParams g = GotoParamsAt(100, 512, 1000, 0);
  EXPECT_EQ(GotoTargetOf(g, -1), 999);
  EXPECT_TRUE(GotoOffsetAcceptable(g, -999));
  EXPECT_FALSE(GotoOffsetAcceptable(g, -1000));
  EXPECT_FALSE(GotoOffsetAcceptable(g, 1000));
  g.fromCurrent = 1;
  EXPECT_EQ(GotoTargetOf(g, -100), 0);
  EXPECT_TRUE(GotoOffsetAcceptable(g, -100));
  EXPECT_FALSE(GotoOffsetAcceptable(g, -101));
  EXPECT_EQ(GotoOffsetFieldOf(g), 0) << "the target is the cursor";
}

TEST(GotoOffsetTest, TheFieldsFollowTheOffsetWithOffsetsNeverNegative) {
  GotoParams g = GotoParamsAt(0, 512, 1 << 20, 4096);
  GotoFollowOffset(g, 2 * 512 + 3);
  EXPECT_EQ(g.sector, 2);
  EXPECT_EQ(g.sectorOffset, 3);
  EXPECT_EQ(g.record, 0);
  EXPECT_EQ(g.recordOffset, 1027);
  g.fromCurrent = 1;
  GotoFollowOffset(g, -1);
  EXPECT_EQ(g.sector, -1);
  EXPECT_EQ(g.sectorOffset, 511);
  EXPECT_EQ(g.record, -1);
  EXPECT_EQ(g.recordOffset, 4095);
}

TEST(GotoOffsetTest, NumbersAtTheEndsOf64BitsAreRefusedNotWrapped) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  GotoParams g = GotoParamsAt(100, 512, 1000, 0);
  g.fromCurrent = 1;
  EXPECT_FALSE(GotoOffsetAcceptable(g, kMax));
  EXPECT_FALSE(GotoOffsetAcceptable(g, kMin));
  EXPECT_EQ(GotoTargetOf(g, kMax), kMax);
  EXPECT_EQ(GotoTargetOf(g, kMin), kMin + 100);
  int64_t value = 0;
  EXPECT_TRUE(GotoCombine(2, 512, 3, value));
  EXPECT_EQ(value, 1027);
  EXPECT_FALSE(GotoCombine(kMax / 100, 512, 0, value)) << "the sector times its size";
  EXPECT_FALSE(GotoCombine(kMax / 512, 512, 512, value)) << "plus the offset";
}

}  // namespace
}  // namespace zova
