// Recovery from a FAT32 image with one unreadable sector, in a terminal as
// a user does it: the image made by the real tools in the test run
// (tools/damaged-tree-image.py), the sector put inside leaf.bin's data by
// the emulated fault map, the root marked and Recover run with the removed
// files and a report. The bad sector costs leaf.bin's bytes there and
// nothing else: the folders beside it list in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kLeaf[] = "deep/a/b/c/d/e/f/leaf.bin";
constexpr int64_t kIntoLeaf = 5;  // sectors past leaf.bin's first

struct Made {
  std::string md5;
  int64_t firstSector = -1;
  bool deleted = false;
};

// The manifest's files: path → digest, first sector, state.
std::map<std::string, Made> Manifest(const fs::path& file) {
  std::map<std::string, Made> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string state, md5, size, sectors, path;
    words >> state >> md5 >> size >> sectors;
    std::getline(words, path);
    if (state == "dir") continue;
    Made m;
    m.md5 = md5;
    m.deleted = state == "deleted";
    if (sectors != "-") m.firstSector = std::stoll(sectors.substr(0, sectors.find('-')));
    out[path.substr(1)] = m;
  }
  return out;
}

class FatDamagedRecoverSession : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_.path() / "fat32.img";
    const std::string command = std::string("python3 ") + ZOVA_SOURCE_DIR + "/tools/damaged-tree-image.py --fs fat32 " +
                                "--out '" + image_.string() + "' --manifest '" + (folder_.path() / "m.txt").string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "the image could not be made here (dosfstools, mtools)";
    made_ = Manifest(folder_.path() / "m.txt");
    ASSERT_GE(made_.at(kLeaf).firstSector, 0);
    bad_ = made_.at(kLeaf).firstSector + kIntoLeaf;
    std::ofstream(folder_.path() / "faults.map") << bad_ << " 1 unc\n";
    std::ofstream(folder_.path() / "zova.ini");
    session_ = std::make_unique<TmuxSession>(
        ZovaCommand(folder_.path().string(), "--disk '" + image_.string() + ",faults=" +
                                                 (folder_.path() / "faults.map").string() + "' --drive 'D=" +
                                                 out_.path().string() + "'"),
        80, 25);
  }
  void Click(const char32_t* text) {
    ASSERT_TRUE(ClickOn(*session_, text)) << std::string(text, text + std::char_traits<char32_t>::length(text));
    std::this_thread::sleep_for(kPastDoubleClick);
  }
  // The device's own error box, where a read meets the bad sector outside
  // the recovery (the partition search): its default, Ignore.
  bool IgnoreDeviceBoxes(const std::string& until) {
    constexpr int kSteps = 300;
    for (int i = 0; i < kSteps; ++i) {
      if (Shows(*session_, until)) return true;
      if (Shows(*session_, "Ignore all")) session_->sendKeys({"Enter"});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::string Screen() const {
    std::string text;
    for (const std::string& row : session_->capture()) text += row + "\n";
    return text;
  }

  test::TempFolder folder_{"zova-e2e-damaged"};
  test::TempFolder out_{"zova-e2e-damaged-out"};
  fs::path image_;
  std::map<std::string, Made> made_;
  int64_t bad_ = 0;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(FatDamagedRecoverSession, OneBadSectorInAFileCostsThatFileOnly) {
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Enter"});
  ASSERT_TRUE(IgnoreDeviceBoxes("FAT32")) << Screen();
  ASSERT_TRUE(OpenVolumeOnRow(s, U"FAT32", "filler_1.bin")) << Screen();
  ASSERT_TRUE(s.waitFor("$Root")) << Screen();
  s.sendKeys({"IC"});  // the root, focused in the tree
  s.sendKeys({"C-u"});
  ASSERT_TRUE(s.waitFor("Recover to a directory on another disk:")) << Screen();
  Click(U"[ ] removed");
  ASSERT_TRUE(s.waitFor("[x] removed")) << Screen();
  Click(U"Options");
  ASSERT_TRUE(s.waitFor("Create report")) << Screen();
  Click(U"[ ] Create report");
  Click(U"Source and Destination");
  ASSERT_TRUE(s.waitFor("Recover to a directory on another disk:"));
  size_t x = 0, y = 0;
  ASSERT_TRUE(FindCell(s, U"Recover to a directory on another disk:", x, y));
  s.sendKeys({e2e::Click(x + 45, y)}, true);  // the destination line
  s.sendKeys({"D:\\"}, true);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("different disk")) << Screen();
  s.sendKeys({"y"});
  ASSERT_TRUE(s.waitFor("Recovery report parameters")) << Screen();
  s.sendKeys({"Enter"});
  // leaf.bin's read error is answered with the preselected line (Ignore);
  // the device's own box, if it asks, with its default.
  int errorBoxes = 0;
  for (int i = 0; i < 600 && !Shows(s, "Total files recovered:"); ++i) {
    if (Shows(s, "Error reading")) {
      ++errorBoxes;
      s.sendKeys({"Enter"});
    } else if (Shows(s, "Ignore all")) {
      s.sendKeys({"Enter"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(Shows(s, "Total files recovered:")) << Screen();
  s.sendKeys({"Enter"});
  s.sendKeys({"C-q"});

  const fs::path root = out_.path() / "$Root";
  const std::string report = test::ReadUtf16Ascii(folder_.path() / "rreport.txt");
  ASSERT_FALSE(report.empty()) << "the report beside the program";
  EXPECT_EQ(report.find("Aborted directory"), std::string::npos) << report;
  EXPECT_EQ(report.find("Not read"), std::string::npos) << "every folder read in full\n" << report;
  // Every live file but leaf.bin comes back as it was written.
  int compared = 0;
  for (const auto& [path, m] : made_) {
    if (m.deleted || path == kLeaf || std::any_of(path.begin(), path.end(), [](char c) { return uint8_t(c) >= 0x80; }))
      continue;
    const fs::path file = root / path;
    ASSERT_TRUE(fs::exists(file)) << path;
    std::string upper = m.md5;
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    EXPECT_EQ(test::ToolDigest("md5sum", file), upper) << path;
    ++compared;
  }
  EXPECT_GT(compared, 300);
  // leaf.bin comes out whole in size, its row marked ERR.
  ASSERT_TRUE(fs::exists(root / kLeaf));
  EXPECT_EQ(fs::file_size(root / kLeaf), 33333u);
  EXPECT_NE(report.find("leaf.bin\t\tERR"), std::string::npos) << report;
  EXPECT_LE(errorBoxes, 1);
}

}  // namespace
}  // namespace zova::e2e
