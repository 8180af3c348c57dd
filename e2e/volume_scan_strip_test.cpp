// A FAT32 volume of an MBR disk made by sfdisk, mkfs.fat and mtools: its
// Full Vol. Scan runs in the strip under the volume's panels, showing its
// progress; the volume comes back with its files; and when the volume
// closes with no other tab on the disk, its tab turns into the editor on
// the whole disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kVolumeStart = 4099;  // an odd place, as a hand-made table may give
constexpr int kVolumeSectors = 2097152;

fs::path MakeDisk(const test::TempFolder& folder) {
  const fs::path disk = folder / "disk.img";
  const std::string d = "'" + disk.string() + "'";
  const std::string at = d + "@@" + std::to_string(int64_t(kVolumeStart) * 512);
  std::ofstream(folder / "readme.txt") << "hello\n";
  std::ofstream(folder / "numbers.txt") << std::string(100000, '7');
  test::RunTool("truncate -s 1100M " + d);
  test::RunTool("printf 'start=" + std::to_string(kVolumeStart) + ", size=" + std::to_string(kVolumeSectors) +
                ", type=c\\n' | sfdisk -q " + d);
  test::RunTool("mkfs.fat -F 32 -n ZVFAT32 --offset=" + std::to_string(kVolumeStart) + " " + d + " " +
                std::to_string(kVolumeSectors / 2));
  test::RunTool("mcopy -i " + at + " '" + (folder / "readme.txt").string() + "' ::README.TXT");
  test::RunTool("mmd -i " + at + " ::DOCS");
  test::RunTool("mcopy -i " + at + " '" + (folder / "numbers.txt").string() + "' ::DOCS/NUMBERS.TXT");
  return disk;
}

TEST(VolumeScanStrip, TheScanShowsInTheStripAndTheClosedVolumeLeavesTheEditor) {
  test::TempFolder folder("zova-e2e");
  const fs::path disk = MakeDisk(folder);
  ASSERT_NE(test::RunTool("mdir -i '" + disk.string() + "@@" + std::to_string(int64_t(kVolumeStart) * 512) + "' ::")
                .find("README"),
            std::string::npos)
      << "mtools could not make the volume";
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"));
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(s.waitFor("ZVFAT32"));
  ASSERT_TRUE(WaitForPartitionSearch(s));
  ASSERT_TRUE(ClickOn(s, U"ZVFAT32"));
  ASSERT_TRUE(PressUntilShows(s, {"Enter"}, "README.TXT"));

  // Full Vol. Scan: the volume stays, its raw search asked about by a box
  // that reads its text alone.
  ASSERT_TRUE(ClickOn(s, U"[Full Vol. Scan]"));
  ASSERT_TRUE(s.waitFor("All volume panels and objects will be closed."));
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("Include Raw search"));
  EXPECT_FALSE(Shows(s, "Include Raw search 0"));
  EXPECT_TRUE(Shows(s, "Raw: File Signatures..."));
  s.sendKeys({"Enter"});  // Scan
  ASSERT_TRUE(s.waitFor("Volume Scan (Raw+FAT)", 60s));
  size_t column = 0, row = 0;
  ASSERT_TRUE(FindCell(s, U"Volume Scan (Raw+FAT)", column, row));
  const std::u32string strip = Row(s, row);
  EXPECT_NE(strip.find(U"%"), std::u32string::npos);
  EXPECT_EQ(strip.find(U"\u2551"), std::u32string::npos) << "the strip draws no frame";
  ASSERT_TRUE(s.waitFor("Do you wish to save scan log?", 300s));
  ASSERT_TRUE(ClickOn(s, U"No "));
  ASSERT_TRUE(s.waitFor("Volume Scan (Raw+FAT) 100%"));
  ASSERT_TRUE(s.waitFor("[Update Results]"));
  EXPECT_TRUE(s.waitFor("README.TXT"));
  ASSERT_TRUE(ClickOn(s, U"[Update Results]"));
  EXPECT_TRUE(s.waitFor("README.TXT"));

  // The partitions tab goes; the volume's tab is the disk's last.
  s.sendKeys({"C-F6"});
  ASSERT_TRUE(s.waitFor("MBR"));
  s.sendKeys({"C-w"});
  ASSERT_TRUE(s.waitFor("[Update Results]"));
  // The disk's Full Scan closes the volume.
  s.sendKeys({"F10"});
  std::this_thread::sleep_for(300ms);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("Select Disk / Task..."));
  s.sendKeys({"Right"});
  ASSERT_TRUE(s.waitFor("Full Scan..."));
  ASSERT_TRUE(ClickOn(s, U"Full Scan..."));
  ASSERT_TRUE(s.waitFor("Opened volume will be closed."));
  s.sendKeys({"Enter"});  // Yes
  ASSERT_TRUE(s.waitFor("Do you wish to save scan log?"));
  ASSERT_TRUE(ClickOn(s, U"No "));
  ASSERT_TRUE(s.waitFor("Scan Parameters"));
  s.sendKeys({"Escape"});
  ASSERT_TRUE(s.waitFor("LBA:0"));
  EXPECT_TRUE(Shows(s, "Sectors 0 - 2 252 799 - Drive 0x80"));
  EXPECT_FALSE(Shows(s, "README.TXT"));
  s.sendKeys({"C-q"});
  for (int i = 0; i < 50 && !s.exited(); ++i) {
    if (Shows(s, "Do you wish to quit?")) ClickOn(s, U"Yes ");
    std::this_thread::sleep_for(100ms);
  }
}

}  // namespace
}  // namespace zova::e2e
