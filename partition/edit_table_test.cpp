// The table-sector primitives of partition edits on hand-made sectors: entry
// placement and order, CHS values, EBR positions and GPT slots.
#include <gtest/gtest.h>

#include <cstring>

#include "base/endian.h"
#include "partition/gpt_write.h"
#include "partition/guid.h"
#include "partition/mbr.h"
#include "partition/part_types.h"
#include "partition/table_write.h"
#include "partition/test_disk.h"

namespace zova {
namespace {

using test::MemoryDisk;
using test::PutMbrEntry;
using test::PutSignature;

struct Disk {
  explicit Disk(int64_t sectors, uint32_t sectorSize = 512, int32_t style = kStyleMbr)
      : disk(std::vector<uint8_t>(size_t(sectorSize) * 8), sectorSize) {
    disk.Geometry().totalSectors = sectors;
    disk.Geometry().heads = 255;
    disk.Geometry().sectorsPerTrack = 63;
    list = PartListCreate(disk);
    list->model.style = style;
    list->model.sectorSize = sectorSize;
    list->model.sectorCount = sectors;
    list->model.granule = PartGranule(sectorSize, sectors);
  }
  MemoryDisk disk;
  PartitionList* list = nullptr;
};

MbrEntryPlace At(int64_t start, int64_t length, int32_t type = 0x07) {
  MbrEntryPlace p;
  p.relativeStart = start;
  p.length = length;
  p.absoluteStart = start;
  p.type = type;
  return p;
}

TEST(MbrPlaceEntry, KeepsTheEntriesInOrderOfTheirStart) {
  Disk d(1 << 20);
  uint8_t block[512] = {};
  PutMbrEntry(block, 0, 0x80, 0x06, 63, 1000);
  PutMbrEntry(block, 1, 0, 0x83, 4096, 1000);
  PutSignature(block);
  ASSERT_TRUE(MbrPlaceEntry(*d.list, block, 0, At(2048, 1000), false, false));
  EXPECT_EQ(MbrEntryAt(block, 0).startLba, 63u);
  EXPECT_EQ(MbrEntryAt(block, 1).startLba, 2048u);
  EXPECT_EQ(MbrEntryAt(block, 2).startLba, 4096u);
  EXPECT_EQ(MbrEntryAt(block, 2).type, 0x83);
  EXPECT_EQ(MbrEntryAt(block, 0).bootIndicator, 0x80);  // the active flag stays with its entry
  EXPECT_EQ(MbrEntryAt(block, 1).bootIndicator, 0);
}

TEST(MbrPlaceEntry, RefusesAFifthEntryAndTheMbrLimit) {
  Disk d(int64_t(1) << 33);
  uint8_t block[512] = {};
  for (int i = 0; i < 4; ++i) PutMbrEntry(block, i, 0, 0x83, uint32_t(2048 + 4096 * i), 4096);
  PutSignature(block);
  uint8_t copy[512];
  std::memcpy(copy, block, 512);
  EXPECT_FALSE(MbrPlaceEntry(*d.list, block, 0, At(40000, 100), false, false));
  EXPECT_FALSE(MbrPlaceEntry(*d.list, block, 0, At(int64_t(1) << 32, 100), false, false));
  EXPECT_EQ(std::memcmp(copy, block, 512), 0) << "a refused entry changed the block";
}

// A fresh MBR of a disk without tables gets a disk signature and only the
// new entry; a protective entry past 2 TiB carries the maximal CHS values.
TEST(MbrPlaceEntry, BuildsAFreshTableWithProtectiveChs) {
  for (int64_t sectors : {int64_t(1) << 21, int64_t(1) << 33}) {
    Disk d(sectors, 512, kStyleNone);
    uint8_t block[512];
    std::memset(block, 0x5A, sizeof block);
    ASSERT_TRUE(MbrPlaceEntry(*d.list, block, 0, At(1, 0xFFFFFFFF, kMbrTypeGptProtective), false, false));
    EXPECT_TRUE(MbrHasSignature(block));
    EXPECT_NE(LoadLe32(block + 440), 0x5A5A5A5Au);
    EXPECT_NE(LoadLe32(block + 440), 0u);
    const MbrEntry e = MbrEntryAt(block, 0);
    EXPECT_EQ(e.type, kMbrTypeGptProtective);
    EXPECT_EQ(e.startLba, 1u);
    EXPECT_EQ(e.sectorCount, 0xFFFFFFFFu);
    EXPECT_EQ(e.endHead, 255);
    EXPECT_EQ(e.endCs, 0xFFFF);  // cylinder 1023, sector 63
    EXPECT_EQ(e.startHead, 0);
    EXPECT_EQ(e.startCs, 2);  // sector 2 of cylinder 0
    for (int i = 1; i < 4; ++i) EXPECT_EQ(MbrEntryAt(block, i).type, 0);
  }
}

// A device that reports no CHS geometry gets the usual 255 x 63 values.
TEST(MbrPlaceEntry, ZeroGeometryGivesTheStandardTranslation) {
  Disk d(1 << 20);
  d.disk.Geometry().heads = 0;
  d.disk.Geometry().sectorsPerTrack = 0;
  uint8_t block[512] = {};
  PutSignature(block);
  ASSERT_TRUE(MbrPlaceEntry(*d.list, block, 0, At(16065 + 63, 100), false, false));
  const MbrEntry e = MbrEntryAt(block, 0);
  EXPECT_EQ(e.startHead, 1);
  EXPECT_EQ(e.startCs, 0x0101);  // cylinder 1, sector 1
}

TEST(PartEbrPosition, GapBeforeALogicalDisk) {
  Disk big(int64_t(1) << 24);  // 8 GiB: 1 MiB alignment
  EXPECT_EQ(PartAlignmentSectors(*big.list), 2048);
  struct Case {
    int64_t lower, start, expected;
  };
  const Case cases[] = {
      {0, 4096, 2048},       // a multiple of the alignment unit
      {0, 16128, 16065},     // one track after a cylinder boundary
      {0, 128, 64},          // a multiple of 64 not at a cylinder
      {100, 128, 100},       // the lower bound wins
  };
  for (const Case& c : cases) EXPECT_EQ(PartEbrPosition(*big.list, c.lower, c.start), c.expected) << c.start;
}

TEST(GptFindEntrySlot, TakesTheLowestSlotOfTheLastFreeRun) {
  std::vector<uint8_t> header(512, 0);
  StoreLe32(header.data() + 80, 8);
  StoreLe32(header.data() + 84, 128);
  std::vector<uint8_t> entries(8 * 128, 0);
  auto use = [&](int slot, uint8_t unique) {
    entries[size_t(slot) * 128] = 1;
    entries[size_t(slot) * 128 + 16] = unique;
  };
  use(0, 10);
  use(1, 11);
  use(4, 14);
  uint8_t guid[16] = {};
  EXPECT_EQ(GptFindEntrySlot(header, entries, guid), 5);
  EXPECT_FALSE(GuidIsZero(guid));
  // A GUID already in use by an entry is not reused.
  const uint8_t inUse[16] = {14};
  uint8_t taken[16] = {14};
  EXPECT_EQ(GptFindEntrySlot(header, entries, taken), 5);
  // A new random GUID: its first byte alone may still be 14.
  EXPECT_NE(std::memcmp(taken, inUse, sizeof taken), 0);
  for (int i = 5; i < 8; ++i) use(i, uint8_t(20 + i));
  use(2, 12);
  use(3, 13);
  EXPECT_EQ(GptFindEntrySlot(header, entries, guid), -1);
}

}  // namespace
}  // namespace zova
