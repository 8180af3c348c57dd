// The units of a size as the range dialogs show them.
#include "copy/sector_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zova {
namespace {

TEST(SizeUnit, PreselectAndBytes) {
  struct Case {
    int64_t value;
    int32_t mode;
    uint32_t block;
    SizeUnit unit;
    int64_t shown;
  } cases[] = {
      {3145728, -1, 512, SizeUnit::kMiB, 3},  {1000000, -1, 512, SizeUnit::kMB, 1},
      {5000, -1, 512, SizeUnit::kBytes, 5000}, {8192, 1, 4096, SizeUnit::kBlocks, 2},
      {8000, 1, 4096, SizeUnit::kBytes, 8000}, {0, -1, 512, SizeUnit::kGiB, 0},
      {0, 1, 512, SizeUnit::kBlocks, 0},       {3000000000, -1, 512, SizeUnit::kGB, 3},
  };
  for (const Case& c : cases) {
    const SizeChoice s = SizeUnitPreselect(c.value, c.mode, c.block);
    EXPECT_EQ(s.unit, c.unit) << c.value;
    EXPECT_EQ(s.shown, c.shown) << c.value;
  }
  int64_t bytes = 0;
  ASSERT_TRUE(SizeUnitBytes(2, SizeUnit::kGiB, 512, bytes));
  EXPECT_EQ(bytes, int64_t(2) << 30);
  EXPECT_FALSE(SizeUnitBytes(INT64_MAX / 2, SizeUnit::kKiB, 512, bytes));
}

}  // namespace
}  // namespace zova
