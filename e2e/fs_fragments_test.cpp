#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;

// The HFS+ volume at an odd sector of an otherwise empty disk: no partition
// map finds it, only the scan. Its catalog and extents B-trees are the two
// fragments of the result, at sectors 12351 and 12367.
constexpr uintmax_t kDiskBytes = uintmax_t(24) << 20;
constexpr std::streamoff kVolumeSector = 12347;

// A right click at a cell (0-based), as a terminal sends it.
std::string RightClick(size_t column, size_t row) {
  const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
  return "\x1b[<2;" + at + "M\x1b[<2;" + at + "m";
}

// The visible row holding text, from row `from` down; empty when none does.
std::u32string RowWith(const TmuxSession& s, const std::u32string& text, size_t from = 0) {
  size_t x = 0, y = 0;
  return FindCell(s, text, x, y, from) ? Row(s, y) : std::u32string();
}

// Whether the fragment row of a sector is listed, and with the mark (the
// row's first cell inside the dialog's frame).
bool Listed(const TmuxSession& s, const std::u32string& sector, bool marked) {
  const std::u32string row = RowWith(s, sector);
  const size_t frame = row.find(U'│');
  return frame != std::u32string::npos && row.size() > frame + 2 && (row[frame + 1] == U'+') == marked;
}

class FsFragmentsSession : public ::testing::Test {
 protected:
  FsFragmentsSession() {
    const fs::path volume = folder_.Unpack("local/hfsplus.img.xz", "hfsplus.img");
    disk_ = folder_ / "disk.img";
    {
      std::ofstream out(disk_, std::ios::binary);
      out.seekp(kVolumeSector * 512);
      std::ifstream in(volume, std::ios::binary);
      out << in.rdbuf();
    }
    fs::resize_file(disk_, kDiskBytes);
    std::ofstream(folder_.path() / "zova.ini");
  }
  std::vector<std::string> Command() const {
    return ZovaCommand(folder_.path().string(), "--disk '" + disk_.string() + "'");
  }

  test::TempFolder folder_{"zova-e2e"};
  fs::path disk_;
};

// The scanned result's FS Fragments: the class boxes show, hide and mark
// the rows, and "Mark specified..." marks by bounds that hold both ends.
TEST_F(FsFragmentsSession, TheResultsFragmentsFilterAndMarkByClassAndBounds) {
  TmuxSession s(Command());
  ASSERT_TRUE(OpenBiosDisks(s));
  ASSERT_TRUE(OpenWholeDiskScan(s));
  ASSERT_TRUE(RunScanWithoutLog(s));
  ASSERT_TRUE(s.waitFor("HFS - Main Results (1)"));

  size_t x = 0, y = 0;
  ASSERT_TRUE(FindCell(s, U"12347", x, y));
  s.sendKeys({RightClick(4, y)}, true);
  ASSERT_TRUE(s.waitFor("HFS 0 - Volume FS Fragments..."));
  ASSERT_TRUE(ClickOn(s, U"HFS 0 - Volume FS Fragments..."));
  // No candidate volume: the Unknown and Extraneous classes, marked.
  ASSERT_TRUE(s.waitFor("2 (2)"));
  // The list lies inside the frame: the dialog's title shows.
  EXPECT_TRUE(Shows(s, "HFS - HFS 0 - FS Fragments")) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "[x] Unknown"));
  EXPECT_TRUE(Listed(s, U"12 351 4096  2048", true));
  EXPECT_TRUE(Listed(s, U"12 367 2048", true));

  // Unknown: shown only, then hidden, then marked again.
  ASSERT_TRUE(ClickOn(s, U"[x] Unknown"));
  ASSERT_TRUE(s.waitFor("0 (2)"));
  EXPECT_TRUE(Listed(s, U"12 351", false));
  EXPECT_TRUE(Listed(s, U"12 367", false));
  ASSERT_TRUE(ClickOn(s, U"] Unknown"));
  ASSERT_TRUE(s.waitFor("0 (0)"));
  EXPECT_FALSE(Shows(s, "12 351"));
  ASSERT_TRUE(ClickOn(s, U"] Unknown"));
  ASSERT_TRUE(s.waitFor("2 (2)"));
  EXPECT_TRUE(Listed(s, U"12 351", true));
  ASSERT_TRUE(ClickOn(s, U"] Unknown"));
  ASSERT_TRUE(s.waitFor("0 (2)"));

  // Mark specified: from sector 12351 to 12351 takes the first row alone.
  size_t statusColumn = 0, statusRow = 0;
  ASSERT_TRUE(FindCell(s, U"0 (2)", statusColumn, statusRow));
  ASSERT_TRUE(ClickOn(s, U"Menu", statusRow));
  ASSERT_TRUE(s.waitFor("Mark specified..."));
  ASSERT_TRUE(ClickOn(s, U"Mark specified..."));
  ASSERT_TRUE(s.waitFor("Min sector:"));
  s.sendKeys({"Tab", "Tab", "Tab"});
  s.sendKeys({"12351"}, true);
  s.sendKeys({"Tab"});
  s.sendKeys({"12351"}, true);
  ASSERT_TRUE(s.waitFor("Max sector:        12351"));
  EXPECT_TRUE(Shows(s, "Min sector:        12351"));
  ASSERT_TRUE(ClickOn(s, U" OK "));
  ASSERT_TRUE(s.waitFor("1 (2)"));
  EXPECT_TRUE(Listed(s, U"12 351", true));
  EXPECT_TRUE(Listed(s, U"12 367", false));

  s.sendKeys({"Escape"});
  ASSERT_TRUE(s.waitFor("HFS - Main Results (1)"));
  QuitAnsweringNo(s);
  EXPECT_TRUE(s.exited());
}

}  // namespace
}  // namespace zova::e2e
