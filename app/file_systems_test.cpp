#include "app/file_systems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/special_sectors.h"
#include "fs/apfs/apfs_facts.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/ext/ext_facts.h"
#include "fs/fat/fat_facts.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/refs/refs_facts.h"
#include "partition/fs_module.h"
#include "scan/scan_state.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

// What each file system's descriptor must give: the record size and the
// scanner kind the scan logs and saved parameters rely on, the name the
// partition lists show, and which parts it has.
struct Expected {
  FsTypeCode type;
  const char* name;
  int32_t scanKind;
  uint32_t paramsSize;
  bool ownSearchLog;
  bool opens;    // has a volume class
  bool scanned;  // has a scanner
};
constexpr Expected kExpected[] = {
    {1, "FAT", 2, 160, true, true, true},        {2, "NTFS", 1, 624, true, true, true},
    {3, "ExFAT", 3, 160, false, true, true},     {4, "ExtFS", 4, 184, false, true, true},
    {5, "HFS", 5, 968, false, true, true},       {6, "ReFS", 7, 648, false, true, true},
    {7, "APFS_NX", 0, 896, false, false, false}, {8, "APFS", 8, 616, false, true, true},
    {9, "Btrfs", 9, 2744, false, true, true},
};

TEST(FileSystemsTest, EveryTypeHasItsFactsAndParts) {
  ASSERT_EQ(FileSystems().size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    const Expected& e = kExpected[i];
    const FsDescriptor& d = *FileSystems()[i];
    ASSERT_NE(d.facts, nullptr) << e.name;
    EXPECT_EQ(d.facts->type, e.type) << "in type order";
    EXPECT_STREQ(d.facts->name, e.name);
    EXPECT_EQ(d.facts->scanKind, e.scanKind) << e.name;
    EXPECT_EQ(d.facts->paramsSize, e.paramsSize) << e.name;
    EXPECT_EQ(d.facts->ownSearchLog, e.ownSearchLog) << e.name;
    EXPECT_NE(d.makeModule, nullptr) << e.name;
    EXPECT_EQ(d.makeVolume != nullptr, e.opens) << e.name;
    EXPECT_EQ(d.makeScanner != nullptr, e.scanned) << e.name;
    EXPECT_EQ(d.isScanSection != nullptr, e.scanned) << e.name;
  }
}

TEST(FileSystemsTest, ModulesCarryTheirDescriptorsFacts) {
  InstallFileSystems();
  for (const FsDescriptor* d : FileSystems()) {
    EXPECT_EQ(FsDescriptorOf(d->facts->type), d);
    EXPECT_EQ(FsFactsOf(d->facts->type), d->facts) << d->facts->name;
    ASSERT_NE(FsModuleByType(d->facts->type), nullptr);
    EXPECT_EQ(FsModuleByType(d->facts->type)->paramsSize, d->facts->paramsSize) << d->facts->name;
    if (d->facts->scanKind) {
      EXPECT_EQ(FsFactsOfScanKind(d->facts->scanKind), d->facts);
    }
  }
  EXPECT_NE(FsVolumeMakerOf(kFsRaw), nullptr);
}

// The disk editor's search for special sectors finds each file system's
// boot sector or header as the kind its list names; an APFS volume has none.
TEST(FileSystemsTest, EveryHeaderIsItsSpecialSectorKind) {
  InstallFileSystems();
  const struct {
    FsTypeCode type;
    int32_t kind;
  } kKinds[] = {{kFsFat, kSpecialFatBoot},
                {kFsNtfs, kSpecialNtfsBoot},
                {kFsExfat, kSpecialExfatBoot},
                {kFsExt, kSpecialExtSuperblock},
                {kFsHfs, kSpecialHfsHeader},
                {kFsRefs, kSpecialRefsHeader},
                {kFsApfsContainer, kSpecialApfsHeader},
                {kFsApfsVolume, kSpecialNoKind},
                {kFsBtrfs, kSpecialBtrfsSuperblock}};
  for (const auto& k : kKinds) {
    EXPECT_EQ(SpecialSectorKindForFsType(k.type), k.kind) << k.type;
    if (k.kind != kSpecialNoKind) {
      EXPECT_EQ(SpecialSectorFsTypeForKind(k.kind), k.type) << k.kind;
    }
  }
}

// Each kind's scanner knows its section, and only its own; the raw search
// and the RAID calculation sit beside the file systems'.
TEST(FileSystemsTest, EveryScannerKnowsItsLogSection) {
  const struct {
    int32_t kind;
    const char* header;
  } kSections[] = {{1, "[ntfsscan3.1]"}, {2, "[fatscan]"},  {3, "[exfatscan]"}, {4, "[extfsscan]"},
                   {5, "[hfsscan]"},     {7, "[refsscan]"}, {8, "[apfsscan]"},  {9, "[btrfsscan]"}};
  const ScanModuleMakers& makers = ScanModuleMakerTable();
  EXPECT_NE(makers[size_t(kScanKindRaw)].make, nullptr);
  EXPECT_NE(makers[size_t(kScanKindRaid)].make, nullptr);
  for (const auto& s : kSections) {
    ASSERT_NE(makers[size_t(s.kind)].make, nullptr) << s.header;
    for (const auto& other : kSections)
      EXPECT_EQ(makers[size_t(s.kind)].isSection(other.header), s.kind == other.kind) << s.header << other.header;
  }
  EXPECT_TRUE(OpensOwnSearchLog("[ntfsscan]"));
  EXPECT_TRUE(OpensOwnSearchLog("[fatscan]"));
  EXPECT_FALSE(OpensOwnSearchLog("[extfsscan]"));
  EXPECT_FALSE(OpensOwnSearchLog("[devscan]"));
}

}  // namespace
}  // namespace zova
