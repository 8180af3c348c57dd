// From a volume sector to what owns it, on a FAT32 that mkfs.fat (one
// sector a cluster) and mtools made, as a volume of its own and inside an
// MBR partition: Goto volume sector (Ctrl+Alt+S) on the root directory, then
// Directory Entry (Ctrl+Alt+E) shows the root in the directory view and FS
// Entry (Ctrl+T) the cluster's FAT entry; on a sector of a file's data
// Directory Entry asks for the cluster map first, then shows the file's
// folder on its entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int64_t kVolumeKiB = 70 * 1024;
constexpr size_t kFileBytes = 200000;
constexpr int64_t kInto = 20;  // sectors into the file's data: its 21st cluster
constexpr char kDirectoryView[] = " Name     Ext       Size   Clu";

struct Layout {
  const char* name;
  int64_t volumeStart;  // sectors; 0: the image is the volume
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(((i * 2654435761u) >> 11) ^ 0x5A);
  return bytes;
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
  return v;
}

// The image with the volume, its SUB folder and SUB/FBIG.BIN; empty when a
// tool is missing.
fs::path MakeImage(const test::TempFolder& folder, const Layout& l) {
  if (test::RunTool("command -v mkfs.fat && command -v mcopy && command -v sfdisk").find("sfdisk") ==
      std::string::npos)
    return {};
  folder.WriteBytes("fbig.bin", Pattern(kFileBytes));
  const fs::path disk = folder / "disk.img";
  const std::string d = "'" + disk.string() + "'";
  const std::string at = d + "@@" + std::to_string(l.volumeStart * 512);
  if (l.volumeStart == 0) {
    test::RunTool("mkfs.fat -F 32 -s 1 -n ZVFATJMP -C " + d + " " + std::to_string(kVolumeKiB));
  } else {
    test::RunTool("truncate -s " + std::to_string(kVolumeKiB / 1024 + 2) + "M " + d);
    test::RunTool("printf 'start=" + std::to_string(l.volumeStart) + ", size=" + std::to_string(kVolumeKiB * 2) +
                  ", type=c\\n' | sfdisk -q " + d);
    test::RunTool("mkfs.fat -F 32 -s 1 -n ZVFATJMP --offset=" + std::to_string(l.volumeStart) + " " + d + " " +
                  std::to_string(kVolumeKiB));
  }
  test::RunTool("MTOOLS_SKIP_CHECK=1 mmd -i " + at + " ::SUB && MTOOLS_SKIP_CHECK=1 mcopy -i " + at + " '" +
                (folder / "fbig.bin").string() + "' ::SUB/FBIG.BIN");
  return disk;
}

void GotoVolumeSector(TmuxSession& s, int64_t sector, int64_t lba) {
  s.sendKeys({"C-M-s"});
  ASSERT_TRUE(s.waitFor("Goto volume sector"));
  for (int i = 0; i < 10; ++i) s.sendKeys({"BSpace"});
  s.sendKeys({std::to_string(sector)}, true);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("LBA:" + std::to_string(lba))) << ScreenText(s);
}

class FatOwnerJump : public ::testing::TestWithParam<Layout> {};

TEST_P(FatOwnerJump, FromTheRootAndAFileSectorToTheirDirectoryAndFatEntry) {
  const Layout l = GetParam();
  test::TempFolder folder("zova-e2e");
  const fs::path disk = MakeImage(folder, l);
  if (disk.empty()) GTEST_SKIP() << "mkfs.fat, mtools and sfdisk are needed (dosfstools, mtools, fdisk)";
  const std::vector<uint8_t> image = test::ReadBytes(disk);
  const size_t boot = size_t(l.volumeStart) * 512;
  ASSERT_GT(image.size(), boot + 512);
  // The root directory's first sector, as the boot sector places it.
  const int64_t root = int64_t(Le(image, boot + 14, 2)) + int64_t(image[boot + 16]) * Le(image, boot + 36, 4) +
                       (int64_t(Le(image, boot + 44, 4)) - 2) * image[boot + 13];
  const std::vector<uint8_t> data = Pattern(kFileBytes);
  const auto found = std::search(image.begin(), image.end(), data.begin(), data.begin() + 4096);
  ASSERT_NE(found, image.end()) << "mcopy wrote no data";
  const int64_t file = int64_t(found - image.begin()) / 512 - l.volumeStart + kInto;

  folder.Write("zova.ini", "");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"), 100, 30);
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(s.waitFor("ZVFATJMP"));
  ASSERT_TRUE(WaitForPartitionSearch(s));
  ASSERT_TRUE(ClickOn(s, U"ZVFATJMP"));
  ASSERT_TRUE(PressUntilShows(s, {"Enter"}, "SUB")) << ScreenText(s);

  GotoVolumeSector(s, root, l.volumeStart + root);
  s.sendKeys({"C-M-e"});  // Directory Entry
  ASSERT_TRUE(s.waitFor(kDirectoryView)) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "SUB")) << "the root directory's view";
  s.sendKeys({"M-Left"});
  ASSERT_TRUE(s.waitFor("LBA:" + std::to_string(l.volumeStart + root)));
  s.sendKeys({"C-t"});  // FS Entry
  ASSERT_TRUE(s.waitFor("FAT#1")) << ScreenText(s);
  s.sendKeys({"M-Left"});
  ASSERT_TRUE(s.waitFor("LBA:" + std::to_string(l.volumeStart + root)));

  GotoVolumeSector(s, file, l.volumeStart + file);
  s.sendKeys({"C-M-e"});
  ASSERT_TRUE(s.waitFor("Cluster Map")) << ScreenText(s);
  s.sendKeys({"Enter"});
  std::this_thread::sleep_for(1s);
  if (!Shows(s, kDirectoryView)) s.sendKeys({"C-M-e"});
  ASSERT_TRUE(s.waitFor(kDirectoryView)) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "FBIG")) << "the file's folder on its entry";
  s.sendKeys({"C-q"});
}

INSTANTIATE_TEST_SUITE_P(Layouts, FatOwnerJump,
                         ::testing::Values(Layout{"Volume", 0}, Layout{"MbrPartition", 2048}),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zova::e2e
