// Recoveries from real FAT and NTFS images through the program's own
// dialogs in the built-in English language, answered by keys from what the
// screen shows, into destinations that refuse what is written: a disk that
// fills up and a folder where nothing can be created.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/recovery_shell_test_support.h"
#include "fs/fat/fat_facts.h"
#include "fs/ntfs/ntfs_facts.h"
#include "host/machine.h"
#include "recovery/recovery_test_support.h"

namespace zova {
namespace {

namespace fs = std::filesystem;
using test::kEnter;
using test::kYes;
using test::ScreenDriver;

// Nothing can be made on the destination: every directory or file create
// is refused as DOS refuses it on a write-protected folder.
class CreatesRefused {
 public:
  explicit CreatesRefused(Machine& machine) {
    machine.setInterruptService(0x21, [&machine](RealModeRegs& r) {
      constexpr uint8_t kMakeDir = 0x39, kCreate = 0x3C, kCreateNew = 0x5B, kExtendedOpen = 0x6C;
      constexpr uint8_t kLongNames = 0x71;
      constexpr uint16_t kActionCreate = 0x10;
      constexpr uint16_t kAccessDenied = 5;
      const uint8_t function = r.ah() == kLongNames ? uint8_t(r.al()) : r.ah();
      const bool creates = function == kMakeDir || function == kCreate || function == kCreateNew ||
                           (function == kExtendedOpen && (r.dx() & kActionCreate));
      if (!creates) return machine.dos().int21(r);
      r.setAx(kAccessDenied);
      r.setCarry(true);
    });
  }
};

// The rules of every recovery: the Recover dialog's own button, the
// different-disk question, and the summary at the end.
void CommonRules(ScreenDriver& driver) {
  driver.On("Recover to a directory on another disk:", {kEnter});
  driver.On("different disk?", {kYes});
  driver.On("Total files recovered:", {kEnter});
}

std::string RowOf(const std::string& screen, const std::string& text) {
  const size_t at = screen.find(text);
  if (at == std::string::npos) return "";
  const size_t start = screen.rfind('\n', at) + 1;
  return screen.substr(start, screen.find('\n', at) - start);
}

class RecoveryNtfsDialogsTest : public test::RecoveryShellTest {
 protected:
  RecoveryNtfsDialogsTest() : RecoveryShellTest("local/ntfs.img.xz") {}
};
using RecoveryFatDialogsTest = test::RecoveryShellTest;

TEST_F(RecoveryNtfsDialogsTest, AReadOnlyDestinationNamesTheDirectoryAndTheRunEnds) {
  FsVolume* volume = Open(kFsNtfs);
  ASSERT_NE(volume, nullptr);
  CreatesRefused refused(TestMachine());
  ScreenDriver driver;
  CommonRules(driver);
  // Enter each time: what is proposed must end the questions.
  driver.On("Could not create directory", {kEnter}, 6);
  driver.On("Rename directory", {kEnter}, 6);
  driver.On("Could not create", {kEnter}, 100);
  driver.On("Rename file", {kEnter}, 100);
  driver.On("Continue recovery to:", {kEnter}, 6);
  RecoverThroughDialogs(*volume, driver);
  EXPECT_TRUE(driver.unanswered.empty()) << driver.unanswered.front();
  EXPECT_EQ(driver.Answered("Total files recovered:"), 1) << "the run ended";
  const std::string& box = driver.FirstScreen("Could not create directory");
  ASSERT_FALSE(box.empty());
  // The directory that failed, named once: "[D:\a\b]" for b, never "[D:\a\b\b]".
  std::string place = RowOf(box, "[D:\\");
  place = place.substr(place.find("[D:\\") + 1);
  place = place.substr(0, place.find(']'));
  const size_t last = place.rfind('\\');
  const size_t before = place.rfind('\\', last - 1);
  ASSERT_NE(before, std::string::npos) << place;
  EXPECT_NE(place.substr(before, last - before), place.substr(last)) << box;
  EXPECT_NE(box.find("Could not make directory. Error 0x"), std::string::npos) << "why\n" << box;
  EXPECT_NE(RowOf(box, "Skip all").find("7"), std::string::npos) << box;
  EXPECT_NE(RowOf(box, "Action...").find("OK"), std::string::npos) << box;
  EXPECT_LE(driver.Answered("Could not create directory"), 2);
  EXPECT_TRUE(test::OutputTree(Output()).empty());
  const std::string summary = driver.FirstScreen("Total files recovered:");
  const std::string skipped = RowOf(summary, "Files skipped:");
  EXPECT_TRUE(!skipped.empty() && skipped.find("[0 ") == std::string::npos) << "the end says what failed\n" << summary;
}

TEST_F(RecoveryFatDialogsTest, AFullDestinationLeavesNoIncompleteFile) {
  FsVolume* volume = Open(kFsFat);
  ASSERT_NE(volume, nullptr);
  // Room for the small files and part of the big one.
  test::DiskFullHook full(TestMachine(), 200000);
  ScreenDriver driver;
  CommonRules(driver);
  // "Could not write" tells why below its lines, in the words of the other box.
  driver.On("Could not write", {kEnter}, 20);
  driver.On("Can't write more", {kEnter}, 20);
  driver.On("Continue recovery to:", {kEnter}, 20);
  RecoverThroughDialogs(*volume, driver);
  EXPECT_TRUE(driver.unanswered.empty()) << driver.unanswered.front();
  ASSERT_EQ(driver.Answered("Total files recovered:"), 1) << "the run ended";
  const std::string& box = driver.FirstScreen("Could not write");
  ASSERT_FALSE(box.empty());
  EXPECT_NE(box.find("D:\\$Root\\"), std::string::npos) << "the file is named\n" << box;
  EXPECT_NE(box.find("Can't write more"), std::string::npos) << "and why\n" << box;
  // Every file that came out is whole (names outside the code page come out
  // substituted); the others are gone, parts and all.
  std::set<std::string> whole;
  for (const auto& [path, l] : test::Md5Listing(test::FixturePath("local/fat16.md5.txt"))) whole.insert(l.md5);
  const auto tree = test::OutputTree(Output());
  EXPECT_FALSE(tree.empty());
  for (const auto& [path, md5] : tree) EXPECT_TRUE(whole.count(md5)) << path << " is incomplete";
  EXPECT_EQ(tree.count("$Root/photos/random-big.bin"), 0u);
  const std::string summary = driver.FirstScreen("Total files recovered:");
  const std::string skipped = RowOf(summary, "Files skipped:");
  EXPECT_TRUE(!skipped.empty() && skipped.find("[0 ") == std::string::npos) << "the end says what failed\n" << summary;
}

}  // namespace
}  // namespace zova
