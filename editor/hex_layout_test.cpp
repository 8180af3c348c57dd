#include "editor/hex_layout.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

HexLayout Hex(int32_t width, int32_t columns, int32_t group, int64_t size = 1 << 20) {
  HexLayoutInput in;
  in.width = width;
  in.objectSize = size;
  in.columnsSetting = columns;
  in.groupSetting = group;
  return HexDumpLayout(in);
}

TEST(HexLayoutTest, RowsOfSixteenInTwoGroupsOnAnEightyColumnWindow) {
  const HexLayout l = Hex(77, 16, 8, 50331648);
  EXPECT_EQ(l.bytesPerRow, 16);
  EXPECT_EQ(l.groupSize, 8);
  EXPECT_EQ(l.offsetWidth, 8);
  EXPECT_EQ(l.offsetSeparator, 1);
  EXPECT_EQ(l.dataStart, 10);
  EXPECT_EQ(l.textStart, 10 + 48 + 1 + 1);
}

TEST(HexLayoutTest, NarrowWindowsHalveTheRowWhileItIsEven) {
  EXPECT_EQ(Hex(40, 16, 8).bytesPerRow, 8);
  EXPECT_EQ(Hex(20, 16, 8).bytesPerRow, 4);
  EXPECT_EQ(Hex(30, 14, 0).bytesPerRow, 7) << "an odd half stays when it fits";
  EXPECT_EQ(Hex(30, 13, 0).bytesPerRow, 7) << "an odd count is cut to what fits";
  EXPECT_EQ(Hex(8, 16, 0).bytesPerRow, 2) << "never below 2";
}

TEST(HexLayoutTest, ChosenByWidthTheRowDoublesWhileEightTimesItFits) {
  EXPECT_EQ(Hex(100, 0, 8).bytesPerRow, 16);
  EXPECT_EQ(Hex(128, 0, 8).bytesPerRow, 32);
}

TEST(HexLayoutTest, AGroupThatDividesEightBecomesEightWhenTheRowDoesNotFit) {
  EXPECT_EQ(Hex(200, 16, 3).groupSize, 3);
  EXPECT_EQ(Hex(70, 16, 4).groupSize, 8);
  EXPECT_EQ(Hex(70, 16, 3).groupSize, 3);
}

TEST(HexLayoutTest, TheOffsetColumnCountsTheDigitsOfTheSize) {
  EXPECT_EQ(HexOffsetWidth(0), 2);
  EXPECT_EQ(HexOffsetWidth(0xFFF), 4);
  EXPECT_EQ(HexOffsetWidth(int64_t(5) << 32), 10) << "above 4 GiB at least 9 digits";
}

TEST(HexLayoutTest, TextModeShowsCharactersOnly) {
  HexLayoutInput in;
  in.width = 77;
  in.objectSize = 50331648;
  in.textMode = true;
  const HexLayout l = HexDumpLayout(in);
  EXPECT_EQ(l.bytesPerRow, 64);
  EXPECT_EQ(l.cellWidth, 1);
  EXPECT_EQ(l.textStart, l.dataStart);
  in.unitShift = 1;
  EXPECT_EQ(HexDumpLayout(in).bytesPerRow, 128) << "64 characters of two bytes";
}

}  // namespace
}  // namespace zova
