// The split beside the cluster map moved with Alt+Left and Alt+Right, on an
// NTFS volume mkntfs made and ntfscp filled: after Enter on a cluster has
// opened its file's folder, every panel shows its frame at its new edge
// and no cell of its old place is left (a date drawn over by one column,
// frame corners one column off).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr size_t kColumns = 100, kRows = 30;
constexpr char32_t kVertical = U'║', kBottomRight = U'╝', kBottomLeft = U'╚', kTopLeft = U'╔';

// The row of the frames' bottom edges: the last one that starts with a
// bottom-left corner.
size_t BottomRow(const TmuxSession& s) {
  size_t found = 0;
  for (size_t y = 0; y < kRows; ++y)
    if (!Row(s, y).empty() && Row(s, y)[0] == kBottomLeft) found = y;
  return found;
}

// The column of the tree's right edge: its bottom-right corner.
size_t TreeEdge(const TmuxSession& s) { return Row(s, BottomRow(s)).find(kBottomRight); }

// Polls the screen until the tree's edge stands at the column.
bool WaitForEdge(const TmuxSession& s, size_t edge) {
  for (int i = 0; i < 40; ++i) {
    if (TreeEdge(s) == edge) return true;
    std::this_thread::sleep_for(250ms);
  }
  return false;
}

// Between the frames' top and bottom rows, the tree's right edge and the
// left edge (or a corner) of the panels beside it stand in every row, and
// every date is whole.
void ExpectWholeFrames(const TmuxSession& s, size_t edge, const char* what) {
  static const std::regex kDate(R"(\b\d{4}-\d{2,}-\d{2,}\b)"), kWholeDate(R"(^\d{4}-\d{2}-\d{2}$)");
  const size_t bottom = BottomRow(s);
  for (size_t y = 4; y < bottom; ++y) {
    const std::u32string row = Row(s, y);
    ASSERT_GT(row.size(), edge + 1) << what << ScreenText(s);
    EXPECT_EQ(row[edge], kVertical) << what << ", row " << y << "\n" << ScreenText(s);
    EXPECT_TRUE(row[edge + 1] == kVertical || row[edge + 1] == kBottomLeft || row[edge + 1] == kTopLeft) << what << ", row " << y << "\n" << ScreenText(s);
  }
  const std::string text = ScreenText(s);
  for (std::sregex_iterator it(text.begin(), text.end(), kDate), end; it != end; ++it)
    EXPECT_TRUE(std::regex_match(it->str(), kWholeDate)) << what << ": " << it->str() << "\n" << text;
}

TEST(NtfsClusterMapSplit, MovingTheSplitBesideTheMapRedrawsEveryPanel) {
  test::TempFolder folder("zova-e2e");
  if (test::RunTool("command -v mkntfs && command -v ntfscp").find("ntfscp") == std::string::npos)
    GTEST_SKIP() << "mkntfs and ntfscp are needed (Debian package ntfs-3g)";
  folder.WriteBytes("data.bin", std::vector<uint8_t>(40000, 0x5A));
  const fs::path disk = folder / "vol.img";
  const std::string d = "'" + disk.string() + "'";
  test::RunTool("truncate -s 16M " + d + " && mkntfs -F -f -q -c 4096 -L ZVSPLIT " + d + " && ntfscp -q " + d + " '" +
                (folder / "data.bin").string() + "' OWNER.BIN");

  folder.Write("zova.ini", "");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk " + d), kColumns, kRows);
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(s.waitFor("ZVSPLIT"));
  ASSERT_TRUE(WaitForPartitionSearch(s));
  ASSERT_TRUE(ClickOn(s, U"ZVSPLIT"));
  ASSERT_TRUE(PressUntilShows(s, {"Enter"}, "OWNER.BIN")) << ScreenText(s);
  s.sendKeys({"M-t"});
  ASSERT_TRUE(s.waitFor("Update Cluster Map"));
  s.sendKeys({"Down", "Down", "Down", "Down", "Down", "Enter"});  // Update Cluster Map
  ASSERT_TRUE(s.waitFor("Do you wish to load file allocation information?")) << ScreenText(s);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("Top Cluster")) << ScreenText(s);

  // A cluster of the MFT: Enter opens the folder of the metafiles, whose
  // listing has a date in every row.
  size_t column = 0, row = 0;
  ASSERT_TRUE(FindCell(s, U"Top Cluster", column, row));
  s.sendKeys({Click(column + 12, row + 1)}, true);
  ASSERT_TRUE(s.waitFor("$MFT vcn:")) << ScreenText(s);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("$AttrDef")) << ScreenText(s);
  std::this_thread::sleep_for(500ms);
  const size_t edge = TreeEdge(s);
  ASSERT_NE(edge, std::u32string::npos) << ScreenText(s);
  ExpectWholeFrames(s, edge, "before");

  s.sendKeys({"M-Left"});
  ASSERT_TRUE(WaitForEdge(s, edge - 1)) << ScreenText(s);
  std::this_thread::sleep_for(500ms);
  ExpectWholeFrames(s, edge - 1, "after Alt+Left");
  s.sendKeys({"M-Right"});
  ASSERT_TRUE(WaitForEdge(s, edge)) << ScreenText(s);
  std::this_thread::sleep_for(500ms);
  ExpectWholeFrames(s, edge, "after Alt+Right");
  s.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
