/*
 * Drives zova's Copy Sectors dialog through a terminal session, by keys and by clicks on text
 * found on the screen. The fixture's tests cover opening and closing the dialog and the sector
 * range it proposes from the disk editor. The last test sets up its own folder and session, copies
 * a whole floppy image to a file and compares that file and the copy log with what the disk holds.
 * Steps wait for text to appear before the next key goes out, because the program runs in its own
 * process and draws in its own time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

// zova with one fixture disk; Copy Sectors from its accelerator.
class CopySectorsSession : public ::testing::Test {
 protected:
  CopySectorsSession()
      : disk_(folder_.Unpack("local/fat12.img.xz", "fat12.img")),
        session_(ZovaCommand(Settings().string(), "--disk '" + disk_.string() + "'")) {}

  // Leaves an empty zova.ini in the folder before the program starts there. It runs while session_
  // is being initialised and so may use only members declared above it.
  const std::filesystem::path& Settings() const {
    std::ofstream(folder_.path() / "zova.ini");
    return folder_.path();
  }

  // The declaration order matters: the folder must exist before the image is unpacked into it, and
  // the image's path must be known before the session's command line is built.
  test::TempFolder folder_{"zova-e2e"};
  std::filesystem::path disk_;
  TmuxSession session_;
};

TEST_F(CopySectorsSession, TheDialogOpensFromTheMenuCommandAndCloses) {
  ASSERT_TRUE(session_.waitFor("Select Language"));
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("Disk  Tools  Windows  Editor  Help"));
  session_.sendKeys({"C-M-w"});
  ASSERT_TRUE(session_.waitFor("Source and Destination"));
  EXPECT_TRUE(Shows(session_, "Start Sector:"));
  EXPECT_TRUE(Shows(session_, "Destination"));
  session_.sendKeys({"Escape"});
  // waitFor waits for text to appear; for text to go away the screen is polled, for ten seconds at
  // most.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Shows(session_, "Source and Destination") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Shows(session_, "Source and Destination"));
}

// From the disk editor the dialog proposes the sector under the cursor.
TEST_F(CopySectorsSession, TheEditorsCursorSectorIsTheProposedSource) {
  ASSERT_TRUE(OpenBiosDisks(session_));
  session_.sendKeys({"Tab", "Down", "Enter"});
  // The partitions panel with its volume row, which the editor replaces.
  ASSERT_TRUE(session_.waitFor("FLOPPY144"));
  ASSERT_TRUE(WaitForPartitionSearch(session_));
  session_.sendKeys({"C-M-p"});
  ASSERT_TRUE(session_.waitFor("block: 0"));
  // Pages down until the cursor's block is 3. The pause lets the screen follow each key, and the
  // limit of 40 ends the loop if the block never shows.
  for (int i = 0; i < 40 && !Shows(session_, "block: 3"); ++i) {
    session_.sendKeys({"PageDown"});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(session_.waitFor("block: 3"));
  session_.sendKeys({"C-M-w"});
  ASSERT_TRUE(session_.waitFor("Source and Destination"));
  // Start and end are both 3: the proposal is the one sector under the cursor.
  EXPECT_TRUE(Shows(session_, "Start Sector:       3"));
  EXPECT_TRUE(Shows(session_, "End Sector:         3"));
  session_.sendKeys({"Escape"});
}

// A whole disk copied to a file through the dialogs, with a copy log: the
// file holds the disk's bytes and the log one copied range over all of it.
TEST(CopySectorsRun, AWholeDiskCopiedToAFileHoldsTheDisk) {
  test::TempFolder folder("zova-e2e-copy");
  const std::filesystem::path disk = folder.Unpack("local/fat12.img.xz", "fat12.img");
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(),
                            "--disk '" + disk.string() + "' --drive 'C=" + folder.path().string() + "'"),
                100, 30);
  ASSERT_TRUE(s.waitFor("Select Language"));
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("Disk  Tools  Windows  Editor  Help"));
  s.sendKeys({"C-M-w"});
  ASSERT_TRUE(s.waitFor("Source and Destination"));
  ASSERT_TRUE(ClickOn(s, U"Device..."));
  ASSERT_TRUE(s.waitFor("Select Disk / Task"));
  s.sendKeys({"Enter"});  // BIOS Services
  ASSERT_TRUE(s.waitFor("Drive 0x80"));
  ASSERT_TRUE(ClickOn(s, U"Drive 0x80"));
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("Number of Sectors:  2880"));
  // The destination's File..., on the row below the source's.
  size_t x = 0, y = 0;
  // FindCell gives the place of the first "File...", the source's; searching from the row after it
  // finds the destination's.
  ASSERT_TRUE(FindCell(s, U"File...", x, y));
  ASSERT_TRUE(ClickOn(s, U"File...", y + 1));
  ASSERT_TRUE(s.waitFor("Write to File"));
  ASSERT_TRUE(ClickOn(s, U"Save "));
  // The proposed name is made up of the drive 80, the first sector 0 and the count 2880.
  ASSERT_TRUE(s.waitFor("C:\\hdd80_lba0_2880.bin"));
  ASSERT_TRUE(ClickOn(s, U"Parameters"));
  ASSERT_TRUE(s.waitFor("Log File:"));
  ASSERT_TRUE(ClickOn(s, U"[ ] Log File:"));
  ASSERT_TRUE(s.waitFor("File name:"));
  s.sendKeys({"C-a"});
  s.sendKeys({"C:\\copy.log"}, true);
  ASSERT_TRUE(ClickOn(s, U"Save "));
  ASSERT_TRUE(s.waitFor("[x] Log File:"));
  ASSERT_TRUE(ClickOn(s, U"OK  "));
  ASSERT_TRUE(s.waitFor("Do you wish to write the source"));
  s.sendKeys({"Enter"});
  // 2880 sectors of 512 bytes are 1,474,560 bytes, shown as 1.47 MB. The longer limit leaves time
  // for the copy itself.
  ASSERT_TRUE(s.waitFor("Successfully read: 2 880 (1.47 MB)", std::chrono::seconds(30)));
  EXPECT_TRUE(Shows(s, "Left:              0 (0)"));
  s.sendKeys({"Enter"});
  EXPECT_EQ(test::ReadBytes(folder.path() / "hdd80_lba0_2880.bin"), test::ReadBytes(disk));
  std::ifstream in(folder.path() / "copy.log", std::ios::binary);
  std::vector<std::string> ranges;
  // Joins the words of each log line with single spaces, so column padding and a carriage return
  // at the end do not count.
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, spaced;
    while (words >> word) spaced += (spaced.empty() ? "" : " ") + word;
    // Lines starting with E are kept as well, so that one in the log makes the comparison fail.
    if (spaced.rfind("C ", 0) == 0 || spaced.rfind("E ", 0) == 0) ranges.push_back(spaced);
  }
  EXPECT_EQ(ranges, std::vector<std::string>{"C 1 > > 0 : 2880"});
}

}  // namespace
}  // namespace zova::e2e
