/*
 * Runs the dialog's set operations on small sets built in memory, without opening a disk. Each
 * test starts from NullSet and, where a disk is needed, turns NULL members into described ones by
 * filling in the descriptor by hand. Steps within a test share one set, so later expectations rest
 * on the state that earlier calls left; only the table of OK checks builds a fresh set for each
 * case.
 */
#include "raid/construct.h"

#include <gtest/gtest.h>

#include "raid/set.h"

namespace zova {
namespace {

// A set of n NULL members of 1000 sectors with stored texts (so that they
// keep their sizes), under the type.
RaidSet NullSet(int n, RaidType type) {
  RaidSet set;
  EXPECT_TRUE(RaidSetInit(set));
  set.type = type;
  for (int i = 0; i < n; ++i) RaidAddMemberEntry(set, ("m" + std::to_string(i)).c_str(), 0, 1000);
  return set;
}

TEST(Construct, MovingAMemberTakesItsFlagsAlong) {
  RaidSet set = NullSet(3, RaidType::Jbod);
  set.members[0].flags = kMemberOpenForReads | kMemberOpenForWrites;
  set.members[0].size = 10;
  EXPECT_EQ(RaidMoveMember(set, 0, 1), 1);
  EXPECT_EQ(set.members[1].flags, kMemberOpenForReads | kMemberOpenForWrites);
  EXPECT_EQ(set.members[1].size, 10);
  EXPECT_STREQ(set.members[1].descriptor.narrowPath, "m0");
  EXPECT_EQ(set.members[0].flags, 0u);
  // Member 2 is the last and member 0 the first, so neither has a neighbour on that side.
  EXPECT_EQ(RaidMoveMember(set, 2, 1), -1);
  EXPECT_EQ(RaidMoveMember(set, 0, -1), -1);
}

// Partition / Offset / Segment: NULL members take the size as theirs; a
// described disk keeps to its end.
TEST(Construct, MemberRangesKeepToTheDisks) {
  RaidSet set = NullSet(3, RaidType::Jbod);
  int32_t handles = 1;
  DeviceListEntry& disk = set.members[1];
  disk.descriptor.isNullMember = 0;
  // The counter is a local declared after the set and is destroyed before it, so the descriptor
  // must let go of it at the end of the test.
  disk.descriptor.refCounter = &handles;
  disk.descriptor.geometry.totalSectors = 5000;
  disk.descriptor.geometry.bytesPerSector = 512;

  // Start 4000 leaves 5000 - 4000 = 1000 sectors, so the 2000 asked for shrink to 1000.
  RaidApplyMemberRange(set, 1, 4000, 2000, false);
  EXPECT_EQ(set.members[1].start, 4000);
  EXPECT_EQ(set.members[1].size, 1000) << "cut at the disk's end";
  EXPECT_EQ(set.members[0].size, 1000) << "only the focused member";

  RaidApplyMemberRange(set, 0, 6000, 300, true);
  EXPECT_EQ(set.members[1].start, 0) << "a start past the end";
  EXPECT_EQ(set.members[1].size, 300);
  for (int i : {0, 2}) {
    EXPECT_EQ(set.members[size_t(i)].start, 0);
    EXPECT_EQ(set.members[size_t(i)].size, 300);
    EXPECT_EQ(set.members[size_t(i)].descriptor.geometry.totalSectors, 300);
  }

  // Members of 512-byte sectors in a set of 4096: eight member sectors to one.
  set.bytesPerSector = 4096;
  // 5000 sectors of 512 bytes are 2,560,000 bytes, or 625 sectors of 4096.
  EXPECT_EQ(RaidMemberToSetSectors(set, disk, 5000), 625);
  EXPECT_EQ(RaidSetToMemberSectors(set, disk, 625), 5000);
  // The size counts set sectors, the start member sectors: 1000 member sectors are left after
  // 4000, which makes 125 set sectors, fewer than the 200 asked for.
  RaidApplyMemberRange(set, 1, 4000, 200, false);
  EXPECT_EQ(set.members[1].size, 125);
  disk.descriptor.refCounter = nullptr;
}

TEST(Construct, TypeChoicesAndTheRotationText) {
  RaidSet set = NullSet(4, RaidType::Stripe);
  ASSERT_TRUE(RaidApplyTypeAndDelay(set, RaidType::Raid6Forward, 1));
  EXPECT_EQ(set.type, RaidType::Custom);  // holding the RAID-6 map
  // Cells lie row by row, so with four members row 3, column 0 is cell 12.
  EXPECT_EQ(set.map->cells[3 * 4 + 0], kCellParityQ);
  ASSERT_TRUE(RaidApplyTypeAndDelay(set, RaidType::Raid5BackwardDynamic, 2));
  EXPECT_EQ(set.type, RaidType::Raid5BackwardDynamic);
  // Four members times a delay of 2 give a period of 8 rows.
  EXPECT_EQ(set.map->rows, 8u);
  EXPECT_FALSE(RaidApplyTypeAndDelay(set, RaidType::Raid5Backward, -1));

  RaidSet three = NullSet(3, RaidType::Stripe);
  ASSERT_TRUE(RaidRotationFromText(three, "0, 1, -1\r2 -1 3\n\t-1,4,5"));
  EXPECT_EQ(three.type, RaidType::Raid5Backward);
  EXPECT_EQ(three.delay, 1);
  EXPECT_EQ(RaidRotationText(three), "    0     1    -1\r    2    -1     3\r   -1     4     5");
  // The same nine cells with the first two swapped are still one-to-one but follow no standard
  // layout.
  ASSERT_TRUE(RaidRotationFromText(three, "1 0 -1 2 -1 3 -1 4 5"));
  EXPECT_EQ(three.type, RaidType::Custom);
  // Not one-to-one, or a cell no layout has: refused, the map stays.
  EXPECT_FALSE(RaidRotationFromText(three, "0 0 -1"));
  EXPECT_FALSE(RaidRotationFromText(three, "0 1 40000"));
  EXPECT_FALSE(RaidRotationFromText(three, "0 x 1"));
  // Still the first number of the last text that was accepted.
  EXPECT_EQ(three.map->cells[0], 1);
}

struct OkCase {
  const char* name;
  int members;
  RaidType type;
  int64_t stripeBytes;
  RaidOkCheck expected;
};

TEST(Construct, ChecksBeforeOk) {
  // With 512-byte sectors a 1536-byte stripe is three sectors, while 1000 bytes are no whole
  // number of them.
  const OkCase cases[] = {
      {"no members", 0, RaidType::Stripe, 65536, RaidOkCheck::MoreDisks},
      {"RAID-5 of two", 2, RaidType::Raid5Forward, 65536, RaidOkCheck::MoreDisks},
      {"one disk", 1, RaidType::Stripe, 65536, RaidOkCheck::MoreDisks},
      {"1536-byte stripe", 2, RaidType::Stripe, 1536, RaidOkCheck::Ok},
      {"1000-byte stripe", 2, RaidType::Stripe, 1000, RaidOkCheck::InvalidStripe},
      {"RAID-0 of three", 3, RaidType::Stripe, 65536, RaidOkCheck::AskManyMirrors},
      {"RAID-5 of three", 3, RaidType::Raid5Backward, 65536, RaidOkCheck::Ok},
  };
  for (const OkCase& c : cases) {
    // The check writes the stripe into the set, so no case may reuse another's set.
    RaidSet set = NullSet(c.members, c.type);
    // NULL members alone are not enough for a RAID: one stands for a disk.
    for (DeviceListEntry& e : set.members) e.descriptor.isNullMember = 0;
    RaidApplyTypeAndDelay(set, c.type, 1);
    EXPECT_EQ(RaidCheckForOk(set, c.stripeBytes, 1), c.expected) << c.name;
    if (c.expected == RaidOkCheck::Ok) {
      EXPECT_GT(set.totalSectors, 0) << c.name;
    }
  }
  RaidSet nulls = NullSet(3, RaidType::Stripe);
  EXPECT_EQ(RaidCheckForOk(nulls, 65536, 1), RaidOkCheck::MoreDisks);
}

}  // namespace
}  // namespace zova
