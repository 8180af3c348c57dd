#include "partition/model.h"

#include <gtest/gtest.h>

#include "partition/insert.h"
#include "partition/test_disk.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

constexpr FsTypeCode kNtfs = test::kNtfsStandIn.type;

TEST(PartModel, Granule) {
  struct Case {
    uint32_t sectorSize;
    int64_t sectors;
    uint32_t granule;
  };
  constexpr int64_t kGiB = int64_t(1) << 30;
  const Case cases[] = {
      {512, 16383, 65536},
      {65536, 100, 131072},
      {512, 3 * kGiB / 512, 65536},
      {512, 8 * kGiB / 512, 1048576},
      {4096, 1024 * kGiB / 4096, 1048576},  // 64 x 4096 is below the minimum
      {8192, 1024 * kGiB / 8192, 1048576},
      {32768, 1024 * kGiB / 32768, 2097152},
  };
  for (const Case& c : cases) EXPECT_EQ(PartGranule(c.sectorSize, c.sectors), c.granule) << c.sectorSize;
}

TEST(PartModel, NoRootWithoutSectorSize) {
  PartitionModel m;
  m.deviceSize = 1 << 20;
  PartCreateRoot(m, true);
  EXPECT_TRUE(m.records.empty());
  EXPECT_EQ(PartInsertEntry(m, 0, 0, true, 0, 7, kFsRaw, 0, 512), -1);
  EXPECT_EQ(PartInsertGap(m, -1, 0, 512), -1);
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.sectorSize = 512;
    m.deviceSize = int64_t(512) * 100000;
    m.sectorCount = 100000;
    PartCreateRoot(m, true);
  }
  PartitionModel m;
};

TEST_F(ModelTest, FsTypeFallsBackToTheTableClass) {
  const int32_t p = PartInsertTableEntry(m, 0, 0, 0, 0x07, kFsRaw, 2048, 4096);
  m.records[p].volume.match.fsType = kFsRaw;
  EXPECT_EQ(PartFsType(m, m.records[p]), kFsClassNtfsMbr);
  m.records[p].volume.match.fsType = kNtfs;
  EXPECT_EQ(PartFsType(m, m.records[p]), kNtfs);
  const int32_t gap = PartInsertGap(m, 0, 512, 512);
  EXPECT_EQ(PartFsType(m, m.records[gap]), kFsRaw);
}

TEST_F(ModelTest, EntryErrorsReachTheirTable) {
  m.style = 2;
  const int32_t ext = PartInsertTableEntry(m, 0, 1, 0, 0x05, kFsRaw, 10000, 50000);
  m.records[ext].kind = kKindMainExtended;
  m.mainExtended = ext;
  const int32_t link = PartInsertTableEntry(m, ext, 1, 0, 0x05, kFsRaw, 20000, 10000);
  const int32_t logical = PartInsertTableEntry(m, link, 0, 0, 0x07, kFsRaw, 63, 5000);
  ASSERT_GE(logical, 0);
  EXPECT_EQ(m.records[logical].kind, kKindLogical);
  EXPECT_EQ(m.records[logical].start, int64_t(512) * (30000 + 63));  // relative to its EBR
  EXPECT_EQ(m.records[link].start, int64_t(512) * 30000);            // relative to the extended partition
  PartMarkEntryError(m, logical, true, true, true);
  EXPECT_EQ(m.records[link].table.slotErrorBits, 0x11);
  EXPECT_TRUE(m.records[link].table.tableErrors);
  EXPECT_TRUE(m.records[logical].entry.entryError);

  // A GPT entry only marks its table.
  const int32_t gpt = PartInsertEntry(m, 0, -1, false, 0, 0x1EE, kFsRaw, 512, 0);
  ASSERT_EQ(m.records[gpt].kind, kKindGpt);
  const int32_t entry = PartInsertEntry(m, gpt, 5, false, 0, 0, kFsClassLinux, 512 * 80000, 512 * 100);
  EXPECT_EQ(m.records[entry].kind, kKindGptEntry);
  PartMarkEntryError(m, entry, false, true, true);
  EXPECT_TRUE(m.records[gpt].table.tableErrors);
  EXPECT_EQ(m.records[gpt].table.slotErrorBits, 0);
}

TEST_F(ModelTest, TreeOrderKeepsChildrenAfterParentsByStart) {
  m.style = 2;
  const int32_t b = PartInsertTableEntry(m, 0, 1, 0, 0x83, kFsRaw, 50000, 1000);
  const int32_t a = PartInsertTableEntry(m, 0, 0, 0, 0x07, kFsRaw, 2048, 1000);
  const int32_t ext = PartInsertTableEntry(m, 0, 2, 0, 0x05, kFsRaw, 60000, 30000);
  m.records[ext].kind = kKindMainExtended;
  m.mainExtended = ext;
  const int32_t l2 = PartInsertTableEntry(m, ext, 1, 0, 0x05, kFsRaw, 10000, 5000);
  const int32_t l1 = PartInsertTableEntry(m, ext, 0, 0, 0x07, kFsRaw, 63, 5000);
  VolumeMatch found;
  found.start = int64_t(512) * 40000;
  found.size = 512 * 100;
  const int32_t f = PartAddFound(m, kKindOther, found, -1, false);
  EXPECT_EQ(m.treeOrder, (std::vector<int32_t>{0, a, f, b, ext, l1, l2}));
  EXPECT_EQ(m.records[f].depth, 4);
  EXPECT_FALSE(PartIsListed(m.records[f]));
  EXPECT_TRUE(PartIsListed(m.records[l1]));
}

TEST(PartList, FreeWithoutListDoesNothing) {
  test::MemoryDisk disk(std::vector<uint8_t>(512 * 64));
  PartListFree(disk);
  PartitionList* list = PartListCreate(disk);
  ASSERT_TRUE(list);
  EXPECT_EQ(disk.partitionList, list);
  EXPECT_EQ(list->model.sectorCount, 64);
  EXPECT_EQ(list->buildStamp[0], -1);
  EXPECT_EQ(list->tableChangeSet, 0x201);
  PartListFree(disk);
  EXPECT_EQ(disk.partitionList, nullptr);
}

}  // namespace
}  // namespace zova
