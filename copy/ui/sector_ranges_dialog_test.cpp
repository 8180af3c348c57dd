// Range files loaded into the Sector Ranges list: the lines are taken in
// the unit in force, appended after the ranges already there.
#include "copy/ui/sector_ranges_dialog.h"

#include <gtest/gtest.h>

#include "host/test_temp_folder.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

class SectorRangesFileTest : public test::TempFolder, public DialogRunTest {
 protected:
  SectorRangesFileTest() : DialogRunTest({"--drive", "T=" + path().string()}) {}
};

TEST_F(SectorRangesFileTest, ALoadedFileAppendsItsRangesInTheUnitInForce) {
  Write("ranges.txt", "100 8\r\n5000\r\nlogsec=4096\r\n10 2\r\n; a comment\r\n");
  SectorRangeSet set;
  set.unit = 512;
  set.entries = {{0, 512}};
  ASSERT_TRUE(SectorRangesLoadFile(u"T:\\ranges.txt", set));
  ASSERT_EQ(set.entries.size(), 4u);
  EXPECT_EQ(set.entries[1].start, 51200);
  EXPECT_EQ(set.entries[1].end, 55296);
  EXPECT_EQ(set.entries[2].start, 2560000);
  EXPECT_EQ(set.entries[3].start, 40960);
  EXPECT_EQ(set.entries[3].end, 49152);
  EXPECT_EQ(set.unit, 512) << "the set's unit stays";
  EXPECT_FALSE(SectorRangesLoadFile(u"T:\\missing.txt", set));
  EXPECT_EQ(set.entries.size(), 4u);
}

}  // namespace
}  // namespace zova
