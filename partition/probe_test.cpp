#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "partition/fs_module.h"
#include "partition/model.h"
#include "partition/probe.h"
#include "partition/rebuild.h"
#include "partition/test_disk.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

using test::PutMbrEntry;
using test::PutSignature;

constexpr int64_t kSectors = 20000;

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

const PartitionRecord* FoundAt(const PartitionModel& m, int64_t start, FsTypeCode fs) {
  for (const PartitionRecord& r : m.records)
    if (r.start == start && PartHasVolume(r) && r.volume.match.fsType == fs) return &r;
  return nullptr;
}

TEST(ProbeAtTest, FindsBootRecordAndTableAtAPosition) {
  test::FatProbe fat;
  FsModuleRegister(kFsFat, &fat);
  std::vector<uint8_t> bytes(512 * kSectors);
  uint8_t* boot = bytes.data() + 512 * 100;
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
  ProbeAt(*b.list, buffer.data(), abort, kProbeBoot | kProbeTable, 512 * 100);
  ProbeAt(*b.list, buffer.data(), abort, kProbeBoot | kProbeTable, 512 * 9000);
  EXPECT_FALSE(abort);
  const PartitionModel& m = b.list->model;
  const PartitionRecord* v = FoundAt(m, 512 * 100, kFsFat);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size, 3000 * 512);
  bool entry = false;
  for (const PartitionRecord& r : m.records) entry |= r.entry.isTableEntry && r.start == 512 * (9000 + 63);
  EXPECT_TRUE(entry);
  // A read the user aborted stops the probe and says so.
  b.disk->failFrom = 0;
  b.disk->failLength = int64_t(512) * kSectors;
  b.disk->failStatus = kDevErrAborted;
  ProbeAt(*b.list, buffer.data(), abort, kProbeBoot | kProbeTable, 512 * 200);
  EXPECT_TRUE(abort);
  abort = 0;
  const size_t count = m.records.size();
  ScanSectorWindow(*b.list, abort, buffer.data(), uint32_t(buffer.size()), 512 * kSectors, 0);
  EXPECT_TRUE(abort);
  EXPECT_EQ(m.records.size(), count);
  FsModuleRegister(kFsFat, nullptr);
}

struct TestdiskFind {
  std::string line;
  int64_t start = 0;
  int64_t length = 0;
};

// The partitions of testdisk's search_part() listing: CHS of start and end
// on its 255-head, 63-sector geometry, and the length in sectors.
std::vector<TestdiskFind> ParseTestdiskSearch(const std::string& text) {
  constexpr int64_t kHeads = 255;
  constexpr int64_t kSpt = 63;
  std::vector<TestdiskFind> out;
  const size_t from = text.find("search_part()");
  const size_t to = text.find("interface_write()");
  if (from == std::string::npos || to == std::string::npos || to < from) return out;
  std::istringstream in(text.substr(from, to - from));
  const std::regex row(R"(^\s+\S.*?\s(\d+)\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s+\d+\s+(\d+)(\s|$).*)");
  for (std::string line; std::getline(in, line);) {
    std::smatch mt;
    if (!std::regex_match(line, mt, row)) continue;
    const int64_t c = std::stoll(mt[1]), h = std::stoll(mt[2]), sec = std::stoll(mt[3]);
    out.push_back({line, (c * kHeads + h) * kSpt + sec - 1, std::stoll(mt[4])});
  }
  return out;
}

// The MBR of this disk was wiped; the volumes and the EBR of its extended
// partition are still there, as testdisk's search of it lists them.
TEST(ScanSectorWindowTest, WipedMbrDiskGivesWhatTestdiskFinds) {
  test::FatProbe fat;
  test::NtfsProbe ntfs;
  FsModuleRegister(kFsFat, &fat);
  FsModuleRegister(kFsNtfs, &ntfs);
  Listed b = Build(test::LoadXzFixture("local/mbr-disk-table-wiped.img.xz"));
  ASSERT_TRUE(b.list);
  std::vector<uint8_t> buffer(64 * 1024);
  uint8_t abort = 0;
  ScanSectorWindow(*b.list, abort, buffer.data(), uint32_t(buffer.size()), b.list->model.deviceSize, 0);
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
    for (const PartitionRecord& r : m.records) seen |= r.start == f.start * 512 && r.size == f.length * 512;
    EXPECT_TRUE(seen);
  }
  // The NTFS boot sector counts the volume without its backup sector.
  EXPECT_TRUE(FoundAt(m, 36864 * 512, kFsNtfs));
  FsModuleRegister(kFsFat, nullptr);
  FsModuleRegister(kFsNtfs, nullptr);
}

}  // namespace
}  // namespace zova
