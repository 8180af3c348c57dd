// fsdump over fixtures with absurd counts and positions written into them:
// an NTFS boot sector whose sector count, $MFT or $MFTMirr cluster is
// 2^63 - 1 on a disk without a partition table, and an ext4 folder whose
// "." entry names inode 32767 of 4,096. Each lists, scans and opens from the
// scan in bounded work (the sanitized build reports any overflow), and no
// scan result reaches past the disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/test_temp_folder.h"
#include "tools/fsdump/fsdump.h"
#include "tools/fsdump/fsdump_scan_test_support.h"

namespace zova {
namespace {

using test::Dump;
using test::ListedFiles;
using test::ScanResults;

constexpr int64_t kNtfsStart = 2048;
constexpr int64_t kNtfsDiskSectors = kNtfsStart + 16384;  // 1 MiB before the 8 MiB fixture
constexpr const char* kAbsurd = "\\377\\377\\377\\377\\377\\377\\377\\177";

// Writes the printf-escaped bytes at a byte offset of disk.img.
std::string Patch(int64_t at, const std::string& bytes) {
  return "printf '" + bytes + "' | dd of=disk.img bs=1 seek=" + std::to_string(at) + " conv=notrunc status=none";
}

// Allocated files of the fixture's md5 listing, without metadata files and
// named streams.
std::map<std::string, std::string> NtfsFiles() {
  return test::ListingFiles("local/ntfs.md5.txt", -1, [](const std::string& path) {
    return path.find('$') != std::string::npos || path.find(':') != std::string::npos;
  });
}

void ExpectResultsInside(const std::string& scan, int64_t diskSectors) {
  for (const test::ScanResultLine& r : ScanResults(scan))
    EXPECT_LE(std::max<int64_t>(r.start, 0) + r.sectors, diskSectors) << r.kind << " at " << r.start;
}

// The volume is found at its start, and its files list: opened at its start,
// or, where $MFT cannot be reached, from the scan's result through $MFTMirr
// (the headless answer to "does not fit" keeps the first route for the
// sector count).
TEST(FsDumpDamagedTest, NtfsBootFieldsAtTheLargestCount) {
  if (std::system("command -v dd >/dev/null 2>&1") != 0) GTEST_SKIP() << "dd is needed";
  struct Case {
    const char* field;
    int64_t at;  // in the boot sector
    bool fromScan;
  };
  const Case cases[] = {{"total sectors", 40, false}, {"$MFT cluster", 48, true}, {"$MFTMirr cluster", 56, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    test::TempFolder folder("zova-ntfsdamaged");
    const std::string image = folder.Unpack("local/ntfs.img.xz", "disk.img").string();
    const std::string damage = "mv disk.img vol.img && truncate -s " + std::to_string(kNtfsDiskSectors * 512) +
                               " disk.img && dd if=vol.img of=disk.img bs=512 seek=" + std::to_string(kNtfsStart) +
                               " conv=notrunc status=none && " + Patch(kNtfsStart * 512 + c.at, kAbsurd);
    ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && " + damage).c_str()), 0);
    int code = 0;
    const std::string atStart = Dump({"fsdump", image, "-o", std::to_string(kNtfsStart), "list", "--all"}, code);
    EXPECT_EQ(code, kFsDumpOk);
    const std::string scan = Dump({"fsdump", image, "scan", "--kinds", "ntfs"}, code);
    EXPECT_EQ(code, kFsDumpOk);
    ExpectResultsInside(scan, kNtfsDiskSectors);
    const std::vector<test::ScanResultLine> found = ScanResults(scan);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].start, kNtfsStart);
    const std::map<std::string, std::string> listed = ListedFiles(
        c.fromScan ? Dump({"fsdump", image, "scan", "--kinds", "ntfs", "--open", "1", "list"}, code) : atStart);
    EXPECT_EQ(code, kFsDumpOk);
    for (const auto& [path, md5] : NtfsFiles()) {
      auto it = listed.find(path);
      ASSERT_NE(it, listed.end()) << path;
      EXPECT_EQ(it->second, md5) << path;
    }
  }
}

// The first entry of the block of /docs/nested set to inode 32767: the scan
// places an inode table there, far past the volume's 4,096 inodes.
TEST(FsDumpDamagedTest, ExtFolderEntryNamingAnInodePastTheCount) {
  if (std::system("command -v dd >/dev/null 2>&1") != 0) GTEST_SKIP() << "dd is needed";
  test::TempFolder folder("zova-extdamaged");
  const std::string image = folder.Unpack("local/ext4.img.xz", "disk.img").string();
  ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && " + Patch(5292032, "\\377\\177\\000\\000")).c_str()), 0);
  int code = 0;
  const std::string scan = Dump({"fsdump", image, "scan", "--kinds", "ext"}, code);
  ASSERT_EQ(code, kFsDumpOk);
  ExpectResultsInside(scan, 32768);
  const std::map<std::string, std::string> listed =
      ListedFiles(Dump({"fsdump", image, "scan", "--kinds", "ext", "--open", "1", "list", "--all"}, code));
  EXPECT_EQ(code, kFsDumpOk);
  const std::map<std::string, std::string> expected =
      test::ListingFiles("local/ext4.md5.txt", -1, [](const std::string& path) { return path.find("nested") != std::string::npos; });
  ASSERT_FALSE(expected.empty());
  for (const auto& [path, md5] : expected) {
    auto it = listed.find(path);
    ASSERT_NE(it, listed.end()) << path;
    EXPECT_EQ(it->second, md5) << path;
  }
}

}  // namespace
}  // namespace zova
