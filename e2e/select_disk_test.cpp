#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

// zova with two fixture disks, as the README's run command starts it.
class SelectDiskSession : public ::testing::Test {
 protected:
  SelectDiskSession()
      : first_(folder_.Unpack("local/fat12.img.xz", "fat12.img")),
        second_(folder_.Unpack("local/mbr-disk.img.xz", "mbr-disk.img")),
        session_(ZovaCommand(WithSettingsFile().string(),
                             "--disk '" + first_.string() + "' --disk '" + second_.string() + "'")) {}

  // An empty zova.ini in the working folder takes what the first start
  // writes, so nothing lands beside the binary.
  const std::filesystem::path& WithSettingsFile() const {
    std::ofstream(folder_.path() / "zova.ini");
    return folder_.path();
  }

  // Select Disk / Task, then the BIOS disks listed.
  void OpenBiosList() {
    ASSERT_TRUE(session_.waitFor("Select Language"));
    session_.sendKeys({"Enter"});  // the language offered
    ASSERT_TRUE(session_.waitFor("Disk  Tools  Windows  Editor  Help"));
    session_.sendKeys({"C-d"});
    ASSERT_TRUE(session_.waitFor("Select Disk / Task"));
    session_.sendKeys({"Enter"});  // "BIOS Services"
    ASSERT_TRUE(session_.waitFor("Drive 0x81"));
  }
  // Waits until no row shows text.
  bool Gone(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Shows(session_, text)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  void ExpectPartitionsOfTheSecondDisk() {
    ASSERT_TRUE(session_.waitFor("Open Volume"));
    EXPECT_TRUE(session_.waitFor("18431"));  // the FAT16 partition's end, as mmls lists it
    EXPECT_TRUE(Shows(session_, "34815"));
  }

  test::TempFolder folder_{"zova-e2e"};
  std::filesystem::path first_;
  std::filesystem::path second_;
  TmuxSession session_;
};

TEST_F(SelectDiskSession, TheSecondDiskIsChosenByKeys) {
  OpenBiosList();
  session_.sendKeys({"Tab", "Down", "Down", "Enter"});
  ExpectPartitionsOfTheSecondDisk();
  // The disk stays open in its tab; the first disk opens in a second one.
  ASSERT_TRUE(PressUntilShows(session_, {"C-d"}, "Select Disk / Task"));
  session_.sendKeys({"Up", "Enter"});  // the dialog comes back on the disk chosen last
  ASSERT_TRUE(Gone("Select Disk / Task"));
  EXPECT_TRUE(session_.waitFor("Drive 0x80 - "));  // the first row of its partitions
  // Two tabs, each named by its partitions panel.
  const std::u32string tabs = Row(session_, 1);
  const size_t first = tabs.find(U"Partitions");
  ASSERT_NE(first, std::u32string::npos);
  EXPECT_NE(tabs.find(U"Partitions", first + 1), std::u32string::npos);
  // Closing the active tab lets its disk go; the other one stays.
  session_.sendKeys({"C-w"});
  ASSERT_TRUE(session_.waitFor("Do you wish to quit working with the current device?"));
  session_.sendKeys({"Enter"});
  EXPECT_TRUE(Gone("Drive 0x80"));
  session_.sendKeys({"C-q"});
}

TEST_F(SelectDiskSession, TheSecondDiskIsChosenByMouse) {
  OpenBiosList();
  ASSERT_TRUE(ClickOn(session_, U"Drive 0x81"));  // the second disk's row
  ASSERT_TRUE(ClickOn(session_, U"Open"));  // the shell's Select Disk opens what it chose
  ExpectPartitionsOfTheSecondDisk();
  session_.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
