#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

constexpr char kEnded[] = "volume demo ended";
std::string DemoBinary() { return std::string(ZOVA_BINARY_DIR) + "/zova_volume_demo"; }

// The row on which text shows, or -1.
int RowOf(const TmuxSession& s, const std::string& text) {
  const std::vector<std::string> rows = s.capture();
  for (size_t r = 0; r < rows.size(); ++r)
    if (rows[r].find(text) != std::string::npos) return int(r);
  return -1;
}

// The program with an opened synthetic volume, started in a folder whose
// empty zova.ini takes the settings; the language question is answered.
class VolumeDemoSession : public ::testing::Test {
 protected:
  VolumeDemoSession()
      : session_({"sh", "-c", "cd '" + Folder() + "' && '" + DemoBinary() + "'"}, 80, 25) {}

  const std::string& Folder() {
    std::ofstream(folder_.path() / "zova.ini");
    static std::string path;
    path = folder_.path().string();
    return path;
  }
  void Start() {
    ASSERT_TRUE(session_.started());
    ASSERT_TRUE(session_.waitFor("Select Language"));
    session_.sendKeys({"Enter"});
    ASSERT_TRUE(session_.waitFor("SYNTH - FAT16"));
    ASSERT_TRUE(session_.waitFor("README.TXT"));
  }
  // Opens the listed folder on the given row of the file list (0: the up row).
  void OpenRow(int row) {
    session_.sendKeys({"Home"});
    for (int i = 0; i < row; ++i) session_.sendKeys({"Down"});
    session_.sendKeys({"Enter"});
  }
  void Quit() {
    session_.sendKeys({"C-q"});
    for (int i = 0; i < 100 && !session_.exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(session_.waitFor(kEnded, std::chrono::seconds(5), true));
  }

  test::TempFolder folder_{"zova-e2e-volume"};
  TmuxSession session_;
};

TEST_F(VolumeDemoSession, TheTreeAndListShowFoldersFilesAndDeletedItems) {
  Start();
  const int readme = RowOf(session_, "README.TXT");
  ASSERT_GE(readme, 0);
  EXPECT_NE(session_.capture()[size_t(readme)].find("68 2024-03-15"), std::string::npos);
  EXPECT_TRUE(Shows(session_, "[-][.] $Root")) << "the tree shows the root expanded";
  EXPECT_TRUE(Shows(session_, "[+][>] level1"));

  session_.sendKeys({"Tab"});  // from the tree to the file list
  OpenRow(1);                  // "deleted"
  ASSERT_TRUE(session_.waitFor(" x  deleted-file.txt"));
  EXPECT_TRUE(Shows(session_, " f  found-file.dat"));
  EXPECT_TRUE(Shows(session_, "1234"));
  OpenRow(0);  // back up
  ASSERT_TRUE(session_.waitFor("README.TXT"));
  EXPECT_TRUE(session_.waitFor("[+][x} deleted")) << "the tree learned what the folder holds";
  Quit();
}

// Sizes and dates grow with the file number: file9999.dat is the largest
// and the newest.
TEST_F(VolumeDemoSession, HeaderClicksSortByNameSizeAndDate) {
  Start();
  session_.sendKeys({"Tab"});
  OpenRow(3);  // "many": file0.dat ... file9999.dat
  ASSERT_TRUE(session_.waitFor("file0.dat"));
  const auto click = [&](const char32_t* header, const char* mark) {
    ASSERT_TRUE(ClickOn(session_, header));
    ASSERT_TRUE(session_.waitFor(mark));
    std::this_thread::sleep_for(kPastDoubleClick);
  };
  click(U"Size", "Size^");
  EXPECT_TRUE(Shows(session_, "file1.dat                         7"));
  click(U"Size", "Sizev");  // the same column again: descending
  EXPECT_TRUE(session_.waitFor("file9999.dat                  69993"));
  EXPECT_FALSE(Shows(session_, "file0.dat"));
  click(U"Modified", "Modifiedv");  // another column keeps the direction
  EXPECT_TRUE(Shows(session_, "file9999.dat"));
  click(U"Name", "Namev");
  click(U"Name", "Name^");
  EXPECT_TRUE(session_.waitFor("file0.dat"));
  EXPECT_FALSE(Shows(session_, "file9999.dat"));
  Quit();
}

TEST_F(VolumeDemoSession, SearchInFoldersFindsTheDeepFile) {
  Start();
  session_.sendKeys({"M-t"});
  ASSERT_TRUE(session_.waitFor("Search in Folders (by Name)..."));
  session_.sendKeys({"Down", "Enter"});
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
  EXPECT_TRUE(Shows(session_, "\\$Root\\level1\\level2"));
  EXPECT_FALSE(Shows(session_, "README.TXT")) << "only the matches are listed";
  Quit();
}

// Recover on the volume: the dialog chooses the live files, Size counts the
// selection without writing anything, Esc leaves the dialog.
TEST_F(VolumeDemoSession, RecoverCountsTheSelectionAndCancels) {
  Start();
  session_.sendKeys({"C-u"});
  ASSERT_TRUE(session_.waitFor("Recover to a directory on another disk:"));
  // The glyph columns beside each row: normal chosen, found not.
  EXPECT_TRUE(Shows(session_, ".    -   [x] non-removed"));
  EXPECT_TRUE(Shows(session_, "-    -   [ ] removed")) << "deleted files only when asked for";
  ASSERT_TRUE(ClickOn(session_, U"List, Size..."));
  ASSERT_TRUE(session_.waitFor("Sector list..."));
  session_.sendKeys({"Up", "Enter"});  // "Size", the last line
  ASSERT_TRUE(session_.waitFor("Total files:"));
  EXPECT_TRUE(Shows(session_, "[10002")) << "README, the deep file and the 10,000";
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("Recover to a directory on another disk:"));
  session_.sendKeys({"Escape"});
  for (int i = 0; i < 50 && Shows(session_, "Recover to a directory"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Shows(session_, "Recover to a directory"));
  Quit();
}

}  // namespace
}  // namespace zova::e2e
