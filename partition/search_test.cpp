// The search for lost partitions on the fixture images with parts of their
// tables destroyed, and on small and huge disks made in memory.
#include "partition/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/endian.h"
#include "partition/fs_module.h"
#include "partition/insert.h"
#include "partition/listings.h"
#include "partition/probe.h"
#include "partition/rebuild.h"
#include "partition/search_run.h"
#include "partition/test_disk.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

constexpr FsTypeCode kFat = test::kFatStandIn.type;
constexpr FsTypeCode kNtfs = test::kNtfsStandIn.type;
constexpr FsTypeCode kExt = test::kExtStandIn.type;
constexpr FsTypeCode kHfs = test::kHfsStandIn.type;

using test::MemoryDisk;
using test::PutMbrEntry;
using test::PutSignature;

constexpr int64_t kMiB = 1024 * 1024;

struct Read {
  int64_t position;
  uint32_t count;
  DevIoFlags flags;
};

// A memory disk that notes every read.
class LoggingDisk : public MemoryDisk {
 public:
  using MemoryDisk::MemoryDisk;
  DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, DevIoFlags flags, int32_t changeSetId,
                      uint32_t* bytesDone) override {
    log.push_back({position, count, flags});
    return MemoryDisk::ReadBytes(position, buffer, count, flags, changeSetId, bytesDone);
  }
  void SearchProgressShow(int32_t, int64_t lba) override { lastLba = lba; }
  bool ReadCovers(int64_t position) const {
    for (const Read& r : log)
      if (r.position <= position && position < r.position + r.count) return true;
    return false;
  }
  std::vector<Read> log;
  int64_t lastLba = -1;
};

// A large device of zeros that holds no bytes; it notes where it was read.
class SparseDisk : public PartDevice {
 public:
  explicit SparseDisk(int64_t bytes) {
    geometry_.bytesPerSector = 512;
    geometry_.totalSectors = bytes / 512;
    descriptor_.fixedMedia = -1;
    descriptor_.geometry = geometry_;
  }
  ~SparseDisk() override { PartListFree(*this); }
  DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, DevIoFlags, int32_t, uint32_t* done) override {
    starts.push_back(position);
    ends = std::max(ends, position + count);
    std::memset(buffer, 0, count);
    if (done) *done = count;
    return kDevOk;
  }
  DeviceDescriptor& Descriptor() override { return descriptor_; }
  DeviceGeometry& Geometry() override { return geometry_; }
  bool ReadAt(int64_t position) const { return std::find(starts.begin(), starts.end(), position) != starts.end(); }

  std::vector<int64_t> starts;
  int64_t ends = 0;

 private:
  DeviceGeometry geometry_;
  DeviceDescriptor descriptor_;
};

// The test probes registered for one test.
class Probes {
 public:
  Probes() {
    FsModuleRegister(kFat, &fat_);
    FsModuleRegister(kNtfs, &ntfs_);
  }
  ~Probes() {
    FsModuleRegister(kFat, nullptr);
    FsModuleRegister(kNtfs, nullptr);
  }

 private:
  test::FatProbe fat_;
  test::NtfsProbe ntfs_;
};

PartitionList& Built(PartDevice& d, int32_t mode) {
  PartitionList& list = *DevEnsurePartList(d);
  uint8_t abort = 0;
  PartListRebuild(list, false, abort);
  EXPECT_FALSE(abort);
  list.model.requestedMode = mode;
  return list;
}

const PartitionRecord* RecordAt(const PartitionModel& m, int64_t sector, int64_t sectors, int32_t kind) {
  for (const PartitionRecord& r : m.records)
    if (r.start == sector * 512 && (sectors < 0 || r.size == sectors * 512) && r.kind == kind) return &r;
  return nullptr;
}

int SlotOfType(const uint8_t* mbr, uint8_t type) {
  for (int s = 0; s < 4; ++s)
    if (mbr[446 + 16 * s + 4] == type) return s;
  return -1;
}

// The extended partition's MBR slot is gone; its chain is still on the
// disk. The extended search finds the chain after the partition before it
// (by sector windows, or with the old strategy by fixed probes), and what it
// gives agrees with mmls on the intact image.
class ChainWithoutItsMbrSlot : public testing::TestWithParam<bool> {};

TEST_P(ChainWithoutItsMbrSlot, IsFoundAsMmlsListsIt) {
  Probes probes;
  std::vector<uint8_t> bytes = test::LoadXzFixture("local/mbr-disk.img.xz");
  ASSERT_FALSE(bytes.empty());
  const int slot = SlotOfType(bytes.data(), 0x05);
  ASSERT_GE(slot, 0);
  std::memset(bytes.data() + 446 + 16 * slot, 0, 16);
  MemoryDisk disk(std::move(bytes));
  PartitionList& list = Built(disk, kSearchExtended);
  list.model.oldSearch = GetParam();
  uint8_t abort = 0;
  PartListSearch(list, kSearchExtended, false, abort);
  EXPECT_FALSE(abort);
  const PartitionModel& m = list.model;
  EXPECT_EQ(m.completedLevel, kSearchExtended);
  EXPECT_TRUE(list.onDiskExamined);
  for (const test::MmlsRow& row : test::ParseMmls(test::ReadText(test::FixturePath("local/mbr-disk.mmls.txt")))) {
    SCOPED_TRACE(row.description + " at " + std::to_string(row.start));
    if (row.description.rfind("Extended Table", 0) == 0) {
      EXPECT_TRUE(RecordAt(m, row.start, -1, kKindTable));
    } else if (row.description.find("NTFS") != std::string::npos) {
      const PartitionRecord* r = RecordAt(m, row.start, row.length, kKindOther);
      ASSERT_TRUE(r);
      EXPECT_TRUE(r->entry.isTableEntry);
      EXPECT_EQ(r->entry.raw.mbr.type, 0x07);
    }
  }
  // The listed FAT partition was examined by its probe.
  const PartitionRecord* fat = RecordAt(m, 2048, 16384, kKindPrimary);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->volume.match.fsType, kFat);
  EXPECT_EQ(fat->volume.match.primary, kCopyValid);
}

INSTANTIATE_TEST_SUITE_P(PartitionSearch, ChainWithoutItsMbrSlot, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "OldSearch" : "Windows"; });

// A module's probe that recognises one volume, at the position the script
// gives, and counts the readings it was shown.
class ScriptedProbe : public PartFsModule {
 public:
  ScriptedProbe(const FsFacts& f, int64_t start, int64_t size) : type_(f.type), start_(start), size_(size) {
    facts = &f;
  }
  bool ProbeBootRecord(const uint8_t*, uint32_t, void*, VolumeProbe& p, int slot, uint32_t, int64_t position,
                       DevStatus) override {
    ++calls;
    if (slot != kProbeSlotPrimary || start_ < 0 || position != start_ + facts->headerOffset) return false;
    p.fsType = type_;
    p.bytesPerSector = 512;
    p.start = start_;
    p.size = size_;
    p.primary = kCopyValid;
    return true;
  }
  int calls = 0;

 private:
  FsTypeCode type_;
  int64_t start_, size_;
};

// The MBR's slots are zeroed; the volumes and the chain of EBRs survive.
// The extended search asks every registered module: a volume one of them
// recognises leads to the next, and the end of the last one to the chain.
TEST(PartitionSearch, TheWipedMbrDiskIsFoundThroughEveryRegisteredProbe) {
  Probes probes;
  ScriptedProbe ext(test::kExtStandIn, 18432 * 512, 16384 * 512);
  ScriptedProbe hfs(test::kHfsStandIn, -1, 0);  // registered, recognises nothing
  const test::ScopedFsModule extModule(kExt, &ext), hfsModule(kHfs, &hfs);
  MemoryDisk disk(test::LoadXzFixture("local/mbr-disk-table-wiped.img.xz"));
  ASSERT_GT(disk.bytes().size(), 0u);
  PartitionList& list = Built(disk, kSearchExtended);
  uint8_t abort = 0;
  PartListSearch(list, kSearchExtended, false, abort);
  EXPECT_FALSE(abort);
  const PartitionModel& m = list.model;
  EXPECT_GT(ext.calls, 0);
  EXPECT_GT(hfs.calls, 0);
  const PartitionRecord* linux = RecordAt(m, 18432, 16384, kKindOther);
  ASSERT_TRUE(linux);
  EXPECT_EQ(linux->volume.match.fsType, kExt);
  for (int64_t table : {34816, 53248}) EXPECT_TRUE(RecordAt(m, table, -1, kKindTable)) << table;
  EXPECT_TRUE(RecordAt(m, 36864, 16384, kKindOther));
  EXPECT_TRUE(RecordAt(m, 55296, 16384, kKindOther));
}

// The whole MBR is gone: the gap scan finds what testdisk's search lists.
TEST(PartitionSearch, GapScanOfTheWipedMbrDiskFindsWhatTestdiskFinds) {
  Probes probes;
  LoggingDisk disk(test::LoadXzFixture("local/mbr-disk-table-wiped.img.xz"));
  ASSERT_GT(disk.bytes().size(), 0u);
  PartitionList& list = Built(disk, kSearchExtended);
  uint8_t abort = 0;
  PartListSearch(list, kSearchExtended, true, abort);
  EXPECT_FALSE(abort);
  const PartitionModel& m = list.model;
  const auto finds =
      test::ParseTestdiskSearch(test::ReadText(test::FixturePath("local/mbr-disk-table-wiped.testdisk.txt")));
  ASSERT_EQ(finds.size(), 4u);
  for (const test::TestdiskFind& f : finds) {
    SCOPED_TRACE(f.line);
    if (f.line.find("Linux") != std::string::npos) continue;  // no ext probe among the test probes
    bool seen = false;
    for (const PartitionRecord& r : m.records) seen |= r.start == f.start * 512 && r.size == f.length * 512;
    EXPECT_TRUE(seen);
  }
  EXPECT_EQ(m.completedLevel, kSearchExtended);
  // Every read stays on the device, and the progress saw the device end.
  for (const Read& r : disk.log) EXPECT_LE(r.position + r.count, int64_t(disk.bytes().size()));
  EXPECT_GT(disk.lastLba, 0);
  // A later shallower search on the list read again takes over what the
  // deeper one found: the volumes, and the tables it walks again.
  const size_t volumes = m.volumes.size();
  list.tablesRead = 0;
  PartListSearch(list, kSearchBasic, false, abort);
  EXPECT_EQ(m.completedLevel, kSearchBasic);
  EXPECT_EQ(m.highestLevelRun, kSearchExtended);
  EXPECT_EQ(m.volumes.size(), volumes);
  EXPECT_TRUE(RecordAt(m, 36864, -1, kKindOther));
  const PartitionRecord* table = RecordAt(m, 34816, -1, kKindTable);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->table.tableState, kCopyValid);
}

// A FAT probe whose module's check of the volume on the device passes, as
// the real module's does.
class ConfirmingFatProbe : public test::FatProbe {
 public:
  bool VerifyParamsOnDevice(PartDevice&, void*, const VolumeAdder&, uint8_t&, int32_t, CopyState& v1,
                            CopyState&) override {
    v1 = kCopyValid;
    return true;
  }
};

// The gap scan ends at the first confirmed volume it adds: asked of a list
// never searched at level 2, it does not stand in for that search. The
// FAT volume 1 MiB in is confirmed, and the chain behind it is still found.
TEST(PartitionSearch, AGapScanOfAFreshListAlsoSearchesAroundEveryRecord) {
  ConfirmingFatProbe fat;
  test::NtfsProbe ntfs;
  const test::ScopedFsModule fatModule(kFat, &fat), ntfsModule(kNtfs, &ntfs);
  MemoryDisk disk(test::LoadXzFixture("local/mbr-disk-table-wiped.img.xz"));
  ASSERT_GT(disk.bytes().size(), 0u);
  PartitionList& list = Built(disk, kSearchExtended);
  uint8_t abort = 0;
  PartListSearch(list, kSearchExtended, true, abort);
  EXPECT_FALSE(abort);
  const PartitionModel& m = list.model;
  EXPECT_EQ(m.completedLevel, kSearchExtended);
  const PartitionRecord* first = RecordAt(m, 2048, 16380, kKindOther);
  ASSERT_TRUE(first);
  EXPECT_TRUE(PartVolumeConfirmed(m, *first));
  for (int64_t table : {34816, 53248}) EXPECT_TRUE(RecordAt(m, table, -1, kKindTable)) << table;
  for (int64_t logical : {36864, 55296}) EXPECT_TRUE(RecordAt(m, logical, 16384, kKindOther)) << logical;
  bool ntfsVolume = false;
  for (const PartitionRecord& r : m.records) ntfsVolume |= r.start == 36864 * 512 && r.volume.match.fsType == kNtfs;
  EXPECT_TRUE(ntfsVolume);
}

// The primary GPT header is zeroed, its entry array intact: the table was
// listed from the backup, and the search's reading of the primary array is
// the same table, which adds no second GPT and no copies of its entries.
TEST(PartitionSearch, AGptEqualToTheListedOneAddsNoFoundTable) {
  MemoryDisk disk(test::LoadXzFixture("local/gpt-disk-primary-header-zeroed.img.xz"));
  ASSERT_GT(disk.bytes().size(), 0u);
  PartitionList& list = Built(disk, kSearchExtended);
  const PartitionModel& m = list.model;
  std::vector<std::pair<int64_t, int64_t>> listed;
  for (const PartitionRecord& r : m.records)
    if (r.kind == kKindGptEntry) listed.push_back({r.start, r.size});
  ASSERT_EQ(listed.size(), 3u);
  uint8_t abort = 0;
  PartListSearch(list, kSearchExtended, false, abort);
  EXPECT_FALSE(abort);
  EXPECT_EQ(m.completedLevel, kSearchExtended);
  int tables = 0;
  for (const PartitionRecord& r : m.records) tables += r.kind == kKindGpt;
  EXPECT_EQ(tables, 1);
  for (const auto& [start, size] : listed) {
    int shown = 0;
    for (const PartitionRecord& r : m.records) shown += r.start == start && r.size == size;
    EXPECT_EQ(shown, 1) << start / 512;
  }
}

TEST(PartitionSearch, AbortKeepsWhatWasFoundAndLowersAnUnfinishedExtendedMode) {
  Probes probes;
  MemoryDisk disk(test::LoadXzFixture("local/mbr-disk.img.xz"));
  ASSERT_GT(disk.bytes().size(), 0u);
  PartitionList& list = Built(disk, kSearchExtended);
  // The end of the first logical NTFS volume answers as if the user had
  // stopped the search there.
  disk.failFrom = 53248 * 512 - 4096;
  disk.failLength = 4096;
  disk.failStatus = kDevErrAborted;
  uint8_t abort = 0;
  PartListSearch(list, kSearchBasic, false, abort);
  EXPECT_TRUE(abort) << "the NTFS end-of-volume probe reads there";
  PartitionModel& m = list.model;
  EXPECT_EQ(m.completedLevel, -1);
  EXPECT_EQ(m.highestLevelRun, kSearchBasic);
  EXPECT_EQ(m.requestedMode, kSearchBasic);
  EXPECT_FALSE(list.onDiskExamined);
  EXPECT_EQ(RecordAt(m, 2048, 16384, kKindPrimary)->volume.match.fsType, kFat);

  // Without the fault the same search completes.
  disk.failLength = 0;
  PartListSearch(list, kSearchBasic, false, abort);
  EXPECT_FALSE(abort);
  EXPECT_EQ(m.completedLevel, kSearchBasic);
  // Level 0 on a list searched before does nothing.
  const int reads = disk.reads;
  PartSearchRun(list, kSearchNone, false, abort);
  EXPECT_EQ(disk.reads, reads);
}

TEST(PartitionSearch, CdDrivesAreNeverSearched) {
  MemoryDisk disk(std::vector<uint8_t>(4 * kMiB), 2048);
  disk.Descriptor().accessMethod = DevAccessMethod::Mscdex;
  disk.Descriptor().isPhysicalDevice = 1;
  PartitionList& list = Built(disk, kSearchExtended);
  const int reads = disk.reads;
  const int32_t completed = list.model.completedLevel;
  uint8_t abort = 0;
  PartSearchRun(list, kSearchExtended, true, abort);
  EXPECT_EQ(disk.reads, reads);
  EXPECT_EQ(list.model.completedLevel, completed);
}

// HFS+ volume headers: the primary 1024 bytes after the start, the
// alternate 1024 bytes before the end.
class HfsProbe : public PartFsModule {
 public:
  HfsProbe() { facts = &test::kHfsStandIn; }
  bool ProbeBootRecord(const uint8_t* b, uint32_t count, void*, VolumeProbe& p, int slot, uint32_t, int64_t position,
                       DevStatus) override {
    if (count < 512 || b[0] != 'H' || b[1] != '+') return false;
    p.fsType = kHfs;
    p.bytesPerSector = 512;
    p.size = int64_t(LoadBe32(b + 40)) * LoadBe32(b + 44);
    p.start = slot == kProbeSlotPrimary ? position - 1024 : position + 1024 - p.size;
    (slot == kProbeSlotPrimary ? p.primary : p.copy) = kCopyValid;
    return p.start >= 0;
  }
};

// A listed HFS+ partition whose volume header is gone: the basic search
// reads its alternate header before the partition's end.
TEST(PartitionSearch, AlternateHfsHeaderOfAListedPartition) {
  HfsProbe hfs;
  FsModuleRegister(kHfs, &hfs);
  MemoryDisk disk(std::vector<uint8_t>(16 * kMiB));
  PutMbrEntry(disk.sector(0), 0, 0, 0xAF, 2048, 8192);
  PutSignature(disk.sector(0));
  const int64_t alternate = (2048 + 8192) * int64_t(512) - 1024;
  uint8_t* h = disk.bytes().data() + alternate;
  h[0] = 'H';
  h[1] = '+';
  StoreBe32(h + 40, 4096);
  StoreBe32(h + 44, 1024);
  PartitionList& list = Built(disk, kSearchBasic);
  uint8_t abort = 0;
  PartListSearch(list, kSearchBasic, false, abort);
  const PartitionRecord* r = RecordAt(list.model, 2048, 8192, kKindPrimary);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->volume.match.fsType, kHfs);
  EXPECT_EQ(r->volume.match.backup, kCopyValid);
  EXPECT_EQ(r->volume.match.copyPosition, alternate);
  // The primary was looked for and is not there.
  EXPECT_EQ(r->volume.match.primary, kCopyInvalid);
  FsModuleRegister(kHfs, nullptr);
}

struct GapCase {
  const char* what;
  int64_t secondStart;  // of the second structure; the first ends at 2 MiB
  std::vector<int64_t> read;
  std::vector<int64_t> notRead;
};

TEST(GapScan, SmallGapsAreReadWholeLargeOnesAtTheirEnds) {
  const GapCase cases[] = {
      {"a gap of exactly 2 MiB", 4 * kMiB, {2 * kMiB, 3 * kMiB, 4 * kMiB - 512}, {}},
      {"one sector more", 4 * kMiB + 512, {2 * kMiB, 3 * kMiB - 512, 3 * kMiB + 512, 4 * kMiB}, {3 * kMiB}},
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.what);
    LoggingDisk disk(std::vector<uint8_t>(16 * kMiB));
    PartitionList& list = Built(disk, kSearchExtended);
    PartitionModel& m = list.model;
    ASSERT_GE(PartAddFoundArgs(m, kKindOther, 512, kCopyValid, kCopyAbsent, kMiB, kMiB, 0), 0);
    ASSERT_GE(PartAddFoundArgs(m, kKindOther, 512, kCopyValid, kCopyAbsent, c.secondStart, kMiB, 0), 0);
    disk.log.clear();
    uint8_t abort = 0;
    SearchRun run{list, abort, std::vector<uint8_t>(64 * 1024), false, {}};
    EXPECT_TRUE(ScanGaps(run));
    for (int64_t p : c.read) EXPECT_TRUE(disk.ReadCovers(p)) << p;
    for (int64_t p : c.notRead) EXPECT_FALSE(disk.ReadCovers(p)) << p;
    // The gap to the device end is larger: only its first and last MiB.
    const int64_t tail = c.secondStart + kMiB;
    EXPECT_TRUE(disk.ReadCovers(tail));
    EXPECT_TRUE(disk.ReadCovers(16 * kMiB - 512));
    EXPECT_FALSE(disk.ReadCovers(tail + 2 * kMiB));
  }
}

// A volume claiming far more than the device: the gaps still close once the
// device is covered.
TEST(GapScan, EndsOnADeviceWhoseVolumeReachesPastItsEnd) {
  LoggingDisk disk(std::vector<uint8_t>(16 * kMiB));
  PartitionList& list = Built(disk, kSearchExtended);
  ASSERT_GE(PartAddFoundArgs(list.model, kKindOther, 512, kCopyValid, kCopyAbsent, kMiB, int64_t(1) << 50, 0), 0);
  disk.log.clear();
  uint8_t abort = 0;
  SearchRun run{list, abort, std::vector<uint8_t>(64 * 1024), false, {}};
  ExpandingGapScan(run);
  int64_t bytes = 0;
  for (const Read& r : disk.log) bytes += r.count;
  EXPECT_LE(bytes, 32 * kMiB);
  EXPECT_TRUE(disk.ReadCovers(8 * kMiB));
}

TEST(GapScan, CoveredIntervalsMergeWhatTouches) {
  std::vector<CoveredInterval> c;
  for (auto [s, e] : std::vector<std::pair<int64_t, int64_t>>{{10, 20}, {30, 40}, {-5, 0}, {20, 25}, {24, 31}})
    ASSERT_TRUE(CoveredIntervalAdd(c, s, e));
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].start, 0);
  EXPECT_EQ(c[0].end, 0);
  EXPECT_EQ(c[1].start, 10);
  EXPECT_EQ(c[1].end, 40);
  ASSERT_TRUE(CoveredIntervalAdd(c, 0, 10));
  ASSERT_EQ(c.size(), 1u);
}

struct SizeCase {
  const char* what;
  int64_t size;
  int64_t position;
  bool read;
};

// The extended search on empty disks of several sizes: the fixed windows
// and probes lie where they should and no read leaves the device.
TEST(PartitionSearch, StandardPositionsOfEmptyDisks) {
  constexpr int64_t kTiB = int64_t(1) << 40;
  const SizeCase cases[] = {
      {"under 8 MiB", 3 * kMiB, 0, true},
      {"3 TiB: the table where MBR entries end", 3 * kTiB, 2 * kTiB, true},
      {"3 TiB: an NTFS backup just before it", 3 * kTiB, 2 * kTiB - 512, true},
      {"1 TiB: nothing at 2 TiB", kTiB, 2 * kTiB, false},
      {"200 MiB: the system-partition window", 200 * kMiB, 128 * kMiB, true},
      {"200 MiB: no window in the middle", 200 * kMiB, 64 * kMiB, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    SparseDisk disk(c.size);
    PartitionList& list = Built(disk, kSearchExtended);
    uint8_t abort = 0;
    PartListSearch(list, kSearchExtended, false, abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(list.model.completedLevel, kSearchExtended);
    EXPECT_EQ(disk.ReadAt(c.position), c.read);
    EXPECT_LE(disk.ends, c.size);
  }
}

TEST(PartitionSearch, ProgressText) {
  char text[80];
  const int n = FormatSearchProgress(text, sizeof text, 3, 123);
  const std::string s(text, size_t(n));
  EXPECT_EQ(s.rfind("Partition searching...", 0), 0u) << s;
  EXPECT_NE(s.find("#3"), std::string::npos) << s;
  EXPECT_EQ(s.substr(s.size() - 3), "123") << s;
}

// Pending changes: the partitioning as stored is searched once through the
// visible version, and its volumes stay known.
TEST(PartitionRebuild, UnchangedDataIsSearchedOnceWhileChangesArePending) {
  Probes probes;
  LoggingDisk disk(test::LoadXzFixture("local/mbr-disk.img.xz"));
  ASSERT_GT(disk.bytes().size(), 0u);
  disk.pending = true;
  PartitionList& list = *DevEnsurePartList(disk);
  auto visibleReads = [&] {
    return std::count_if(disk.log.begin(), disk.log.end(), [](const Read& r) { return r.flags.Has(kIoVisible); });
  };
  uint8_t abort = 0;
  PartListRebuild(list, false, abort);
  EXPECT_FALSE(abort);
  EXPECT_GT(visibleReads(), 0);
  EXPECT_TRUE(list.onDiskExamined);
  EXPECT_FALSE(list.readingOnDisk);
  EXPECT_TRUE(list.tablesRead);
  ASSERT_FALSE(list.model.volumes.empty());
  EXPECT_EQ(list.model.volumes[0].match.fsType, kFat);
  // A change that only moves the change sequence reads the list again, but
  // not the stored data.
  disk.log.clear();
  ++disk.changeSequence;
  PartListRebuild(list, false, abort);
  EXPECT_EQ(visibleReads(), 0);
  EXPECT_GT(disk.log.size(), 0u);
  // A real write forgets that the stored data was searched.
  ++disk.directWrites;
  PartListRebuild(list, false, abort);
  EXPECT_GT(visibleReads(), 0);
}

// Tables that point at themselves or at each other are found and walked
// once; the search ends.
TEST(PartitionSearch, FoundChainsWithLoopsEnd) {
  Probes probes;
  LoggingDisk disk(std::vector<uint8_t>(32 * kMiB));
  uint8_t* a = disk.sector(4096);
  PutMbrEntry(a, 0, 0, 0x07, 0, 100);
  PutMbrEntry(a, 1, 0, 0x05, 0, 2048);  // itself
  PutSignature(a);
  uint8_t* b = disk.sector(12000);
  PutMbrEntry(b, 0, 0, 0x83, 63, 100);
  PutMbrEntry(b, 1, 0, 0x05, 8000, 100);  // to the next
  PutSignature(b);
  uint8_t* c = disk.sector(20000);
  PutMbrEntry(c, 0, 0, 0x83, 63, 100);
  PutMbrEntry(c, 1, 0, 0x05, uint32_t(-8000), 100);  // back to the previous
  PutSignature(c);
  PartitionList& list = Built(disk, kSearchExtended);
  uint8_t abort = 0;
  PartListSearch(list, kSearchExtended, true, abort);
  EXPECT_FALSE(abort);
  int tables = 0;
  for (const PartitionRecord& r : list.model.records) tables += r.kind == kKindTable && r.start == 12000 * 512;
  EXPECT_EQ(tables, 1);
  EXPECT_TRUE(RecordAt(list.model, 4096, -1, kKindTable));
}

}  // namespace
}  // namespace zova
