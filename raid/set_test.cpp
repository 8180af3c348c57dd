// RAID sets in memory: the parity layouts and their recognition, members
// and sector sizes, sizes, and the checks that keep a set from being read
// wrongly.
#include <gtest/gtest.h>

#include <vector>

#include "raid/layout.h"
#include "raid/set.h"

namespace zova {
namespace {

constexpr int P = kCellParityP;
constexpr int Q = kCellParityQ;

// Asks RaidLayoutBlock for the members 0 to n - 1 in turn, so element m of the result is what row
// r holds on member m: a block number, P or Q.
std::vector<int> Row(RaidType t, int n, int delay, int r) {
  std::vector<int> row;
  for (int m = 0; m < n; ++m) row.push_back(RaidLayoutBlock(t, n, delay, m, r));
  return row;
}

// Each call another BIOS disk: one disk in two members would be refused.
DeviceDescriptor Disk(uint32_t bps, int64_t total) {
  // The static counter runs on through all tests. Units go from 0x80 to 0xFE, so 127 calls in a
  // row give different disks before 0x80 comes again.
  static int32_t next = 0;
  DeviceDescriptor d;
  d.interface = DevInterface::Bios;
  d.unit = 0x80 + next++ % 0x7F;
  d.isPhysicalDevice = 1;
  d.geometry.bytesPerSector = bps;
  d.geometry.totalSectors = total;
  return d;
}

// Members are added one after another, each covering its whole disk from sector 0, and must get
// the indices 0, 1, 2 and so on. With n = 0 the set stays empty for tests that add members of
// their own.
RaidSet SetOf(RaidType type, int n, int64_t size, int stripe = 128, int delay = 1) {
  RaidSet set;
  EXPECT_TRUE(RaidSetInit(set));
  set.type = type;
  set.stripe = stripe;
  set.delay = delay;
  for (int i = 0; i < n; ++i) EXPECT_EQ(RaidAddMember(set, Disk(512, size), 0, size, false), i);
  return set;
}

TEST(RaidLayout, RowsOfTheLayouts) {
  const RaidType t5 = RaidType::Raid5BackwardDynamic;
  EXPECT_EQ(Row(t5, 4, 1, 0), (std::vector<int>{0, 1, 2, P}));
  // The parity moves one member back per row and the row's first block stands right after it: P is
  // on member 2, block 3 on member 3, then 4 and 5 wrap round to members 0 and 1.
  EXPECT_EQ(Row(t5, 4, 1, 1), (std::vector<int>{4, 5, P, 3}));
  EXPECT_EQ(Row(t5, 4, 1, 2), (std::vector<int>{8, P, 6, 7}));
  EXPECT_EQ(Row(t5, 4, 1, 3), (std::vector<int>{P, 9, 10, 11}));
  // Delay 2 keeps each parity position for two rows.
  EXPECT_EQ(Row(t5, 4, 2, 1), (std::vector<int>{3, 4, 5, P}));
  EXPECT_EQ(Row(t5, 4, 2, 2), (std::vector<int>{7, 8, P, 6}));
  // A period is members times delay, here 4 * 2 rows, after which the parity positions repeat.
  EXPECT_EQ(RaidLayoutPeriod(t5, 4, 2), 8);
  // P has reached the last member, so Q wraps round to member 0. Three rows of two data blocks lie
  // before this one, hence 6 and 7.
  EXPECT_EQ(Row(RaidType::Raid6Forward, 4, 1, 3), (std::vector<int>{Q, 6, 7, P}));
  EXPECT_EQ(Row(RaidType::Raid6Backward, 4, 1, 0), (std::vector<int>{0, 1, P, Q}));
  EXPECT_EQ(Row(RaidType::Raid5Forward, 3, 1, 1), (std::vector<int>{2, P, 3}));
  EXPECT_EQ(Row(RaidType::Raid4, 3, 1, 5), (std::vector<int>{10, 11, P}));
}

TEST(RaidLayout, MapsAreRecognisedWithTheirDelay) {
  RaidSet set = SetOf(RaidType::Raid5ForwardDynamic, 5, 1000, 128, 3);
  RaidBuildRotationMap(RaidType::Raid5ForwardDynamic, set);
  int32_t delay = 0;
  EXPECT_EQ(RaidDetectRotation(RaidType::Custom, 5, false, delay, *set.map), RaidType::Raid5ForwardDynamic);
  EXPECT_EQ(delay, 3);
  // Two exchanged cells are enough to match no known layout, even with the RAID-6 patterns
  // allowed, and the type passed in comes back.
  std::swap(set.map->cells[0], set.map->cells[1]);
  EXPECT_EQ(RaidDetectRotation(RaidType::Custom, 5, true, delay, *set.map), RaidType::Custom);
  // RAID-4's own map has one row, which is no whole period of members.
  RaidSet r4 = SetOf(RaidType::Raid4, 3, 1000);
  RaidBuildRotationMap(RaidType::Raid4, r4);
  EXPECT_EQ(r4.map->rows, 1u);
  EXPECT_EQ(RaidDetectRotation(RaidType::Custom, 3, false, delay, *r4.map), RaidType::Custom);
  // RAID-6 patterns only when asked for.
  RaidSet r6 = SetOf(RaidType::Raid6Backward, 4, 1000);
  RaidBuildRotationMap(RaidType::Raid6Backward, r6);
  EXPECT_EQ(RaidDetectRotation(RaidType::Custom, 4, false, delay, *r6.map), RaidType::Custom);
  EXPECT_EQ(RaidDetectRotation(RaidType::Custom, 4, true, delay, *r6.map), RaidType::Raid6Backward);
  EXPECT_EQ(RaidDetectRotation(RaidType::Jbod, 4, true, delay, *r6.map), RaidType::Jbod);
}

TEST(RaidSet, SizesFollowTheTypeAndTheMap) {
  RaidSet custom = SetOf(RaidType::Custom, 4, 1000);
  custom.map->rows = 4;
  // Every fourth cell is P and the others count on across the rows: cell 6 is row 1, member 2, so
  // 1 * 3 + 2 = block 5.
  for (int i = 0; i < 16; ++i) custom.map->cells[i] = int16_t(i % 4 == 3 ? P : (i / 4) * 3 + i % 4);
  RaidSetSize(custom, false);
  // Of 1000 sectors only 7 whole stripes of 128 count, which is 896. The map holds 12 data blocks
  // in 4 rows, so the total is 896 * 3 = 2688.
  EXPECT_EQ(custom.totalSectors, 896 * 12 / 4);

  RaidSet r6 = SetOf(RaidType::Raid6Forward, 4, 1000);
  RaidSetSize(r6, true);
  // Sizing with a new rotation turns the RAID-6 type into Custom; from then on the map alone
  // describes the layout.
  EXPECT_EQ(r6.type, RaidType::Custom);
  EXPECT_EQ(r6.totalSectors, 896 * 2);

  RaidSet r0 = SetOf(RaidType::Stripe, 3, 1000, 64);
  RaidAddNullMember(r0, 8);
  RaidSetSize(r0, true);
  EXPECT_EQ(r0.members[3].size, 960);  // NULL members take the common size
  EXPECT_EQ(r0.totalSectors, 960 * 4);

  RaidSet jbod = SetOf(RaidType::Jbod, 0, 0);
  RaidAddMember(jbod, Disk(512, 100), 0, 100, false);
  RaidAddMember(jbod, Disk(512, 333), 0, 333, false);
  RaidSetSize(jbod, true);
  // A JBOD is a plain sum, 100 + 333, with nothing rounded down to the stripe of 128.
  EXPECT_EQ(jbod.totalSectors, 433);
}

TEST(RaidSet, SectorSizesConvertOrRefuse) {
  RaidSet jbod = SetOf(RaidType::Jbod, 0, 0);
  RaidAddMember(jbod, Disk(512, 1001), 0, 1001, false);
  // 1001 sectors of 512 bytes are no whole number of 4096-byte sectors. The JBOD refuses and must
  // stay as it was, while the stripe set below rounds down to 1001 / 8 = 125.
  EXPECT_FALSE(RaidSetBpsChange(jbod, 4096));
  EXPECT_EQ(jbod.bytesPerSector, 512u);
  EXPECT_EQ(jbod.members[0].size, 1001);

  RaidSet r0 = SetOf(RaidType::Stripe, 2, 1001);
  EXPECT_TRUE(RaidSetBpsChange(r0, 4096));
  EXPECT_EQ(r0.members[0].size, 125);

  RaidSet big = SetOf(RaidType::Stripe, 0, 0);
  RaidAddMember(big, Disk(512, 8000), 0, 8000, false);
  // The larger sector size of the new disk becomes the set's, and the member already there is
  // converted: 8000 / 8 = 1000. The next 512-byte disk is converted as it comes in.
  EXPECT_EQ(RaidAddMember(big, Disk(4096, 1000), 0, 1000, false), 1);
  EXPECT_EQ(big.bytesPerSector, 4096u);
  EXPECT_EQ(big.members[0].size, 1000);
  EXPECT_EQ(RaidAddMember(big, Disk(512, 16000), 0, 16000, false), 2);
  EXPECT_EQ(big.members[2].size, 2000);
}

TEST(RaidSet, BadValuesMakeNoUsableSet) {
  struct Case {
    const char* what;
    void (*spoil)(RaidSet&);
    RaidProblem problem;
  };
  // Each case spoils one value of a set that was usable before. A stripe of 1 << 22 sectors of 512
  // bytes is 2 GiB, over the limit of 1 GiB; a delay of 2000 with 3 members needs 6000 rows, or
  // 18000 cells.
  const Case cases[] = {
      {"sector size 3", [](RaidSet& s) { s.bytesPerSector = 3; }, RaidProblem::SectorSize},
      {"stripe 0", [](RaidSet& s) { s.stripe = 0; }, RaidProblem::Stripe},
      {"stripe 2^31 bytes", [](RaidSet& s) { s.stripe = 1 << 22; }, RaidProblem::Stripe},
      {"negative start", [](RaidSet& s) { s.members[1].start = -5; }, RaidProblem::MemberRange},
      {"huge size", [](RaidSet& s) { s.members[0].size = int64_t(1) << 62; }, RaidProblem::MemberRange},
      {"a period beyond the map", [](RaidSet& s) { s.delay = 2000; }, RaidProblem::MapTooLarge},
      {"cell -7",
       [](RaidSet& s) {
         s.type = RaidType::Custom;
         s.map->cells[2] = -7;
       },
       RaidProblem::Cell},
      {"block twice",
       [](RaidSet& s) {
         s.type = RaidType::Custom;
         s.map->cells[1] = s.map->cells[0];
       },
       RaidProblem::Duplicate},
  };
  for (const Case& c : cases) {
    RaidSet set = SetOf(RaidType::Raid5Forward, 3, 1000);
    RaidSetSize(set, true);
    // Without this check a total of 0 further down would not prove that the spoiled value caused
    // it.
    ASSERT_GT(set.totalSectors, 0) << c.what;
    c.spoil(set);
    EXPECT_EQ(RaidSetCheck(set), c.problem) << c.what;
    // No new map is asked for here, so the spoiled cells are the ones that get judged.
    RaidSetSize(set, false);
    EXPECT_EQ(set.totalSectors, 0) << c.what;
  }
  // 200 members with delay 100 would need 4,000,000 cells: refused, not cut.
  RaidSet wide = SetOf(RaidType::Raid5Forward, 200, 1000, 128, 100);
  RaidSetSize(wide, true);
  EXPECT_EQ(wide.totalSectors, 0);
}

TEST(RaidSet, CopiesShareTheMembersHandles) {
  int32_t counter = 1;
  RaidSet set = SetOf(RaidType::Stripe, 0, 0);
  DeviceDescriptor d = Disk(512, 100);
  d.refCounter = &counter;
  RaidAddMember(set, d, 0, 100, false);
  RaidSet copy;
  ASSERT_TRUE(RaidSetCopy(set, copy));
  // One count for the set and one for its copy, on the same counter.
  EXPECT_EQ(counter, 2);
  copy.map->cells[0] = 5;
  EXPECT_NE(set.map->cells[0], 5);
  // The counter is a local variable of this test, so both sets give up their pointers to it before
  // they go out of scope.
  for (DeviceListEntry& e : copy.members) e.descriptor.refCounter = nullptr;
  for (DeviceListEntry& e : set.members) e.descriptor.refCounter = nullptr;
}

}  // namespace
}  // namespace zova
