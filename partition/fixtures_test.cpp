// The partition lists of the real images against the listings of The Sleuth
// Kit (mmls) and of sfdisk/sgdisk/xorriso made with them.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "partition/apple_map.h"
#include "partition/fs_module.h"
#include "partition/guid.h"
#include "partition/listings.h"
#include "partition/part_types.h"
#include "partition/rebuild.h"
#include "partition/test_disk.h"
#include "partition/test_facts.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

// These codes serve both as the types the tests register and as the classes they expect back in
// the records.
constexpr FsTypeCode kFat = test::kFatStandIn.type;
constexpr FsTypeCode kNtfs = test::kNtfsStandIn.type;
constexpr FsTypeCode kHfs = test::kHfsStandIn.type;

using test::FixturePath;
using test::LoadXzFixture;
using test::MemoryDisk;
using test::MmlsRow;
using test::ParseMmls;
using test::ReadText;

// The list is obtained from the disk, so keep disk alive while using it. Holding the disk by
// pointer keeps its address the same when a Built is returned or moved.
struct Built {
  std::unique_ptr<MemoryDisk> disk;
  PartitionList* list = nullptr;
};

// Only rebuilds the list and runs no search level, so what the tests see is what the rebuild alone
// finds.
Built BuildList(std::vector<uint8_t> bytes) {
  Built b;
  b.disk = std::make_unique<MemoryDisk>(std::move(bytes));
  b.list = DevEnsurePartList(*b.disk);
  uint8_t abort = 0;
  PartListRebuild(*b.list, false, abort);
  return b;
}

// EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that returns a
// value.
Built BuildFixture(const std::string& name) {
  std::vector<uint8_t> bytes = LoadXzFixture(name);
  EXPECT_FALSE(bytes.empty()) << name;
  return BuildList(std::move(bytes));
}

// Returns the listed records of the given kinds in tree order, leaving out record 0. The pointers
// lead into m.records and hold only until the model is rebuilt.
std::vector<const PartitionRecord*> Listed(const PartitionModel& m, std::initializer_list<int32_t> kinds) {
  std::vector<const PartitionRecord*> out;
  for (int32_t i : m.treeOrder) {
    const PartitionRecord& r = m.records[i];
    if (i == 0 || !PartIsListed(r)) continue;
    for (int32_t k : kinds)
      if (r.kind == k) out.push_back(&r);
  }
  return out;
}

// Cuts each unit to one byte, which keeps ASCII names intact but not others.
std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += char(*s);
  return out;
}

// Matches in both directions: every typed mmls row needs a listed record with the same start, size
// and type, and the counts afterwards make sure that the list holds nothing beyond those rows.
TEST(FixturePartitions, MbrDiskAgreesWithMmls) {
  Built b = BuildFixture("local/mbr-disk.img.xz");
  ASSERT_TRUE(b.list);
  const PartitionModel& m = b.list->model;
  EXPECT_EQ(m.style, kStyleMbr);
  EXPECT_TRUE(b.list->tablesRead);
  EXPECT_FALSE(m.layoutConflict);
  EXPECT_FALSE(m.damagedStructure);

  const auto mmls = ParseMmls(ReadText(FixturePath("local/mbr-disk.mmls.txt")));
  // Takes the type from the end of the description: "Linux (0x83)" yields "83", read as
  // hexadecimal below. Only lower-case digits match.
  const std::regex typeText(R"(\(0x([0-9a-f]{2})\)$)");
  int partitions = 0;
  int extended = 0;
  for (const MmlsRow& row : mmls) {
    std::smatch t;
    if (!std::regex_search(row.description, t, typeText)) continue;  // table rows
    const int type = std::stoi(t[1], nullptr, 16);
    const bool link = MbrTypeIsLink(type);
    (link ? extended : partitions)++;
    // Link types are looked for among the extended containers and the tables of the chain, other
    // types among the primary and logical partitions.
    const auto candidates = link ? Listed(m, {kKindMainExtended, kKindTable}) : Listed(m, {kKindPrimary, kKindLogical});
    bool found = false;
    for (const PartitionRecord* r : candidates)
      if (r->start == row.start * 512 && r->size == row.length * 512 && r->entry.raw.mbr.type == type) found = true;
    EXPECT_TRUE(found) << row.description << " at " << row.start;
  }
  EXPECT_EQ(int(Listed(m, {kKindPrimary, kKindLogical}).size()), partitions);
  EXPECT_EQ(int(Listed(m, {kKindMainExtended, kKindTable}).size()), extended);
  // A fixed number, so that a listing that parsed to nothing can't pass with zero rows on both
  // sides.
  EXPECT_EQ(partitions, 4);

  // The bootable flag of the sfdisk dump, and the logical disks are of the chain.
  const auto primaries = Listed(m, {kKindPrimary});
  // Must stop the test here, since the next lines index both elements.
  ASSERT_EQ(primaries.size(), 2u);
  EXPECT_TRUE(primaries[0]->entry.active);
  EXPECT_FALSE(primaries[1]->entry.active);
  EXPECT_EQ(Listed(m, {kKindLogical}).size(), 2u);
  // Free space between the structures became gap rows (mmls: unallocated).
  bool gapBeforeFirst = false;
  // The gap runs from sector 1, right after the MBR, for 2047 sectors, so it ends at sector 2048,
  // which is 1 MiB.
  for (const PartitionRecord& r : m.records)
    if (PartIsGap(r) && r.start == 512 && r.size == 2047 * 512) gapBeforeFirst = true;
  EXPECT_TRUE(gapBeforeFirst);
}

// Start and size are in sectors, while partition records hold bytes. Rows taken from mmls use this
// type too, with type and uuid empty.
struct SfdiskEntry {
  int64_t start = 0;
  int64_t size = 0;
  std::string type, uuid, name;
};

// Lines that don't match, such as the header of a dump, are skipped without an error, so callers
// have to check the number of entries.
std::vector<SfdiskEntry> ParseSfdisk(const std::string& text) {
  std::vector<SfdiskEntry> out;
  // The numbers may be padded with blanks, but the GUIDs must be in upper case, and a line without
  // uuid or name is not taken.
  const std::regex line(R"(start=\s*(\d+), size=\s*(\d+), type=([0-9A-F-]+), uuid=([0-9A-F-]+), name="([^"]*)\")");
  std::istringstream in(text);
  std::string s;
  while (std::getline(in, s)) {
    std::smatch m;
    if (!std::regex_search(s, m, line)) continue;
    out.push_back({std::stoll(m[1]), std::stoll(m[2]), m[3], m[4], m[5]});
  }
  return out;
}

std::string GuidString(const uint8_t* g) {
  // One unit more than the text, for the terminator.
  char text[kGuidTextUnits + 1];
  GuidTextNarrow(g, text);
  return text;
}

// Compares by index, so the listing must be in the tree order of the entries. Only entries whose
// parent is the given GPT record count.
void ExpectGptEntries(const PartitionModel& m, int32_t gpt, const std::vector<SfdiskEntry>& expected) {
  std::vector<const PartitionRecord*> entries;
  for (int32_t i : m.treeOrder)
    if (m.records[i].kind == kKindGptEntry && m.records[i].entry.parent == gpt) entries.push_back(&m.records[i]);
  // On a mismatch this leaves only the helper; the calling test goes on.
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const PartitionRecord& r = *entries[i];
    EXPECT_EQ(r.start, expected[i].start * 512);
    EXPECT_EQ(r.size, expected[i].size * 512);
    EXPECT_EQ(GuidString(r.entry.raw.gpt.typeGuid), expected[i].type);
    EXPECT_EQ(GuidString(r.entry.raw.gpt.uniqueGuid), expected[i].uuid);
    EXPECT_EQ(Narrow(r.entry.raw.gpt.name), expected[i].name);
    EXPECT_TRUE(PartIsListed(r));
    EXPECT_FALSE(r.entry.entryError);
  }
}

// Gives -1 when there is no GPT record, so callers assert the result before indexing with it. With
// several records the test fails, but the last one is still returned.
int32_t OnlyGptRecord(const PartitionModel& m) {
  int32_t gpt = -1;
  for (int32_t i = 0; i < m.RecordCount(); ++i) {
    if (m.records[i].kind != kKindGpt) continue;
    EXPECT_EQ(gpt, -1) << "a second GPT record";
    gpt = i;
  }
  return gpt;
}

TEST(FixturePartitions, GptDiskAgreesWithMmlsAndSgdisk) {
  Built b = BuildFixture("local/gpt-disk.img.xz");
  const PartitionModel& m = b.list->model;
  EXPECT_EQ(m.style, kStyleGpt);
  const int32_t gpt = OnlyGptRecord(m);
  ASSERT_GE(gpt, 0);
  const PartitionRecord& g = m.records[gpt];
  EXPECT_EQ(g.table.tableState, kCopyValid);
  EXPECT_EQ(g.table.copyState, kCopyValid);
  // The 128 entries of 128 bytes fill 32 sectors, 2 to 33, so the first usable one is 34. At the
  // other end the backup header is in sector 65535 and its entries are in 65503 to 65534, which
  // leaves 65502 as the last usable one.
  EXPECT_EQ(g.table.firstUsableLba, 34);
  EXPECT_EQ(g.table.lastUsableLba, 65502);
  EXPECT_EQ(g.table.headerLba[0], 1);
  EXPECT_EQ(g.table.headerLba[1], 65535);
  EXPECT_EQ(g.table.entryCount, 128u);
  EXPECT_TRUE(g.table.entriesRead);
  EXPECT_EQ(GuidString(g.table.diskGuid), "6A5E0000-0000-4000-8000-000000000000");
  EXPECT_FALSE(m.damagedStructure);
  EXPECT_FALSE(m.layoutConflict);

  // mmls: start, length and name of every partition.
  std::vector<SfdiskEntry> fromMmls;
  // Rows marked meta are dropped; the size check below holds only when what remains are the
  // partitions.
  for (const MmlsRow& row : ParseMmls(ReadText(FixturePath("local/gpt-disk.mmls.txt"))))
    if (!row.meta) fromMmls.push_back({row.start, row.length, "", "", row.description});
  const auto sgdisk = ParseSfdisk(ReadText(FixturePath("local/gpt-disk.partitions.txt")));
  ASSERT_EQ(fromMmls.size(), sgdisk.size());
  for (size_t i = 0; i < sgdisk.size(); ++i) {
    EXPECT_EQ(fromMmls[i].start, sgdisk[i].start);
    EXPECT_EQ(fromMmls[i].name, sgdisk[i].name);
  }
  ExpectGptEntries(m, gpt, sgdisk);
  // Type GUIDs carry their classes: EFI System and basic data 15, Linux 13.
  std::vector<FsTypeCode> classes;
  for (int32_t i : m.treeOrder)
    if (m.records[i].kind == kKindGptEntry) classes.push_back(m.records[i].entry.fsClass);
  EXPECT_EQ(classes, (std::vector<FsTypeCode>{kFsClassGptData, kFsClassLinux, kFsClassGptData}));
}

TEST(FixturePartitions, ZeroedPrimaryGptHeaderIsRatedAndTheBackupUsed) {
  // gdisk -v: "Main header: ERROR, Backup header: OK" with the partitions of
  // the backup; mmls only falls back to the protective entry.
  Built b = BuildFixture("local/gpt-disk-primary-header-zeroed.img.xz");
  const PartitionModel& m = b.list->model;
  EXPECT_EQ(m.style, kStyleGpt);
  const int32_t gpt = OnlyGptRecord(m);
  ASSERT_GE(gpt, 0);
  // tableState rates the primary copy and copyState the backup, so zeroing the primary header must
  // change only the first. The entries compared at the end then show that the list was still
  // filled.
  EXPECT_EQ(m.records[gpt].table.tableState, kCopyInvalid);
  EXPECT_EQ(m.records[gpt].table.copyState, kCopyValid);
  EXPECT_TRUE(m.damagedStructure);
  EXPECT_TRUE(m.showAllRows);
  ExpectGptEntries(m, gpt, ParseSfdisk(ReadText(FixturePath("local/gpt-disk-primary-header-zeroed.partitions.txt"))));
}

TEST(FixturePartitions, VolumesWithoutTableListNoPartition) {
  // No mmls listing: these images hold one file system and no table.
  test::FatProbe fat;
  // The probes are declared before the modules that point to them: locals are destroyed in reverse
  // order, so each module goes before its probe.
  test::NtfsProbe ntfs;
  const test::ScopedFsModule fatModule(kFat, &fat), ntfsModule(kNtfs, &ntfs);
  for (const char* name :
       {"local/fat12.img.xz", "local/fat16.img.xz", "local/exfat.img.xz", "local/ntfs.img.xz", "local/ext4.img.xz",
        "local/hfsplus.img.xz", "local/btrfs.img.xz", "external/dftt/6-fat-undel.dd.xz",
        "external/dftt/7-ntfs-undel.dd.xz", "external/dfvfs/apfs.raw.xz"}) {
    SCOPED_TRACE(name);
    Built b = BuildFixture(name);
    EXPECT_NE(b.list->model.style, kStyleMbr);
    // Covers every record including the device root, which therefore must not count as listed
    // either.
    for (const PartitionRecord& r : b.list->model.records) EXPECT_FALSE(PartIsListed(r));
  }
  // The Windows NTFS volume's boot code would pass for a partition table;
  // its boot sector decides.
  Built dftt = BuildFixture("external/dftt/7-ntfs-undel.dd.xz");
  // Built while both modules above are still in scope; the expected file system of the whole
  // device is the type registered for NTFS.
  EXPECT_EQ(dftt.list->model.style, kStyleNone);
  EXPECT_EQ(dftt.list->model.wholeDeviceFs, kNtfs);
}

TEST(FixturePartitions, WipedMbrTableListsNothing) {
  // mmls fails and sfdisk lists no partition: the sector keeps 55h AAh but
  // no entry is used.
  Built b = BuildFixture("local/mbr-disk-table-wiped.img.xz");
  const PartitionModel& m = b.list->model;
  EXPECT_NE(m.style, kStyleMbr);
  EXPECT_TRUE(b.list->tablesRead);
  // Here the device root is exempt, so only records below it are held to be unlisted.
  for (const PartitionRecord& r : m.records) EXPECT_FALSE(PartIsListed(r) && r.kind != kKindDeviceRoot);
}

struct AppleRow {
  int64_t start, size;  // bytes
  FsTypeCode fsClass;
};

// Positions are in bytes and mapEnd is exclusive. rows holds the entries in tree order without the
// map's own entry, which is checked through mapStart and mapEnd instead.
void ExpectAppleMap(const PartitionModel& m, int64_t mapStart, int64_t mapEnd, const std::vector<AppleRow>& rows) {
  EXPECT_EQ(m.style, kStyleApple);
  int32_t map = -1;
  for (int32_t i = 0; i < m.RecordCount(); ++i)
    if (m.records[i].kind == kKindAppleMap) map = i;
  ASSERT_GE(map, 0);
  EXPECT_TRUE(PartIsListed(m.records[map]));
  EXPECT_EQ(m.records[map].start, mapStart);
  EXPECT_EQ(m.records[map].table.mapEnd, mapEnd);
  // xorriso's driver descriptor counts far more blocks than the image has:
  // the map's length is unknown then, and nothing reaches past the end.
  EXPECT_EQ(m.records[map].size, 0);
  EXPECT_FALSE(m.layoutConflict);
  EXPECT_EQ(std::string(m.records[map].table.mapName), "Apple");
  std::vector<AppleRow> got;
  for (int32_t i : m.treeOrder) {
    const PartitionRecord& r = m.records[i];
    // Compared by parent, so an entry belonging to another table would not be counted.
    if (r.kind == kKindAppleEntry && r.entry.parent == map) got.push_back({r.start, r.size, r.entry.fsClass});
  }
  ASSERT_EQ(got.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(got[i].start, rows[i].start) << i;
    EXPECT_EQ(got[i].size, rows[i].size) << i;
    EXPECT_EQ(got[i].fsClass, rows[i].fsClass) << i;
  }
}

TEST(FixturePartitions, AppleMap512AgreesWithMmls) {
  // Registered before the list is built, because the class of the Apple_HFS entry is expected to
  // be this file system's type.
  const test::ScopedFsFacts hfs(test::kHfsStandIn);  // the file system of Apple_HFS
  Built b = BuildFixture("local/hfsplus-hybrid-apm512.iso.xz");
  std::vector<AppleRow> rows;
  int64_t mapStart = -1, mapEnd = -1;
  for (const MmlsRow& row : ParseMmls(ReadText(FixturePath("local/hfsplus-hybrid-apm512.mmls.txt")))) {
    if (row.meta) continue;
    // The map describes itself in one of its entries. That row gives the bounds of the map record
    // and is kept out of the expected entries.
    if (row.description == "Apple_partition_map") {
      mapStart = row.start * 512;
      mapEnd = (row.start + row.length) * 512;
      continue;
    }
    rows.push_back({row.start * 512, row.length * 512, row.description == "Apple_HFS" ? kHfs : kFsClassOther});
  }
  ASSERT_EQ(rows.size(), 3u);
  ExpectAppleMap(b.list->model, mapStart, mapEnd, rows);
}

TEST(FixturePartitions, AppleMapNeedsItsOwnEntryFirst) {
  std::vector<uint8_t> iso = LoadXzFixture("local/hfsplus-hybrid-apm512.iso.xz");
  ASSERT_GT(iso.size(), 1024u);
  MemoryDisk disk(iso);
  uint8_t abort = 0;
  EXPECT_TRUE(IsApplePartitionMap(disk, iso.data(), 1024, abort));
  EXPECT_TRUE(IsApplePartitionMap(disk, iso.data(), 512, abort));  // reads block 1 itself
  // Byte 48 of a map entry starts its type text, so "Apple_partition_map" no longer matches. Block
  // 0 stays as it was, which shows that the driver descriptor alone is not enough.
  iso[512 + 48] = 'X';                                             // the first entry is no longer the map's own
  MemoryDisk other(iso);
  EXPECT_FALSE(IsApplePartitionMap(other, iso.data(), 1024, abort));
  // The same bytes through the whole rebuild, so that the refusal is seen to reach the style of
  // the disk.
  Built b = BuildList(iso);
  EXPECT_NE(b.list->model.style, kStyleApple);
}

TEST(FixturePartitions, AppleMapOf2048ByteBlocksAgreesWithXorriso) {
  const test::ScopedFsFacts hfs(test::kHfsStandIn);  // the file system of Apple_HFS
  // mmls cannot read it; xorriso lists entries in 2048-byte blocks.
  Built b = BuildFixture("local/hfsplus-hybrid-apm2048.iso.xz");
  std::vector<AppleRow> rows;
  // Skips the entry's index and captures start and size, both counted in 2048-byte blocks.
  const std::regex start(R"(APM start and size :\s+\d+\s+(\d+)\s+(\d+))");
  const std::regex type(R"(APM partition type :\s+\d+\s+(\S+))");
  std::istringstream in(ReadText(FixturePath("local/hfsplus-hybrid-apm2048.partitions.txt")));
  std::string s;
  std::vector<FsTypeCode> classes;
  while (std::getline(in, s)) {
    std::smatch m;
    if (std::regex_search(s, m, type)) classes.push_back(m[1] == "Apple_HFS" ? kHfs : kFsClassOther);
    // The class is filled in later, since type and position come from different lines of the
    // listing.
    if (std::regex_search(s, m, start)) rows.push_back({std::stoll(m[1]) * 2048, std::stoll(m[2]) * 2048, 0});
  }
  ASSERT_EQ(rows.size(), 3u);
  // Pairs types and positions by their order, which needs one type line for each position line.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].fsClass = classes[i];
  EXPECT_EQ(b.list->model.sectorSize, 2048u);
  // The map's bounds are given directly, as none of the listed rows is set aside for it: it starts
  // in block 1 and ends before block 5, at byte 10240, so it takes four blocks.
  ExpectAppleMap(b.list->model, 2048, 5 * 2048, rows);
}

}  // namespace
}  // namespace zova
