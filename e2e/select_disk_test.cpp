#include <gtest/gtest.h>

#include <fstream>
#include <string>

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
        session_({"sh", "-c",
                  "cd '" + WithSettingsFile().string() + "' && exec '" + ZovaBinary() + "' --disk '" +
                      first_.string() + "' --disk '" + second_.string() + "'"}) {}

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
  void ExpectPartitionsOfTheSecondDisk() {
    ASSERT_TRUE(session_.waitFor("Partitions"));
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
  session_.sendKeys({"Escape"});
  ASSERT_TRUE(session_.waitFor("Disk  Tools  Windows  Editor  Help"));
  session_.sendKeys({"C-q"});
}

TEST_F(SelectDiskSession, TheSecondDiskIsChosenByMouse) {
  OpenBiosList();
  ASSERT_TRUE(ClickOn(session_, U"Drive 0x81"));  // the second disk's row
  ASSERT_TRUE(ClickOn(session_, U"OK"));
  ExpectPartitionsOfTheSecondDisk();
  session_.sendKeys({"Escape"});
  session_.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
