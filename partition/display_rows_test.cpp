/*
 * Checks which rows the list builder keeps, how it indents them and when it adds a file system
 * line. The MbrDiskRows tests read a real MBR image into a model, change a flag or a record and
 * rebuild the rows; the DisplayRows tests make small models by hand to reach exact limits. Rows
 * hold record indices, so the image tests first look up a record by its start and kind and then
 * search for it in the rows.
 */
#include "partition/display_rows.h"

#include <gtest/gtest.h>

#include "partition/insert.h"
#include "partition/part_types.h"
#include "partition/rebuild.h"
#include "partition/test_disk.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

constexpr FsTypeCode kNtfs = test::kNtfsStandIn.type;

constexpr int64_t kMiB = 1048576;
constexpr int64_t kGiB = 1024 * kMiB;

std::vector<int32_t> MainRows(const PartitionModel& m) {
  std::vector<int32_t> out;
  // File system lines carry other flags, so each record counts once here.
  for (const PartitionDisplayRow& r : m.rows)
    if (r.lineFlags == kLineMain) out.push_back(r.record);
  return out;
}

// Looks at rows of every line type. An index of -1 matches none, so a record that was not found
// counts as not shown.
bool Shown(const PartitionModel& m, int32_t record) {
  for (const PartitionDisplayRow& r : m.rows)
    if (r.record == record) return true;
  return false;
}

// The image is unpacked once for the suite, while each test gets a new MemoryDisk and a rebuilt
// model, so flags and records changed by one test do not reach the next. The list belongs to the
// disk and is not freed here.
class MbrDiskRows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image_ = new std::vector<uint8_t>(test::LoadXzFixture("local/mbr-disk.img.xz")); }
  static void TearDownTestSuite() { delete image_; }
  void SetUp() override {
    disk = std::make_unique<test::MemoryDisk>(*image_);
    list = DevEnsurePartList(*disk);
    uint8_t abort = 0;
    PartListRebuild(*list, false, abort);
  }
  int32_t Find(int64_t startSector, int32_t kind) {
    // Record starts are in bytes, the arguments in sectors of 512 bytes. The kind is needed as
    // well, since records of different kinds can share a start.
    for (int32_t i = 0; i < list->model.RecordCount(); ++i)
      if (list->model.records[i].start == startSector * 512 && list->model.records[i].kind == kind) return i;
    return -1;
  }
  static std::vector<uint8_t>* image_;
  std::unique_ptr<test::MemoryDisk> disk;
  PartitionList* list = nullptr;
};
std::vector<uint8_t>* MbrDiskRows::image_ = nullptr;

TEST_F(MbrDiskRows, HealthyLinksAndSmallGapsAreHidden) {
  PartitionModel& m = list->model;
  PartBuildDisplayRows(m);
  const int32_t link = Find(53248, kKindTable);
  const int32_t tail = Find(71680, kKindGap);
  ASSERT_GE(link, 0);
  ASSERT_GE(tail, 0);
  EXPECT_FALSE(Shown(m, link));
  EXPECT_FALSE(Shown(m, Find(1, kKindGap)));  // 1 MiB
  EXPECT_TRUE(Shown(m, tail));                // 13 MiB
  EXPECT_EQ(MainRows(m), (std::vector<int32_t>{0, Find(2048, kKindPrimary), Find(18432, kKindPrimary),
                                               Find(34816, kKindMainExtended), Find(36864, kKindLogical),
                                               Find(55296, kKindLogical), tail}));
  // The logical disk behind the hidden link sits one level below the extended partition.
  const int32_t ext = Find(34816, kKindMainExtended);
  EXPECT_EQ(PartDisplayIndent(m, Find(55296, kKindLogical)), PartDisplayIndent(m, ext) + 1);

  // The healthy link was held back only by the rule for listed structure, which showAllRows turns
  // off.
  m.showAllRows = 1;
  PartBuildDisplayRows(m);
  EXPECT_TRUE(Shown(m, link));
}

TEST_F(MbrDiskRows, TreeLinesFollowTheLevels) {
  PartitionModel& m = list->model;
  PartBuildDisplayRows(m);
  // Rows: root, two primaries, the extended partition, its two logical
  // disks, the free tail inside it.
  ASSERT_EQ(m.rows.size(), 7u);
  const int32_t level = m.rows[1].indent;
  EXPECT_TRUE(DisplayRowSiblingFollows(m, level, 1));   // the second primary
  EXPECT_TRUE(DisplayRowSiblingFollows(m, level, 2));   // the extended partition
  // The rows after the extended partition are all deeper, so the search passes them and runs off
  // the end of the list.
  EXPECT_FALSE(DisplayRowSiblingFollows(m, level, 3));  // nothing after it at its level
  EXPECT_TRUE(DisplayRowAtDepth(m, level, 1));
  EXPECT_FALSE(DisplayRowAtDepth(m, level + 1, 1));
  EXPECT_FALSE(DisplayRowAtDepth(m, level, 99));
}

TEST_F(MbrDiskRows, ALinkWithASlotErrorIsShownAndItsDiskIndented) {
  PartitionModel& m = list->model;
  const int32_t link = Find(53248, kKindTable);
  const int32_t logical = Find(55296, kKindLogical);
  // The error makes the link's row visible, and with its parent shown the logical disk moves one
  // level below it instead of taking its place.
  PartMarkEntryError(m, logical, false, true, true);
  PartBuildDisplayRows(m);
  EXPECT_TRUE(Shown(m, link));
  EXPECT_EQ(PartDisplayIndent(m, logical), PartDisplayIndent(m, link) + 1);
}

TEST_F(MbrDiskRows, TheOpenVolumeIsAlwaysListed) {
  PartitionModel& m = list->model;
  VolumeEntry e;
  e.match.fsType = kNtfs;
  m.volumes.push_back(e);
  VolumeMatch found;
  found.fsType = kNtfs;
  // Sector 60000 lies inside the second logical disk (55296 to 71679), so this volume has no table
  // entry of its own.
  found.start = 60000 * 512;
  found.size = 1000 * 512;
  const int32_t f = PartAddFound(m, kKindOther, found, 0, false);
  PartBuildDisplayRows(m);
  EXPECT_FALSE(Shown(m, f));  // basic mode hides found volumes
  // Being current is the only change between the two builds; it lets the volume past the filters
  // and makes its row the selected one.
  m.currentVolume = 0;
  PartBuildDisplayRows(m);
  EXPECT_TRUE(Shown(m, f));
  EXPECT_EQ(m.rows[size_t(m.selectedRow)].record, f);
}

TEST(DisplayRows, GapSizes) {
  PartitionModel m;
  m.sectorSize = 512;
  m.deviceSize = 2 * kGiB;
  PartCreateRoot(m, true);
  // 3 MiB is under the 4 MiB limit, 5 MiB is over both limits. No rows are built here: the work
  // copy is still empty, so the test reads the records themselves.
  const int32_t small = PartInsertGap(m, 0, 1 * kMiB, 3 * kMiB);
  const int32_t large = PartInsertGap(m, 0, 10 * kMiB, 5 * kMiB);
  EXPECT_TRUE(PartRowHidden(m, small));
  EXPECT_FALSE(PartRowHidden(m, large));
  m.expandedDisplay = 1;
  EXPECT_FALSE(PartRowHidden(m, small));
}

TEST(DisplayRows, FileSystemLineWhenTheVolumeIsNotThePartition) {
  PartitionRecord r;
  r.kind = kKindPrimary;
  r.entry.isTableEntry = 1;
  r.entry.group = 1;
  r.size = 100 * kGiB;
  r.volume.match.primary = kCopyValid;
  struct Case {
    int64_t fs;
    bool line;
  };
  // At 99.6 percent the difference is over 400 MiB, yet the 0.5 percent limit is not met; at 99
  // GiB, 200 * 99 is below 199 * 100 and both limits are.
  const Case cases[] = {
      {r.size, false},               // the same size
      {r.size * 996 / 1000, false},  // 99.6 %
      {99 * kGiB, true},             // 99 %: more than 8 MiB and 0.5 % smaller
      {r.size - 4 * kMiB, false},    // less than 8 MiB smaller
      {r.size + 512, true},          // larger than the partition
  };
  for (const Case& c : cases) {
    r.volume.match.size = c.fs;
    EXPECT_EQ(PartShowFsLine(r, false), c.line) << c.fs;
  }
  r.volume.match.size = r.size - 4 * kMiB;
  // The same 4 MiB difference that gave no line above gives one when forced.
  EXPECT_TRUE(PartShowFsLine(r, true));
  r.volume.match.primary = kCopyInvalid;
  r.volume.match.size = 99 * kGiB;
  EXPECT_FALSE(PartShowFsLine(r, false));  // nothing valid was found in it
}

TEST(DisplayRows, ManyFoundVolumesHideTheUnusableOnes) {
  // Eight is the last count that keeps all of them: the root and eight volumes make nine rows. The
  // ninth volume sets the flag, and only the root is left.
  for (int found : {8, 9}) {
    PartitionModel m;
    m.sectorSize = 512;
    m.deviceSize = 2 * kGiB;
    // Mode 2 keeps the basic filter from dropping the volumes before the count matters.
    m.requestedMode = 2;
    PartCreateRoot(m, true);
    for (int i = 0; i < found; ++i) {
      VolumeMatch v;
      v.fsType = kNtfs;  // no module: never usable
      v.primary = kCopyInvalid;
      v.start = (i + 1) * 10 * kMiB;
      v.size = kMiB;
      PartAddFound(m, kKindOther, v, -1, false);
    }
    PartBuildDisplayRows(m);
    EXPECT_EQ(m.manyFoundVolumes, found > 8);
    EXPECT_EQ(int(m.rows.size()), found > 8 ? 1 : found + 1) << found;
  }
}

}  // namespace
}  // namespace zova
