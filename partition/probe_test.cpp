#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "partition/fs_module.h"
#include "partition/listings.h"
#include "partition/model.h"
#include "partition/probe.h"
#include "partition/rebuild.h"
#include "partition/search_run.h"
#include "partition/test_disk.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

constexpr FsTypeCode kFat = test::kFatStandIn.type;
constexpr FsTypeCode kNtfs = test::kNtfsStandIn.type;

using test::PutMbrEntry;
using test::PutSignature;
using test::ParseTestdiskSearch;
using test::TestdiskFind;

constexpr int64_t kSectors = 20000;

// No disk stands behind this model. deviceSize must agree with the other two sizes, because the
// table test compares the entries' starts with it.
PartitionModel RootModel() {
  PartitionModel m;
  m.sectorSize = 512;
  m.sectorCount = kSectors;
  m.deviceSize = 512 * kSectors;
  PartCreateRoot(m, false);
  return m;
}

struct TableCase {
  const char* what;
  uint8_t status0, type0, status1, type1;
  bool signature;
  int64_t copyPosition, tablePosition;
  bool accepted;
};

// Start and length are written even for slots of type 0, so the first case shows that the type
// alone makes a slot empty. With status 0x01 in slot 0, type 0x07 in slot 1 gives a known end of
// 4096 + 1000 = 5096 and passes, while 0xF7 gives none and fails.
TEST(TableSectorTest, RatesCandidateSectors) {
  const TableCase cases[] = {
      {"signature and no entries", 0, 0, 0, 0, true, 0, 0, false},
      {"one NTFS entry", 0, 0x07, 0, 0, true, 0, 0, true},
      {"bad status on a used entry", 0x01, 0x07, 0, 0, true, 0, 0, false},
      {"bad status on an empty entry, known type beside it", 0x01, 0, 0, 0x07, true, 0, 512 * 100, true},
      {"bad status on an empty entry, unknown type beside it", 0x01, 0, 0, 0xF7, true, 0, 512 * 100, false},
      {"two active entries", 0x80, 0x07, 0x80, 0x0C, true, 0, 0, false},
      {"two extended entries", 0, 0x05, 0, 0x0F, true, 0, 0, false},
      {"found table without signature", 0, 0x07, 0, 0, false, 0, 512 * 100, false},
      {"table at 0 without signature", 0, 0x07, 0, 0, false, 0, 0, true},
      {"copy with an unknown type", 0, 0x07, 0, 0xF7, true, 512 * 8, 0, false},
      {"copy of known types", 0, 0x07, 0, 0x0C, true, 512 * 8, 0, true},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.what);
    PartitionModel m = RootModel();
    uint8_t s[512] = {};
    PutMbrEntry(s, 0, c.status0, c.type0, 2048, 1000);
    PutMbrEntry(s, 1, c.status1, c.type1, 4096, 1000);
    if (c.signature) PutSignature(s);
    const int32_t t = TestPartitionTableSector(m, -1, s, c.copyPosition, c.tablePosition);
    EXPECT_EQ(t >= 0, c.accepted);
  }
}

TEST(TableSectorTest, FoundTableCarriesItsEntries) {
  PartitionModel m = RootModel();
  uint8_t s[512] = {};
  PutMbrEntry(s, 0, 0, 0x07, 2048, 4096);
  PutMbrEntry(s, 1, 0, 0x05, 8192, 4096);
  PutSignature(s);
  // The entries count from the table: start 2048 in a table at sector 6000 is sector 8048. The
  // link counts from there too, as no other table leads here, and its 4096 sectors from 14192 end
  // at 18288, within the device.
  const int64_t at = 512 * 6000;
  const int32_t t = TestPartitionTableSector(m, -1, s, 0, at);
  ASSERT_GE(t, 0);
  EXPECT_EQ(m.records[t].kind, kKindTable);
  EXPECT_EQ(m.records[t].start, at);
  EXPECT_EQ(m.records[t].table.tableState, kCopyValid);
  int children = 0;
  for (const PartitionRecord& r : m.records) {
    if (r.entry.parent != t || !r.entry.isTableEntry) continue;
    ++children;
    if (r.entry.raw.mbr.type == 0x07) {
      EXPECT_EQ(r.start, at + 2048 * 512);
    }
  }
  EXPECT_EQ(children, 2);
  // Seen again, the table is known and nothing is added.
  const size_t count = m.records.size();
  // The -1 comes from the container check, which runs before a record is looked for or added.
  EXPECT_EQ(TestPartitionTableSector(m, -1, s, 0, at), -1);
  EXPECT_EQ(m.records.size(), count);
  // Only an MBR/EBR table record takes a sector as its own.
  EXPECT_EQ(TestPartitionTableSector(m, 0, s, 0, at), -1);
}

TEST(TableSectorTest, KindsOfEntryTypes) {
  EXPECT_EQ(PartKindForMbrType(0x00), kKindDeviceRoot);
  EXPECT_EQ(PartKindForMbrType(0x05), kKindTable);
  EXPECT_EQ(PartKindForMbrType(0x0F), kKindTable);
  EXPECT_EQ(PartKindForMbrType(0xEE), kKindGpt);
  EXPECT_EQ(PartKindForMbrType(0x83), kKindOther);
}

// The disk is held by pointer so that its address, which the list keeps as its device, stays the
// same when a Listed is returned.
struct Listed {
  std::unique_ptr<test::MemoryDisk> disk;
  PartitionList* list = nullptr;
};

Listed Build(std::vector<uint8_t> bytes) {
  Listed b;
  b.disk = std::make_unique<test::MemoryDisk>(std::move(bytes));
  b.list = DevEnsurePartList(*b.disk);
  uint8_t abort = 0;
  PartListRebuild(*b.list, false, abort);
  return b;
}

// The result points into m.records, so use it before another probe can add records.
const PartitionRecord* FoundAt(const PartitionModel& m, int64_t start, FsTypeCode fs) {
  for (const PartitionRecord& r : m.records)
    if (r.start == start && PartHasVolume(r) && r.volume.match.fsType == fs) return &r;
  return nullptr;
}

TEST(ProbeAtTest, FindsBootRecordAndTableAtAPosition) {
  test::FatProbe fat;
  FsModuleRegister(kFat, &fat);
  std::vector<uint8_t> bytes(512 * kSectors);
  uint8_t* boot = bytes.data() + 512 * 100;
  // A FAT volume of 3000 sectors at sector 100 ends long before the EBR at sector 9000. The entry
  // in that EBR starts 63 sectors after it, at 9063.
  std::memcpy(boot + 54, "FAT16   ", 8);
  StoreLe16(boot + 11, 512);
  StoreLe16(boot + 19, 3000);
  PutSignature(boot);
  uint8_t* ebr = bytes.data() + 512 * 9000;
  PutMbrEntry(ebr, 0, 0, 0x83, 63, 500);
  PutSignature(ebr);
  Listed b = Build(std::move(bytes));
  std::vector<uint8_t> buffer(kProbeSectorBytes);
  uint8_t abort = 0;
  ProbeAt(*b.list, 0, buffer.data(), abort, kProbeBoot | kProbeTable, 512 * 100);
  ProbeAt(*b.list, 0, buffer.data(), abort, kProbeBoot | kProbeTable, 512 * 9000);
  EXPECT_FALSE(abort);
  const PartitionModel& m = b.list->model;
  const PartitionRecord* v = FoundAt(m, 512 * 100, kFat);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size, 3000 * 512);
  bool entry = false;
  for (const PartitionRecord& r : m.records) entry |= r.entry.isTableEntry && r.start == 512 * (9000 + 63);
  EXPECT_TRUE(entry);
  // A read the user aborted stops the probe and says so.
  b.disk->failFrom = 0;
  b.disk->failLength = int64_t(512) * kSectors;
  b.disk->failStatus = kDevErrAborted;
  ProbeAt(*b.list, 0, buffer.data(), abort, kProbeBoot | kProbeTable, 512 * 200);
  EXPECT_TRUE(abort);
  // Cleared so that the scan below has to raise it by itself.
  abort = 0;
  const size_t count = m.records.size();
  bool unreadable = false;
  ScanSectorWindow(*b.list, {true, true, true}, abort, unreadable, buffer.data(), uint32_t(buffer.size()),
                   512 * kSectors, 0);
  EXPECT_TRUE(abort);
  EXPECT_EQ(m.records.size(), count);
  // The probe is a local object, and its registration must not outlive it.
  FsModuleRegister(kFat, nullptr);
}

// Boot records that also read their backup copies: FAT32 keeps its copy 6
// sectors after the start, NTFS in the volume's last sector.
class Fat32CopyProbe : public PartFsModule {
 public:
  Fat32CopyProbe() { facts = &test::kFatStandIn; }
  bool ProbeBootRecord(const uint8_t* b, uint32_t count, void*, VolumeProbe& p, int slot, uint32_t, int64_t position,
                       DevStatus) override {
    if (count < 512 || std::memcmp(b + 82, "FAT32   ", 8) != 0) return false;
    const int64_t bps = LoadLe16(b + 11);
    p.fsType = kFat;
    p.bytesPerSector = int32_t(bps);
    p.size = int64_t(LoadLe32(b + 32)) * bps;
    // From a copy the start is worked back: a copy at byte 1051648 with 512-byte sectors gives
    // 1048576. A copy too near the start of the disk gives a negative start and is refused below.
    p.start = slot == kProbeSlotPrimary ? position : position - 6 * bps;
    (slot == kProbeSlotPrimary ? p.primary : p.copy) = kCopyValid;
    if (slot == kProbeSlotPrimary) p.copyPosition = position + 6 * bps;
    return p.start >= 0;
  }
};

class NtfsCopyProbe : public PartFsModule {
 public:
  NtfsCopyProbe() { facts = &test::kNtfsStandIn; }
  bool ProbeBootRecord(const uint8_t* b, uint32_t count, void*, VolumeProbe& p, int slot, uint32_t, int64_t position,
                       DevStatus) override {
    if (count < 512 || std::memcmp(b + 3, "NTFS    ", 8) != 0) return false;
    const int64_t bps = LoadLe16(b + 11);
    const int64_t sectors = int64_t(LoadLe64(b + 0x28));
    p.fsType = kNtfs;
    p.bytesPerSector = int32_t(bps);
    // The stored count leaves out the last sector, which holds the backup: 3999 stored means a
    // volume of 4000 sectors, with the backup 3999 sectors after the start.
    p.size = (sectors + 1) * bps;
    p.start = slot == kProbeSlotPrimary ? position : position - sectors * bps;
    (slot == kProbeSlotPrimary ? p.primary : p.copy) = kCopyValid;
    return p.start >= 0;
  }
};

constexpr int64_t kVolumeSectors = 4000;

void PutFat32(uint8_t* s, uint16_t bps) {
  std::memcpy(s + 82, "FAT32   ", 8);
  StoreLe16(s + 11, bps);
  StoreLe32(s + 32, uint32_t(kVolumeSectors));
  PutSignature(s);
}

void PutNtfs(uint8_t* s, uint16_t bps) {
  std::memcpy(s + 3, "NTFS    ", 8);
  StoreLe16(s + 11, bps);
  // One less than the volume holds, since NtfsCopyProbe adds the backup's sector back.
  StoreLe64(s + 0x28, kVolumeSectors - 1);
  PutSignature(s);
}

// volumeSector is the sector size written into the boot record, and unit is what the probe is told
// to assume. Either may differ from deviceSector.
struct CopyCase {
  const char* what;
  uint32_t deviceSector;
  uint16_t volumeSector;
  uint32_t unit;
};

// A zeroed 64 MiB disk whose list is built before a test plants anything on it. Constructor and
// destructor set and clear the same two module types, so when a test makes a second one, it should
// be done probing the first.
struct CopyDisk {
  explicit CopyDisk(const CopyCase& c) : disk(std::vector<uint8_t>(size_t(64) << 20), c.deviceSector) {
    FsModuleRegister(kFat, &fat);
    FsModuleRegister(kNtfs, &ntfs);
    list = DevEnsurePartList(disk);
    PartListRebuild(*list, false, abort);
  }
  ~CopyDisk() {
    FsModuleRegister(kFat, nullptr);
    FsModuleRegister(kNtfs, nullptr);
  }
  const PartitionRecord* Found(FsTypeCode fs) {
    for (const PartitionRecord& r : list->model.records)
      if (r.start == kStart && PartHasVolume(r) && r.volume.match.fsType == fs) return &r;
    return nullptr;
  }
  // At 1 MiB, even a volume of 4000 sectors of 4096 bytes ends at byte 17432576, well inside the
  // disk.
  static constexpr int64_t kStart = 1 << 20;
  Fat32CopyProbe fat;
  NtfsCopyProbe ntfs;
  test::MemoryDisk disk;
  PartitionList* list = nullptr;
  uint8_t abort = 0;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kProbeSectorBytes);
};

// In the last two cases the unit differs from the volume's sector size, so the backup has to be
// found at another distance from the end.
TEST(ProbePositionTest, NtfsBackupBeforeTheEndOfAVolume) {
  const CopyCase cases[] = {
      {"one unit before the end", 512, 512, 512},
      {"a 4K unit", 512, 4096, 4096},
      {"one device sector when the unit is too small", 4096, 4096, 512},
      {"512 bytes when the unit is too large", 512, 512, 4096},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.what);
    CopyDisk d(c);
    // With 512-byte sectors the end is byte 3096576 and the backup lies at 3096064, from which
    // NtfsCopyProbe works back 3999 sectors to kStart.
    const int64_t end = d.kStart + kVolumeSectors * c.volumeSector;
    PutNtfs(d.disk.bytes().data() + end - c.volumeSector, c.volumeSector);
    ProbeAt(*d.list, c.unit, d.buffer.data(), d.abort, kProbeEnd, end);
    const PartitionRecord* r = d.Found(kNtfs);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->volume.match.backup, kCopyValid);
    EXPECT_EQ(r->volume.match.copyPosition, end - c.volumeSector);
    // The same through the second position, which the probe then drops.
    CopyDisk e(c);
    PutNtfs(e.disk.bytes().data() + end - c.volumeSector, c.volumeSector);
    ProbeRequest q;
    q.unit = c.unit;
    q.flags = kProbeSecondEnd;
    q.second = end;
    q.hint = kNtfs;
    // The disk holds zeros at this position, so the volume can come from the second position
    // alone.
    q.position = e.kStart;
    ProbePosition(*e.list, e.buffer.data(), e.abort, q);
    EXPECT_TRUE(e.Found(kNtfs));
  }
}

TEST(ProbePositionTest, Fat32BackupAfterALostBootSector) {
  const CopyCase cases[] = {
      {"512-byte sectors", 512, 512, 512},
      {"4K sectors seen through a 512-byte unit", 4096, 4096, 512},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.what);
    CopyDisk d(c);
    // The start itself stays zero. With 4096-byte sectors the copy lies 24576 bytes on, while six
    // sectors of the 512-byte unit come to 3072, so the unit alone does not lead to it.
    PutFat32(d.disk.bytes().data() + d.kStart + 6 * c.volumeSector, c.volumeSector);
    ProbeAt(*d.list, c.unit, d.buffer.data(), d.abort, kProbeBoot | kProbeNearCopies, d.kStart);
    const PartitionRecord* r = d.Found(kFat);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->volume.match.primary, kCopyAbsent);
    EXPECT_EQ(r->volume.match.backup, kCopyValid);
    EXPECT_EQ(r->volume.match.copyPosition, d.kStart + 6 * c.volumeSector);
  }
}

TEST(ProbePositionTest, CopiesOnlyWhenNothingElseIsThere) {
  const CopyCase c{"", 512, 512, 512};
  // An NTFS boot sector at the position: no FAT copy is looked for.
  CopyDisk d(c);
  PutNtfs(d.disk.bytes().data() + d.kStart, 512);
  PutFat32(d.disk.bytes().data() + d.kStart + 6 * 512, 512);
  // With kProbeCopiesIfEmpty, the NTFS record keeps the FAT copy from being looked for. The later
  // call leaves that flag out, and the copy then adds a FAT volume with the same start.
  ProbeAt(*d.list, 0, d.buffer.data(), d.abort, kProbeBoot | kProbeNearCopies | kProbeCopiesIfEmpty, d.kStart);
  EXPECT_TRUE(d.Found(kNtfs));
  EXPECT_FALSE(d.Found(kFat));
  ProbeAt(*d.list, 0, d.buffer.data(), d.abort, kProbeBoot | kProbeNearCopies, d.kStart);
  EXPECT_TRUE(d.Found(kFat));
  // A FAT primary found there has its copy read whatever the flags say.
  CopyDisk f(c);
  PutFat32(f.disk.bytes().data() + f.kStart, 512);
  PutFat32(f.disk.bytes().data() + f.kStart + 6 * 512, 512);
  // kProbeNearCopies is not set here; the primary itself gives the position of its copy, 3072
  // bytes on.
  ProbeAt(*f.list, 0, f.buffer.data(), f.abort, kProbeBoot | kProbeCopiesIfEmpty, f.kStart);
  const PartitionRecord* r = f.Found(kFat);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->volume.match.primary, kCopyValid);
  EXPECT_EQ(r->volume.match.backup, kCopyValid);
}

// The MBR of this disk was wiped; the volumes and the EBR of its extended
// partition are still there, as testdisk's search of it lists them.
TEST(ScanSectorWindowTest, WipedMbrDiskGivesWhatTestdiskFinds) {
  test::FatProbe fat;
  test::NtfsProbe ntfs;
  // Declared after the probes they refer to, so they are destroyed before them.
  const test::ScopedFsModule fatModule(kFat, &fat), ntfsModule(kNtfs, &ntfs);
  Listed b = Build(test::LoadXzFixture("local/mbr-disk-table-wiped.img.xz"));
  ASSERT_TRUE(b.list);
  std::vector<uint8_t> buffer(64 * 1024);
  uint8_t abort = 0;
  bool unreadable = false;
  ScanSectorWindow(*b.list, {true, true, true}, abort, unreadable, buffer.data(), uint32_t(buffer.size()),
                   b.list->model.deviceSize, 0);
  EXPECT_FALSE(abort);
  const PartitionModel& m = b.list->model;
  // The links the found tables gave are read in turn.
  for (int32_t i = 0; i < m.RecordCount(); ++i) CheckTableRecord(*b.list, i, buffer.data(), abort);
  const std::vector<TestdiskFind> finds = ParseTestdiskSearch(
      test::ReadText(test::FixturePath("local/mbr-disk-table-wiped.testdisk.txt")));
  ASSERT_EQ(finds.size(), 4u);
  for (const TestdiskFind& f : finds) {
    SCOPED_TRACE(f.line);
    if (f.line.find("Linux") != std::string::npos) continue;  // no ext probe among the test probes
    bool seen = false;
    // The listing counts in 512-byte sectors and the records in bytes; start and size must match
    // in the same record.
    for (const PartitionRecord& r : m.records) seen |= r.start == f.start * 512 && r.size == f.length * 512;
    EXPECT_TRUE(seen);
  }
  // The NTFS boot sector counts the volume without its backup sector.
  EXPECT_TRUE(FoundAt(m, 36864 * 512, kNtfs));
}

}  // namespace
}  // namespace zova
