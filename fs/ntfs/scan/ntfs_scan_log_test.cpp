#include "fs/ntfs/scan/ntfs_scan_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/dos_wide.h"
#include "device/test_image_machine.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_controller.h"
#include "scan/scan_log.h"
#include "scan/scan_log_load.h"
#include "scan/scan_module_makers.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_settings.h"
#include "scan/scan_log_test_support.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

NtfsLogLoad LoadText(const std::string& text) {
  LogLines lines(text);
  return NtfsScanLoadLog(lines.Reader(), lines.Line(), 512);
}

std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where a scan stands, as a loaded log gives it to its state: a module's
// section tells it.
void TakeScanPosition(DeviceScanState& to, const DeviceScanState& from) {
  to.run.rangeFirstSector = from.run.rangeFirstSector;
  to.run.rangeEndSector = from.run.rangeEndSector;
  to.run.blockSectors = from.run.blockSectors;
  to.run.jumpStep = from.run.jumpStep;
  to.run.passFirst = from.run.passFirst;
  to.run.passShift = from.run.passShift;
  to.run.scanPosition = from.run.scanPosition;
  to.run.scannedSectors = from.run.scannedSectors;
  to.run.rangeSet = from.run.rangeSet;
  to.run.scanFlags = from.run.scanFlags;
}

void ExpectSameState(const NtfsScanState& a, const NtfsScanState& b) {
  ASSERT_EQ(a.table.Count(), b.table.Count());
  for (int32_t i = 0; i < a.table.Count(); ++i) {
    const MftFragment& x = a.table.frags[size_t(i)];
    const MftFragment& y = b.table.frags[size_t(i)];
    EXPECT_EQ(x.position, y.position) << i;
    EXPECT_EQ(x.first, y.first) << i;
    EXPECT_EQ(x.count, y.count) << i;
    EXPECT_EQ(x.fileSize, y.fileSize) << i;
    EXPECT_EQ(x.clusterSize, y.clusterSize) << i;
    EXPECT_EQ(x.mftCluster, y.mftCluster) << i;
    EXPECT_EQ(x.mirrCluster, y.mirrCluster) << i;
    EXPECT_EQ(x.dirs, y.dirs) << i;
    EXPECT_EQ(x.dirRefs.size(), y.dirRefs.size()) << i;
    EXPECT_EQ(x.extBases, y.extBases) << i;
    ASSERT_EQ(bool(x.starts), bool(y.starts)) << i;
    EXPECT_TRUE(MftFragStartsInStep(y)) << i;
    if (x.starts) {
      ASSERT_EQ(x.starts->count, y.starts->count) << i;
      for (int32_t r = 0; r < x.starts->count; ++r) EXPECT_EQ(x.starts->rows[size_t(r)].key, y.starts->rows[size_t(r)].key);
    }
  }
  EXPECT_EQ(a.indx.size(), b.indx.size());
  EXPECT_EQ(a.indxOffsets, b.indxOffsets);
  ASSERT_EQ(a.volumes.Count(), b.volumes.Count());
  for (int32_t i = 0; i < a.volumes.Count(); ++i) {
    EXPECT_EQ(a.volumes.vols[size_t(i)].start, b.volumes.vols[size_t(i)].start);
    EXPECT_EQ(a.volumes.vols[size_t(i)].clusterSize, b.volumes.vols[size_t(i)].clusterSize);
  }
}

// The section of a real scan loads into an equal state, in every log form,
// and saving the loaded state writes the same lines.
TEST(NtfsScanLogTest, TheSectionOfARealScanRoundTrips) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("ntfsscan");
  test::MadeNtfs made;
  made.files = 40;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  test::ScanDisk disk(folder / "disk.img", folder);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  ASSERT_GT(m->State()->table.Count(), 1);
  for (const int level : {0, 1, 2}) {
    ScanLogCompatOverride compat(level);
    const auto save = [](NtfsScanModule& module, const char16_t* path) {
      const int handle = DosCreateWide(path, 0);
      ASSERT_NE(handle, kDosNoHandle);
      EXPECT_TRUE(module.SaveSection(uint16_t(handle)));
      DosCloseHandle(uint16_t(handle));
    };
    save(*m, u"T:\\first.log");
    const std::string first = FileText(folder / "first.log");
    EXPECT_NE(first.find("\r\nscan_modltrack="), std::string::npos) << "level " << level;
    EXPECT_EQ(m->State()->structures->groupCount > 0, first.find("\r\nblkv[") != std::string::npos);
    std::unique_ptr<DeviceScanState> loaded(DeviceScanStateCreateUnlinked(disk.device()));
    TakeScanPosition(*loaded, *m->ownerState);
    auto* again = static_cast<NtfsScanModule*>(MakeNtfsScanModule(*loaded));
    ASSERT_NE(again, nullptr);
    {
      LogLines lines(FileText(folder / "first.log"));
      loaded->logReader = lines.Reader();
      EXPECT_TRUE(again->LoadSection(lines.Line(), 0));
      loaded->logReader = nullptr;
    }
    ExpectSameState(*m->State(), *again->State());
    EXPECT_EQ(again->State()->version, kNtfsScanVersion);
    save(*again, u"T:\\second.log");
    EXPECT_EQ(FileText(folder / "first.log"), FileText(folder / "second.log")) << "level " << level;
    DeviceScanStateFree(*loaded);
  }
}

// In a full scan the data files whose names tell a raw type are kept with
// their fragment, at the cluster their data begins, and the log keeps them.
TEST(NtfsScanLogTest, DataFilesOfKnownTypesGoWithTheirFragment) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("ntfsscan");
  test::MadeNtfs made;
  made.files = 12;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  test::ScanDisk disk(folder / "disk.img", folder);
  constexpr int32_t kBinType = 5;
  DeviceScanState* s = test::StartScan(disk.device(), {0, -1, 8192, 0, 0, false});
  ASSERT_GE(RawExtRegister(*s, kBinType, "bin", 0, 0), 0);
  auto* m = static_cast<NtfsScanModule*>(MakeNtfsScanModule(*s));
  ASSERT_NE(m, nullptr);
  m->active = true;
  s->modules.selectedModules |= 1u << kNtfsScanKind;
  ASSERT_TRUE(test::RunToStop(*s));
  // Each file's first bytes stand where its list entry says it begins.
  std::set<std::string> heads;
  for (int i = 1; i <= made.files; ++i) heads.insert(FileText(folder / "src" / ("f" + std::to_string(i) + ".bin")).substr(0, 64));
  const std::string image = FileText(folder / "disk.img");
  int32_t files = 0;
  for (const MftFragment& f : m->State()->table.frags)
    for (int32_t i = 0; i < f.rawFiles.count; ++i) {
      const KeyRec& r = f.rawFiles.records[i];
      const size_t at = size_t(made.offsetSectors) * 512 + size_t(r.key) * made.cluster;
      ASSERT_LT(at + 64, image.size());
      EXPECT_TRUE(heads.count(image.substr(at, 64))) << "file at cluster " << r.key;
      EXPECT_GE(r.typeIndex, 0);
      ++files;
    }
  EXPECT_EQ(files, made.files);

  // The lists go into the scan log and come back.
  const auto save = [](NtfsScanModule& module, const char16_t* path) {
    const int handle = DosCreateWide(path, 0);
    ASSERT_NE(handle, kDosNoHandle);
    EXPECT_TRUE(module.SaveSection(uint16_t(handle)));
    DosCloseHandle(uint16_t(handle));
  };
  save(*m, u"T:\\first.log");
  const std::string first = FileText(folder / "first.log");
  EXPECT_NE(first.find("_ct="), std::string::npos);
  std::unique_ptr<DeviceScanState> loaded(DeviceScanStateCreateUnlinked(disk.device()));
  TakeScanPosition(*loaded, *m->ownerState);
  ASSERT_GE(RawExtRegister(*loaded, kBinType, "bin", 0, 0), 0);
  for (int32_t e = 0; e < int32_t(loaded->extIndex.logMap.size()); ++e) loaded->extIndex.logMap[size_t(e)] = e + 1;
  auto* again = static_cast<NtfsScanModule*>(MakeNtfsScanModule(*loaded));
  ASSERT_NE(again, nullptr);
  {
    LogLines lines(first);
    loaded->logReader = lines.Reader();
    EXPECT_TRUE(again->LoadSection(lines.Line(), 0));
    loaded->logReader = nullptr;
  }
  int32_t back = 0;
  for (const MftFragment& f : again->State()->table.frags) back += f.rawFiles.count;
  EXPECT_EQ(back, files);
  save(*again, u"T:\\second.log");
  EXPECT_EQ(first, FileText(folder / "second.log"));
  DeviceScanStateFree(*loaded);
}

// The sections of a log, each with its lines.
std::vector<std::string> Sections(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t next = text.find("\r\n[", at);
    const size_t end = next == std::string::npos ? text.size() : next + 2;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// A full scan's log as the program writes it, loaded as the program loads
// it and written again: every section comes back line for line.
TEST(NtfsScanLogTest, AFullScanLogComesBackSectionBySection) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("ntfsscan");
  test::MadeNtfs made;
  made.files = 30;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  test::ScanDisk disk(folder / "disk.img", folder);
  const ScanModuleMakers before = ScanModuleMakersInstalled();
  ScanModuleMakers makers = before;
  makers[size_t(kNtfsScanKind)] = {MakeNtfsScanModule, IsNtfsScanSection};
  ScanModuleMakersInstall(makers);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  DeviceScanState& s = *m->ownerState;
  const auto write = [](DeviceScanState& state, const char16_t* path) {
    const int handle = DosCreateWide(path, 0);
    ASSERT_NE(handle, kDosNoHandle);
    EXPECT_TRUE(WriteDevScanSection(state, path, uint16_t(handle), false));
    DosCloseHandle(uint16_t(handle));
  };
  write(s, u"T:\\full.log");
  const std::string first = FileText(folder / "full.log");
  for (const char* key : {"[devscan]\r\nscan_dev=", "\r\n[ntfsscan3.1]\r\nscan_dev=", "\r\nscan_modltrack=", "\r\nblkv["})
    EXPECT_NE(first.find(key), std::string::npos) << key;
  // The NTFS section tells where the device's scan stands, as its own
  // section does.
  std::vector<std::string> grids;
  const std::regex grid("scan_state_sec=[^\r]*");
  for (std::sregex_iterator i(first.begin(), first.end(), grid), end; i != end; ++i)
    grids.push_back(i->str());
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_EQ(grids[1], grids[0]);
  // Loaded as the autosave check loads it, and written again.
  const auto again = [&](const char16_t* from, const char16_t* to) {
    DeviceScanState* loaded = nullptr;
    const int handle = DosOpenWide(from, 0);
    ASSERT_NE(handle, kDosNoHandle);
    TextReader reader{};
    std::vector<char> line(16385, 0);
    TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', 16384);
    ASSERT_TRUE(TextReaderReadLineEx(&reader, line.data(), true));
    std::string why;
    EXPECT_TRUE(DevScanLoadLog(nullptr, true, disk.device(), loaded, line.data(), &reader, from, nullptr, &why)) << why;
    TextReaderClose(&reader);
    ASSERT_NE(loaded, nullptr);
    const std::unique_ptr<DeviceScanState> hold(loaded);
    write(*loaded, to);
    DeviceScanStateFree(*loaded);
  };
  again(u"T:\\full.log", u"T:\\second.log");
  again(u"T:\\second.log", u"T:\\third.log");
  ScanModuleMakersInstall(before);
  // The tracks note that the scan was loaded; every other line stays, and
  // from the first load on the log stays the same.
  const auto untracked = [](std::string text) {
    return std::regex_replace(text, std::regex("scan_(mod)?ltrack=[^\r]*\r\n"), "");
  };
  const std::string second = FileText(folder / "second.log");
  const std::vector<std::string> a = Sections(untracked(first)), b = Sections(untracked(second));
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "section " << i;
  const std::vector<std::string> c = Sections(FileText(folder / "third.log")), d = Sections(second);
  ASSERT_EQ(c.size(), d.size());
  for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(d[i], c[i]) << "section " << i;
}

TEST(NtfsScanLogTest, HeadersAndTheirVersions) {
  struct Case {
    const char* line;
    uint32_t version;
  };
  for (const Case& c : {Case{"[ntfsscan3.1]", 0x30001}, Case{"[ntfsscan3.1] more", 0x30001}, Case{"[ntfsscan]", 0x10000},
                        Case{"[ntfsscan2]", 0x20000}, Case{"[ntfsscan3]", 0x30000}, Case{"[NTFSSCAN3.1]", 0},
                        Case{"[ntfsscan4]", 0}, Case{"[fatscan]", 0}}) {
    EXPECT_EQ(NtfsScanSectionVersion(c.line), c.version) << c.line;
    EXPECT_EQ(IsNtfsScanSection(c.line), c.version != 0) << c.line;
  }
  // A section without "scan_vorg=" keeps its header's version.
  NtfsLogLoad l = LoadText("[ntfsscan3]\r\nmaxmftnumallow=77\r\n");
  ASSERT_TRUE(l.state);
  EXPECT_EQ(l.state->version, 0x30000u);
  EXPECT_EQ(l.state->maxMftNumAllow, 77);
}

TEST(NtfsScanLogTest, TheOldestSectionCountsInSectors) {
  NtfsLogLoad l = LoadText(
      "[ntfsscan]\r\nscan_range=100-199\r\n"
      "volume0=\"FILE:2; CLUS:8; INDX:8; coffs:1; start:63; size:2048\"\r\n"
      "maxsector=1999\r\n");
  ASSERT_TRUE(l.state);
  EXPECT_EQ(l.state->rangeStartByte, 51200);
  EXPECT_EQ(l.state->rangeEndByte, 102400);
  EXPECT_EQ(l.state->maxVolSize, 2000 * 512);
  ASSERT_EQ(l.state->volumes.Count(), 1);
  const NtfsVolCandidate& c = l.state->volumes.vols[0];
  EXPECT_EQ(c.fileSize, 1024u);
  EXPECT_EQ(c.clusterSize, 4096u);
  EXPECT_EQ(c.start, 63 * 512);
  EXPECT_EQ(c.coffs, (63 * 512) % 4096);
  EXPECT_EQ(l.skippedLines, 0);
}

// An old NTFS search log loads as a scan: its range in sectors holds the
// last sector it names.
TEST(NtfsScanLogTest, AnOldSearchLogsRangeHoldsItsLastSector) {
  test::TempFolder folder("ntfsscan");
  folder.WriteBytes("disk.img", std::vector<uint8_t>(2048 * 512, 0));
  test::ScanDisk disk(folder / "disk.img", folder);
  ASSERT_NE(disk.device(), nullptr);
  folder.Write("old.log",
               "[ntfsscan]\r\nscan_range=63-1000\r\n"
               "scan_state=\"block:8;inc:0;first:0;shift:0;sec:1001;set:0\"\r\n");
  // The loader knows the old log by the file system's facts.
  PartFsModule ntfs;
  ntfs.facts = &kNtfsFacts;
  const test::ScopedFsModule registered(kFsNtfs, &ntfs);
  const ScanModuleMakers before = ScanModuleMakersInstalled();
  ScanModuleMakers makers = before;
  makers[size_t(kNtfsScanKind)] = {MakeNtfsScanModule, IsNtfsScanSection};
  ScanModuleMakersInstall(makers);
  struct Why : ScanLogLoadUi {
    Why() { SetScanLogLoadUi(this); }
    ~Why() override { SetScanLogLoadUi(nullptr); }
    void Failed(View*, uint16_t message, const char16_t*, const std::string& text) override {
      why = std::to_string(message) + ": " + text;
    }
    std::string why;
  } ui;
  const bool loaded = ScanLogLoadFile(nullptr, *disk.device(), nullptr, u"T:\\old.log");
  ScanModuleMakersInstall(before);
  ASSERT_TRUE(loaded) << ui.why;
  DeviceScanState* s = DeviceScanStateOf(*disk.device());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->run.rangeStartByte, 63 * 512);
  EXPECT_EQ(s->run.rangeFirstSector, 63);
  EXPECT_EQ(s->run.rangeEndSector, 1001);
  ASSERT_NE(ScanStateFindModule(s, kNtfsScanKind), nullptr);
  const NtfsScanState* n = static_cast<const NtfsScanModule*>(ScanStateFindModule(s, kNtfsScanKind))->State();
  EXPECT_EQ(n->rangeEndByte, 1001 * 512);
}

// Counts, indices and sizes come from outside: none of them sizes a table,
// impossible ones are refused and counted, and the rest still loads.
TEST(NtfsScanLogTest, BadLinesAreRefusedAndCounted) {
  struct Case {
    const char* line;
    int32_t skipped;
  };
  const Case cases[] = {
      {"MFT_-1_s=\"1;0x0:2,\"", 1},            // negative index
      {"MFT_99_s=\"1;0x0:2,\"", 1},            // far beyond the fragments read
      {"MFT_1_c=5,6", 1},                      // names no fragment yet (only fragment 0 was read)
      {"MFT_0_c=-5,6", 1},                     // negative cluster
      {"MFT_0_c=8589934592,6", 0},             // a 64-bit cluster is kept
      {"MFT_0_s=\"2000000000;0x1000:3,\"", 1},  // a count the list does not hold
      {"MFT_0_s=\"3;0x1000:3,\\", 1},          // a continuation at the end of the file
      {"MFT_1=0x400:0:16:0x300:0x1000:0:0:0:0:0:0", 1},  // FILE not a power of two
      {"MFT_1=0x400:0:16:0:0x1000:0:0:0:0:0:0", 1},      // FILE 0
      {"MFT_1=0x400:0:16:0x400:0x1001:0:0:0:0:0:0", 1},  // CLUS not a power of two
      {"maxsector=20000000000000000", 1},                                  // so does this size in sectors
      {"volume0=\"FILE:0; CLUS:0x1000; INDX:0; coffs:0; start:0; size:0\"", 1},
      {"scan_vorg=99999999.1", 1},
      {"INDX_ofs=\"-5;\"", 1},
      {"volstarts=\"2147483647;0x200:3:0,\"", 1},
      {"some_other_key=1", 0},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("[ntfsscan3.1]\r\nMFT_0=0x5000:0:16:0x400:0x1000:0x1000:0:100:0:16:0\r\n") +
                             c.line + "\r\n";
    NtfsLogLoad l = LoadText(text);
    ASSERT_TRUE(l.state) << c.line;
    EXPECT_EQ(l.skippedLines, c.skipped) << c.line;
    ASSERT_EQ(l.state->table.Count(), 1) << c.line;
    EXPECT_EQ(l.state->table.frags[0].position, 0x5000) << c.line;
    EXPECT_EQ(l.state->table.frags[0].count, 16) << c.line;
  }
  NtfsLogLoad big = LoadText("[ntfsscan3.1]\r\nMFT_0_c=8589934592,6\r\nMFT_0=0x5000:0:16:0x400:0x1000:0:0:0:0:0:0\r\n"
                             "MFT_0_c=8589934592,6\r\n");
  ASSERT_TRUE(big.state);
  EXPECT_EQ(big.state->table.frags[0].mftCluster, int64_t(8589934592));
  EXPECT_EQ(big.skippedLines, 1);  // the first line came before any fragment
}

// The forms older logs wrote a fragment in: where it lies and which records
// it holds on one line, its other fields on lines of their own.
TEST(NtfsScanLogTest, OldFragmentFormsLoadTheirFragments) {
  NtfsLogLoad oldest = LoadText(
      "[ntfsscan]\r\n"
      "MFT_0=\"sec:100; start:0; len:16\"\r\n"
      "MFT_0_s=\"2;63:3,127:2,\"\r\n"
      "MFT_0_volstartinc=7\r\n"
      "MFT_1=\"ofs:0x5000; file:64; len:8\"\r\n");
  ASSERT_TRUE(oldest.state);
  EXPECT_EQ(oldest.skippedLines, 0);
  ASSERT_EQ(oldest.state->table.Count(), 2);
  const MftFragment& a = oldest.state->table.frags[0];
  EXPECT_EQ(a.position, 100 * 512);
  EXPECT_EQ(a.first, 0);
  EXPECT_EQ(a.count, 16);
  EXPECT_EQ(a.fileSize, 1024u);
  ASSERT_TRUE(a.starts);
  ASSERT_EQ(a.starts->count, 2);
  EXPECT_EQ(a.starts->rows[0].key, 63 * 512);
  EXPECT_EQ(a.starts->rows[0].votes, 7);  // "_volstartinc="
  EXPECT_TRUE(MftFragStartsInStep(a));
  const MftFragment& b = oldest.state->table.frags[1];
  EXPECT_EQ(b.position, 0x5000);
  EXPECT_EQ(b.first, 64);
  EXPECT_EQ(b.count, 8);

  // In a newer section the sector form and "_volstartinc=" mean nothing.
  NtfsLogLoad newer = LoadText(
      "[ntfsscan3.1]\r\n"
      "MFT_0=\"ofs:0x5000; file:0; len:16\"\r\n"
      "MFT_0_s=\"1;0x7e00:3,\"\r\n"
      "MFT_0_volstartinc=9\r\n"
      "MFT_1=\"sec:100; start:0; len:16\"\r\n"
      "MFT_1=0x400:0:16:0x400:0x1000:0:0:0x277777777777777:0:0:0\r\n");
  ASSERT_TRUE(newer.state);
  EXPECT_EQ(newer.skippedLines, 1);
  ASSERT_EQ(newer.state->table.Count(), 2);
  EXPECT_EQ(newer.state->table.frags[0].position, 0x5000);
  EXPECT_EQ(newer.state->table.frags[0].starts->rows[0].votes, 3);
  EXPECT_EQ(newer.state->table.frags[1].maxClus, 0);  // a maxclus beyond 32 bits is dropped, not the fragment
}

// The fragment fields that only expert logs kept, each on its own line.
TEST(NtfsScanLogTest, ExpertFragmentFieldsAreReadWithMaster) {
  const std::string fields =
      "MFT_0_vol=\"FILE:2; CLUS:8; INDX:8; coffs:-1\"\r\n"
      "MFT_0_passed=3\r\nMFT_0_maxclus=100\r\nMFT_0_maxmftnums=20\r\nMFT_0_flags=9\r\n";
  const std::string text = "[ntfsscan]\r\nMFT_0=\"sec:100; start:0; len:16\"\r\n" + fields;
  const bool was = ScanSettingsInForce().expertMode;
  ScanSettingsInForce().expertMode = false;
  NtfsLogLoad plain = LoadText(text);
  ScanSettingsInForce().expertMode = true;
  NtfsLogLoad expert = LoadText(text);
  ScanSettingsInForce().expertMode = was;
  ASSERT_TRUE(plain.state && expert.state);
  EXPECT_EQ(plain.state->table.frags[0].clusterSize, 0u);
  EXPECT_EQ(plain.state->table.frags[0].passed, 0);
  const MftFragment& f = expert.state->table.frags[0];
  EXPECT_EQ(f.fileSize, 1024u);  // in sectors in the oldest section
  EXPECT_EQ(f.clusterSize, 4096u);
  EXPECT_EQ(f.indexSize, 4096u);
  EXPECT_EQ(f.coffs, -1);
  EXPECT_EQ(f.passed, 3);
  EXPECT_EQ(f.maxClus, 100);
  EXPECT_EQ(f.maxMftNums, 20);
  EXPECT_TRUE(f.checked);
  EXPECT_TRUE(f.disabled);
  EXPECT_EQ(expert.skippedLines, 0);
}

// The figures the volume calculation gave a volume come back with it, so
// the loaded volume is rated as the scan rated it; figures that name no
// volume of the section, or ratings beyond per mille, are left out.
TEST(NtfsScanLogTest, TheCalculationsFiguresComeBackWithTheirVolume) {
  std::unique_ptr<NtfsScanState> s = NtfsScanStateCreate();
  NtfsVolCandidate calculated;
  calculated.fileSize = 1024;
  calculated.clusterSize = 4096;
  calculated.indexSize = 4096;
  calculated.start = 0x100000;
  calculated.size = calculated.clusterEnd = 0x800000;
  calculated.analysisIndex = 3;
  calculated.filesCount = 64;
  calculated.checkCount = 5;
  calculated.startPermille = 990;
  calculated.startPermille2 = 980;
  calculated.refPermille = 970;
  calculated.plainRefPermille = 960;
  calculated.extraRefPermille = 950;
  calculated.foundPermille = 1000;
  calculated.analysisPermille = 800;
  calculated.summaryPermille = 700;
  NtfsVolCandidate searched = calculated;
  searched.start = 0x2000000;
  searched.analysisIndex = 0;
  searched.foundPermille = 954;
  ASSERT_GE(NtfsVolAddOrUpdate(*s, calculated, false), 0);
  ASSERT_GE(NtfsVolAddOrUpdate(*s, searched, false), 0);
  test::TempFolder folder("ntfscalc");
  test::ImageMachine machine(std::vector<std::string>{}, folder.path().string());
  ASSERT_TRUE(machine.ok());
  const int handle = DosCreateWide(u"T:\\calc.log", 0);
  ASSERT_NE(handle, kDosNoHandle);
  ASSERT_TRUE(NtfsScanSaveLog(*s, uint16_t(handle), false));
  DosCloseHandle(uint16_t(handle));
  const std::string text = FileText(folder / "calc.log");

  NtfsLogLoad l = LoadText(text);
  ASSERT_TRUE(l.state);
  ASSERT_EQ(l.state->volumes.Count(), 2);
  const NtfsVolCandidate& a = l.state->volumes.vols[0];
  EXPECT_TRUE(a.analysisLoaded);
  EXPECT_TRUE(NtfsVolCalculated(a));
  EXPECT_EQ(a.analysisIndex, 0);  // the calculation's candidate is not in the log
  EXPECT_EQ(std::vector<int32_t>({a.filesCount, a.checkCount, a.startPermille, a.startPermille2, a.refPermille,
                                  a.plainRefPermille, a.extraRefPermille, a.foundPermille, a.analysisPermille,
                                  a.summaryPermille}),
            std::vector<int32_t>({64, 5, 990, 980, 970, 960, 950, 1000, 800, 700}));
  EXPECT_FALSE(NtfsVolCalculated(l.state->volumes.vols[1]));
  EXPECT_EQ(l.skippedLines, 0);

  // The line's fields as the save wrote them, then altered.
  const std::regex line("ntfsvolcalc=[^\\r]*");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(text, found, line));
  struct Case {
    const char* from;
    const char* to;
    int32_t skipped;
  };
  const Case cases[] = {
      {"\"1;100000:", "\"1;300000:", 0},  // names no volume of the section
      {":3e8:", ":3e9:", 1},                // a rating beyond per mille
  };
  for (const Case& c : cases) {
    std::string altered = found.str();
    const size_t at = altered.find(c.from);
    ASSERT_NE(at, std::string::npos) << altered;
    altered.replace(at, std::strlen(c.from), c.to);
    NtfsLogLoad bad = LoadText(std::regex_replace(text, line, altered));
    ASSERT_TRUE(bad.state) << altered;
    ASSERT_EQ(bad.state->volumes.Count(), 2) << altered;
    EXPECT_FALSE(NtfsVolCalculated(bad.state->volumes.vols[0])) << altered;
    EXPECT_EQ(bad.skippedLines, c.skipped) << altered;
  }
}

TEST(NtfsScanLogTest, NoSectionNoState) {
  NtfsLogLoad l = LoadText("[devscan]\r\nscan_dev=x\r\n[fatscan]\r\n");
  EXPECT_FALSE(l.state);
}

}  // namespace
}  // namespace zova
