#include "fs/ntfs/scan/ntfs_scan_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/dos_wide.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_log_test_support.h"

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
    std::unique_ptr<DeviceScanState> loaded(DeviceScanStateCreate(nullptr));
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
      {"MFT_1=0x400:0:16:0x400:0x1000:0:0:0x277777777777777:0:0:0", 1},  // its reach overflows a byte offset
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

TEST(NtfsScanLogTest, NoSectionNoState) {
  NtfsLogLoad l = LoadText("[devscan]\r\nscan_dev=x\r\n[fatscan]\r\n");
  EXPECT_FALSE(l.state);
}

}  // namespace
}  // namespace zova
