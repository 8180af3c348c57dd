// After a Full Scan of the disk, a volume opened from the partitions (not
// from its scan result) takes what the scan found when "[All Found / Virtual
// FS]" assembles it: on HFS+, the fixture grown by 24 blocks with a renamed
// copy of its catalog leaf at block 80, whose file lists marked as found;
// on APFS, the dfvfs container with its volume's object map zeroed, whose
// files come back from the found tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
uint32_t Be(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at + size_t(i)];
  return v;
}

// The HFS+ fixture grown by 24 blocks, its first catalog leaf copied to
// block 80 with README.TXT renamed README.OLD, the header copy moved to the
// new end.
fs::path SeededHfs(test::TempFolder& folder) {
  constexpr size_t kHeader = 1024, kHeaderBytes = 512;
  constexpr size_t kBlockSize = 40, kTotalBlocks = 44, kCatalogFirstBlock = 0x110 + 16, kNodeSize = 32;
  constexpr uint32_t kGrowth = 24, kSeedBlock = 80;
  const fs::path path = folder.Unpack("local/hfsplus.img.xz", "hfs.img");
  std::vector<uint8_t> b = ReadAll(path);
  const uint32_t block = Be(b, kHeader + kBlockSize, 4);
  const uint32_t total = Be(b, kHeader + kTotalBlocks, 4) + kGrowth;
  const size_t catalog = size_t(Be(b, kHeader + kCatalogFirstBlock, 4)) * block;
  const size_t node = Be(b, catalog + kNodeSize, 2);
  std::vector<uint8_t> leaf(b.begin() + std::ptrdiff_t(catalog + node), b.begin() + std::ptrdiff_t(catalog + 2 * node));
  const std::u16string from = u"README.TXT", to = u"README.OLD";
  for (size_t i = 0; i + 2 * from.size() <= leaf.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < from.size() && same; ++k)
      same = leaf[i + 2 * k] == (from[k] >> 8) && leaf[i + 2 * k + 1] == (from[k] & 0xFF);
    for (size_t k = 0; same && k < to.size(); ++k) leaf[i + 2 * k + 1] = uint8_t(to[k]);
  }
  b.resize(size_t(total) * block, 0);
  for (int i = 0; i < 4; ++i) b[kHeader + kTotalBlocks + size_t(i)] = uint8_t(total >> (24 - 8 * i));
  std::copy(leaf.begin(), leaf.end(), b.begin() + std::ptrdiff_t(size_t(kSeedBlock) * block));
  std::copy(b.begin() + kHeader, b.begin() + kHeader + kHeaderBytes, b.end() - std::ptrdiff_t(kHeader));
  WriteAll(path, b);
  return path;
}

// The dfvfs APFS container with its volume's object-map root (block 103)
// zeroed: the volume has no trees of its own.
fs::path ApfsWithoutObjectMap(test::TempFolder& folder) {
  constexpr size_t kBlock = 4096, kVolumeOmapRoot = 103;
  const fs::path path = folder.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw");
  std::vector<uint8_t> b = ReadAll(path);
  std::fill_n(b.begin() + std::ptrdiff_t(kVolumeOmapRoot * kBlock), kBlock, uint8_t(0));
  WriteAll(path, b);
  return path;
}

struct Case {
  const char* name;
  fs::path (*image)(test::TempFolder&);
  int rowsBelowDisk;    // the volume's row in the partitions, below the disk's
  const char* title;    // of the volume's tab
  bool openedAtRoot;    // the volume opens in its root folder
  const char* foundFolder;  // where the found files list
  const char* foundFile;    // a found file's row
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Enter on the selected row until the text shows (a key sent while the
// panel is still busy is not taken).
bool EnterUntilShows(TmuxSession& s, const std::string& text) { return PressUntilShows(s, {"Enter"}, text); }

class ScannedVolumeSession : public ::testing::TestWithParam<Case> {
 protected:
  test::TempFolder folder_{"zova-e2e-scanned"};
};

TEST_P(ScannedVolumeSession, AllFoundTakesTheScansResults) {
  const Case& c = GetParam();
  const fs::path disk = c.image(folder_);
  std::ofstream(folder_.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder_.path().string(), "--disk '" + disk.string() + "'"), 100, 32);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(OpenBiosDisks(s));
  // The Full Scan of the whole disk, its log not saved.
  ASSERT_TRUE(OpenWholeDiskScan(s));
  ASSERT_TRUE(RunScanWithoutLog(s)) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("Main Results")) << ScreenText(s);
  // The volume's row of the partitions below the scan.
  ASSERT_TRUE(ClickOn(s, U"Drive 0x80")) << ScreenText(s);
  std::this_thread::sleep_for(kPastDoubleClick);
  for (int i = 0; i < c.rowsBelowDisk; ++i) s.sendKeys({"Down"});
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor(c.title)) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("==> [All Found")) << ScreenText(s);
  if (c.openedAtRoot) {
    ASSERT_TRUE(AssembleAllFound(s)) << ScreenText(s);
    // Up from the root folder to the volume, where the found root lists.
    ASSERT_TRUE(ClickOn(s, U"[..][+found]")) << ScreenText(s);
    std::this_thread::sleep_for(kPastDoubleClick);
    ASSERT_TRUE(EnterUntilShows(s, c.foundFolder)) << ScreenText(s);
    s.sendKeys({"Down"});
  } else {
    ASSERT_TRUE(ClickOn(s, U"==> [All Found / Virtual FS]")) << ScreenText(s);
    std::this_thread::sleep_for(kPastDoubleClick);
    ASSERT_TRUE(EnterUntilShows(s, "(Show Virtual Directory Tree)")) << ScreenText(s);
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("~=> [All Found")) << ScreenText(s);
    ASSERT_TRUE(s.waitFor(c.foundFolder)) << ScreenText(s);
    s.sendKeys({"End"});
  }
  EXPECT_TRUE(EnterUntilShows(s, c.foundFile)) << ScreenText(s);
  s.sendKeys({"C-q"});
  for (int i = 0; i < 100 && !s.exited(); ++i) {
    if (Shows(s, "Do you wish to quit?")) ClickOn(s, U"Yes ");
    if (Shows(s, "Do you wish to save scan log?")) ClickOn(s, U"No ");
    std::this_thread::sleep_for(100ms);
  }
}

// The found rows carry the found mark " f " before the name and their
// run's or block's number after it: the seeded leaf is the scan's third run
// of nodes, after the catalog's and the extents file's, as FS Fragments
// numbers them.
INSTANTIATE_TEST_SUITE_P(
    FileSystems, ScannedVolumeSession,
    ::testing::Values(Case{"Hfs", SeededHfs, 1, "HFSPLUSISO - HFS", true, "{f} HFSPLUSISO [2]", " f  README.OLD [2]"},
                      Case{"Apfs", ApfsWithoutObjectMap, 2, "apfs_test - APFS", false, "(f} root [",
                           " f  passwords.txt ["}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zova::e2e
