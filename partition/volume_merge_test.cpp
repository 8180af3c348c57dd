/*
 * Tests the volume merge on a 100000-sector disk in memory that lists one MBR partition. The
 * fixture registers a test module for the file system type, so the merge calls it to compare
 * parameter records, verify a volume and read its label. The module's fields steer or count those
 * calls. The merge tests hand in matches built by the fixture, then check the returned record
 * index, the volume entries and the names in the model; the last test calls the size rules
 * directly.
 */
#include "partition/volume_merge.h"

#include <gtest/gtest.h>

#include <cstring>

#include "partition/fs_module.h"
#include "partition/insert.h"
#include "partition/part_types.h"
#include "partition/test_disk.h"
#include "partition/test_facts.h"
#include "partition/volume_match.h"

namespace zova {
namespace {

constexpr FsTypeCode kNtfs = test::kNtfsStandIn.type;

// A module whose parameter record is a serial number.
struct Params {
  uint64_t serial;
};

class SerialModule : public PartFsModule {
 public:
  SerialModule() { facts = &test::kNtfsStandIn; }
  // Compares what the records hold, not where they lie, so a second copy with the same serial
  // counts as the same volume.
  bool MergeParams(const void* a, const void* b, bool) override {
    return static_cast<const Params*>(a)->serial == static_cast<const Params*>(b)->serial;
  }
  // Passes every volume without reading the device and counts the calls, so a test can tell how
  // often the merge asked.
  bool VerifyParamsOnDevice(PartDevice&, void*, const VolumeAdder&, uint8_t&, int32_t, CopyState& v1,
                            CopyState& v2) override {
    ++verifications;
    v1 = kCopyValid;
    v2 = kCopyValid;
    return true;
  }
  // Returns the full label length even when only capacity units fit. With 0 or -1 the loop copies
  // nothing and own is false, so only the returned value tells the two apart.
  int GetVolumeLabel(PartDevice&, const void*, int32_t, uint8_t&, bool& own, char16_t* out, int capacity) override {
    own = labelLength > 0;
    const int n = labelLength < capacity ? labelLength : capacity;
    for (int i = 0; i < n; ++i) out[i] = label[i];
    return labelLength;
  }
  int verifications = 0;
  int labelLength = 5;
  const char16_t* label = u"DATA1";
};

class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FsModuleRegister(kNtfs, &ntfs);
    list = PartListCreate(disk);
    PartitionModel& m = list->model;
    m.style = kStyleMbr;
    PartCreateRoot(m, true);
    primary = PartInsertTableEntry(m, 0, 0, 0, 0x07, kFsRaw, 2048, 20000);
  }
  // The registration was made with a pointer to the fixture's ntfs, which dies with the fixture.
  void TearDown() override { FsModuleRegister(kNtfs, nullptr); }

  // Takes sectors and stores bytes: start 2048 becomes 1048576.
  VolumeMatch Ntfs(int64_t startSector, int64_t sectors) {
    VolumeMatch v;
    v.fsType = kNtfs;
    v.sectorSize = 512;
    v.primary = kCopyValid;
    v.start = startSector * 512;
    v.size = sectors * 512;
    return v;
  }
  // Goes through list on each call, since a test may replace the list.
  PartitionModel& model() { return list->model; }

  test::MemoryDisk disk{std::vector<uint8_t>(512 * 100000)};
  SerialModule ntfs;
  PartitionList* list = nullptr;
  int32_t primary = -1;
};

TEST_F(MergeTest, OpeningTheSameVolumeTwiceKeepsOneEntry) {
  Params p{0x1234};
  const int32_t a = PartAddVolume(disk, Ntfs(2048, 20000), 0, 0, kCopyValid, kCopyValid, &p, sizeof p);
  Params copy{0x1234};  // another record of the same volume
  const int32_t b = PartAddVolume(disk, Ntfs(2048, 20000), 0, 0, kCopyValid, kCopyValid, &copy, sizeof copy);
  EXPECT_EQ(a, primary);
  EXPECT_EQ(b, primary);
  ASSERT_EQ(model().volumes.size(), 1u);
  EXPECT_EQ(model().currentVolume, 0);
  EXPECT_TRUE(model().volumes[0].current);
  EXPECT_EQ(model().volumes[0].kind, kKindPrimary);  // takes the listed partition's kind
  EXPECT_EQ(model().records[primary].volume.volumeIndex, 0);
  EXPECT_EQ(std::u16string(model().records[primary].volume.name), u"DATA1");
  // The entry owns a copy of the parameter record.
  EXPECT_NE(model().volumes[0].params, &p);
}

TEST_F(MergeTest, FoundVolumeAtAListedPartitionMergesIntoIt) {
  const int32_t before = model().RecordCount();
  Params p{7};
  MergeRequest q;
  q.match = Ntfs(2048, 20000);
  q.params = &p;
  q.paramsSize = sizeof p;
  uint8_t abort = 0;
  EXPECT_EQ(PartMergeVolume(disk, q, abort), primary);
  EXPECT_EQ(model().RecordCount(), before);
  EXPECT_EQ(ntfs.verifications, 1);
  const PartitionRecord& r = model().records[primary];
  EXPECT_EQ(r.volume.match.fsType, kNtfs);
  EXPECT_EQ(r.volume.match.primary, kCopyValid);
  EXPECT_EQ(PartFsType(model(), r), kNtfs);
}

TEST_F(MergeTest, VolumeLargerThanItsPartitionMarksTheEntry) {
  // Starts where the partition starts but has 40000 sectors against its 20000. It ends at sector
  // 42048, still on the disk, so only the partition's size is exceeded.
  VolumeMatch big = Ntfs(2048, 40000);
  EXPECT_FALSE(PartMergeMatch(model(), primary, false, big, kKindOther));
  const PartitionRecord& r = model().records[primary];
  EXPECT_EQ(r.volume.match.primary, kCopyInvalid);
  EXPECT_TRUE(r.entry.endError);
  EXPECT_FALSE(model().records[0].table.tableErrors);  // not passed to the table
}

TEST_F(MergeTest, UnnamedVolumesGetMadeUpNames) {
  struct Case {
    int labelLength;
    const char16_t* name;
  };
  const Case cases[] = {{0, u"$Noname 01"}, {-1, u"$Volume 01"}};
  for (const Case& c : cases) {
    // A fresh list per case lets both expect the number 01, and without the fixture's partition
    // the volume at 4096 gets a record of its own.
    PartListFree(disk);
    list = PartListCreate(disk);
    PartCreateRoot(model(), false);
    ntfs.labelLength = c.labelLength;
    Params p{1};
    MergeRequest q;
    q.match = Ntfs(4096, 1000);
    q.params = &p;
    q.paramsSize = sizeof p;
    uint8_t abort = 0;
    const int32_t x = PartMergeVolume(disk, q, abort);
    ASSERT_GE(x, 0);
    EXPECT_EQ(model().records[x].kind, kKindOther);
    EXPECT_EQ(std::u16string(model().records[x].volume.name), c.name);
  }
  // A container keeps an empty name.
  ntfs.isContainer = true;
  // Length 0 gave $Noname 01 above, so the empty name expected here comes from isContainer.
  ntfs.labelLength = 0;
  Params p{2};
  MergeRequest q;
  q.match = Ntfs(8192, 1000);
  q.params = &p;
  q.paramsSize = sizeof p;
  uint8_t abort = 0;
  const int32_t x = PartMergeVolume(disk, q, abort);
  ASSERT_GE(x, 0);
  EXPECT_EQ(model().records[x].volume.nameLength, 0);
}

TEST_F(MergeTest, SizeMatchingRules) {
  const PartitionRecord& r = model().records[primary];
  // Size 0 fits the partition of 20000 sectors, while one sector more than it holds does not. The
  // root, record 0, refuses even size 0.
  EXPECT_TRUE(PartSizeFits(r, 0));
  EXPECT_TRUE(PartSizeFits(r, 512 * 20000));
  EXPECT_TRUE(PartSizeFits(r, 512 * 100));  // an unrated partition may hold a smaller volume
  EXPECT_FALSE(PartSizeFits(r, 512 * 20001));
  EXPECT_FALSE(PartSizeFits(model().records[0], 0));
  EXPECT_TRUE(SizesMatch(0, 5));
  EXPECT_FALSE(SizeNotBelow(4, 5));
}

}  // namespace
}  // namespace zova
