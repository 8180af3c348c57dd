#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

// Moves that scroll the file list far enough right to show the times.
constexpr int kScrollToTimes = 12;
// A menu's current entry stands on a black background.
const std::string kCurrentEntry = "\x1b[40m";
constexpr int kMenuEntriesMax = 30;

// A FAT16 volume on its own, or as the first partition of an MBR disk, in a
// terminal of the given size.
struct Browse {
  const char* fixture;
  const char* partition;  // the row of the partitions window to open
  int columns;
  int rows;
};

void PrintTo(const Browse& b, std::ostream* os) {
  *os << b.partition << " at " << b.columns << "x" << b.rows;
}

std::string Name(const ::testing::TestParamInfo<Browse>& info) {
  const std::string image = std::string(info.param.fixture).find("mbr") != std::string::npos ? "MbrDisk" : "Fat16";
  return image + "_" + std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
}

// The row on which text shows, or -1.
int RowOf(const TmuxSession& s, const std::string& text) {
  const std::vector<std::string> rows = s.capture();
  for (size_t r = 0; r < rows.size(); ++r)
    if (rows[r].find(text) != std::string::npos) return int(r);
  return -1;
}

class FatBrowseSession : public ::testing::TestWithParam<Browse> {
 protected:
  FatBrowseSession()
      : disk_(folder_.Unpack(GetParam().fixture, "disk.img")),
        session_(ZovaCommand(WithSettingsFile().string(), "--disk '" + disk_.string() + "'"),
                 GetParam().columns, GetParam().rows) {}

  const std::filesystem::path& WithSettingsFile() const {
    std::ofstream(folder_.path() / "zova.ini");
    return folder_.path();
  }
  // Select Disk, the only drive, then Enter on the partition's row. A key
  // sent while the partition search still runs is not taken, so the row is
  // chosen again until the volume opens.
  void OpenTheVolume() {
    ASSERT_TRUE(session_.started());
    ASSERT_TRUE(OpenBiosDisks(session_));
    session_.sendKeys({"Tab", "Enter"});
    ASSERT_TRUE(session_.waitFor("Open Volume"));
    const std::string partition = GetParam().partition;
    ASSERT_TRUE(session_.waitFor(partition));
    const std::u32string cells = Cells(partition);
    for (int tries = 0; tries < 5 && !Shows(session_, "README.TXT"); ++tries) {
      ASSERT_TRUE(ClickOn(session_, cells));
      std::this_thread::sleep_for(kPastDoubleClick);
      session_.sendKeys({"Enter"});
      session_.waitFor("README.TXT", std::chrono::seconds(3));
    }
    ASSERT_TRUE(session_.waitFor("$Root"));
    ASSERT_TRUE(Shows(session_, "README.TXT"));
  }
  // From the tree, which has the focus when the volume opens, to the file
  // list, and onto the listed row of the given name.
  void FocusRow(const std::string& name) {
    const int top = RowOf(session_, "[..]");
    const int row = RowOf(session_, name);
    ASSERT_GE(top, 0);
    ASSERT_GT(row, top);
    session_.sendKeys({"Home"});
    for (int i = top; i < row; ++i) session_.sendKeys({"Down"});
  }
  // The row of README.TXT as drawn, with its colours.
  std::string StyledReadme() const {
    const int row = RowOf(session_, "README.TXT");
    if (row < 0) return {};
    return session_.captureStyled()[size_t(row)];
  }
  void Click(const char32_t* text) {
    ASSERT_TRUE(ClickOn(session_, text));
    std::this_thread::sleep_for(kPastDoubleClick);
  }
  void Quit() { session_.sendKeys({"C-q"}); }
  // Waits until no row shows the text; false on timeout.
  bool WaitGone(const std::string& text) const {
    for (int i = 0; i < 50; ++i) {
      if (!Shows(session_, text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The entry of an open menu that is drawn as the current one.
  bool Current(const std::string& entry) const {
    for (const std::string& row : session_.captureStyled())
      if (row.find(kCurrentEntry + (" " + entry)) != std::string::npos ||
          row.find(kCurrentEntry + ("=" + entry)) != std::string::npos)
        return true;
    return false;
  }
  // Steps down the open menu until the entry is current, then chooses it.
  void Choose(const std::string& entry) {
    for (int i = 0; i < kMenuEntriesMax && !Current(entry); ++i) {
      session_.sendKeys({"Down"});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(Current(entry)) << entry;
    session_.sendKeys({"Enter"});
  }
  // The row menu of the file list opens from the keyboard.
  void RowMenu() {
    session_.sendKeys({"S-F10"});
    ASSERT_TRUE(session_.waitFor("Sort by Write Date"));
  }
  void RightClick(size_t column, size_t row) {
    const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
    session_.sendKeys({"\x1b[<2;" + at + "M\x1b[<2;" + at + "m"}, true);
  }

  test::TempFolder folder_{"zova-e2e-fat"};
  std::filesystem::path disk_;
  TmuxSession session_;
};

TEST_P(FatBrowseSession, TheVolumeShowsItsFoldersFilesAndDeletedItems) {
  OpenTheVolume();
  for (const char* folder : {"[+][>] docs", "[+][>] photos", "[+][>] frag", "deleted"})
    EXPECT_TRUE(Shows(session_, folder)) << folder;
  const int readme = RowOf(session_, "README.TXT");
  ASSERT_GE(readme, 0);
  EXPECT_NE(session_.capture()[size_t(readme)].find("68 2024-03-15"), std::string::npos);

  session_.sendKeys({"Tab"});  // from the tree to the file list
  for (int i = 0; i < kScrollToTimes; ++i) session_.sendKeys({"Right"});
  EXPECT_TRUE(session_.waitFor("68 2024-03-15 12:34"));
  for (int i = 0; i < kScrollToTimes; ++i) session_.sendKeys({"Left"});
  ASSERT_TRUE(session_.waitFor("README.TXT"));

  FocusRow("deleted");
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor(" x  deleted-file.txt"));
  EXPECT_TRUE(Shows(session_, " x  Deleted long name doc"));
  EXPECT_TRUE(Shows(session_, "old folder"));
  session_.sendKeys({"Home", "Enter"});  // back up
  ASSERT_TRUE(session_.waitFor("README.TXT"));
  EXPECT_TRUE(session_.waitFor("[+][x] deleted")) << "the tree shows the folder holds deleted items";
  Quit();
}

// Size and name order the files alone; the folders' write dates differ:
// frag was written last.
TEST_P(FatBrowseSession, HeaderClicksSortByNameSizeAndDate) {
  OpenTheVolume();
  session_.sendKeys({"Tab"});
  Click(U"Size");
  ASSERT_TRUE(session_.waitFor("Size^"));
  const char* const bySize[] = {"empty.txt", "README.TXT", "A long file name", "fragmented.bin"};
  for (size_t i = 1; i < std::size(bySize); ++i)
    EXPECT_LT(RowOf(session_, bySize[i - 1]), RowOf(session_, bySize[i])) << bySize[i];
  Click(U"Size");
  ASSERT_TRUE(session_.waitFor("Sizev"));
  EXPECT_LT(RowOf(session_, "fragmented.bin"), RowOf(session_, "empty.txt"));

  Click(U"Modified");
  ASSERT_TRUE(session_.waitFor("Modifiedv")) << "another column keeps the direction";
  EXPECT_LT(RowOf(session_, "frag "), RowOf(session_, "photos")) << "2026 before 2024";
  Click(U"Name");
  ASSERT_TRUE(session_.waitFor("Namev"));
  EXPECT_LT(RowOf(session_, "photos"), RowOf(session_, "frag "));
  Click(U"Name");
  ASSERT_TRUE(session_.waitFor("Name^"));
  EXPECT_LT(RowOf(session_, "frag "), RowOf(session_, "photos"));
  EXPECT_LT(RowOf(session_, "fragmented.bin"), RowOf(session_, "README.TXT"));
  Quit();
}

// A marked row is drawn apart; Ins and Space toggle the same mark.
TEST_P(FatBrowseSession, InsAndSpaceMarkARow) {
  OpenTheVolume();
  session_.sendKeys({"Tab"});
  FocusRow("README.TXT");
  session_.sendKeys({"IC"});  // marks and steps to the next row
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string marked = StyledReadme();
  session_.sendKeys({"Up", "IC"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string unmarked = StyledReadme();
  EXPECT_NE(marked, unmarked);
  session_.sendKeys({"Up", "Space", "Down"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(StyledReadme(), marked);
  session_.sendKeys({"Up", "Space", "Down"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(StyledReadme(), unmarked);
  Quit();
}

TEST_P(FatBrowseSession, SearchInFoldersFindsTheDeepFile) {
  OpenTheVolume();
  session_.sendKeys({"M-t"});
  ASSERT_TRUE(session_.waitFor("Search in Folders (by Name)..."));
  Click(U"Search in Folders");
  ASSERT_TRUE(session_.waitFor("Search for Files"));
  // "name filter:" off and on again leaves it focused; Tab takes the masks.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ClickOn(session_, U"name filter:"));
    std::this_thread::sleep_for(kPastDoubleClick);
  }
  session_.sendKeys({"Tab"});
  session_.sendKeys({"deep*"}, true);
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("deep-file.bin"));
  EXPECT_FALSE(Shows(session_, "README.TXT")) << "only the matches are listed";
  Quit();
}

// README.TXT begins "Test vol".
TEST_P(FatBrowseSession, EnterOnAFileOpensItsDataInTheEditor) {
  OpenTheVolume();
  session_.sendKeys({"Tab"});
  FocusRow("README.TXT");
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("File \"README.TXT\""));
  EXPECT_TRUE(session_.waitFor("54 65 73 74 20 76 6F 6C"));
  Quit();
}

TEST_P(FatBrowseSession, TheButtonRowOffersRecoverOnlyWhileSomethingIsMarked) {
  OpenTheVolume();
  ASSERT_TRUE(session_.waitFor("[ Back ]"));
  EXPECT_FALSE(Shows(session_, "[Recover"));
  session_.sendKeys({"Tab"});
  FocusRow("README.TXT");
  session_.sendKeys({"Space"});
  EXPECT_TRUE(session_.waitFor("[Recover"));
  session_.sendKeys({"Space"});
  EXPECT_TRUE(WaitGone("[Recover")) << "unmarked again";
  Quit();
}

// A sort chosen from the row menu by mouse, then by keys, with the key after
// the mouse's choice taken; without a focused row the menu opens from the
// keyboard with its first entry current.
TEST_P(FatBrowseSession, TheRowMenuSortsByMouseAndByKeys) {
  OpenTheVolume();
  session_.sendKeys({"Tab"});
  FocusRow("README.TXT");
  RowMenu();
  Click(U"Sort by Size");
  ASSERT_TRUE(session_.waitFor("Size^"));
  EXPECT_LT(RowOf(session_, "empty.txt"), RowOf(session_, "fragmented.bin"));
  RowMenu();
  Choose("Sort by Write Date");
  ASSERT_TRUE(session_.waitFor("Modified^"));
  EXPECT_LT(RowOf(session_, "photos"), RowOf(session_, "frag ")) << "2024 before 2026";

  // Below the last row nothing is focused any more.
  size_t column = 0, header = 0;
  ASSERT_TRUE(FindCell(session_, U"Modified", column, header));
  RightClick(column, size_t(RowOf(session_, "Ünïcödé") + 1));
  ASSERT_TRUE(session_.waitFor("Sort by Write Date"));
  session_.sendKeys({"Escape"});
  ASSERT_TRUE(WaitGone("Sort by Write Date"));
  RowMenu();
  EXPECT_TRUE(Current("Sort by Name"));
  session_.sendKeys({"Enter"});
  EXPECT_TRUE(session_.waitFor("Name^"));
  Quit();
}

// Up from the root's listing to the volume, whose "[All Found / Virtual FS]"
// assembles the virtual file system when opened, after the assembly
// question: its glyph turns to "~=>".
TEST_P(FatBrowseSession, EnterOnAllFoundAssemblesTheVirtualFileSystem) {
  OpenTheVolume();
  session_.sendKeys({"Tab", "Home"});
  ASSERT_TRUE(session_.waitFor("[..][+found]"));
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("==> [All Found / Virtual"));
  session_.sendKeys({"Home", "Enter"});
  ASSERT_TRUE(session_.waitFor("Assemble Virtual FS"));
  // The scan of the volume is preset; up from it to the rescan.
  ASSERT_TRUE(session_.waitFor("Full volume scan"));
  session_.sendKeys({"BTab", "Up", "Up", "Enter"});
  EXPECT_TRUE(session_.waitFor("~=> [All Found / Virtual"));
  EXPECT_FALSE(Shows(session_, "not available"));
  Quit();
}

// The volume's tab closes with its volume; the disk's partitions tab is then
// the last to show the disk, which goes with it after the question.
TEST_P(FatBrowseSession, ClosingTheTabReleasesTheVolumeAndTheDevice) {
  OpenTheVolume();
  session_.sendKeys({"C-F4"});
  ASSERT_TRUE(WaitGone("README.TXT"));
  ASSERT_TRUE(session_.waitFor("Open Volume"));
  EXPECT_FALSE(Shows(session_, "Do you wish to quit working with the current device?"));
  session_.sendKeys({"C-F4"});
  ASSERT_TRUE(session_.waitFor("Do you wish to quit working with the current device?"));
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("[Ctrl+D] Select Disk / Task..."));
  EXPECT_FALSE(Shows(session_, "README.TXT"));
  EXPECT_FALSE(Shows(session_, "$Root"));
  // The drive opens again; the dialog still has it chosen.
  session_.sendKeys({"C-d"});
  ASSERT_TRUE(session_.waitFor("Select Disk / Task"));
  ASSERT_TRUE(session_.waitFor("Drive 0x80"));
  session_.sendKeys({"Enter"});
  EXPECT_TRUE(session_.waitFor("Open Volume"));
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, FatBrowseSession,
                         ::testing::Values(Browse{"local/fat16.img.xz", "FAT16VOL", 100, 32},
                                           Browse{"local/fat16.img.xz", "FAT16VOL", 80, 25},
                                           Browse{"local/mbr-disk.img.xz", "MBR-FAT16", 100, 32},
                                           Browse{"local/mbr-disk.img.xz", "MBR-FAT16", 80, 25}),
                         Name);

}  // namespace
}  // namespace zova::e2e
