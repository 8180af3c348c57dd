// The full scan with every scanner on one thread and with the scanners
// side by side on several: over a disk of real files planted for the raw
// search, NTFS, FAT32, exFAT, ext4 and Btrfs volumes made by their own
// tools and two HFS+ ones from the fixtures (one with its alternate
// header), each at an odd sector, both list the same results in the same
// order and save the same log byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/test_temp_folder.h"
#include "tools/fsdump/fsdump.h"
#include "tools/fsdump/fsdump_scan_test_support.h"

namespace zova {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Planted files in the first 12 MiB, then each volume at an odd sector. The
// ext4 volume's used inodes end just before a MiB boundary, where the
// scan's pieces end: the walk of its inode table goes on past the piece.
bool MakeDisk(const test::TempFolder& folder) {
  const std::string dir = folder.path().string();
  const std::string script =
      "set -e; cd '" + dir + "'; python3 '" + ZOVA_SOURCE_DIR +
      "/tools/raw-carve-image.py' --out disk.img --manifest planted.txt --size " + std::to_string(12 << 20) +
      " --at " + std::to_string((1 << 20) + 7 * 512) +
      " --count 12 --seed 11 --max-file 200000; "
      "truncate -s 120M disk.img; "
      "mkdir -p src/a; for i in 1 2 3 4 5 6; do head -c $((i * 5000)) /dev/urandom > src/a/f$i.bin; done; "
      "place() { dd if=\"$1\" of=disk.img bs=512 seek=\"$2\" conv=notrunc status=none; rm -f \"$1\"; }; "
      "truncate -s 16M n.img; mkntfs -q -F -f -s 512 n.img; place n.img 26003; "
      "truncate -s 40M f.img; mkfs.fat -F 32 -s 1 f.img; place f.img 60017; "
      "truncate -s 16M e.img; mkfs.exfat e.img; place e.img 150021; "
      "mke2fs -q -F -t ext4 -b 4096 -g 4096 -d src x.img 32m; place x.img 186059; "
      "truncate -s 24M b.img; mkfs.btrfs -q -f --mixed -r src b.img; place b.img 253003; "
      "xz -dc '" + test::FixturePath("local/hfsplus.img.xz") + "' > h.img; place h.img 320009; "
      "xz -dc '" + test::FixturePath("external/dfvfs/hfsplus.raw.xz") + "' > g.img; place g.img 400009";
  std::ofstream(folder / "make.sh") << script << "\n";
  const std::string command = "sh '" + (folder / "make.sh").string() + "' > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Works in a folder while it lives.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_ = std::filesystem::current_path();
};

// The log is a DOS path: the test works in the folder, the machine's
// current DOS folder.
std::string Scan(const std::string& log, int threads) {
  int code = -1;
  const std::string text =
      test::Dump({"fsdump", "disk.img", "scan", "--threads", std::to_string(threads), "--autosave", log}, code);
  EXPECT_EQ(code, kFsDumpOk) << threads << " threads";
  return text;
}

TEST(FsDumpParallelScanTest, ThreadsOnTheCommandLine) {
  const auto parse = [](std::vector<const char*> words, FsDumpOptions& o) {
    std::string error;
    words.insert(words.begin(), "fsdump");
    return ParseFsDumpArgs(int(words.size()), words.data(), o, error);
  };
  FsDumpOptions o;
  ASSERT_TRUE(parse({"disk.img", "scan"}, o));
  EXPECT_EQ(o.scanThreads, 0);
  ASSERT_TRUE(parse({"disk.img", "scan", "--threads", "3", "--open", "1", "list"}, o));
  EXPECT_EQ(o.scanThreads, 3);
  for (const char* bad : {"0", "-1", "x", ""}) {
    FsDumpOptions b;
    EXPECT_FALSE(parse({"disk.img", "scan", "--threads", bad}, b)) << bad;
  }
  FsDumpOptions b;
  EXPECT_FALSE(parse({"disk.img", "scan", "--threads"}, b));
  EXPECT_FALSE(parse({"disk.img", "--threads", "2", "list"}, b)) << "only the scan takes threads";
}

TEST(FsDumpParallelScanTest, SideBySideFindsAndSavesWhatOneThreadDoes) {
  test::TempFolder folder;
  if (!MakeDisk(folder))
    GTEST_SKIP() << "the disk could not be made (mkntfs, mkfs.fat, mkfs.exfat, mke2fs, mkfs.btrfs)";
  const InFolder here(folder.path());
  const std::string serial = Scan("one.log", 1);
  std::set<std::string> kinds;
  for (const test::ScanResultLine& r : test::ScanResults(serial)) kinds.insert(r.kind);
  for (const char* kind : {"raw", "ntfs", "fat32", "exfat", "ext4", "btrfs", "hfs"})
    EXPECT_TRUE(kinds.count(kind)) << kind << "\n" << serial;
  const std::string serialLog = ReadFile(folder / "one.log");
  ASSERT_FALSE(serialLog.empty());
  for (int threads : {2, 4, 10}) {
    const std::string log = "side" + std::to_string(threads) + ".log";
    EXPECT_EQ(Scan(log, threads), serial) << threads << " threads";
    EXPECT_TRUE(ReadFile(folder / log) == serialLog) << threads << " threads: the logs differ";
  }
}

// The HFS+ scanner alone beside the read-ahead: a header it finds is merged
// only after its catalog is read, which waits for the loop thread, so the
// volume keeps its alternate header as on one thread.
TEST(FsDumpParallelScanTest, AnHfsHeaderIsMergedAsOnOneThread) {
  test::TempFolder folder;
  const std::string script = "set -e; cd '" + folder.path().string() + "'; truncate -s 32M disk.img; xz -dc '" +
                             test::FixturePath("external/dfvfs/hfsplus.raw.xz") +
                             "' > g.img; dd if=g.img of=disk.img bs=512 seek=2047 conv=notrunc status=none";
  ASSERT_EQ(std::system(("sh -c \"" + script + "\" > /dev/null 2>&1").c_str()), 0);
  const InFolder here(folder.path());
  std::string logs[2];
  for (const int threads : {1, 3}) {
    int code = -1;
    const std::string log = "hfs" + std::to_string(threads) + ".log";
    test::Dump({"fsdump", "disk.img", "scan", "--kinds", "hfs", "--threads", std::to_string(threads), "--autosave", log},
               code);
    ASSERT_EQ(code, kFsDumpOk) << threads << " threads";
    logs[threads == 1 ? 0 : 1] = ReadFile(folder / log);
  }
  ASSERT_FALSE(logs[0].empty());
  EXPECT_TRUE(logs[0] == logs[1]) << "the logs differ";
}

}  // namespace
}  // namespace zova
