#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

// An NTFS volume opened from the partitions window shows its assembled
// tree: deleted folders flagged where they were, and a file's alternate
// streams beside it.
TEST(NtfsVolume, OpensWithItsDeletedItemsAndStreams) {
  test::TempFolder folder("zova-e2e");
  const std::filesystem::path disk = folder.Unpack("local/ntfs.img.xz", "ntfs.img");
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession session(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"),
                      100, 30);
  ASSERT_TRUE(OpenBiosDisks(session));
  session.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(session.waitFor("Open Volume"));
  ASSERT_TRUE(session.waitFor("NTFSVOL"));
  ASSERT_TRUE(WaitForPartitionSearch(session));
  // The volume is the last row; the first key gives the list its cursor.
  session.sendKeys({"End", "End", "Enter"});
  // The volume's root in the file list, the tree beside it.
  ASSERT_TRUE(session.waitFor("README.TXT"));
  ASSERT_TRUE(session.waitFor("$Root"));
  session.sendKeys({"Tab", "End"});
  ASSERT_TRUE(session.waitFor("with-streams.txt:bigs"));
  ASSERT_TRUE(session.waitFor("with-streams.txt:Zone"));
  // Into "deleted": its folder and files are flagged removed.
  session.sendKeys({"Home", "Down", "Down", "Enter"});
  ASSERT_TRUE(session.waitFor("old folder"));
  size_t column = 0, row = 0;
  ASSERT_TRUE(FindCell(session, U"old folder", column, row));
  EXPECT_NE(Row(session, row).find(U"(x) old folder"), std::u32string::npos);
  ASSERT_TRUE(FindCell(session, U"deleted-file.txt", column, row));
  EXPECT_NE(Row(session, row).find(U" x  deleted-file.txt"), std::u32string::npos);
  session.sendKeys({"C-q"});
}

bool GoneFrom(const TmuxSession& session, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Shows(session, text)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A folder made by the NTFS tools shows at once; undoing the disk's changes
// lists the open folder again as the disk now reads, every other folder
// still under its own name.
TEST(NtfsVolume, UndoingAToolRunListsTheFolderAgain) {
  test::TempFolder folder("zova-e2e");
  const std::filesystem::path disk = folder.Unpack("local/ntfs.img.xz", "ntfs.img");
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession session(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + ",rw'"),
                      100, 30);
  ASSERT_TRUE(OpenBiosDisks(session));
  // Writing allowed in the device's parameters, then its partitions.
  session.sendKeys({"Tab", "Down", "Tab", "Tab", "Enter"});
  ASSERT_TRUE(session.waitFor("Device I/O parameters"));
  session.sendKeys({"M-w"});
  ASSERT_TRUE(session.waitFor("I understand the risks"));
  session.sendKeys({"BTab", "Space", "Tab", "Enter"});
  ASSERT_TRUE(GoneFrom(session, "I understand the risks"));
  session.sendKeys({"Enter"});
  ASSERT_TRUE(GoneFrom(session, "Device I/O parameters"));
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitFor("NTFSVOL"));
  ASSERT_TRUE(WaitForPartitionSearch(session));
  // The volume is the last row; the first key gives the list its cursor.
  session.sendKeys({"End", "End", "Enter"});
  ASSERT_TRUE(session.waitFor("README.TXT"));
  ASSERT_TRUE(session.waitFor("$Root"));
  // Tools > NTFS Tools > Create Directory... in the root listed.
  session.sendKeys({"Tab", "M-t"});
  ASSERT_TRUE(session.waitFor("NTFS Tools (write mode)"));
  // Past Reopen Volume Parameters, which a volume opened with stored parameters enables.
  session.sendKeys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(session.waitFor("Create Directory..."));
  session.sendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(session.waitFor("Enter new directory name"));
  session.sendKeys({"NEWDIR"}, true);
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitFor("[>] NEWDIR"));
  // Disk > Undo Changes.
  session.sendKeys({"M-d"});
  ASSERT_TRUE(session.waitFor("Undo Changes"));
  session.sendKeys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Enter"});
  EXPECT_TRUE(GoneFrom(session, "NEWDIR"));
  EXPECT_TRUE(session.waitFor("[>] photos"));
  // The list may still be filling in when the folder shows.
  ASSERT_TRUE(session.waitFor("README.TXT")) << ScreenText(session);
  size_t column = 0, row = 0;
  ASSERT_TRUE(FindCell(session, U"README.TXT", column, row));
  EXPECT_EQ(Row(session, row).find(U"[>] README.TXT"), std::u32string::npos) << "a file is shown as a file";
  session.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
