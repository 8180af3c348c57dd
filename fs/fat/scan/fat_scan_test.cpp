#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_dir_entry.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_found_volumes.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_tables_use.h"
#include "fs/fat/scan/exfat_scan_module.h"
#include "fs/fat/scan/fat_scan_dirs.h"
#include "fs/fat/scan/fat_scan_log.h"
#include "fs/fat/scan/fat_scan_module.h"
#include "fs/fat/scan/fat_scan_search.h"
#include "fs/fat/scan/fat_scan_settings.h"
#include "fs/fat/scan/fat_scan_tables.h"
#include "fs/fat/scan/fat_scan_test_support.h"
#include "scan/scan_log_test_support.h"
#include "scan/scanner_test_support.h"

namespace zova {
namespace {

constexpr uint32_t kSector = 512;

// A subdirectory's first sector: "." of cluster own, ".." of parent, and
// one file.
std::vector<uint8_t> DotSector(uint32_t own, uint32_t parent) {
  std::vector<uint8_t> s(kSector, 0);
  auto entry = [&](int i, const char* name, uint8_t attr, uint32_t cluster) {
    uint8_t* e = s.data() + i * 32;
    std::memcpy(e, name, 11);
    e[11] = attr;
    StoreLe16(e + 20, uint16_t(cluster >> 16));
    StoreLe16(e + 26, uint16_t(cluster));
  };
  entry(0, ".          ", 0x10, own);
  entry(1, "..         ", 0x10, parent);
  entry(2, "FILE    TXT", 0x20, own + 1);
  StoreLe32(s.data() + 2 * 32 + 28, 100);
  return s;
}

FatScanState* NewState() {
  FatScanState* s = FatScanCreateState();
  s->bytesPerSector = kSector;
  return s;
}

struct Geometry {
  uint32_t c;
  int64_t d;
  bool operator==(const Geometry&) const = default;
};
std::vector<Geometry> Candidates(const FatScanState& s) {
  std::vector<Geometry> out;
  for (const FatScanCandidate& c : s.candidates) out.push_back({c.ClusterSectors, c.DataStart});
  return out;
}

TEST(FatScanState, FindCandidateNeedsAWholeSectorPositionAndTheClusterSize) {
  std::unique_ptr<FatScanState> s(NewState());
  FatScanAddCandidate(*s, 8, 100);
  EXPECT_EQ(FatScanFindCandidate(s.get(), kSector, 8 * kSector, 100 * kSector), 0);
  EXPECT_EQ(FatScanFindCandidate(s.get(), kSector, 4 * kSector, 100 * kSector), -1);
  EXPECT_EQ(FatScanFindCandidate(s.get(), kSector, 8 * kSector, 1000), -1);
  EXPECT_EQ(FatScanFindCandidate(s.get(), kSector, 8 * kSector, -1), -1);
  EXPECT_EQ(FatScanFindCandidate(nullptr, kSector, 8 * kSector, 100 * kSector), -1);
}

TEST(FatScanState, DisplayOrderFollowsTheSortModeAndKeepsTheSelection) {
  std::unique_ptr<FatScanState> s(NewState());
  for (int64_t d : {100, 200, 50}) FatScanAddCandidate(*s, 1, d);
  s->candidates[1].DataStart = kFatScanUnknown;
  s->SortMode = 2;
  FatScanSortIndex(*s, true);
  EXPECT_EQ(s->sortIndex, (std::vector<int32_t>{2, 0, 1}));

  s->SortMode = 1;  // equal hits: number order
  FatScanSortIndex(*s, true);
  EXPECT_EQ(s->sortIndex, (std::vector<int32_t>{0, 1, 2}));

  s->candidates[2].Hits = 9;
  s->Selected = 2;
  s->SelectedRow = 2;
  EXPECT_TRUE(FatScanSortIndex(*s, false));
  EXPECT_EQ(s->sortIndex, (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(s->SelectedRow, 0);
}

TEST(FatScanState, LogCandidatesAreRefusedOutsideTheTable) {
  std::unique_ptr<FatScanState> s(NewState());
  EXPECT_FALSE(FatScanLogEnsureCandidate(*s, -5));
  EXPECT_FALSE(FatScanLogEnsureCandidate(*s, s->maxCandidates));
  EXPECT_TRUE(FatScanLogEnsureCandidate(*s, 3));
  EXPECT_EQ(s->CandidateCount(), 4);
}

TEST(FatScanDirs, RootLevelFolderProposesOneCandidatePerClusterSize) {
  std::unique_ptr<FatScanState> s(NewState());
  std::vector<uint8_t> sector = DotSector(5, 0);
  bool found = false;
  FatScanRecordDirectory(*s, sector, true, 10000, found);
  EXPECT_TRUE(found);
  const std::vector<Geometry> want = {{128, 9616}, {64, 9808}, {32, 9904}, {16, 9952},
                                      {8, 9976},   {4, 9988},  {2, 9994},  {1, 9997}};
  EXPECT_EQ(Candidates(*s), want);

  // The same directory again is no new evidence.
  sector = DotSector(5, 0);
  FatScanRecordDirectory(*s, sector, true, 10000, found);
  EXPECT_EQ(s->CandidateCount(), 8);
  EXPECT_EQ(s->candidates[0].Hits, 1u);
  EXPECT_EQ(s->DirSectorsFound, 2);
  EXPECT_EQ(s->dirclus.size(), 1u);

  // A second folder of the same volume (cluster 9, 8 sectors a cluster)
  // agrees with one candidate only.
  sector = DotSector(9, 0);
  FatScanRecordDirectory(*s, sector, true, 9976 + 7 * 8, found);
  EXPECT_EQ(s->candidates[4].Hits, 2u);
  EXPECT_EQ(s->CandidateCount(), 8);
}

TEST(FatScanDirs, UnusableDotEntriesAndHugeClustersProposeNothing) {
  std::unique_ptr<FatScanState> s(NewState());
  bool found = false;
  std::vector<uint8_t> parentOne = DotSector(5, 1);
  FatScanRecordDirectory(*s, parentOne, true, 4000, found);
  EXPECT_EQ(s->dirfrags, (std::vector<int64_t>{4000 * kSector}));
  EXPECT_TRUE(s->dirclus.empty());
  // Cluster numbers near 2^28 put every cluster size's data start before
  // the device start.
  std::vector<uint8_t> far = DotSector(0x0FFFFFF0, 0);
  FatScanRecordDirectory(*s, far, true, 5000, found);
  for (const FatScanCandidate& c : s->candidates) EXPECT_GT(c.DataStart, 2);
  // A data start of 2 or less is never a candidate.
  EXPECT_EQ(FatScanAddCandidate(*s, 1, 2), -1);
}

TEST(FatScanDirs, JunkRootFoldersDoNotPushOutTheRealCandidate) {
  FatScanSettingsInForce().maxVolumes = 64;
  std::unique_ptr<FatScanState> s(NewState());
  FatScanSettingsInForce().maxVolumes = 1024;
  bool found = false;
  // The real volume: 4 sectors a cluster, data at 20000, five root folders.
  for (uint32_t g = 3; g < 8; ++g) {
    std::vector<uint8_t> sector = DotSector(g, 0);
    FatScanRecordDirectory(*s, sector, true, 20000 + (g - 2) * 4, found);
  }
  // A thousand junk folders scattered over the device.
  for (uint32_t i = 0; i < 1000; ++i) {
    std::vector<uint8_t> sector = DotSector(100 + i * 37, 0);
    FatScanRecordDirectory(*s, sector, true, 300000 + int64_t(i) * 977, found);
  }
  const int32_t real = FatScanFindCandidate(s.get(), kSector, 4 * kSector, 20000 * int64_t(kSector));
  ASSERT_GE(real, 0);
  EXPECT_EQ(s->candidates[size_t(real)].Hits, 5u);
  EXPECT_LE(s->CandidateCount(), 64);
  EXPECT_GT(s->DroppedCount, 0);
}

TEST(FatScanDirs, FindPositionUsesTheHintForAscendingKeys) {
  std::vector<int64_t> p = {10, 20, 30};
  int32_t hint = -1;
  EXPECT_EQ(FatScanFindPosition(p, hint, 25), 2);
  EXPECT_EQ(hint, 2);
  EXPECT_EQ(FatScanFindPosition(p, hint, 35), 3);
  EXPECT_EQ(FatScanFindPosition(p, hint, 5), 0);
  EXPECT_EQ(FatScanFindPosition(p, hint, 20), 1);
}

// What the scanner may step over beside other scanners: on every sector of
// the FAT fixtures, a sector called quiet is one the full examination only
// steps over, and the folders and boot sectors are not quiet.
TEST(FatScanDirs, QuietSectorsAreOnesTheExaminationStepsOver) {
  test::TempFolder folder("zova-fatscan-quiet");
  for (const char* name : {"fat12", "fat16", "fat32"}) {
    const std::filesystem::path image =
        folder.Unpack(std::string("local/") + name + ".img.xz", std::string(name) + ".img");
    ASSERT_FALSE(image.empty()) << name;
    std::ifstream in(image, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int64_t sectors = int64_t(bytes.size() / kSector);
    const FatScanBlock block{bytes.data(), 0, sectors};
    std::unique_ptr<FatScanState> s(NewState());
    int64_t loud = 0, taken = 0;
    for (int64_t p = 0; p < sectors; ++p) {
      const bool quiet = FatScanSectorQuiet(*s, bytes.data() + size_t(p) * kSector);
      int64_t next = p;
      FatScanSector(*s, block, p, next);
      const bool touched = s->DirSectorsFound > 0 || !s->candidates.empty() || !s->dirfrags.empty();
      if (quiet) {
        ASSERT_EQ(next, p + 1) << name << " sector " << p;
        ASSERT_FALSE(touched) << name << " sector " << p;
      } else {
        ++loud;
      }
      if (touched) {
        ++taken;
        s.reset(NewState());
      }
    }
    EXPECT_GT(taken, 0) << name << ": the fixture's folders were taken";
    EXPECT_GE(loud, taken) << name;
  }
}

// The quick tests before the full check of a sector refuse only what it
// refuses: on the FAT fixtures' sectors, whole and with bytes changed at
// random, as sectors of 512, 1024 and 4096 bytes, a sector is quiet exactly
// when the full check takes no folder from it and it carries no boot
// signature. So is a sector whose one good entry owes it to the checksum of
// the long-name entry before it, at every place of the 16-entry groups. The
// quick tests answer alike with their wide kernel and without it.
// Each entry of a group passes or fails each first test at random, its
// other bytes random: the mask, with the wide kernel and without, has a bit
// for exactly the entries that pass all three.
TEST(FatScanDirs, FirstTestsMarkTheEntriesThatPassThemAll) {
  std::mt19937 rng(21);
  std::vector<uint8_t> group(16 * kFatDirEntryBytes);
  for (int round = 0; round < 2000; ++round) {
    uint32_t want = 0;
    for (uint32_t i = 0; i < 16; ++i) {
      uint8_t* e = group.data() + size_t(i) * kFatDirEntryBytes;
      for (size_t b = 0; b < kFatDirEntryBytes; ++b) e[b] = uint8_t(rng());
      const bool name = rng() % 2, volume = rng() % 2, top = rng() % 2;
      if (name) e[fat_entry::kName] = kFatNameEnd;
      e[fat_entry::kAttributes] = uint8_t(volume ? e[fat_entry::kAttributes] | kFatAttrVolume
                                                 : e[fat_entry::kAttributes] & ~kFatAttrVolume);
      uint8_t& high = e[fat_entry::kClusterHigh + 1];
      high = uint8_t(top ? high | (0x10u << (rng() % 4)) : high & 0x0F);
      if (!name && e[fat_entry::kName] == kFatNameEnd) e[fat_entry::kName] = '.';
      want |= uint32_t(!name && !volume && !top) << i;
    }
    for (const bool plain : {false, true}) {
      UsePlainFatEntryTests(plain);
      ASSERT_EQ(FatFirstTestsMask(group.data()), want) << "round " << round << (plain ? " plain" : " wide");
    }
  }
  UsePlainFatEntryTests(false);
}

void QuietSectorsAgreeWithTheFullCheck() {
  test::TempFolder folder("zova-fatscan-exact");
  std::unique_ptr<FatScanState> s(NewState());
  auto agrees = [&](const std::vector<uint8_t>& sector, const std::string& where) {
    s->bytesPerSector = uint32_t(sector.size());
    const bool folder = FatCheckDirSector(sector, 0x0FFFFFFF, false).isDirectory;
    const bool boot = LoadLe16(sector.data() + fat_boot::kBootSignature) == kBootSignatureWord;
    EXPECT_EQ(FatScanSectorQuiet(*s, sector.data()), !folder && !boot) << where;
    return folder;
  };
  std::mt19937 rng(16);
  for (const char* name : {"local/fat12.img.xz", "local/fat16.img.xz", "external/dftt/6-fat-undel.dd.xz"}) {
    const std::filesystem::path image = folder.Unpack(name, "fat.img");
    ASSERT_FALSE(image.empty()) << name;
    std::ifstream in(image, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int64_t folders = 0;
    for (const size_t size : {512u, 1024u, 4096u}) {
      for (size_t at = 0; at + size <= bytes.size(); at += size) {
        std::vector<uint8_t> sector(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
        for (int change = 0; change < 3; ++change) {
          if (change) sector[rng() % size] = uint8_t(rng());
          folders += agrees(sector, std::string(name) + " at " + std::to_string(at) + "/" + std::to_string(size));
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
    EXPECT_GT(folders, 0) << name;
  }
  // A lower-case short name is good only through the checksum before it;
  // the end marks before the long-name entry make it one bad sign.
  for (size_t entry = 1; entry < 32; ++entry) {
    std::vector<uint8_t> sector(1024, 0);
    uint8_t* e = sector.data() + entry * kFatDirEntryBytes;
    std::memcpy(e, "file    txt", 11);
    e[fat_entry::kAttributes] = kFatAttrArchive;
    StoreLe16(e + fat_entry::kClusterHigh, 0);
    StoreLe16(e + fat_entry::kClusterLow, 9);
    StoreLe32(e + fat_entry::kSize, 100);
    uint8_t* lfn = e - kFatDirEntryBytes;
    std::memset(lfn, 0, kFatDirEntryBytes);
    lfn[fat_lfn::kSequence] = fat_lfn::kLastPart | 1;
    lfn[fat_lfn::kChars1] = 'f';
    lfn[fat_entry::kAttributes] = kFatAttrLongName;
    lfn[fat_lfn::kChecksum] = FatShortNameChecksum(e, 0);
    EXPECT_TRUE(agrees(sector, "checksum at entry " + std::to_string(entry)));
    lfn[fat_lfn::kChecksum] ^= 1;
    EXPECT_FALSE(agrees(sector, "wrong checksum at entry " + std::to_string(entry)));
    // An upper-case name with a sound date is good by itself.
    std::memset(lfn, 0, kFatDirEntryBytes);
    std::memcpy(e, "FILE    TXT", 11);
    StoreLe32(e + fat_entry::kWriteTime, 0x5A215000);
    EXPECT_TRUE(agrees(sector, "good entry " + std::to_string(entry)));
  }
}

TEST(FatScanDirs, QuietSectorsAreExactlyTheOnesTheFullCheckRefuses) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "wide");
    UsePlainFatEntryTests(plain);
    QuietSectorsAgreeWithTheFullCheck();
  }
  UsePlainFatEntryTests(false);
}

TEST(FatScanTables, Fat12StartSectorIsTold) {
  std::vector<uint8_t> s(kSector, 0);
  s[0] = 0xF8, s[1] = 0xFF, s[2] = 0xFF;
  EXPECT_TRUE(FatScanIsFat12Start(s));  // an empty FAT12
  s[3] = 0x03, s[4] = 0xF0, s[5] = 0xFF;  // 2 -> 3 -> end
  EXPECT_TRUE(FatScanIsFat12Start(s));
  s[3] = 0x01, s[4] = 0x00;  // a link to cluster 1
  EXPECT_FALSE(FatScanIsFat12Start(s));
  std::vector<uint8_t> data(kSector, 0x41);
  EXPECT_FALSE(FatScanIsFat12Start(data));
}

TEST(FatScanTables, Fat32StartSectorIsTold) {
  struct Case {
    const char* what;
    std::vector<uint32_t> entries;
    bool start;
  };
  const Case cases[] = {
      {"mtools' table of one-cluster files", {0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFFF}, true},
      {"a chain and a bad cluster", {0x0FFFFFF0, 0x0FFFFFFF, 3, 0x0FFFFFFF, 0x0FFFFFF7}, true},
      {"an empty table", {0x0FFFFFF8, 0x0FFFFFFF}, true},
      {"no media entry", {0x0FFF00F8, 0x0FFFFFFF, 0x0FFFFFFF}, false},
      {"media below F0h", {0x0FFFFF80, 0x0FFFFFFF}, false},
      {"no end mark in entry 1", {0x0FFFFFF8, 5}, false},
      {"a link to cluster 1", {0x0FFFFFF8, 0x0FFFFFFF, 1}, false},
      {"a reserved value", {0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFF3}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> s(kSector, 0);
    for (size_t i = 0; i < c.entries.size(); ++i) StoreLe32(s.data() + 4 * i, c.entries[i]);
    EXPECT_EQ(FatScanIsFat32Start(s), c.start) << c.what;
  }
}

TEST(FatScanTables, EveryEndMarkEndsAChainInATableBlock) {
  // mtools ends the FAT32 root's chain with 0FFFFFF8h, the media value.
  std::vector<uint8_t> block(64, 0);
  const uint32_t entries[] = {0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFF8, 0x0FFFFFFF, 5, 0x0FFFFFFF};
  for (size_t i = 0; i < std::size(entries); ++i) StoreLe32(block.data() + 4 * i, entries[i]);
  EXPECT_GT(FatCheckFatBlock(block, true, 0, 1000).score, 0);
}

TEST(FatScanSearch, CursorVisitsTheRangeBisecting) {
  std::unique_ptr<FatScanState> s(NewState());
  FatSearchSetRange(*s, 0, 999999);
  EXPECT_EQ(s->block, 8192u);
  EXPECT_EQ(s->inc, 2097152);
  EXPECT_EQ(s->sec, 0);
  // One sector at 100,000: the first pass lies past it; the next pass's
  // block begins at the sector.
  std::unique_ptr<FatScanState> one(NewState());
  FatSearchSetRange(*one, 100000, 100000);
  EXPECT_EQ(one->inc, 131072);
  EXPECT_EQ(one->first, 131072);
  // The same bounds again keep a running cursor.
  one->sec = 5;
  FatSearchSetRange(*one, 100000, 100000);
  EXPECT_EQ(one->sec, 5);
}

// --- volumes made by mkfs.fat and mtools --------------------------------

struct MadeFat {
  std::filesystem::path image;
  int64_t offset = 0;  // sectors
  std::string type;    // "FAT12" ...
  int64_t clusterSectors = 0, dataStart = 0, fat0 = 0, fat1 = 0, root = -1, total = 0;
};

std::string Listed(const std::string& listing, const std::string& label) {
  const size_t at = listing.find(label);
  if (at == std::string::npos) return "";
  const size_t end = listing.find('\n', at);
  return listing.substr(at + label.size(), end - at - label.size());
}

// mkfs.fat of kib KiB with a few folders and files, and what fsstat says.
MadeFat MakeFat(const test::TempFolder& folder, const std::string& name, const std::string& options, int kib,
                int folders) {
  MadeFat m;
  m.image = folder / name;
  const std::string img = "'" + m.image.string() + "'";
  EXPECT_TRUE(test::RunOk("mkfs.fat " + options + " -C " + img + " " + std::to_string(kib)))
      << "mkfs.fat: dosfstools is needed";
  const std::string mt = "MTOOLS_SKIP_CHECK=1 ";
  std::vector<uint8_t> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  folder.WriteBytes("file.bin", bytes);
  const std::string file = "'" + (folder / "file.bin").string() + "'";
  for (int i = 0; i < folders; ++i) {
    const std::string dir = "::/DIR" + std::to_string(i);
    EXPECT_TRUE(test::RunOk(mt + "mmd -i " + img + " " + dir + " " + dir + "/SUB"));
    EXPECT_TRUE(test::RunOk(mt + "mcopy -i " + img + " " + file + " " + dir + "/SUB/F.BIN"));
  }
  const std::string listing = test::RunTool("fsstat " + img);
  m.type = Listed(listing, "File System Type: ");
  m.clusterSectors = test::ListedValue(listing, "Cluster Size: ") / kSector;
  m.dataStart = test::ListedValue(listing, "Cluster Area: ");
  m.fat0 = test::ListedValue(listing, "* FAT 0: ");
  m.fat1 = test::ListedValue(listing, "* FAT 1: ");
  if (m.type != "FAT32") m.root = test::ListedValue(listing, "** Root Directory: ");
  m.total = test::ListedValue(listing, "Total Range: 0 - ") + 1;
  return m;
}

void Wipe(const std::filesystem::path& file, int64_t sector, int64_t count) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(sector * kSector);
  const std::vector<char> zeros(size_t(count * kSector), 0);
  f.write(zeros.data(), std::streamsize(zeros.size()));
}

const FatScanCandidate* At(const FatScanState& s, const MadeFat& m) {
  const int32_t n =
      FatScanFindCandidate(&s, kSector, uint32_t(m.clusterSectors * kSector), (m.offset + m.dataStart) * kSector);
  return n < 0 ? nullptr : &s.candidates[size_t(n)];
}

class FatScanDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::RunOk("{ command -v mkfs.fat && command -v mmd && command -v fsstat; }")) {
      GTEST_SKIP() << "dosfstools, mtools and sleuthkit are needed";
    }
    fat12_ = MakeFat(folder_, "p12.img", "-F 12", 4000, 4);
    fat16_ = MakeFat(folder_, "p16.img", "-F 16", 32768, 6);
    fat32_ = MakeFat(folder_, "p32.img", "-F 32 -s 1", 40000, 6);
    fat12_.offset = 2048 + 3;
    fat16_.offset = 12 * 2048 + 5;
    fat32_.offset = 50 * 2048 + 7;
  }
  std::filesystem::path Disk(const std::string& name) {
    return test::MakeDisk(folder_, name, 96 << 20,
                          {{fat12_.image, fat12_.offset * kSector},
                           {fat16_.image, fat16_.offset * kSector},
                           {fat32_.image, fat32_.offset * kSector}});
  }
  // A full scan of the disk with the FAT module; the device's state.
  void Scan(const std::filesystem::path& disk, bool linear) {
    scanDisk_.reset();
    scanDisk_ = std::make_unique<test::ScanDisk>(disk, folder_);
    ASSERT_NE(scanDisk_->device(), nullptr);
    DeviceScanState* s = test::StartScan(scanDisk_->device(), {0, -1, 2048, 0, 0, linear});
    module_ = static_cast<FatScanModule*>(MakeFatScanModule(*s));
    ASSERT_NE(module_, nullptr);
    module_->active = true;
    s->modules.selectedModules |= 1u << kFatScanKind;
    module_->InitResults();
    ASSERT_TRUE(test::RunToStop(*s));
    module_->EnsureCalculated(true, nullptr);
    state_ = FatScanStateOf(scanDisk_->device());
    ASSERT_NE(state_, nullptr);
  }
  void ExpectFound(const MadeFat& m, bool bootKept) {
    SCOPED_TRACE(m.type);
    const FatScanCandidate* c = At(*state_, m);
    ASSERT_NE(c, nullptr) << "no candidate at " << m.offset + m.dataStart;
    EXPECT_TRUE(c->Resolved);
    EXPECT_EQ(std::string(FatScanTypeName(FatScanTypeOf(*c))), m.type);
    EXPECT_EQ(c->FatStart, m.offset + m.fat0);
    EXPECT_TRUE(c->Fat1Found);
    EXPECT_TRUE(c->Fat2Found);
    if (m.root >= 0) {
      EXPECT_EQ(c->RootStart, m.offset + m.root);
    }
    if (bootKept) {
      EXPECT_EQ(c->BootSector, m.offset);
      EXPECT_EQ(int64_t(c->SizeSectors), m.total);
    }
  }

  test::TempFolder folder_{"zova-fatscan"};
  MadeFat fat12_, fat16_, fat32_;
  std::unique_ptr<test::ScanDisk> scanDisk_;
  FatScanModule* module_ = nullptr;
  FatScanState* state_ = nullptr;
};

TEST_F(FatScanDisk, VolumesAtOddOffsetsAreFoundWithTheirLayout) {
  for (bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "jumping");
    Scan(Disk("disk.img"), linear);
    ExpectFound(fat12_, true);
    ExpectFound(fat16_, true);
    ExpectFound(fat32_, true);
    const FatScanCandidate* c32 = At(*state_, fat32_);
    ASSERT_NE(c32, nullptr);
    EXPECT_EQ(c32->BackupBoot, fat32_.offset + 6);
    EXPECT_EQ(c32->RootCluster, 2);
  }
}

TEST_F(FatScanDisk, VolumesWithoutBootSectorsAreFoundFromTheirFolders) {
  for (const MadeFat* m : {&fat12_, &fat16_}) Wipe(m->image, 0, 1);
  Wipe(fat32_.image, 0, 1);
  Wipe(fat32_.image, 6, 1);
  Scan(Disk("noboot.img"), false);
  ExpectFound(fat16_, false);
  ExpectFound(fat32_, false);
  ExpectFound(fat12_, false);  // FAT12 from its table's size, never listed as FAT16
}

TEST_F(FatScanDisk, ResultRowsShowTheIndicators) {
  Scan(Disk("rows.img"), true);
  const int32_t n = FatScanFindCandidate(state_, kSector, uint32_t(fat32_.clusterSectors * kSector),
                                         (fat32_.offset + fat32_.dataStart) * kSector);
  ASSERT_GE(n, 0);
  ScanResultItem item;
  item.itemNumber = n;
  const FatResultData d = FatResultDataOf(state_->candidates[size_t(n)]);
  StoreLe32(item.data.data(), d.clusterSectors);
  StoreLe32(item.data.data() + 4, uint32_t(d.type));
  StoreLe32(item.data.data() + 8, d.flags);
  char16_t text[64];
  module_->FormatColumn(item, 8, text, 64);
  EXPECT_EQ(std::u16string(text), u"B++F++R+");
  module_->FormatColumn(item, 9, text, 64);
  EXPECT_EQ(std::u16string(text), u"512:FAT32");
  // A result without a resolved size says so in its size cell.
  EXPECT_TRUE(module_->FormatsZeroSize());
  item.size = 0;
  module_->FormatColumn(item, 1, text, 64);
  EXPECT_EQ(std::u16string(text), u"?");
}

// A FAT32 whose first FAT was zeroed is found with its second FAT and its
// boot sector, and its files read through that copy; an empty FAT32 (no
// folder at all) in a disk whose GPT was zapped is found from its boot
// sectors alone.
TEST_F(FatScanDisk, DamagedAndEmptyFat32AreFound) {
  const std::vector<uint8_t> boot = test::FileBytes(fat32_.image);
  const FatParams t = FatParamsFromBoot(boot.data(), kCopyAbsent, kCopyValid, 0, 0);
  Wipe(fat32_.image, t.reservedSectors, t.sectorsPerFat);
  MadeFat empty = MakeFat(folder_, "empty32.img", "-F 32 -s 1", 40000, 0);
  empty.offset = 140 * 2048 + 9;
  const std::filesystem::path disk = test::MakeDisk(
      folder_, "damaged.img", 192 << 20, {{fat32_.image, fat32_.offset * kSector}, {empty.image, empty.offset * kSector}});
  ASSERT_TRUE(test::RunOk("sgdisk -o '" + disk.string() + "' && sgdisk -Z '" + disk.string() + "'"))
      << "sgdisk (gdisk) is needed";
  Scan(disk, false);
  const FatScanCandidate* c = At(*state_, fat32_);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->BootSector, fat32_.offset);
  EXPECT_EQ(c->FatStart, fat32_.offset + fat32_.fat1);
  EXPECT_FALSE(c->Fat1Found);
  EXPECT_TRUE(c->Fat2Found);
  EXPECT_EQ(c->RootCluster, 2);
  const FatScanCandidate* e = At(*state_, empty);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->BootSector, empty.offset);
  EXPECT_EQ(e->BackupBoot, empty.offset + 6);
  EXPECT_EQ(FatScanTypeOf(*e), FatScanType::kFat32);

  const int32_t n = int32_t(c - state_->candidates.data());
  FatParams p;
  ASSERT_TRUE(FatParamsFromScanResult(*scanDisk_->device(), module_, n, p));
  EXPECT_EQ(p.volumeStart, fat32_.offset * kSector);
  EXPECT_EQ(p.reservedSectors, t.reservedSectors);
  EXPECT_EQ(p.sectorsPerFat, t.sectorsPerFat);
  scanDisk_.reset();
  test::FatImage image(disk, p);
  ASSERT_TRUE(FatTablesUseSettings(nullptr, *image.device(), p.clusterCount + 1, false, p));
  EXPECT_EQ(p.fatUse, kFatUseSecond);
  image.Open(p);
  test::FatTreeWalk walk(image.reader());
  walk.Run();
  std::vector<uint8_t> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  std::map<std::string, std::string> files;
  for (const test::WalkedItem& item : walk.items)
    if (!item.directory) files[item.path] = item.md5;
  EXPECT_EQ(files["DIR5/SUB/F.BIN"], test::Md5Hex(bytes));
}

// A FAT16 whose start a small FAT12 was quick-formatted over, its own
// system area gone: the FAT16 is found from its folders alone at its data
// start, and the FAT12 on its own; the FAT16 is never taken for the FAT12.
TEST_F(FatScanDisk, OldFat16UnderANewFat12IsFoundFromItsFolders) {
  MadeFat fresh = MakeFat(folder_, "new12.img", "-F 12", 4000, 0);
  const std::vector<uint8_t> fat12 = test::FileBytes(fresh.image);
  Wipe(fat16_.image, 0, fat16_.dataStart);
  {
    std::fstream f(fat16_.image, std::ios::binary | std::ios::in | std::ios::out);
    f.write(reinterpret_cast<const char*>(fat12.data()), std::streamsize(fresh.dataStart * kSector));
  }
  fresh.offset = fat16_.offset;
  Scan(Disk("overwritten.img"), false);
  const FatScanCandidate* old = At(*state_, fat16_);
  ASSERT_NE(old, nullptr);
  EXPECT_GE(old->Hits, kFatQualifiedHits);
  EXPECT_EQ(old->BootSector, kFatScanUnknown);
  EXPECT_NE(FatScanTypeOf(*old), FatScanType::kFat12);
  const FatScanCandidate* now = At(*state_, fresh);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->BootSector, fresh.offset);
  EXPECT_EQ(FatScanTypeOf(*now), FatScanType::kFat12);
}

// The FAT Search's own bisecting pass over the disk finds the same volumes;
// with its window shown candidates are looked up as soon as two folders
// agree.
TEST_F(FatScanDisk, FatSearchPassFindsTheVolumes) {
  const std::filesystem::path disk = Disk("search.img");
  scanDisk_ = std::make_unique<test::ScanDisk>(disk, folder_);
  DeviceObject* device = scanDisk_->device();
  ASSERT_NE(device, nullptr);
  FatScanState* s = nullptr;
  ASSERT_TRUE(FatScanEnsureState(device, nullptr, s));
  ASSERT_EQ(FatScanStateOf(device), s);
  s->windowShown = true;
  FatSearchSetRange(*s, 0, device->geometry.totalSectors - 1);
  int steps = 0;
  while (!FatSearchDone(*s) && steps < 10000) {
    FatSearchStep(s);
    ++steps;
  }
  FatSearchStep(s);  // the step that sees the range done
  EXPECT_EQ(s->Scanned, device->geometry.totalSectors);
  EXPECT_EQ(s->BufferSectors, 0u);
  state_ = s;
  ExpectFound(fat12_, true);
  ExpectFound(fat16_, true);
  ExpectFound(fat32_, true);
}

// Each found volume opens with the geometry its boot sector gives, whether
// the boot sector is still there or not, and its files read back.
TEST_F(FatScanDisk, FoundVolumesOpenWithTheirFiles) {
  std::map<const MadeFat*, FatParams> truth;
  for (const MadeFat* m : {&fat12_, &fat16_, &fat32_}) {
    const std::vector<uint8_t> bytes = test::FileBytes(m->image);
    truth[m] = FatParamsFromBoot(bytes.data(), kCopyAbsent, kCopyValid, 0, m->offset * kSector);
  }
  Wipe(fat16_.image, 0, 1);
  Wipe(fat32_.image, 0, 1);
  Wipe(fat32_.image, 6, 1);
  const std::filesystem::path disk = Disk("open.img");
  Scan(disk, false);
  std::map<const MadeFat*, FatParams> opened;
  for (const MadeFat* m : {&fat12_, &fat16_, &fat32_}) {
    SCOPED_TRACE(m->type);
    const int32_t n = FatScanFindCandidate(state_, kSector, uint32_t(m->clusterSectors * kSector),
                                           (m->offset + m->dataStart) * kSector);
    ASSERT_GE(n, 0);
    FatParams p;
    ASSERT_TRUE(FatParamsFromScanResult(*scanDisk_->device(), module_, n, p));
    const FatParams& t = truth[m];
    // Without a boot sector nothing tells the reserved sectors: the start
    // is an estimate, the data area is where it is.
    EXPECT_EQ(p.volumeStart / kSector + p.dataStartSector, t.volumeStart / kSector + t.dataStartSector);
    EXPECT_EQ(p.fatType, t.fatType);
    EXPECT_EQ(p.sectorsPerCluster, t.sectorsPerCluster);
    EXPECT_EQ(p.fatCount, t.fatCount);
    EXPECT_EQ(p.sectorsPerFat, t.sectorsPerFat);
    EXPECT_EQ(p.rootEntries, t.rootEntries);
    if (t.fatType == kFatType32) {
      EXPECT_EQ(p.rootCluster, t.rootCluster);
    }
    if (m == &fat12_) {
      EXPECT_EQ(p.volumeStart, t.volumeStart);
      EXPECT_EQ(p.reservedSectors, t.reservedSectors);
      EXPECT_EQ(p.totalSectors, t.totalSectors);
    }
    opened[m] = p;
  }
  scanDisk_.reset();
  std::vector<uint8_t> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  const std::string md5 = test::Md5Hex(bytes);
  for (const auto& [m, p] : opened) {
    SCOPED_TRACE(m->type);
    test::FatImage image(disk, p);
    test::FatTreeWalk walk(image.reader());
    walk.Run();
    std::map<std::string, std::string> files;
    for (const test::WalkedItem& item : walk.items)
      if (!item.directory) files[item.path] = item.md5;
    EXPECT_EQ(files["DIR0/SUB/F.BIN"], md5);
    EXPECT_EQ(files["DIR3/SUB/F.BIN"], md5);
  }
}

// The project's FAT12, FAT16, FAT32 and exFAT fixtures at odd offsets of one
// disk without a partition table: the FAT scanner finds the three with the
// layout fsstat lists, the exFAT scanner the fourth from its boot sectors,
// and each opened from its result lists the files of its md5 listing.
TEST(FatScanFixtures, FixturesAreFoundAndOpenWithTheirFiles) {
  test::TempFolder folder("zova-fatscan-fixtures");
  struct Fixture {
    const char* name;
    int64_t offset;  // sectors
    int64_t dataStart, clusterSectors;
    const char* type;
    std::filesystem::path image;
  };
  Fixture fixtures[] = {{"fat12", 2048 + 1, 0, 0, "FAT12", {}},
                        {"fat16", 6 * 2048 + 3, 0, 0, "FAT16", {}},
                        {"fat32", 16 * 2048 + 5, 0, 0, "FAT32", {}},
                        {"exfat", 56 * 2048 + 7, 0, 0, "exFAT", {}}};
  std::vector<test::PlacedVolume> placed;
  for (Fixture& f : fixtures) {
    f.image = folder.Unpack(std::string("local/") + f.name + ".img.xz", std::string(f.name) + ".img");
    ASSERT_FALSE(f.image.empty()) << f.name;
    const std::string listing =
        test::RunTool("cat '" + std::string(ZOVA_FIXTURES_DIR) + "/local/" + f.name + ".fsstat.txt'");
    f.dataStart = test::ListedValue(listing, f.type == std::string("exFAT") ? "Cluster Heap: " : "Cluster Area: ");
    f.clusterSectors = test::ListedValue(listing, "Cluster Size: ") / kSector;
    placed.push_back({f.image, f.offset * kSector});
  }
  const std::filesystem::path disk = test::MakeDisk(folder, "disk.img", 72 << 20, placed);
  std::map<const Fixture*, FatParams> opened;
  {
    test::ScanDisk scanDisk(disk, folder);
    ASSERT_NE(scanDisk.device(), nullptr);
    DeviceScanState* s = test::StartScan(scanDisk.device(), {0, -1, 2048, 0, 0, false});
    auto* fat = static_cast<FatScanModule*>(MakeFatScanModule(*s));
    auto* exfat = static_cast<ExfatScanModule*>(MakeExfatScanModule(*s));
    ASSERT_TRUE(fat && exfat);
    for (ScanModuleBase* m : {static_cast<ScanModuleBase*>(fat), static_cast<ScanModuleBase*>(exfat)}) {
      m->active = true;
      s->modules.selectedModules |= 1u << m->kind;
      m->InitResults();
    }
    ASSERT_TRUE(test::RunToStop(*s));
    fat->EnsureCalculated(true, nullptr);
    exfat->EnsureCalculated(true, nullptr);
    FatScanState* state = FatScanStateOf(scanDisk.device());
    for (const Fixture& f : fixtures) {
      SCOPED_TRACE(f.name);
      FatParams p;
      if (f.type == std::string("exFAT")) {
        const int32_t n =
            exfat->FindVolume((f.offset + f.dataStart) * kSector, uint32_t(f.clusterSectors * kSector));
        ASSERT_GE(n, 0);
        EXPECT_EQ(exfat->volumes[size_t(n)].mainState, kCopyValid);
        EXPECT_EQ(exfat->volumes[size_t(n)].backupState, kCopyValid);
        ASSERT_TRUE(ExfatParamsFromScanResult(exfat, n, p));
      } else {
        const int32_t n = FatScanFindCandidate(state, kSector, uint32_t(f.clusterSectors * kSector),
                                               (f.offset + f.dataStart) * kSector);
        ASSERT_GE(n, 0);
        const FatScanCandidate& c = state->candidates[size_t(n)];
        EXPECT_EQ(std::string(FatScanTypeName(FatScanTypeOf(c))), f.type);
        EXPECT_EQ(c.BootSector, f.offset);
        ASSERT_TRUE(FatParamsFromScanResult(*scanDisk.device(), fat, n, p));
      }
      EXPECT_EQ(p.volumeStart, f.offset * kSector);
      opened[&f] = p;
    }
  }
  for (auto& [f, p] : opened) {
    SCOPED_TRACE(f->name);
    test::FatImage image(disk, p);
    // Which FAT copy to read is chosen when the volume opens, as the
    // parameters dialog does.
    if (p.fatType != kFatTypeExfat) {
      ASSERT_TRUE(FatTablesUseSettings(nullptr, *image.device(), p.clusterCount + 1, false, p));
      image.Open(p);
    }
    test::FatTreeWalk walk(image.reader());
    walk.Run();
    std::map<std::string, std::string> files;
    for (const test::WalkedItem& item : walk.items)
      if (!item.directory && !item.deleted) files[item.path] = item.md5;
    const std::map<std::string, std::string> listed =
        test::ListedFiles(std::string(ZOVA_FIXTURES_DIR) + "/local/" + f->name + ".md5.txt");
    ASSERT_FALSE(listed.empty());
    for (const auto& [path, md5] : listed) EXPECT_EQ(files[path], md5) << path;
  }
}

// The exFAT collection through an "[exfatscan]" section and back.
TEST(ExfatScanLog, SectionRoundTripsAndRefusesBadLines) {
  test::TempFolder folder("zova-exfatscan-log");
  const std::filesystem::path image = folder.Unpack("local/exfat.img.xz", "exfat.img");
  ASSERT_FALSE(image.empty());
  test::ScanDisk scanDisk(image, folder);
  ASSERT_NE(scanDisk.device(), nullptr);
  DeviceScanState* s = test::StartScan(scanDisk.device(), {0, -1, 2048, 0, 0, true});
  auto* m = static_cast<ExfatScanModule*>(MakeExfatScanModule(*s));
  ASSERT_NE(m, nullptr);
  m->active = true;
  s->modules.selectedModules |= 1u << kExfatScanKind;
  m->InitResults();
  ASSERT_TRUE(test::RunToStop(*s));
  ASSERT_FALSE(m->volumes.empty());
  ASSERT_FALSE(m->units.empty());
  const int32_t root = m->FindVolume(4096 * kSector, 4096);
  ASSERT_GE(root, 0);
  EXPECT_EQ(m->volumes[size_t(root)].key.rootCluster, 5u);  // fsstat: root at sector 4120

  const char16_t* path = u"T:\\exfat.log";
  const int handle = DosCreateWide(path, 0);
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(m->SaveSection(uint16_t(handle)));
  DosCloseHandle(uint16_t(handle));
  const std::vector<ExfatScanVolume> volumes = m->volumes;
  // The calculation's table travels in "blkv" lines.
  const int32_t blocks = ScanTableBlockCount(m->table);
  EXPECT_GT(blocks, 0);
  std::vector<std::pair<int64_t, size_t>> units;
  for (const ExfatScanDirUnit& u : m->units) units.push_back({u.position, u.references.size()});

  const int in = DosOpenWide(path, 0);
  ASSERT_GE(in, 0);
  TextReader reader{};
  std::vector<char> line(16385, 0);
  TextReaderOpenBuf(&reader, uint16_t(in), nullptr, 0, '[', 16384);
  s->logReader = &reader;
  ASSERT_TRUE(m->LoadSection(line.data(), 0));
  s->logReader = nullptr;
  TextReaderClose(&reader);
  std::vector<ExfatScanVolume> loaded = m->volumes;
  for (ExfatScanVolume& v : loaded) v.changed = false;
  // What the calculation found is not saved: it is found again.
  std::vector<ExfatScanVolume> saved = volumes;
  for (ExfatScanVolume& v : saved) {
    v.changed = false;
    v.summary = ExfatScanSummary{};
    v.fragment = 0;
  }
  EXPECT_EQ(loaded, saved);
  std::vector<std::pair<int64_t, size_t>> loadedUnits;
  for (const ExfatScanDirUnit& u : m->units) loadedUnits.push_back({u.position, u.references.size()});
  EXPECT_EQ(loadedUnits, units);
  EXPECT_EQ(ScanTableBlockCount(m->table), blocks);

  // Damaged lines: a candidate far beyond the others, one without a
  // cluster size, a unit number out of reach, a count the list lacks, units
  // out of order and twice.
  LogLines bad(
      "[exfatscan]\r\n"
      "vol[1048575]=0x200000:4096:512:0x4000:2048:16:4096:3000:5:0x501\r\n"
      "vol[0]=0x200000:0:512:0x4000:2048:16:4096:3000:5:0x501\r\n"
      "vol[1]=0x200000:4096:512:0x4000:2048:16:4096:3000:5:0x501\r\n"
      "dir[2147483647]=0x1000:1:1:0:1\r\n"
      "dir[1]=0x3000:1:1:0:1\r\n"
      "dir[0]=0x5000:1:1:0:1\r\n"
      "dir[2]=0x3000:1:1:0:1\r\n"
      "[next]\r\n");
  s->logReader = bad.Reader();
  std::vector<char> header(16385, 0);
  std::strcpy(header.data(), "[exfatscan]");
  bad.Next();  // the loader stands behind the header it read
  ASSERT_TRUE(m->LoadSection(header.data(), 0));
  s->logReader = nullptr;
  ASSERT_EQ(m->volumes.size(), 1u);
  EXPECT_EQ(m->volumes[0].key.clusterSize, 4096u);
  EXPECT_EQ(m->volumes[0].mainState, kCopyValid);
  EXPECT_EQ(m->volumes[0].backupState, kCopyValid);
  ASSERT_EQ(m->units.size(), 2u);
  EXPECT_EQ(m->units[0].position, 0x3000);
  EXPECT_EQ(m->units[1].position, 0x5000);
}

// The whole state through a log file and back: candidates (unknown
// positions stay unknown), both tables over continuation lines, the cursor.
TEST_F(FatScanDisk, LogRoundTripKeepsTheState) {
  Scan(Disk("log.img"), true);
  for (int64_t i = 0; i < 1000; ++i) state_->dirfrags.push_back((400000 + i) * kSector);
  FatSearchSetRange(*state_, 0, 100000);
  state_->candidates[0].BackupBoot = kFatScanUnknown;
  const char16_t* path = u"T:\\fatscan.log";
  const int handle = DosCreateWide(path, 0);
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(FatScanSaveLog(*state_, uint16_t(handle)));
  DosCloseHandle(uint16_t(handle));
  const std::string text = test::RunTool("cat '" + (folder_ / "fatscan.log").string() + "'");
  EXPECT_NE(text.find("\\\r\n0x"), std::string::npos) << "continuation lines";

  const int in = DosOpenWide(path, 0);
  ASSERT_GE(in, 0);
  TextReader reader{};
  std::vector<char> line(16385, 0);
  TextReaderOpenBuf(&reader, uint16_t(in), nullptr, 0, '[', 16384);
  FatScanState loaded;
  ASSERT_TRUE(FatScanLoadLog(loaded, scanDisk_->device(), &reader, line.data(), nullptr, nullptr));
  TextReaderClose(&reader);
  EXPECT_EQ(loaded.candidates, state_->candidates);
  EXPECT_EQ(loaded.dirclus, state_->dirclus);
  EXPECT_EQ(loaded.dirclusClusters, state_->dirclusClusters);
  EXPECT_EQ(loaded.dirfrags, state_->dirfrags);
  EXPECT_EQ(loaded.RangeStart, 0);
  EXPECT_EQ(loaded.RangeEnd, 100000);
  EXPECT_EQ(loaded.inc, state_->inc);
  EXPECT_EQ(loaded.DirSectorsFound, state_->DirSectorsFound);
  EXPECT_FALSE(loaded.OtherDevice);
}

TEST(FatScanLog, BadLinesAreRefusedAndListsBounded) {
  LogLines log(
      "[devscan]\r\nx=1\r\n[fatscan]\r\n"
      "scan_range=0x0-0x200000\r\n"
      "volume-5=\"FS:1; CLUS:0x800; start:0x100000; size:0x0\"\r\n"
      "volume-5_params=\"0; 0x0; 0x0; 0x0; 9; 0x0\"\r\n"
      "volume2=\"FS:2; CLUS:0x0; start:0x1000; size:0x0\"\r\n"
      "volume2_params=\"2; 0xFFFFFFFFFFFFFFFF; 0x400; 0xFFFFFFFFFFFFFFFF; 7; 0x3\"\r\n"
      "volume99999999=\"FS:2; CLUS:0x200; start:0x1000; size:0x0\"\r\n"
      "volumesortcol=5\r\n"
      "dirclus=\"4194305;0x400:5:0,0x200:6:0,0x400:7:0,\"\r\n"
      "dirfrags=\"3;0x600,zz,\r\n"
      "[other]\r\n");
  FatScanState s;
  s.maxCandidates = 1024;
  ASSERT_TRUE(FatScanLoadLog(s, nullptr, log.Reader(), log.Line(), nullptr, nullptr));
  EXPECT_EQ(s.RangeStart, 0);
  EXPECT_EQ(s.RangeEnd, 4095);
  ASSERT_EQ(s.CandidateCount(), 3);
  const FatScanCandidate& c = s.candidates[2];
  EXPECT_EQ(c.ClusterSectors, 0u);
  EXPECT_EQ(c.BootSector, kFatScanUnknown);
  EXPECT_EQ(c.RootStart, kFatScanUnknown);
  EXPECT_EQ(c.BackupBoot, kFatScanUnknown);  // the older form has none
  EXPECT_EQ(c.FatStart, 2);
  EXPECT_EQ(c.Hits, 7u);
  EXPECT_EQ(s.SortMode, 1);
  EXPECT_EQ(s.dirclus, (std::vector<int64_t>{0x200, 0x400}));
  EXPECT_EQ(s.dirfrags, (std::vector<int64_t>{0x600}));
  // A candidate without a cluster size is never looked up.
  FatScanResolveCandidate(s, 2);
  EXPECT_FALSE(s.candidates[2].Resolved);

  LogLines none("[devscan]\r\nx=1\r\n");
  FatScanState kept;
  kept.candidates.resize(2);
  EXPECT_FALSE(FatScanLoadLog(kept, nullptr, none.Reader(), none.Line(), nullptr, nullptr));
  EXPECT_EQ(kept.CandidateCount(), 2);
}

}  // namespace
}  // namespace zova
