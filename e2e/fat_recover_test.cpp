// Recovery from a real FAT16 image in a terminal, as a user does it: open
// the volume, mark the root, Recover with the removed files ticked and a
// report with MD5 and SHA-256, into a folder mapped as drive D:.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;

// The allocated files of the md5 listing: path → md5 (the label left out).
std::map<std::string, std::string> AllocatedFiles(const std::string& listing) {
  std::map<std::string, std::string> files;
  std::ifstream in(test::FixturePath(listing));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.find("(Volume Label Entry)") != std::string::npos) continue;
    std::istringstream words(line);
    std::string md5, bytes, address, state, path;
    words >> md5 >> bytes >> address >> state;
    std::getline(words, path);
    if (state == "allocated") files[path.substr(path.find_first_not_of(' '))] = md5;
  }
  return files;
}

class FatRecoverSession : public ::testing::Test {
 protected:
  FatRecoverSession()
      : disk_(folder_.Unpack("local/fat16.img.xz", "disk.img")),
        session_(ZovaCommand(WithSettingsFile().string(),
                             "--disk '" + disk_.string() + "' --drive 'D=" + out_.path().string() + "'"),
                 80, 25) {}

  const fs::path& WithSettingsFile() const {
    std::ofstream(folder_.path() / "zova.ini");
    return folder_.path();
  }
  void Click(const char32_t* text) {
    ASSERT_TRUE(ClickOn(session_, text)) << std::string(text, text + std::char_traits<char32_t>::length(text));
    std::this_thread::sleep_for(kPastDoubleClick);
  }
  // Select Disk, the only drive, then the volume's row until it opens.
  void OpenTheVolume() {
    ASSERT_TRUE(session_.started());
    ASSERT_TRUE(OpenBiosDisks(session_));
    session_.sendKeys({"Tab", "Enter"});
    ASSERT_TRUE(session_.waitFor("FAT16VOL"));
    for (int tries = 0; tries < 5 && !Shows(session_, "README.TXT"); ++tries) {
      ASSERT_TRUE(ClickOn(session_, U"FAT16VOL"));
      std::this_thread::sleep_for(kPastDoubleClick);
      session_.sendKeys({"Enter"});
      session_.waitFor("README.TXT", std::chrono::seconds(3));
    }
    ASSERT_TRUE(session_.waitFor("$Root"));
  }

  // The screen, for a failure's message.
  std::string Screen() const {
    std::string text;
    for (const std::string& row : session_.capture()) text += row + "\n";
    return text;
  }

  test::TempFolder folder_{"zova-e2e-recover"};
  test::TempFolder out_{"zova-e2e-out"};
  fs::path disk_;
  TmuxSession session_;
};

TEST_F(FatRecoverSession, TheMarkedRootComesOutWithTheReportsDigests) {
  OpenTheVolume();
  session_.sendKeys({"IC"});  // the root, focused in the tree
  session_.sendKeys({"C-u"});
  ASSERT_TRUE(session_.waitFor("Recover to a directory on another disk:"));
  Click(U"[ ] removed");
  // The removed files may lie in folders not read yet: the row takes the
  // click, and its glyphs show the removed states chosen, that of the files
  // in a removed folder too.
  ASSERT_TRUE(session_.waitFor("x    xf  [x] removed")) << Screen();
  Click(U"Change...");
  ASSERT_TRUE(session_.waitFor("overall - ")) << "the scope menu\n" << Screen();
  EXPECT_TRUE(Shows(session_, "Files in the current panel (marked items)")) << "its space unbroken\n" << Screen();
  session_.sendKeys({"Escape"});
  ASSERT_TRUE(session_.waitFor("File Categories:")) << "the menu closed\n" << Screen();
  Click(U"File Categories:");
  ASSERT_TRUE(session_.waitFor("Choose File Categories")) << Screen();
  session_.sendKeys({"Escape"});
  for (int i = 0; i < 50 && Shows(session_, "Choose File Categories"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_FALSE(Shows(session_, "Choose File Categories")) << Screen();
  ASSERT_TRUE(Shows(session_, "x    xf  [x] removed")) << "the choice kept\n" << Screen();
  Click(U"Options");
  ASSERT_TRUE(session_.waitFor("Create report"));
  Click(U"[ ] Create report");
  Click(U"Source and Destination");
  ASSERT_TRUE(session_.waitFor("Recover to a directory on another disk:"));
  size_t x = 0, y = 0;
  ASSERT_TRUE(FindCell(session_, U"Recover to a directory on another disk:", x, y));
  session_.sendKeys({e2e::Click(x + 45, y)}, true);  // the destination line
  session_.sendKeys({"D:\\"}, true);
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("different disk")) << Screen();
  session_.sendKeys({"y"});  // Yes
  ASSERT_TRUE(session_.waitFor("Recovery report parameters")) << Screen();
  Click(U"[ ] MD5");
  Click(U"[ ] SHA-256");
  session_.sendKeys({"Enter"});
  // The deleted gap.tmp lies in clusters fragmented.bin took over: its read
  // error is answered with the preselected line (Ignore).
  for (int i = 0; i < 300 && !Shows(session_, "Total files recovered:"); ++i) {
    if (Shows(session_, "Error reading")) session_.sendKeys({"Enter"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(Shows(session_, "Total files recovered:"));
  session_.sendKeys({"Enter"});

  const fs::path root = out_.path() / "$Root";
  const std::string report = test::ReadUtf16Ascii(folder_.path() / "rreport.txt");
  ASSERT_FALSE(report.empty()) << "the report beside the program";
  for (const auto& [path, md5] : AllocatedFiles("local/fat16.md5.txt")) {
    if (std::any_of(path.begin(), path.end(), [](char c) { return uint8_t(c) >= 0x80; })) continue;  // code page
    const fs::path file = root / path;
    ASSERT_TRUE(fs::exists(file)) << path;
    const std::string md5sum = test::ToolDigest("md5sum", file), sha256 = test::ToolDigest("sha256sum", file);
    std::string upper = md5;
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    EXPECT_EQ(md5sum, upper) << path;
    const std::string row = "\tOK\t" + std::to_string(fs::file_size(file)) + "\t" + md5sum + "\t" + sha256;
    EXPECT_NE(report.find(row), std::string::npos) << path << "\n" << report;
  }
  EXPECT_TRUE(fs::exists(root / "deleted" / "deleted-file.txt")) << "the removed files were ticked";
  // The file of a removed folder inside a folder not read before the run.
  bool inner = false;
  const fs::path removedFolder = root / "deleted" / "old folder";
  if (fs::is_directory(removedFolder))
    for (const auto& e : fs::directory_iterator(removedFolder))
      inner |= test::ToolDigest("md5sum", e.path()) == "F378FE9CE47E938DA8040396B6D1B600";
  EXPECT_TRUE(inner) << "deleted/old folder/_nner.txt";
  session_.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
