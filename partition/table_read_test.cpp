// The table readers on small disks made in memory, and on real sectors of
// the fixture images with one field changed.
#include "partition/table_read.h"

#include <gtest/gtest.h>

#include "base/crc.h"
#include "base/endian.h"
#include "partition/boot_probe.h"
#include "partition/fs_module.h"
#include "partition/gpt_header.h"
#include "partition/insert.h"
#include "partition/part_read.h"
#include "partition/part_types.h"
#include "partition/rebuild.h"
#include "partition/test_disk.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

constexpr FsTypeCode kFat = test::kFatStandIn.type;

using test::MemoryDisk;
using test::PutMbrEntry;
using test::PutSignature;

// Disks made from scratch have 200000 sectors of 512 bytes, so sector 200000 is the first one past
// the end.
constexpr int64_t kSectors = 200000;

// A memory disk with its partition list. The default constructor writes only the signature to
// sector 0, and a test adds its entries before Build; the other one takes an image as it is.
struct Disk {
  explicit Disk(std::vector<uint8_t> bytes) : disk(std::move(bytes)) {}
  Disk() : disk(std::vector<uint8_t>(size_t(kSectors) * 512)) { PutSignature(disk.sector(0)); }

  PartitionModel& Build() {
    list = DevEnsurePartList(disk);
    abort = 0;
    // Clearing this makes the rebuild read the tables again, so a test can change sectors and call
    // Build a second time.
    list->tablesRead = 0;
    PartListRebuild(*list, false, abort);
    return list->model;
  }
  // Finds the first record by start and kind, or nullptr. The pointer leads into the model's
  // record array and must not be kept across another Build.
  const PartitionRecord* At(int64_t startSector, int32_t kind) {
    for (const PartitionRecord& r : list->model.records)
      if (r.start == startSector * 512 && r.kind == kind) return &r;
    return nullptr;
  }
  int Count(int32_t kind) {
    int n = 0;
    for (const PartitionRecord& r : list->model.records) n += r.kind == kind;
    return n;
  }

  MemoryDisk disk;
  PartitionList* list = nullptr;
  uint8_t abort = 0;
};

TEST(PartReads, FlagsAndChangeSets) {
  Disk d;
  PartitionList* list = DevEnsurePartList(d.disk);
  uint8_t sector[512];
  DevStatus status = kDevOk;
  EXPECT_TRUE(PartReadTableSector(*list, sector, &status, 0));
  EXPECT_EQ(d.disk.lastFlags, kIoPollAbort);
  EXPECT_EQ(d.disk.lastChangeSet, 0x201);
  // The read below is expected to carry three flags, where the table read above carried only the
  // abort poll.
  list->readingOnDisk = 1;
  uint32_t done = 0;
  EXPECT_EQ(PartReadWithProgress(d.disk, sector, 512, 0x202, &done, 512), kDevOk);
  EXPECT_EQ(d.disk.lastFlags, kIoPollAbort | kIoStopAfterErrorPiece | kIoVisible);
  EXPECT_EQ(done, 512u);
  // A failed read of a NULL member still counts as read.
  d.disk.failFrom = 0;
  // The failing area is given in bytes: 0 to 511 is exactly sector 0.
  d.disk.failLength = 512;
  EXPECT_FALSE(PartReadTableSector(*list, sector, &status, 0));
  EXPECT_EQ(status, kDevErrInvalidSector);
  d.disk.Descriptor().isNullMember = 1;
  EXPECT_TRUE(PartReadTableSector(*list, sector, &status, 0));
}

TEST(EbrChain, TwoExtendedPartitionsWalkBoth) {
  Disk d;
  // Slot 0 is the first extended partition and becomes the main one. The second, in slot 1, is
  // kept as a plain table record with an entry error.
  PutMbrEntry(d.disk.sector(0), 0, 0, 0x05, 10000, 20000);
  PutMbrEntry(d.disk.sector(0), 1, 0, 0x0F, 40000, 20000);
  // A logical disk's start counts from its own EBR: 10000 + 63 gives the record expected at 10063.
  PutMbrEntry(d.disk.sector(10000), 0, 0, 0x07, 63, 1000);
  PutSignature(d.disk.sector(10000));
  PutMbrEntry(d.disk.sector(40000), 0, 0, 0x83, 63, 1000);
  PutSignature(d.disk.sector(40000));
  const PartitionModel& m = d.Build();
  EXPECT_EQ(m.style, kStyleMbr);
  const PartitionRecord* first = d.At(10000, kKindMainExtended);
  const PartitionRecord* second = d.At(40000, kKindTable);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->entry.entryError);
  EXPECT_TRUE(second->entry.entryError);
  EXPECT_EQ(m.slotRecords[1].entry.group, -1);
  EXPECT_TRUE(m.records[0].table.tableErrors);
  // Both chains were walked: the first gives a logical disk, the second a
  // disk of another chain.
  EXPECT_TRUE(d.At(10063, kKindLogical));
  EXPECT_TRUE(d.At(40063, kKindOther));
}

// A link that leads nowhere new must leave a marked record, and the walk must end there.
TEST(EbrChain, LoopsAndSecondLinksAreRecordedNotFollowed) {
  struct Case {
    const char* what;
    uint32_t linkStart;  // relative to the extended partition
  };
  // Links count from the extended partition at 10000: 0 leads to 10000, 5000 to 15000 where the
  // link itself stands, and 190000 to 200000, just past the last sector.
  const Case cases[] = {{"back to the first EBR", 0}, {"to itself", 5000}, {"outside the device", 190000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Disk d;
    PutMbrEntry(d.disk.sector(0), 0, 0, 0x05, 10000, 180000);
    uint8_t* ebr1 = d.disk.sector(10000);
    PutMbrEntry(ebr1, 0, 0, 0x07, 63, 1000);
    PutMbrEntry(ebr1, 1, 0, 0x05, 5000, 2000);
    PutSignature(ebr1);
    uint8_t* ebr2 = d.disk.sector(15000);
    PutMbrEntry(ebr2, 0, 0, 0x07, 63, 1000);
    PutMbrEntry(ebr2, 1, 0, 0x05, c.linkStart, 2000);
    PutSignature(ebr2);
    d.Build();
    ASSERT_FALSE(d.abort);
    // A bound on reads catches a walk that goes round in circles, even if it ends at some limit of
    // its own.
    EXPECT_LT(d.disk.reads, 20);
    // The disks at 10063 and 15063 stay listed; the bad link costs nothing that was read before
    // it.
    EXPECT_EQ(d.Count(kKindLogical), 2);
    const PartitionRecord* loop = nullptr;
    // The refused link is a table record below another one, with its table rated invalid.
    for (const PartitionRecord& r : d.list->model.records)
      if (r.kind == kKindTable && r.entry.parent >= 0 && r.table.tableState == kCopyInvalid) loop = &r;
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->entry.startError);
    const PartitionRecord* holder = d.At(15000, kKindTable);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->table.tableErrors);
    // Bit 0x02 stands for slot 1, which holds the bad link.
    EXPECT_TRUE(holder->table.slotErrorBits & 0x02);
  }

  Disk d;
  PutMbrEntry(d.disk.sector(0), 0, 0, 0x05, 10000, 100000);
  uint8_t* ebr = d.disk.sector(10000);
  // Two links in one EBR: slot 0 leads to 15000 and slot 1 to 17000. Only the first is followed.
  PutMbrEntry(ebr, 0, 0, 0x05, 5000, 1000);
  PutMbrEntry(ebr, 1, 0, 0x05, 7000, 1000);
  PutSignature(ebr);
  PutSignature(d.disk.sector(15000));
  // Sector 17000 gets a signature too, so the absent rating checked below comes from not reading
  // it and not from a bad sector.
  PutSignature(d.disk.sector(17000));
  d.Build();
  EXPECT_EQ(d.At(17000, kKindTable)->table.tableErrors, 1);           // the second link
  EXPECT_EQ(d.At(17000, kKindTable)->table.tableState, kCopyAbsent);  // never read
  EXPECT_EQ(d.At(15000, kKindTable)->table.tableState, kCopyValid);
}

TEST(EbrChain, LongChainWithGapsBetweenItsDisks) {
  // Every EBR leaves free space before its disk: the check adds gap rows
  // while it walks the records, and the record array grows meanwhile.
  constexpr int kEbrs = 50;
  Disk d;
  // The extended partition covers 50 * 2000 sectors, 10000 to 110000, which fits the disk.
  PutMbrEntry(d.disk.sector(0), 0, 0, 0x05, 10000, kEbrs * 2000);
  for (int k = 0; k < kEbrs; ++k) {
    uint8_t* ebr = d.disk.sector(10000 + 2000 * k);
    // The disk begins 1000 sectors after its EBR and is 500 long, so there is free space on both
    // sides of it.
    PutMbrEntry(ebr, 0, 0, 0x07, 1000, 500);
    // Links count from the extended partition, not from the EBR that holds them: k = 0 gives 2000,
    // sector 12000. The last EBR has no link and ends the chain.
    if (k + 1 < kEbrs) PutMbrEntry(ebr, 1, 0, 0x05, uint32_t(2000 * (k + 1)), 2000);
    PutSignature(ebr);
  }
  const PartitionModel& m = d.Build();
  EXPECT_EQ(d.Count(kKindLogical), kEbrs);
  EXPECT_GE(d.Count(kKindGap), kEbrs);
  EXPECT_FALSE(m.layoutConflict);
  EXPECT_FALSE(m.damagedStructure);
  EXPECT_FALSE(m.chainOverlap);
  // The last disk, at 10000 + 98000 + 1000 = 109000, shows that the walk reached the end of the
  // chain.
  EXPECT_TRUE(d.At(10000 + 2000 * (kEbrs - 1) + 1000, kKindLogical));
}

// An EBR that holds only a link is accepted, while one with two logical disks is marked as having
// table errors.
TEST(EbrChain, LogicalDiskCountsPerEbr) {
  Disk d;
  PutMbrEntry(d.disk.sector(0), 0, 0, 0x05, 10000, 100000);
  uint8_t* first = d.disk.sector(10000);  // no logical disk: allowed
  PutMbrEntry(first, 1, 0, 0x05, 5000, 5000);
  PutSignature(first);
  uint8_t* second = d.disk.sector(15000);  // two logical disks
  PutMbrEntry(second, 0, 0, 0x07, 63, 1000);
  // Slot 2 holds a second disk instead of a link, and with no link the chain ends at this EBR.
  PutMbrEntry(second, 2, 0, 0x07, 2000, 1000);
  PutSignature(second);
  d.Build();
  EXPECT_FALSE(d.At(10000, kKindMainExtended)->table.tableErrors);
  EXPECT_TRUE(d.At(15000, kKindTable)->table.tableErrors);
}

TEST(EbrChain, EntriesOutsideTheirContainerAreMarked) {
  Disk d;
  PutMbrEntry(d.disk.sector(0), 0, 0, 0x07, 2048, 4096);
  PutMbrEntry(d.disk.sector(0), 1, 0, 0x83, kSectors + 10, 100);  // starts past the end
  PutMbrEntry(d.disk.sector(0), 2, 0, 0x05, 100000, 50000);
  uint8_t* ebr = d.disk.sector(100000);
  // The disk would run from 100063 to 160063, but its container ends at 150000. The start lies
  // inside, so only the end is flagged.
  PutMbrEntry(ebr, 0, 0, 0x07, 63, 60000);  // longer than the extended partition
  PutSignature(ebr);
  const PartitionModel& m = d.Build();
  const PartitionRecord* past = d.At(kSectors + 10, kKindPrimary);
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->entry.startError);
  EXPECT_TRUE(past->entry.endError);
  // The partition past the end stands in slot 1, hence bit 0x02 in the root's slot errors.
  EXPECT_TRUE(m.records[0].table.slotErrorBits & 0x02);
  EXPECT_TRUE(m.layoutConflict);
  const PartitionRecord* logical = d.At(100063, kKindLogical);
  ASSERT_TRUE(logical);
  EXPECT_TRUE(logical->entry.endError);
  // Errors of the other slots must not spread to a sound entry of the same table.
  EXPECT_FALSE(d.At(2048, kKindPrimary)->entry.entryError);
}

TEST(MbrStyles, ProtectiveAndHybrid) {
  Disk d;
  // A single protective entry with the largest sector count is taken as pure GPT style; the second
  // disk below adds an ordinary entry to get the hybrid style.
  PutMbrEntry(d.disk.sector(0), 0, 0, 0xEE, 1, 0xFFFFFFFF);
  const PartitionModel& m = d.Build();
  EXPECT_EQ(m.style, kStyleGpt);
  ASSERT_EQ(d.Count(kKindGpt), 1);
  EXPECT_EQ(m.slotRecords[0].kind, kKindGpt);
  // No GPT behind it: the record of the protective slot is rated invalid.
  for (const PartitionRecord& r : m.records) {
    if (r.kind == kKindGpt) {
      EXPECT_EQ(r.table.tableState, kCopyInvalid);
    }
  }

  Disk h;
  PutMbrEntry(h.disk.sector(0), 0, 0, 0xEE, 1, 2047);
  PutMbrEntry(h.disk.sector(0), 1, 0, 0x05, 10000, 20000);
  // The EBR is sound and signed, so the missing logical disk checked at the end can only come from
  // the hybrid style, in which the chain is not walked.
  PutMbrEntry(h.disk.sector(10000), 0, 0, 0x07, 63, 1000);
  PutSignature(h.disk.sector(10000));
  const PartitionModel& hm = h.Build();
  EXPECT_EQ(hm.style, kStyleHybrid);
  EXPECT_TRUE(hm.showAllRows);
  const PartitionRecord* ext = h.At(10000, kKindTable);
  ASSERT_TRUE(ext);
  EXPECT_TRUE(ext->entry.entryError);
  EXPECT_EQ(h.Count(kKindLogical) + h.Count(kKindOther), 0);  // not walked
}

// Works on a model filled in by hand, without a device. The root is created first because the
// entry is inserted below record 0.
TEST(MbrStyles, ProtectiveEntryOfWholeDiskHasNoSize) {
  PartitionModel m;
  m.sectorSize = 512;
  m.deviceSize = 512 * kSectors;
  m.sectorCount = kSectors;
  PartCreateRoot(m, true);
  // The count 0xFFFFFFFF is far more than the 200000 sectors of the disk; the record gets size 0
  // instead of that length.
  const int32_t i = PartInsertTableEntry(m, 0, 0, 0, 0xEE, kFsRaw, 1, 0xFFFFFFFF);
  ASSERT_GE(i, 0);
  EXPECT_EQ(m.records[i].size, 0);
}

TEST(StyleDetection, FloppyBootSectorFillsTheDevice) {
  test::FatProbe fat;
  // The module has to be registered before Build, since detection recognises the boot sector
  // through it.
  const test::ScopedFsModule fatModule(kFat, &fat);
  Disk d(test::LoadXzFixture("local/fat12.img.xz"));
  const PartitionModel& m = d.Build();
  EXPECT_EQ(m.style, kStyleNone);
  EXPECT_EQ(m.wholeDeviceFs, kFat);
  EXPECT_EQ(m.wholeDeviceKind, 1);

  // The same sector with a partition table that passes the strict check is
  // taken as an MBR.
  uint8_t* s = d.disk.sector(0);
  // Clears bytes 446 to 509, the four table entries of 16 bytes, and leaves the signature at 510
  // in place.
  std::memset(s + 446, 0, 64);
  PutMbrEntry(s, 0, 0x80, 0x01, 1, 2000);
  // These two bytes are the head and sector of the entry's CHS start, which PutMbrEntry is not
  // given.
  s[446 + 1] = 1;
  s[446 + 2] = 1;
  const PartitionModel& mbr = d.Build();
  EXPECT_EQ(mbr.style, kStyleMbr);
}

// The same image is searched without a module, with one, and with a class that leaves its type
// out. Registration is done by hand because the first search needs it missing.
TEST(StyleDetection, BootSectorSearchOfTheEditor) {
  Disk d(test::LoadXzFixture("local/fat12.img.xz"));
  int64_t offset = -1;
  EXPECT_EQ(PartFindBootSector(d.disk, kFsRaw, offset, 0, -1), kDefaultBootRecordType);  // no module
  test::FatProbe fat;
  FsModuleRegister(kFat, &fat);
  // The search moves offset to what it found, so it is set back to -1 before each new search.
  offset = -1;
  EXPECT_EQ(PartFindBootSector(d.disk, kFsRaw, offset, 0, -1), kFat);
  EXPECT_EQ(offset, 0);
  offset = -1;
  EXPECT_EQ(PartFindBootSector(d.disk, kFsClassLinux, offset, 0, -1), kDefaultBootRecordType);  // ext only
  // The module lives on this test's stack; left registered, its pointer would dangle for the tests
  // that follow.
  FsModuleRegister(kFat, nullptr);
}

TEST(StyleDetection, GeometryGuessReplacesAnImagesGeometry) {
  Disk d;
  d.disk.Geometry().heads = 16;
  d.disk.Geometry().sectorsPerTrack = 63;
  // 200000 / 1008 gives 198 cylinders, the geometry that the guess has to replace.
  d.disk.Geometry().cylinders = kSectors / (16 * 63);
  uint8_t* s = d.disk.sector(0);
  // 16065 is 255 * 63, one cylinder. The partition ends with sector 80324, which is CHS 4/254/63,
  // so the LBA and CHS values agree on 255 heads.
  PutMbrEntry(s, 0, 0, 0x07, 63, 16065 * 5 - 63);
  uint8_t* e = s + 446;
  e[1] = 1, e[2] = 1, e[3] = 0;                // start 0/1/1
  e[5] = 254, e[6] = 63 | (0 << 6), e[7] = 4;  // end 4/254/63
  d.Build();
  EXPECT_EQ(d.list->model.guessedHeads, 255);
  // 255 is not a multiple of 16, but PartApplyGeometry refuses such a guess only when the device
  // already has at least as many heads; here it has 16.
  EXPECT_EQ(d.disk.Geometry().heads, 255);
  EXPECT_EQ(d.disk.Geometry().sectorsPerTrack, 63);
  // The cylinders are counted again from the total: 200000 / 16065 = 12.
  EXPECT_EQ(d.disk.Geometry().cylinders, kSectors / 16065);
}

// A memory disk that answers the request for a table of contents with whatever the test put in
// toc.
class CdDisk : public MemoryDisk {
 public:
  using MemoryDisk::MemoryDisk;
  bool ReadCdToc(CdToc& out) override {
    out = toc;
    return true;
  }
  CdToc toc;
};

TEST(CdTracks, ShortAndOverlongTracks) {
  // The medium holds 1000 sectors of 2048 bytes, fewer than the track list claims.
  CdDisk cd(std::vector<uint8_t>(2048 * 1000), 2048);
  cd.Descriptor().accessMethod = DevAccessMethod::AtapiDirect;
  cd.Descriptor().isPhysicalDevice = 1;
  cd.toc.firstTrack = 1;
  cd.toc.lastTrack = 3;
  cd.toc.trackStart[0] = 0;
  cd.toc.trackStart[1] = 500;
  cd.toc.trackStart[2] = 1200;  // beyond the known capacity
  cd.toc.leadOut = 1100;        // before the last track's start
  PartitionList* list = DevEnsurePartList(cd);
  uint8_t abort = 0;
  PartListRebuild(*list, false, abort);
  const PartitionModel& m = list->model;
  // Start and length of the tracks in sectors, in the order of the records.
  std::vector<std::pair<int64_t, int64_t>> tracks;
  for (const PartitionRecord& r : m.records)
    if (r.kind == kKindCdTrack) tracks.emplace_back(r.start / 2048, r.size / 2048);
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0], std::make_pair(int64_t(0), int64_t(500)));
  // A track reaches to the start of the next one, 1200 - 500 = 700, even though that lies past the
  // known capacity.
  EXPECT_EQ(tracks[1], std::make_pair(int64_t(500), int64_t(700)));
  // The lead-out at 1100 lies before this track, so no length can be taken from it; the track gets
  // 18 sectors.
  EXPECT_EQ(tracks[2], std::make_pair(int64_t(1200), int64_t(18)));
  // The capacity grows from 1000 to 1200 + 18, so that the last track fits on the device.
  EXPECT_EQ(cd.TotalSectors(), 1218);
  EXPECT_TRUE(list->tablesRead);
}

TEST(Rebuild, StaleListsAreReadAgain) {
  Disk d;
  PutMbrEntry(d.disk.sector(0), 0, 0, 0x07, 2048, 4096);
  d.Build();
  const int reads = d.disk.reads;
  // Calls the rebuild directly, because Build clears tablesRead and would force a read.
  PartListRebuild(*d.list, false, d.abort);
  EXPECT_EQ(d.disk.reads, reads);  // nothing changed

  d.list->onDiskExamined = 1;
  // A new change sequence alone has the tables read again but keeps onDiskExamined; the direct
  // write below clears it.
  d.disk.changeSequence = 5;
  PartListRebuild(*d.list, false, d.abort);
  EXPECT_GT(d.disk.reads, reads);
  EXPECT_TRUE(d.list->onDiskExamined);
  d.disk.directWrites = 1;
  PartListRebuild(*d.list, false, d.abort);
  EXPECT_FALSE(d.list->onDiskExamined);
  // The stamp now holds the count of direct writes that the list was built with.
  EXPECT_EQ(d.list->buildStamp[0], 1);
}

TEST(Rebuild, AbortedReadsLeaveTheListUnbuilt) {
  Disk d;
  PutMbrEntry(d.disk.sector(0), 0, 0, 0x05, 10000, 20000);
  PutSignature(d.disk.sector(10000));
  // Sector 0 still reads, so the abort comes in the middle of the work, at the first EBR.
  d.disk.failFrom = 10000 * 512;
  d.disk.failLength = 512;
  d.disk.failStatus = kDevErrAborted;
  d.Build();
  EXPECT_TRUE(d.abort);
  // A list cut short must not pass as built, or a later rebuild would take it as complete.
  EXPECT_FALSE(d.list->tablesRead);
}

TEST(Rebuild, FreeTailAtTheChsEndIsSurplus) {
  Disk d;
  d.disk.Geometry().heads = 255;
  d.disk.Geometry().sectorsPerTrack = 63;
  d.disk.Geometry().cylinders = 10;  // CHS end at sector 160650
  // The partition ends exactly at 255 * 63 * 10 = 160650, so what follows is space beyond the last
  // full cylinder and is listed as surplus, not as a gap.
  PutMbrEntry(d.disk.sector(0), 0, 0, 0x07, 63, 160650 - 63);
  d.Build();
  const PartitionRecord* tail = d.At(160650, kKindSurplus);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->size, (kSectors - 160650) * 512);
  // A partition ending one granule before the end leaves no gap row.
  Disk e;
  // This one ends at 199872, 128 sectors or 64 KiB before the end of the disk.
  PutMbrEntry(e.disk.sector(0), 0, 0, 0x07, 2048, kSectors - 2048 - 128);
  e.Build();
  EXPECT_EQ(e.Count(kKindGap) + e.Count(kKindSurplus), 1);  // only the one before 2048
}

// Real sectors of the fixtures with one field changed.
class Mutations : public ::testing::Test {
 protected:
  // The images are unpacked once for the suite. Tests copy them into their own Disk, so a changed
  // byte does not reach the next test.
  static void SetUpTestSuite() {
    mbr_ = new std::vector<uint8_t>(test::LoadXzFixture("local/mbr-disk.img.xz"));
    gpt_ = new std::vector<uint8_t>(test::LoadXzFixture("local/gpt-disk.img.xz"));
  }
  static void TearDownTestSuite() {
    delete mbr_;
    delete gpt_;
  }
  static std::vector<uint8_t>* mbr_;
  static std::vector<uint8_t>* gpt_;
};
std::vector<uint8_t>* Mutations::mbr_ = nullptr;
std::vector<uint8_t>* Mutations::gpt_ = nullptr;

TEST_F(Mutations, BrokenEbrSignatureMarksTheLink) {
  Disk d(*mbr_);
  // Spoils the last signature byte of the second EBR; its entries stay intact but must not be
  // used.
  d.disk.sector(53248)[511] ^= 0xFF;
  const PartitionModel& m = d.Build();
  const PartitionRecord* link = d.At(53248, kKindTable);
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->table.unreadable);
  EXPECT_EQ(link->table.tableState, kCopyInvalid);
  EXPECT_TRUE(m.damagedStructure);
  // Only the logical disk of the first EBR is left.
  EXPECT_EQ(d.Count(kKindLogical), 1);
}

TEST_F(Mutations, EbrLinkPointingAtItselfStops) {
  Disk d(*mbr_);
  // The second EBR's link slot points at its own sector.
  PutMbrEntry(d.disk.sector(53248), 1, 0, 0x05, 53248 - 34816, 18432);
  d.Build();
  // Same bound as for the made disks: the second EBR must not be read over and over.
  EXPECT_LT(d.disk.reads, 20);
  EXPECT_EQ(d.Count(kKindLogical), 2);
  bool loopMarked = false;
  for (const PartitionRecord& r : d.list->model.records)
    if (r.kind == kKindTable && r.entry.slot == 1 && r.entry.startError && r.table.tableState == kCopyInvalid)
      loopMarked = true;
  EXPECT_TRUE(loopMarked);
}

TEST_F(Mutations, MbrEntryPastTheDiskEnd) {
  Disk d(*mbr_);
  // Byte 446 is the table, 16 skips to slot 1 and 8 is the start field within the entry. Only the
  // start changes, so the partition begins and ends outside the disk.
  StoreLe32(d.disk.sector(0) + 446 + 16 + 8, 98304 + 100);  // the Linux partition's start
  const PartitionModel& m = d.Build();
  const PartitionRecord* p = d.At(98304 + 100, kKindPrimary);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->entry.startError);
  EXPECT_TRUE(p->entry.endError);
  EXPECT_TRUE(m.layoutConflict);
}

TEST_F(Mutations, BrokenPrimaryHeaderCrcUsesTheBackup) {
  Disk d(*gpt_);
  // One flipped bit in the disk GUID breaks the header's CRC while the fields needed to find the
  // entries stay right.
  d.disk.sector(1)[gpt_offset::kDiskGuid] ^= 0x01;
  const PartitionModel& m = d.Build();
  ASSERT_EQ(d.Count(kKindGpt), 1);
  const PartitionRecord* gpt = d.At(1, kKindGpt);
  ASSERT_TRUE(gpt);
  EXPECT_EQ(gpt->table.tableState, kCopyInvalid);
  EXPECT_EQ(gpt->table.copyState, kCopyValid);
  // The three partitions come from the backup's entry array, and the two headers still share one
  // record.
  EXPECT_EQ(d.Count(kKindGptEntry), 3);
  EXPECT_TRUE(m.damagedStructure);
}

// Makes a changed header valid again. The CRC field has to be zero while the sum is taken, so the
// two stores cannot be merged.
void ResealHeader(uint8_t* h) {
  StoreLe32(h + gpt_offset::kHeaderCrc, 0);
  StoreLe32(h + gpt_offset::kHeaderCrc, Crc32(h, kGptHeaderBytes));
}

// Seals one copy after a change to its entries. The array's CRC goes first, as it lies inside the
// header that is summed afterwards; the length is 128 entries of 128 bytes.
void ResealArray(MemoryDisk& disk, int64_t headerLba) {
  uint8_t* h = disk.sector(headerLba);
  const int64_t array = int64_t(LoadLe64(h + gpt_offset::kEntryArrayLba));
  StoreLe32(h + gpt_offset::kEntryArrayCrc, Crc32(disk.sector(array), 128 * 128));
  ResealHeader(h);
}

TEST_F(Mutations, DifferingEntryArraysGiveTwoGptRecords) {
  Disk d(*gpt_);
  // An unused primary entry changed: its array CRC no longer fits.
  d.disk.sector(2)[100 * 128 + 60] ^= 0x01;
  d.Build();
  ASSERT_EQ(d.Count(kKindGpt), 2);
  const PartitionRecord* slot = d.At(1, kKindGpt);
  ASSERT_TRUE(slot);
  // Three partitions for each of the two GPT records, since arrays that differ cannot be merged
  // into one.
  EXPECT_EQ(d.Count(kKindGptEntry), 6);  // each copy lists its own partitions
  int corrected = 0;
  // Exactly one of the two records may carry the corrected rating.
  for (const PartitionRecord& r : d.list->model.records)
    if (r.kind == kKindGpt && r.table.tableState == kCopyCorrected) ++corrected;
  EXPECT_EQ(corrected, 1);
}

TEST_F(Mutations, BackupNotPointingBackIsCorrected) {
  Disk d(*gpt_);
  uint8_t* backup = d.disk.sector(65535);
  // A backup header should name the primary at sector 1 as its alternate.
  StoreLe64(backup + gpt_offset::kAlternateLba, 65535);  // points at itself
  // With the CRC right again, the wrong pointer is the only thing left to correct.
  ResealHeader(backup);
  d.Build();
  ASSERT_EQ(d.Count(kKindGpt), 1);
  EXPECT_EQ(d.At(1, kKindGpt)->table.tableState, kCopyValid);
  EXPECT_EQ(d.At(1, kKindGpt)->table.copyState, kCopyCorrected);
  EXPECT_EQ(d.Count(kKindGptEntry), 3);
}

TEST_F(Mutations, GptEntryPastTheDiskEndIsFlagged) {
  Disk d(*gpt_);
  // Both copies get the same change; otherwise the arrays would differ and give two GPT records,
  // not the one expected below.
  for (int64_t header : {int64_t(1), int64_t(65535)}) {
    const int64_t array = int64_t(LoadLe64(d.disk.sector(header) + gpt_offset::kEntryArrayLba));
    // The third entry, 256 bytes into the array. The disk ends with sector 65535, so 70000 to
    // 80000 lies wholly outside.
    uint8_t* entry = d.disk.sector(array) + 2 * 128;
    StoreLe64(entry + 32, 70000);  // first LBA
    StoreLe64(entry + 40, 80000);  // last LBA
    ResealArray(d.disk, header);
  }
  // The last LBA of 2^52 and more reads as 0: length 0, end flagged too.
  d.Build();
  const PartitionRecord* p = d.At(70000, kKindGptEntry);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->entry.startError);
  EXPECT_TRUE(p->entry.endError);
  EXPECT_EQ(d.Count(kKindGpt), 1);
  EXPECT_TRUE(d.At(1, kKindGpt)->table.tableErrors);
}

// Damages one table byte at a time and rebuilds from nothing: 612 bytes with three patterns each,
// 1836 rebuilds. What the list then holds is not checked, only that it is finished within few
// reads.
TEST_F(Mutations, EveryByteOfTheTablesChangedNeverLoops) {
  struct Area {
    const std::vector<uint8_t>* image;
    int64_t from, count;
  };
  // Byte ranges in the images: 66 bytes from 446 are the four entries and the signature of an MBR
  // or EBR, 92 from 512 the GPT header, and 256 from 1024 the first two GPT entries.
  const Area areas[] = {
      {mbr_, 446, 66},  {mbr_, 34816 * 512 + 446, 66}, {mbr_, 53248 * 512 + 446, 66}, {gpt_, 446, 66}, {gpt_, 512, 92},
      {gpt_, 1024, 256}};
  for (const Area& a : areas) {
    MemoryDisk disk(*a.image);
    // A rebuild can replace the device's geometry with its guess, so the original is put back
    // before each round.
    const DeviceGeometry geometry = disk.Geometry();
    for (int64_t i = a.from; i < a.from + a.count; ++i) {
      // All bits, the lowest bit and the highest bit of the byte.
      for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
        disk.bytes()[size_t(i)] ^= flip;
        disk.Geometry() = geometry;
        disk.reads = 0;
        // Frees the list of the round before, so nothing read then can be reused.
        PartListFree(disk);
        uint8_t abort = 0;
        PartListRebuild(*DevEnsurePartList(disk), false, abort);
        // The second XOR restores the byte before the assertions, so damage does not pile up.
        disk.bytes()[size_t(i)] ^= flip;
        ASSERT_LT(disk.reads, 40) << "byte " << i;
        ASSERT_TRUE(disk.partitionList->tablesRead) << "byte " << i;
      }
    }
    PartListFree(disk);
  }
}

}  // namespace
}  // namespace zova
