// The RAID Calculation dialog: the order text, the disks it offers, and a
// first calculation accepted with its defaults.
#include "scan/ui/raid_calc_dialog.h"

#include <gtest/gtest.h>

#include "raid/set.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

// Members of 1000 sectors; null marks NULL members.
RaidSet Members(const std::vector<bool>& null) {
  // The tests pass each set they get from here to DevListFree at their end.
  RaidSet set;
  RaidSetInit(set);
  set.type = RaidType::Stripe;
  set.flags = kRaidCalculated;
  for (bool n : null) {
    DeviceListEntry e;
    e.descriptor.isNullMember = n;
    e.descriptor.geometry.bytesPerSector = 512;
    e.descriptor.geometry.totalSectors = 1000;
    e.size = 1000;
    set.members.push_back(e);
  }
  return set;
}

TEST(RaidCalcOrderText, PiecesIndicesAndDefaults) {
  RaidSet two = Members({false, false});
  RaidCalcParams p;
  p.disks = 3;
  // Two members for three disks: -1 fills the place of the disk that is absent.
  EXPECT_EQ(RaidCalcParseOrderText("1 0 -1", p, two), RaidCalcOrderText::Ok);
  EXPECT_EQ(p.order[0], 1);
  EXPECT_EQ(p.order[2], -1);
  // A run of separators such as comma, CR and LF splits once and yields no empty entries.
  EXPECT_EQ(RaidCalcParseOrderText("1,\r\n0\t-1", p, two), RaidCalcOrderText::Ok);
  EXPECT_EQ(RaidCalcParseOrderText("0, 1, 1", p, two), RaidCalcOrderText::Invalid);
  EXPECT_EQ(RaidCalcParseOrderText("2, 0, -1", p, two), RaidCalcOrderText::Invalid);  // two members: no index 2
  // Three entries match the three disks, so it is the range test that refuses 99.
  EXPECT_EQ(RaidCalcParseOrderText("99,-7,0", p, two), RaidCalcOrderText::Invalid);
  EXPECT_EQ(RaidCalcParseOrderText("0 1", p, two), RaidCalcOrderText::Invalid);      // two entries for three disks
  EXPECT_EQ(RaidCalcParseOrderText("1 x 0", p, two), RaidCalcOrderText::Invalid);    // the list ends at "x"
  std::string many;
  // One entry more than p.order holds; this is reported before the count is compared with the
  // three disks.
  for (int i = 0; i < 33; ++i) many += "0,";
  EXPECT_EQ(RaidCalcParseOrderText(many.c_str(), p, two), RaidCalcOrderText::TooMany);
  RaidSet withNull = Members({false, true, false});
  EXPECT_EQ(RaidCalcParseOrderText("", p, withNull), RaidCalcOrderText::Defaulted);
  EXPECT_EQ(p.order[0], 0);
  EXPECT_EQ(p.order[1], 2);
  EXPECT_EQ(p.order[2], -1);
  char text[64];
  RaidCalcOrderToText(p, text, sizeof text);
  EXPECT_STREQ(text, "0,2,-1");
  p.order = {};
  RaidCalcOrderToText(p, text, sizeof text);
  EXPECT_STREQ(text, "");
  DevListFree(two);
  DevListFree(withNull);
}

class RaidCalcDialogTest : public DialogRunTest {};

TEST_F(RaidCalcDialogTest, FirstCalculationTakesDefaultsAndDropsNullMembers) {
  RaidSet set = Members({false, true, false});
  RaidCalcParams p;
  // Posted beforehand because RaidCalcDialog does not return until the dialog has ended.
  PostKey(kKeyEnter);
  ASSERT_TRUE(RaidCalcDialog(nullptr, set, p));
  EXPECT_EQ(p.disks, 3);  // the set's members, NULL member included
  EXPECT_EQ(p.levelMask, 0xF4u);
  EXPECT_EQ(set.MemberCount(), 2);
  // The expected stripe uses the two members left after the drop, although p.disks is still 3.
  EXPECT_EQ(set.stripe, RaidCalcViewStripe(2, 512, p, 0x100000));
  DevListFree(set);
}

TEST_F(RaidCalcDialogTest, TooFewDisksShowNothing) {
  // One real member is below the minimum of two, so the call returns before any dialog runs and no
  // key has to be posted.
  RaidSet one = Members({false, true});
  RaidCalcParams p;
  EXPECT_FALSE(RaidCalcDialog(nullptr, one, p));
  DevListFree(one);
}

TEST_F(RaidCalcDialogTest, CancelKeepsTheSet) {
  RaidSet set = Members({false, false});
  RaidCalcParams p;
  // Escape ends the dialog with a command other than OK, which returns before Accept could touch
  // the set.
  PostKey(kKeyEsc);
  EXPECT_FALSE(RaidCalcDialog(nullptr, set, p));
  EXPECT_EQ(set.MemberCount(), 2);
  DevListFree(set);
}

}  // namespace
}  // namespace zova
