// fsdump scan with the NTFS scanner alone over the NTFS fixtures with
// their partition tables gone: the NTFS fixture at an odd sector of a disk
// without a table, and the mbr and gpt disks with their MBR (and GPT)
// zeroed. Each NTFS volume is listed at its true start with its true
// sector count, and opening it lists the allocated files of The Sleuth
// Kit's listing with their md5s.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_temp_folder.h"
#include "tools/fsdump/fsdump.h"
#include "tools/fsdump/fsdump_scan_test_support.h"

namespace zova {
namespace {

using test::Dump;
using test::ListedFiles;

using Result = test::ScanResultLine;
using test::ScanResults;

// Allocated files of the md5 listing of the partition at sector (whole
// fixture: -1): path -> md5, without metadata files and named streams.
std::map<std::string, std::string> Expected(const std::string& listing, int64_t sector) {
  return test::ListingFiles(listing, sector, [](const std::string& path) {
    return path.find('$') != std::string::npos || path.find(':') != std::string::npos;
  });
}

struct Case {
  const char* name;
  const char* image;
  const char* listing;
  std::vector<int64_t> starts;  // the NTFS volumes
  int64_t sectors;              // of each
  const char* damage;           // shell command on disk.img
  int64_t listingSector;        // -1: the whole fixture
};

TEST(FsDumpNtfsScanTest, VolumesWithoutTheirTablesAreFoundAndOpen) {
  if (std::system("command -v dd >/dev/null 2>&1") != 0) GTEST_SKIP() << "dd is needed";
  const Case cases[] = {
      {"ntfs fixture at an odd sector", "local/ntfs.img.xz", "local/ntfs.md5.txt", {12345}, 16384,
       "mv disk.img vol.img && truncate -s 24M disk.img && dd if=vol.img of=disk.img bs=512 seek=12345 conv=notrunc "
       "status=none",
       -1},
      {"mbr disk, MBR zeroed", "local/mbr-disk.img.xz", "local/mbr-disk.md5.txt", {36864}, 16384,
       "dd if=/dev/zero of=disk.img bs=512 count=1 conv=notrunc status=none", 36864},
      {"gpt disk, GPT zapped", "local/gpt-disk.img.xz", "local/gpt-disk.md5.txt", {34816}, 16384,
       "dd if=/dev/zero of=disk.img bs=512 count=34 conv=notrunc status=none && "
       "dd if=/dev/zero of=disk.img bs=512 seek=$(( $(stat -c %s disk.img) / 512 - 33 )) count=33 conv=notrunc "
       "status=none",
       34816},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder("zova-ntfsscan");
    const std::string image = folder.Unpack(c.image, "disk.img").string();
    ASSERT_EQ(std::system(("cd '" + folder.path().string() + "' && " + c.damage).c_str()), 0);
    int code = 0;
    const std::vector<Result> found = ScanResults(Dump({"fsdump", image, "scan", "--kinds", "ntfs"}, code));
    ASSERT_EQ(code, kFsDumpOk);
    for (const int64_t start : c.starts) {
      size_t n = 0;
      while (n < found.size() && found[n].start != start) ++n;
      ASSERT_LT(n, found.size()) << "no result at " << start;
      EXPECT_EQ(found[n].sectors, c.sectors) << start;
      if (start != c.starts.front()) continue;
      const std::map<std::string, std::string> listed =
          ListedFiles(Dump({"fsdump", image, "scan", "--kinds", "ntfs", "--open", std::to_string(n + 1), "list"}, code));
      EXPECT_EQ(code, kFsDumpOk);
      const std::map<std::string, std::string> expected = Expected(c.listing, c.listingSector);
      ASSERT_FALSE(expected.empty());
      for (const auto& [path, md5] : expected) {
        auto it = listed.find(path);
        ASSERT_NE(it, listed.end()) << path;
        EXPECT_EQ(it->second, md5) << path;
      }
    }
  }
}

// DFTT #7's NTFS fills its image to the last sector, with no room for the
// backup boot sector behind it: its scan result opens with every file the
// image lists.
TEST(FsDumpNtfsScanTest, AWholeImageVolumeWithoutRoomForItsBackupOpensFromTheScan) {
  test::TempFolder folder("zova-ntfsscan");
  const std::string image = folder.Unpack("external/dftt/7-ntfs-undel.dd.xz", "disk.img").string();
  int code = 0;
  const std::map<std::string, std::string> direct = ListedFiles(Dump({"fsdump", image, "list"}, code));
  ASSERT_EQ(code, kFsDumpOk);
  ASSERT_FALSE(direct.empty());
  const std::vector<Result> found = ScanResults(Dump({"fsdump", image, "scan", "--kinds", "ntfs"}, code));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start, 0);
  EXPECT_EQ(found[0].sectors, 12032);
  const std::map<std::string, std::string> opened =
      ListedFiles(Dump({"fsdump", image, "scan", "--kinds", "ntfs", "--open", "1", "list"}, code));
  EXPECT_EQ(code, kFsDumpOk);
  // The scan's road lists the deleted files it found too.
  for (const auto& [path, md5] : direct) {
    auto it = opened.find(path);
    ASSERT_NE(it, opened.end()) << path;
    EXPECT_EQ(it->second, md5) << path;
  }
}

// Volumes that open but list nothing say so; an empty volume is no failure.
TEST(FsDumpNtfsScanTest, AnOpenedVolumeThatListsNothingSaysSo) {
  const struct {
    const char* image;
    int64_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"local/ntfs.img.xz", 48, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},  // $MFT's cluster past the end
      {"local/fat12.img.xz", 11, {0x00, 0x80}},                                   // 32,768 bytes per sector
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    test::TempFolder folder("zova-ntfsscan");
    const std::string image = folder.Unpack(c.image, "disk.img").string();
    {
      std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(c.at);
      f.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    }
    const char* words[] = {"fsdump", image.c_str(), "list"};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(FsDumpMain(3, words, out, err), kFsDumpOk);
    std::rewind(err);
    std::string said;
    for (int ch; (ch = std::fgetc(err)) != EOF;) said += char(ch);
    std::fclose(out);
    std::fclose(err);
    EXPECT_NE(said.find("fsdump: the volume lists no files"), std::string::npos) << said;
  }
}

// A volume whose boot sector and MFT records 0-15 are zeroed (The Sleuth
// Kit then refuses it) is found from $MFTMirr and opens through it: the
// files, whose records lie past 16, list with their md5s once the MFT walk
// has assembled the tree.
TEST(FsDumpNtfsScanTest, ADeadBootSectorAndMftStartOpenThroughTheMirror) {
  if (test::Shell(test::TempFolder("zova-probe"), "command -v mkntfs && command -v ntfscp").empty())
    GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("zova-ntfsscan");
  const std::string made = test::Shell(
      folder,
      "truncate -s 16M vol.img && mkntfs -F -f -q -c 4096 vol.img >/dev/null && "
      "for i in $(seq 1 12); do head -c $((i * 3001)) /dev/urandom > f$i.bin; ntfscp -q vol.img f$i.bin f$i.bin || exit 1; "
      "done && truncate -s 40M disk.img && dd if=vol.img of=disk.img bs=512 seek=12345 conv=notrunc status=none && "
      "mft=$(od -An -tu8 -j48 -N8 vol.img | tr -d ' ') && "
      "dd if=/dev/zero of=disk.img bs=512 seek=12345 count=1 conv=notrunc status=none && "
      "dd if=/dev/zero of=disk.img bs=1 seek=$((12345 * 512 + mft * 4096)) count=16384 conv=notrunc status=none && "
      "echo ok");
  ASSERT_NE(made.find("ok"), std::string::npos);
  EXPECT_EQ(test::Shell(folder, "fsstat -o 12345 disk.img").find("NTFS"), std::string::npos);
  const std::string image = (folder / "disk.img").string();
  int code = 0;
  const std::vector<Result> found = ScanResults(Dump({"fsdump", image, "scan", "--kinds", "ntfs"}, code));
  size_t n = 0;
  while (n < found.size() && found[n].start != 12345) ++n;
  ASSERT_LT(n, found.size());
  const std::map<std::string, std::string> listed =
      ListedFiles(Dump({"fsdump", image, "scan", "--kinds", "ntfs", "--open", std::to_string(n + 1), "list", "--all"}, code));
  EXPECT_EQ(code, kFsDumpOk);
  // The root's record is gone: the files are the MFT walk's.
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    const std::string md5 = test::Shell(folder, "md5sum " + name).substr(0, 32);
    auto it = listed.find("/" + name);
    ASSERT_NE(it, listed.end()) << name;
    EXPECT_EQ(it->second, md5) << name;
  }
}

// With the backup boot sector and $MFTMirr zeroed as well nothing tells
// where the volume begins: the scan shows its start as unknown, and the
// volume opens from the records found on the device. Names, sizes and
// resident data are whole; the clusters of the others cannot be placed, so
// their data is refused rather than read from a guessed place.
TEST(FsDumpNtfsScanTest, AVolumeOfUnknownStartListsItsFoundRecords) {
  if (test::Shell(test::TempFolder("zova-probe"), "command -v mkntfs && command -v ntfscp").empty())
    GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("zova-ntfsscan");
  const std::string made = test::Shell(
      folder,
      "truncate -s 16M vol.img && mkntfs -F -f -q -c 4096 vol.img >/dev/null && "
      "for i in $(seq 1 6); do head -c $((i * 301)) /dev/urandom > f$i.bin; "
      "ntfscp -q vol.img f$i.bin f$i.bin || exit 1; "
      "done && truncate -s 40M disk.img && dd if=vol.img of=disk.img bs=512 seek=12345 conv=notrunc status=none && "
      "mft=$(od -An -tu8 -j48 -N8 vol.img | tr -d ' ') && mirr=$(od -An -tu8 -j56 -N8 vol.img | tr -d ' ') && "
      "dd if=/dev/zero of=disk.img bs=512 seek=12345 count=1 conv=notrunc status=none && "
      "dd if=/dev/zero of=disk.img bs=512 seek=$((12345 + 32767)) count=1 conv=notrunc status=none && "
      "dd if=/dev/zero of=disk.img bs=1 seek=$((12345 * 512 + mft * 4096)) count=16384 conv=notrunc status=none && "
      "dd if=/dev/zero of=disk.img bs=1 seek=$((12345 * 512 + mirr * 4096)) count=4096 conv=notrunc status=none && "
      "echo ok");
  ASSERT_NE(made.find("ok"), std::string::npos);
  const std::string image = (folder / "disk.img").string();
  int code = 0;
  // Not a main result: only the unfolded pages show it.
  for (const Result& r : ScanResults(Dump({"fsdump", image, "scan", "--kinds", "ntfs"}, code))) EXPECT_NE(r.start, -1);
  const std::vector<Result> found = ScanResults(Dump({"fsdump", image, "scan", "--kinds", "ntfs", "--folded"}, code));
  ASSERT_EQ(code, kFsDumpOk);
  size_t n = 0;
  while (n < found.size() && found[n].start != -1) ++n;
  ASSERT_LT(n, found.size()) << "no result of unknown start";
  for (const Result& r : found) EXPECT_NE(r.start, 12345);  // nothing invented
  const std::string number = std::to_string(n + 1);
  const std::string text =
      Dump({"fsdump", image, "scan", "--kinds", "ntfs", "--folded", "--open", number, "list", "--all"}, code);
  EXPECT_EQ(code, kFsDumpOk);
  const std::map<std::string, std::string> listed = ListedFiles(text);
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    auto it = listed.find("/" + name);
    ASSERT_NE(it, listed.end()) << name;
    const std::string size = std::to_string(i * 301);
    EXPECT_NE(text.find("r\t-\t" + size + "\t"), std::string::npos) << name;
    // 301 and 602 bytes stay in the record; the others lie in clusters.
    if (i <= 2)
      EXPECT_EQ(it->second, test::Shell(folder, "md5sum " + name).substr(0, 32)) << name;
    else
      EXPECT_EQ(it->second, "-") << name;
  }
  Dump({"fsdump", image, "scan", "--kinds", "ntfs", "--folded", "--open", number, "cat", "/f3.bin"}, code);
  EXPECT_EQ(code, kFsDumpFailed);
}

}  // namespace
}  // namespace zova

