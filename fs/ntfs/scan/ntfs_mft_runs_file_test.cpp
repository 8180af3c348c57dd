/*
 * Tests saving and loading of MFT-run files and of the search log: round trips, lines that do not
 * parse, files that cannot be read or written, and the device check. The file tests unpack an NTFS
 * image into a temporary folder, which the code under test reaches as drive T: while the test
 * reads and writes the same files directly. The section tests need no file and pass text straight
 * to the loader, without a device.
 */
#include "fs/ntfs/scan/ntfs_mft_runs_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "scan/scan_log_test_support.h"

namespace zova {
namespace {

std::string FileText(const std::filesystem::path& p) {
  // Binary mode keeps the "\r\n" line ends, which the text comparisons below rely on.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A failed ASSERT here leaves only this helper; the calling test goes on. The counts are asserted
// first because the loop indexes both tables by the count of a.
void ExpectSameFragments(const MftFragTable& a, const MftFragTable& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (int32_t i = 0; i < a.Count(); ++i) {
    const MftFragment& x = a.frags[size_t(i)];
    const MftFragment& y = b.frags[size_t(i)];
    EXPECT_EQ(x.position, y.position) << i;
    EXPECT_EQ(x.first, y.first) << i;
    EXPECT_EQ(x.count, y.count) << i;
    EXPECT_EQ(x.fileSize, y.fileSize) << i;
    EXPECT_EQ(x.clusterSize, y.clusterSize) << i;
    EXPECT_EQ(x.indexSize, y.indexSize) << i;
    EXPECT_EQ(x.coffs, y.coffs) << i;
    EXPECT_EQ(x.maxClus, y.maxClus) << i;
    EXPECT_EQ(x.checked, y.checked) << i;
    EXPECT_EQ(x.disabled, y.disabled) << i;
    EXPECT_EQ(x.mftCluster, y.mftCluster) << i;
    EXPECT_EQ(x.extBases, y.extBases) << i;
    // Only the number of gaps is compared here, and below only the number of pseudo fragments; the
    // text comparison at the end of the round trip covers what the file holds of their contents.
    EXPECT_EQ(x.gaps.size(), y.gaps.size()) << i;
    EXPECT_TRUE(y.dirs.empty()) << i;  // the directory lists stay in scan logs
    // Both must have a starts table or both lack one, so the check of x alone is enough before
    // both are dereferenced.
    ASSERT_EQ(bool(x.starts), bool(y.starts)) << i;
    EXPECT_TRUE(MftFragStartsInStep(y)) << i;
    if (!x.starts) continue;
    ASSERT_EQ(x.starts->count, y.starts->count) << i;
    for (int32_t r = 0; r < x.starts->count; ++r) {
      EXPECT_EQ(x.starts->rows[size_t(r)].key, y.starts->rows[size_t(r)].key) << i;
      EXPECT_EQ(x.starts->rows[size_t(r)].votes, y.starts->rows[size_t(r)].votes) << i;
    }
  }
  ASSERT_EQ(a.pseudo.size(), b.pseudo.size());
}

// The fragments a scan of the ntfs fixture found, with their marks for its
// volume and a filter of every kind, are written and read back as they
// were; the file read back writes the same text.
TEST(MftRunsFileTest, TheFixturesFragmentsRoundTrip) {
  test::TempFolder folder("mftruns");
  ASSERT_FALSE(folder.Unpack("local/ntfs.img.xz", "disk.img").empty());
  test::ScanDisk disk(folder / "disk.img", folder);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  NtfsScanState& s = *m->State();
  // With an empty table the comparison loop would pass without having compared anything.
  ASSERT_GT(s.table.Count(), 0);
  // The fixture's volume as fsstat gives it.
  NtfsVolCandidate c;
  c.fileSize = 1024;
  c.clusterSize = 4096;
  c.indexSize = 4096;
  c.coffs = 0;
  c.start = 0;
  // 8388096 bytes, one 512-byte sector short of 8 MiB.
  c.size = 16383 * 512;
  MftFragClassifyRange(s.table, &c, true, kFragDefaultMask);
  // A reference into the scanned table, so the settings made here are what the save below writes.
  // The six limits all differ, so two of them read back crosswise would show.
  MftFragFilter& f = s.table.filter;
  f.sortType = kFragSortQuality;
  f.reverse = f.enabled = true;
  f.minLength = 2;
  f.maxLength = 900;
  f.minPosition = 0x1000;
  f.maxPosition = 0x900000;
  f.lowNumber = 1;
  f.highNumber = 5000;
  const int64_t size = c.size;
  ASSERT_EQ(MftRunsSaveFile(u"T:\\mftruns.ini", disk.device(), s.table, c, size, c.start), MftRunsFileResult::kDone);
  const std::string text = FileText(folder / "mftruns.ini");
  // rfind with position 0 can match only at the very start, which makes this a test for the
  // prefix.
  EXPECT_EQ(text.rfind("[mftruns]\r\nscan_dev=", 0), 0u) << text.substr(0, 200);

  // Starts as a failure, so that kDone can only come from the load.
  MftRunsFileResult result = MftRunsFileResult::kNotOpened;
  MftRunsLoad load = MftRunsLoadFile(u"T:\\mftruns.ini", 512, disk.device(), result);
  ASSERT_EQ(result, MftRunsFileResult::kDone);
  ASSERT_TRUE(load.section.state);
  EXPECT_TRUE(load.mftRunsSection);
  EXPECT_FALSE(load.otherDevice);
  // Every line the writer produces must be one the reader accepts.
  EXPECT_EQ(load.section.skippedLines, 0);
  ExpectSameFragments(s.table, load.section.state->table);
  const MftFragFilter& g = load.section.state->table.filter;
  EXPECT_EQ(g.sortType, f.sortType);
  EXPECT_EQ(g.reverse, f.reverse);
  EXPECT_EQ(g.enabled, f.enabled);
  EXPECT_EQ(g.statusMask, f.statusMask);
  EXPECT_EQ(g.minLength, f.minLength);
  EXPECT_EQ(g.maxLength, f.maxLength);
  EXPECT_EQ(g.minPosition, f.minPosition);
  EXPECT_EQ(g.maxPosition, f.maxPosition);
  EXPECT_EQ(g.lowNumber, f.lowNumber);
  EXPECT_EQ(g.highNumber, f.highNumber);
  ASSERT_TRUE(load.section.haveCandidate);
  const NtfsVolCandidate& d = load.section.candidate;
  EXPECT_EQ(d.fileSize, c.fileSize);
  EXPECT_EQ(d.clusterSize, c.clusterSize);
  EXPECT_EQ(d.indexSize, c.indexSize);
  EXPECT_EQ(d.coffs, c.coffs);
  EXPECT_EQ(d.start, c.start);
  EXPECT_EQ(d.size, size);

  // The second save takes table, candidate and range from the load alone, so a value lost or
  // changed in reading would make the two texts differ.
  ASSERT_EQ(MftRunsSaveFile(u"T:\\again.ini", disk.device(), load.section.state->table, d, d.size, d.start),
            MftRunsFileResult::kDone);
  EXPECT_EQ(FileText(folder / "again.ini"), text);
}

MftRunsLoad LoadText(const std::string& text) {
  LogLines lines(text);
  // With a null device the loader makes no comparison, and otherDevice stays false.
  return LoadNtfsScanLog(lines.Reader(), lines.Line(), 512, nullptr);
}

constexpr char kOneFragment[] = "MFT_0=0x5000:0:16:0x400:0x1000:0x1000:0:100:0:16:1\r\n";

TEST(MftRunsFileTest, SectionsAndBadLines) {
  // Behind a "[RAID]" section and another section.
  MftRunsLoad a = LoadText(std::string("[RAID]\r\ntype=0\r\n[other]\r\nx=1\r\n[mftruns]\r\n") +
                           "volume=\"FILE:0x400; CLUS:0x1000; INDX:0x1000; coffs:0xffffffff; start:0xffffffffffffffff; "
                           "size:0x100000\"\r\n" + kOneFragment);
  ASSERT_TRUE(a.section.state);
  EXPECT_TRUE(a.mftRunsSection);
  ASSERT_EQ(a.section.state->table.Count(), 1);
  EXPECT_TRUE(a.section.state->table.frags[0].checked);
  ASSERT_TRUE(a.section.haveCandidate);
  // The all-ones values come back as signed -1, in 64 bits for start and in 32 for coffs, which
  // undoes the casts made in writing.
  EXPECT_EQ(a.section.candidate.start, -1);
  EXPECT_EQ(a.section.candidate.coffs, -1);
  // An NTFS scan section is read for its fragments too.
  MftRunsLoad b = LoadText(std::string("[ntfsscan3.1]\r\n") + kOneFragment + "MFT_0_i=\"1;5,\"\r\n");
  ASSERT_TRUE(b.section.state);
  EXPECT_FALSE(b.mftRunsSection);
  // The directory lists stay empty although the text has an "MFT_0_i" line.
  EXPECT_TRUE(b.section.state->table.frags[0].dirs.empty());
  // No header here is accepted, so the search runs to the end of the text and the state stays
  // null.
  EXPECT_FALSE(LoadText("[devscan]\r\nx=1\r\n").section.state);
  // Lines that do not parse change nothing and are counted.
  struct Case {
    const char* line;
    bool candidate;
  };
  // One bad line each: sizes that are no powers of two (0x300 is 768, 0x1001 is 4097), a volume
  // line without its last four fields, a sort column the reader refuses, a number filter starting
  // below zero, and a negative fragment number.
  const Case cases[] = {
      {"volume=\"FILE:0x300; CLUS:0x1000; INDX:0; coffs:0; start:0; size:0\"", false},
      {"volume=\"FILE:0x400; CLUS:0x1001; INDX:0; coffs:0; start:0; size:0\"", false},
      {"volume=\"FILE:0x400; CLUS:0x1000\"", false},
      {"mftsortcol=5", false},
      {"mftfiltnum=-1-7", false},
      {"MFT_-3_s=\"1;0x0:2,\"", false},
  };
  for (const Case& c : cases) {
    // The good fragment comes first, so a count of one afterwards shows that the bad line neither
    // removed it nor added another.
    MftRunsLoad l = LoadText(std::string("[mftruns]\r\n") + kOneFragment + c.line + "\r\n");
    ASSERT_TRUE(l.section.state) << c.line;
    EXPECT_EQ(l.section.skippedLines, 1) << c.line;
    EXPECT_EQ(l.section.haveCandidate, c.candidate) << c.line;
    EXPECT_EQ(l.section.state->table.filter.sortType, 0) << c.line;
    EXPECT_EQ(l.section.state->table.Count(), 1) << c.line;
  }
  MftRunsLoad mask = LoadText("[mftruns]\r\nmftcheckmask=0x12C\r\n");
  // 0x12C is 0x100 + 0x2C: only the low byte reaches the mask, and the filter comes out enabled.
  // The section has no fragment line and still yields a state.
  EXPECT_EQ(mask.section.state->table.filter.statusMask, 0x2Cu);
  EXPECT_TRUE(mask.section.state->table.filter.enabled);
}

TEST(MftRunsFileTest, FailuresOfTheFile) {
  test::TempFolder folder("mftruns");
  ASSERT_FALSE(folder.Unpack("local/ntfs.img.xz", "disk.img").empty());
  test::ScanDisk disk(folder / "disk.img", folder);
  MftFragTable t;
  FragTableInit(t);
  NtfsVolCandidate c;
  // Starts as kDone, so the failure checked next must have been set by the load.
  MftRunsFileResult r = MftRunsFileResult::kDone;
  MftRunsLoadFile(u"T:\\none.ini", 512, disk.device(), r);
  EXPECT_EQ(r, MftRunsFileResult::kNotOpened);
  folder.Write("other.ini", "[fatscan]\r\nx=1\r\n");
  MftRunsLoadFile(u"T:\\other.ini", 512, disk.device(), r);
  // The file opens, but its only header is not an accepted one, which gives a different result
  // from a missing file.
  EXPECT_EQ(r, MftRunsFileResult::kNoSection);
  // Written on another device: loaded, and said so.
  folder.Write("moved.ini", std::string("[mftruns]\r\nscan_dev=\"elsewhere\"\r\n") + kOneFragment);
  MftRunsLoad moved = MftRunsLoadFile(u"T:\\moved.ini", 512, disk.device(), r);
  EXPECT_EQ(r, MftRunsFileResult::kDone);
  // A device mismatch is a flag beside a successful load, not a failure.
  EXPECT_TRUE(moved.otherDevice);
  // A name that is a folder: not written, and what was there stays.
  std::filesystem::create_directory(folder / "taken.ini");
  // kNotWritten rather than kNotCreated: creating the durable file succeeds, and the save fails
  // only after that.
  EXPECT_EQ(MftRunsSaveFile(u"T:\\taken.ini", disk.device(), t, c, 0, -1), MftRunsFileResult::kNotWritten);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.ini"));
  // The failed save must not leave a temporary file behind, known by ".~t" in its name.
  for (const auto& e : std::filesystem::directory_iterator(folder.path()))
    EXPECT_EQ(e.path().filename().string().find(".~t"), std::string::npos) << e.path();
}

// The NTFS Search's own log names its device; read back on that device
// it is no other's, and with another's description the state says so.
TEST(MftRunsFileTest, TheSearchLogNamesItsDevice) {
  test::TempFolder folder("searchlog");
  ASSERT_FALSE(folder.Unpack("local/ntfs.img.xz", "disk.img").empty());
  test::ScanDisk disk(folder / "disk.img", folder);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  NtfsScanState& s = *m->State();
  // The save below is given no device of its own; the state carries the one to be named.
  s.device = disk.device();
  const int handle = DosCreateWide(u"T:\\ntfsscan.log", 0);
  ASSERT_NE(handle, kDosNoHandle);
  ASSERT_TRUE(NtfsScanSaveLog(s, uint16_t(handle), true));
  // Closed before the text is read back through a separate stream.
  DosCloseHandle(uint16_t(handle));
  const std::string text = FileText(folder / "ntfsscan.log");
  // An ASSERT, because the edit further down relies on finding the "scan_dev=" line in this text.
  ASSERT_EQ(text.rfind("[ntfsscan3.1]\r\nscan_dev=", 0), 0u) << text.substr(0, 200);

  MftRunsFileResult r = MftRunsFileResult::kNotOpened;
  NtfsSearchLog log = NtfsSearchLoadLogFile(u"T:\\ntfsscan.log", 512, disk.device(), r);
  EXPECT_EQ(r, MftRunsFileResult::kDone);
  ASSERT_NE(log.load.state, nullptr);
  EXPECT_FALSE(log.otherDevice);
  EXPECT_FALSE(log.load.state->otherDevice);
  EXPECT_EQ(log.load.state->volumes.Count(), s.volumes.Count());
  EXPECT_EQ(log.load.state->table.Count(), s.table.Count());

  // Another device's line, the section behind another section: found,
  // loaded and flagged.
  const size_t line = text.find("\r\n", text.find("scan_dev="));
  folder.Write("moved.log", "[other]\r\nx=1\r\n[ntfsscan3.1]\r\nscan_dev=\"elsewhere\"" + text.substr(line));
  log = NtfsSearchLoadLogFile(u"T:\\moved.log", 512, disk.device(), r);
  EXPECT_EQ(r, MftRunsFileResult::kDone);
  ASSERT_NE(log.load.state, nullptr);
  EXPECT_TRUE(log.otherDevice);
  // The result and the loaded state must agree, as the state is what later users of the search
  // hold.
  EXPECT_TRUE(log.load.state->otherDevice);
  // Without the device to check against nothing is flagged.
  log = NtfsSearchLoadLogFile(u"T:\\moved.log", 512, nullptr, r);
  ASSERT_NE(log.load.state, nullptr);
  // The file still names "elsewhere"; with a null device the comparison is left out.
  EXPECT_FALSE(log.otherDevice);
  NtfsSearchLoadLogFile(u"T:\\none.log", 512, disk.device(), r);
  EXPECT_EQ(r, MftRunsFileResult::kNotOpened);
}

}  // namespace
}  // namespace zova
