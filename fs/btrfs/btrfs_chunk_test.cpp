/*
 * Checks chunk items, the system chunk array and the in-memory map against the fixture volume and
 * hand-built bytes. Chunk makes single items with freely chosen stripes, while
 * BtrfsBuildChunkEntry makes whole array entries, which are read back through the listing and
 * mapping calls. Each test sets up its own data, so their order does not matter.
 */
#include "fs/btrfs/btrfs_chunk.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_chunk_map.h"
#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_test_fixture.h"

namespace zova {
namespace {

using namespace btrfs_chunk;

struct Stripe {
  uint64_t devid;
  uint64_t offset;
};

// A CHUNK_ITEM of a type with its stripes.
std::vector<uint8_t> Chunk(uint64_t length, uint64_t type, const std::vector<Stripe>& stripes) {
  // The size follows the stripes, so a chunk of none is 48 bytes, below the 80 that the mapper
  // asks for.
  std::vector<uint8_t> c(kStripes + stripes.size() * kStripeBytes, 0);
  StoreLe64(c.data() + kLength, length);
  StoreLe64(c.data() + kStripeLength, 65536);
  StoreLe64(c.data() + kType, type);
  StoreLe16(c.data() + kStripeCount, uint16_t(stripes.size()));
  StoreLe16(c.data() + kSubStripes, 1);
  for (size_t i = 0; i < stripes.size(); ++i) {
    StoreLe64(c.data() + kStripes + i * kStripeBytes + kStripeDevid, stripes[i].devid);
    StoreLe64(c.data() + kStripes + i * kStripeBytes + kStripeOffset, stripes[i].offset);
  }
  return c;
}

TEST(BtrfsChunk, FixtureSystemArrayListsItsOneDupChunk) {
  BtrfsParams p;
  ASSERT_TRUE(test::BtrfsFixtureParams(p));
  BtrfsChunkRow rows[kBtrfsSysChunkRowsMax];
  ASSERT_EQ(BtrfsSysChunkList(p.sysChunkArray, p.sysChunkArraySize, rows), 1);
  EXPECT_EQ(rows[0].logical, 22020096);
  EXPECT_EQ(rows[0].length, 8388608);
  EXPECT_EQ(rows[0].type, kBtrfsChunkSystem | kBtrfsChunkDup);
  EXPECT_EQ(rows[0].copy1, 22020096);
  EXPECT_EQ(rows[0].copy2, 30408704);
  // Rows past the count must be cleared, not left as they were on the stack.
  EXPECT_EQ(rows[1].logical, 0);

  // The chunk root lies 32 KiB into the chunk: both copies, 32 KiB in.
  const BtrfsChunkMapping c0 = BtrfsMapLogicalSys(p.sysChunkArray, p.sysChunkArraySize, p.deviceId, 0, 22052864);
  const BtrfsChunkMapping c1 = BtrfsMapLogicalSys(p.sysChunkArray, p.sysChunkArraySize, p.deviceId, 1, 22052864);
  // Copy 0 lies at the chunk's own logical address, so only copy 1 shows that the offset is
  // carried over to another place.
  EXPECT_EQ(c0.physical, 22052864u);
  EXPECT_EQ(c1.physical, 30408704u + 32768);
  EXPECT_EQ(c0.copies, 2u);
  EXPECT_EQ(c0.bytesLeft, 8388608u - 32768);
  EXPECT_EQ(c0.status, kFsOk);
  const BtrfsChunkMapping third = BtrfsMapLogicalSys(p.sysChunkArray, p.sysChunkArraySize, p.deviceId, 2, 22052864);
  EXPECT_EQ(third.physical, 0u);
  EXPECT_EQ(third.status, kBtrfsBad);
  // The end is exclusive: the chunk covers 22020096 to 30408703.
  EXPECT_EQ(BtrfsMapLogicalSys(p.sysChunkArray, p.sysChunkArraySize, p.deviceId, 0, 22020096 + 8388608).status,
            kBtrfsBad);
  // One byte below the start, where the unsigned difference would wrap if the start were not
  // compared first.
  EXPECT_EQ(BtrfsMapLogicalSys(p.sysChunkArray, p.sysChunkArraySize, p.deviceId, 0, 22020095).physical, 0u);
}

TEST(BtrfsChunk, MapsOnlyWholeCopiesOnThisDevice) {
  struct Case {
    const char* what;
    uint64_t type;
    std::vector<Stripe> stripes;
    uint64_t deviceId;
    uint32_t copy;
    uint64_t physical;  // of offset 0x100 in the chunk; 0 none
    // Counts the stripes on this device even when the copy asked for is missing.
    uint32_t copies;
    FsStatus status;
  };
  // RAID1 with its first stripe on device 2 makes the second stripe copy 0 for device 1, so
  // 0x500000 + 0x100 is expected. Striped profiles are refused before a stripe is counted, hence
  // their 0 copies. The case without stripes is kBtrfsBad because its item is too short, not
  // because of its count.
  const Case cases[] = {
      {"single", kBtrfsChunkData, {{1, 0x100000}}, 1, 0, 0x100100, 1, kFsOk},
      {"DUP copy 1", kBtrfsChunkMetadata | kBtrfsChunkDup, {{1, 0x100000}, {1, 0x900000}}, 1, 1, 0x900100, 2, kFsOk},
      {"RAID1 here second",
       kBtrfsChunkData | kBtrfsChunkRaid1,
       {{2, 0x100000}, {1, 0x500000}},
       1,
       0,
       0x500100,
       1,
       kFsOk},
      {"RAID1 no second copy here",
       kBtrfsChunkData | kBtrfsChunkRaid1,
       {{2, 0x100000}, {1, 0x500000}},
       1,
       1,
       0,
       1,
       kBtrfsBad},
      {"device unknown takes every stripe", kBtrfsChunkRaid1, {{2, 0x100000}, {1, 0x500000}}, 0, 0, 0x100100, 2, kFsOk},
      {"all on other devices", kBtrfsChunkData, {{2, 0x100000}}, 1, 0, 0, 0, kFsNotSupported},
      {"RAID0", kBtrfsChunkData | kBtrfsChunkRaid0, {{1, 0x100000}, {1, 0x500000}}, 1, 0, 0, 0, kFsNotSupported},
      {"RAID10", kBtrfsChunkRaid10, {{1, 0x100000}, {1, 0x500000}}, 1, 0, 0, 0, kFsNotSupported},
      {"RAID5", kBtrfsChunkRaid5, {{1, 0x100000}, {1, 0x500000}}, 1, 0, 0, 0, kFsNotSupported},
      {"RAID6", kBtrfsChunkRaid6, {{1, 0x100000}, {1, 0x500000}}, 1, 0, 0, 0, kFsNotSupported},
      {"no stripes", kBtrfsChunkData, {}, 1, 0, 0, 0, kBtrfsBad},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> chunk = Chunk(0x800000, c.type, c.stripes);
    const BtrfsChunkMapping m = BtrfsChunkMapCopy(chunk.data(), uint32_t(chunk.size()), c.deviceId, c.copy, 0x100);
    EXPECT_EQ(m.physical, c.physical) << c.what;
    EXPECT_EQ(m.copies, c.copies) << c.what;
    EXPECT_EQ(m.status, c.status) << c.what;
  }
}

TEST(BtrfsChunk, StripesPastTheItemAreNotRead) {
  std::vector<uint8_t> chunk = Chunk(0x800000, kBtrfsChunkDup, {{1, 0x100000}, {1, 0x900000}});
  StoreLe16(chunk.data() + kStripeCount, 40000);  // the item holds two
  // The item has room for (112 - 48) / 32 = 2 stripes, so the claimed 40000 is cut to 2 and copy 1
  // is still found.
  const BtrfsChunkMapping m = BtrfsChunkMapCopy(chunk.data(), uint32_t(chunk.size()), 1, 1, 0);
  EXPECT_EQ(m.copies, 2u);
  EXPECT_EQ(m.physical, 0x900000u);
  EXPECT_EQ(BtrfsChunkMapCopy(chunk.data(), kBtrfsChunkMinBytes - 1, 1, 0, 0).status, kBtrfsBad);
}

TEST(BtrfsChunk, SystemArrayWalkStopsAtItsBound) {
  // 21 one-stripe entries fill 2037 bytes; a 22nd would cross 2048. The
  // size field claims more than the array holds.
  std::vector<uint8_t> array(kBtrfsSysChunkArrayMax, 0);
  uint32_t at = 0;
  for (int i = 0; i < 21; ++i)
    at += BtrfsBuildChunkEntry(array.data() + at, 0x1000000 * (i + 1), 0x100000, 0x100000 * (i + 1), 0);
  ASSERT_EQ(at, 2037u);
  BtrfsChunkRow rows[kBtrfsSysChunkRowsMax];
  // The row limit ends this list at 21, and the 11 bytes left in the array are too few for another
  // entry's head anyway.
  EXPECT_EQ(BtrfsSysChunkList(array.data(), 2100, rows), 21);
  EXPECT_EQ(rows[20].logical, 0x15000000);
  EXPECT_EQ(rows[20].copy1, 0x1500000);
  // Only a walk through all 21 entries gets here: 0x10 into the last chunk gives 0x1500000 + 0x10.
  EXPECT_EQ(BtrfsMapLogicalSys(array.data(), 2100, 0, 0, 0x15000010).physical, 0x1500010u);

  // An entry whose stripes run past the array ends the walk there.
  StoreLe16(array.data() + 97 * 3 + kBtrfsKeyBytes + kStripeCount, 500);
  // Entry 3 starts at 97 * 3 = 291 and now claims 500 stripes, so entries 0 to 2 remain.
  EXPECT_EQ(BtrfsSysChunkList(array.data(), 2048, rows), 3);
  // This address belongs to entry 4, sound in itself but out of reach behind the broken one.
  EXPECT_EQ(BtrfsMapLogicalSys(array.data(), 2048, 0, 0, 0x5000000).physical, 0u);
  EXPECT_EQ(BtrfsSysChunkList(array.data(), 0, rows), 0);
}

TEST(BtrfsChunk, BuiltEntriesMapTheirCopies) {
  uint8_t entry[kBtrfsChunkEntryMax];
  EXPECT_EQ(BtrfsBuildChunkEntry(entry, 0x1400000, 0x800000, 0x1400000, 0x1C00000), kBtrfsChunkEntryMax);
  BtrfsChunkRow rows[kBtrfsSysChunkRowsMax];
  ASSERT_EQ(BtrfsSysChunkList(entry, kBtrfsChunkEntryMax, rows), 1);
  EXPECT_EQ(rows[0].type, kBtrfsChunkSystem | kBtrfsChunkDup);
  // Device 7 is not named in the entry: its stripes carry id 0, which matches any device. The
  // address lies 0x200 into the chunk, so copy 1 gives 0x1C00000 + 0x200.
  EXPECT_EQ(BtrfsMapLogicalSys(entry, kBtrfsChunkEntryMax, 7, 1, 0x1400200).physical, 0x1C00200u);

  EXPECT_EQ(BtrfsBuildChunkFromRange({0x1400000, 0x800000, 0x1400000, 0}, entry), 97u);
  // The buffer still holds the tail of the longer entry, so the size passed must be the 97 just
  // returned.
  ASSERT_EQ(BtrfsSysChunkList(entry, 97, rows), 1);
  EXPECT_EQ(rows[0].type, 0u);
  EXPECT_EQ(rows[0].copy2, 0);
  EXPECT_EQ(BtrfsBuildChunkFromRange({0, 0x800000, 0x1400000, 0}, entry), 0u);
  EXPECT_EQ(BtrfsBuildChunkFromRange({0x1400000, 0x800000, 0, 0}, entry), 0u);
}

TEST(BtrfsChunkMap, LooksUpFindsAndPlacesRows) {
  BtrfsChunkMap map;
  // The chunks run from 0x100000 to 0x200000 and from 0x400000 to 0x600000, with a gap between.
  // The second row's kFsIoError must come back along with its device offset, not in place of it.
  map.rows = {{0x100000, 0x100000, 0x500000, 0, kFsOk}, {0x400000, 0x200000, 0x800000, 0xC00000, kFsIoError}};
  struct Case {
    uint32_t copy;
    int64_t logical;
    int64_t device;
    uint32_t copies;
    FsStatus status;
  };
  const Case cases[] = {
      {0, 0x100000, 0x500000, 1, kFsOk},      {0, 0x1FFFFF, 0x500000, 1, kFsOk},
      {0, 0x200000, 0, 0, kBtrfsBad},  // the end of a chunk lies outside it
      {1, 0x100010, 0, 1, kBtrfsBad},  // one copy only
      {1, 0x400010, 0xC00000, 2, kFsIoError}, {0, 0xFFFFF, 0, 0, kBtrfsBad},
      {0, 0x600000, 0, 0, kBtrfsBad},
  };
  for (const Case& c : cases) {
    const BtrfsChunkLookup l = map.Lookup(c.copy, c.logical);
    EXPECT_EQ(l.deviceOffset, c.device) << std::hex << c.logical;
    EXPECT_EQ(l.copies, c.copies) << std::hex << c.logical;
    EXPECT_EQ(l.status, c.status) << std::hex << c.logical;
  }
  EXPECT_EQ(map.Lookup(0, 0x400010).offsetInChunk, 0x10);

  EXPECT_EQ(map.Find(0x400000), 1);
  EXPECT_EQ(map.Find(0x400001), -1);
  // The address is past the first row's end at 0x200000, so it is itself the previous end.
  const BtrfsChunkGap mid = map.Gap(-1, 0x300000);
  EXPECT_EQ(mid.index, 1);
  EXPECT_EQ(mid.previousEnd, 0x300000);
  EXPECT_EQ(mid.nextStart, 0x400000);
  const BtrfsChunkGap inside = map.Gap(-1, 0x180000);
  EXPECT_EQ(inside.index, 1);
  EXPECT_EQ(inside.previousEnd, 0x200000);
  // Walks from row 0 over both rows, so the new row would go at the end.
  const BtrfsChunkGap last = map.Gap(0, 0x700000);
  EXPECT_EQ(last.index, 2);
  EXPECT_EQ(last.nextStart, 0);
  EXPECT_EQ(map.Gap(-1, 0).index, 0);
}

}  // namespace
}  // namespace zova
