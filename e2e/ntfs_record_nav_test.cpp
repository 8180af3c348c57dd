// The links of the editor's NTFS views on the NTFS fixture: a file's MFT
// record (Ctrl+T), from its header line back to the file's data, and from
// the "Directory" line of a $FILE_NAME to the directory's index.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

TEST(NtfsRecordNav, FromTheFileToItsRecordAndOnToItsDirectory) {
  test::TempFolder folder("zova-e2e");
  const std::filesystem::path disk = folder.Unpack("local/ntfs.img.xz", "ntfs.img");
  ASSERT_FALSE(disk.empty());
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"),
                100, 30);
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(s.waitFor("NTFSVOL"));
  ASSERT_TRUE(WaitForPartitionSearch(s));
  // The volume is the last row; the first key gives the list its cursor.
  s.sendKeys({"End", "End", "Enter"});
  ASSERT_TRUE(s.waitFor("README.TXT")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("$Root")) << ScreenText(s);
  // The file's data in hex; the panel may still be reading the volume and
  // not take the first click, so the choice is made again until it shows.
  // The Enter waits until the click is surely taken (and is no part of a
  // double click): sent at once, it could come first and open the row the
  // cursor stood on.
  for (int tries = 0; tries < 5 && !Shows(s, "Test vol"); ++tries) {
    if (!ClickOn(s, U"README.TXT")) break;
    std::this_thread::sleep_for(kPastDoubleClick);
    s.sendKeys({"Enter"});
    s.waitFor("Test vol", std::chrono::seconds(3));
  }
  ASSERT_TRUE(s.waitFor("Test vol")) << ScreenText(s);
  s.sendKeys({"C-t"});  // FS Entry: its MFT record
  ASSERT_TRUE(s.waitFor("MFT No: 71"));
  EXPECT_TRUE(s.waitFor("$FILE_NAME: "));
  EXPECT_TRUE(Shows(s, "File \"$MFT\"")) << "the title names the records' file";
  s.sendKeys({"Enter"});  // on the header line: the file of the record
  ASSERT_TRUE(s.waitFor("Test vol"));
  EXPECT_FALSE(Shows(s, "MFT No: 71"));
  s.sendKeys({"M-Left"});  // back to the record
  ASSERT_TRUE(s.waitFor("MFT No: 71"));
  // README.TXT's $FILE_NAME opened, then its "Directory" line.
  s.sendKeys({"Down", "Down", "Down", "Space"});
  ASSERT_TRUE(s.waitFor("FileName: README.TXT"));
  s.sendKeys({"Down", "Down"});
  ASSERT_TRUE(s.waitFor("Directory: 5 (5)"));
  s.sendKeys({"Enter"});  // the root's index, on README.TXT's entry
  ASSERT_TRUE(s.waitFor("NTFS Directory"));
  EXPECT_TRUE(Shows(s, "File \".\""));
  s.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
