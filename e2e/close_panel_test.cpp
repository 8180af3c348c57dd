// A FAT16 volume of an MBR disk made by sfdisk, mkfs.fat and mtools, its
// panels closed one at a time: Ctrl+F2 on the file panel closes it alone,
// Ctrl+F1 on the tree closes the volume after its question, and closing
// the last panel that shows the disk closes the disk after its question.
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

constexpr int kVolumeStart = 2048;
constexpr int kVolumeSectors = 129024;
constexpr char kCloseVolume[] = "Opened volume will be closed.";
constexpr char kCloseDevice[] = "Do you wish to quit working with the current device?";

fs::path MakeDisk(const test::TempFolder& folder) {
  const fs::path disk = folder / "disk.img";
  const std::string d = "'" + disk.string() + "'";
  const std::string at = d + "@@" + std::to_string(int64_t(kVolumeStart) * 512);
  std::ofstream(folder / "readme.txt") << "hello\n";
  test::RunTool("truncate -s 64M " + d);
  test::RunTool("printf 'start=" + std::to_string(kVolumeStart) + ", size=" + std::to_string(kVolumeSectors) +
                ", type=6\\n' | sfdisk -q " + d);
  test::RunTool("mkfs.fat -F 16 -n ZVCLOSE --offset=" + std::to_string(kVolumeStart) + " " + d + " " +
                std::to_string(kVolumeSectors / 2));
  test::RunTool("mcopy -i " + at + " '" + (folder / "readme.txt").string() + "' ::README.TXT");
  test::RunTool("mmd -i " + at + " ::DOCS");
  return disk;
}

// The partitions tab of the disk, its volume opened in a tab of its own.
bool OpenVolume(TmuxSession& s) {
  return s.waitFor("ZVCLOSE") && ClickOn(s, U"ZVCLOSE") && PressUntilShows(s, {"Enter"}, "README.TXT") &&
         s.waitFor("$Volume - FAT");
}

void Quit(TmuxSession& s) {
  s.sendKeys({"C-q"});
  for (int i = 0; i < 50 && !s.exited(); ++i) {
    if (Shows(s, "Do you wish to quit?")) ClickOn(s, U"Yes ");
    std::this_thread::sleep_for(100ms);
  }
}

TEST(ClosePanel, TheFilePanelThenTheTreeCloseTheVolumeAfterItsQuestion) {
  test::TempFolder folder("zova-e2e");
  const fs::path disk = MakeDisk(folder);
  ASSERT_NE(test::RunTool("mdir -i '" + disk.string() + "@@" + std::to_string(int64_t(kVolumeStart) * 512) + "' ::")
                .find("README"),
            std::string::npos)
      << "mtools could not make the volume";
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"), 100, 32);
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(OpenVolume(s));

  // The first Ctrl+F2 brings the file panel forward, the second closes it;
  // the tree stays with its folder.
  s.sendKeys({"C-F2"});
  ASSERT_TRUE(s.waitFor("$Root (DOCS, ...)"));
  s.sendKeys({"C-F2"});
  for (int i = 0; i < 50 && Shows(s, "$Root (DOCS, ...)"); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(Shows(s, "$Root (DOCS, ...)"));
  EXPECT_FALSE(Shows(s, "README.TXT"));
  EXPECT_TRUE(Shows(s, "[>] DOCS"));

  // Ctrl+F1 on the tree asks; No keeps the volume, Yes closes it and the
  // partitions tab is what shows the disk.
  s.sendKeys({"C-F1"});
  ASSERT_TRUE(s.waitFor(kCloseVolume));
  s.sendKeys({"Escape"});
  for (int i = 0; i < 50 && Shows(s, kCloseVolume); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Shows(s, "[>] DOCS"));
  s.sendKeys({"C-F1"});
  ASSERT_TRUE(s.waitFor(kCloseVolume));
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("[Open Volume]"));
  EXPECT_FALSE(Shows(s, "DOCS"));
  EXPECT_FALSE(Shows(s, "$Volume - FAT"));
  Quit(s);
}

TEST(ClosePanel, TheDisksLastPanelClosesTheDiskAfterItsQuestion) {
  test::TempFolder folder("zova-e2e");
  const fs::path disk = MakeDisk(folder);
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"), 100, 32);
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(OpenVolume(s));

  // The partitions tab goes; the file panel moves to a tab of its own and
  // the tree's tab goes: the file panel is all that shows the disk.
  s.sendKeys({"C-F6"});
  ASSERT_TRUE(s.waitFor("[Open Volume]"));
  s.sendKeys({"C-w"});
  ASSERT_TRUE(s.waitFor("[Full Vol. Scan]"));
  s.sendKeys({"C-F2"});
  ASSERT_TRUE(s.waitFor("$Root (DOCS, ...)"));
  ASSERT_TRUE(ClickOn(s, U"Windows"));
  ASSERT_TRUE(s.waitFor("Move to a New Tab"));
  ASSERT_TRUE(ClickOn(s, U"Move to a New Tab"));
  ASSERT_TRUE(s.waitFor("Attribu"));  // the file panel at the tab's full width
  s.sendKeys({"C-F6"});
  ASSERT_TRUE(s.waitFor("[Full Vol. Scan]"));
  s.sendKeys({"C-w"});
  for (int i = 0; i < 50 && Shows(s, "[Full Vol. Scan]"); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(s.waitFor("$Root (DOCS, ...)"));

  s.sendKeys({"C-F2"});
  ASSERT_TRUE(s.waitFor(kCloseDevice));
  s.sendKeys({"Escape"});
  for (int i = 0; i < 50 && Shows(s, kCloseDevice); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Shows(s, "$Root (DOCS, ...)")) << "No keeps the disk";
  s.sendKeys({"C-F2"});
  ASSERT_TRUE(s.waitFor(kCloseDevice));
  s.sendKeys({"Enter"});
  for (int i = 0; i < 50 && Shows(s, "$Root (DOCS, ...)"); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(Shows(s, "$Root (DOCS, ...)"));
  EXPECT_FALSE(Shows(s, "\u2554")) << "no tab is left";
  Quit(s);
}

}  // namespace
}  // namespace zova::e2e
