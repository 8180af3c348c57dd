#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;

// An empty disk: the dialog only has to be shown.
constexpr uintmax_t kDiskBytes = uintmax_t(64) << 20;

struct ScreenSize {
  int cols;
  int rows;
};

class ScanParamsSession : public ::testing::TestWithParam<ScreenSize> {
 protected:
  ScanParamsSession() {
    disk_ = folder_ / "disk.img";
    std::ofstream(disk_, std::ios::binary).close();
    fs::resize_file(disk_, kDiskBytes);
    std::ofstream(folder_.path() / "zova.ini");
  }
  std::vector<std::string> Command() const {
    return ZovaCommand(folder_.path().string(), "--disk '" + disk_.string() + "'");
  }
  // The disk's partitions panel, its whole-disk row, then Full Scan.
  static bool OpenScanParameters(TmuxSession& s) {
    return OpenBiosDisks(s) && OpenWholeDiskScan(s);
  }

  test::TempFolder folder_{"zova-e2e"};
  fs::path disk_;
};

// Every scanner has its box on the first page, drawn when the dialog
// opens, and a click ticks the box it lands on.
TEST_P(ScanParamsSession, EveryScannerShowsItsBox) {
  const ScreenSize size = GetParam();
  TmuxSession s(Command(), size.cols, size.rows);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(OpenScanParameters(s));
  ASSERT_TRUE(s.waitFor("Raw: File Signatures"));
  for (const char* name : {"FAT", "ExFAT", "NTFS", "ReFS", "ExtFS", "Btrfs", "HFS", "APFS", "Raw"})
    EXPECT_TRUE(s.waitFor(std::string("] ") + name)) << name << " has no box";
  size_t column = 0, row = 0;
  ASSERT_TRUE(FindCell(s, U"] Btrfs", column, row));
  const bool ticked = Cells(s.capture()[row]).substr(column - 1, 1) == U"x";
  s.sendKeys({Click(column + 2, row)}, true);
  const std::string after = std::string(ticked ? "[ ] Btrfs" : "[x] Btrfs");
  EXPECT_TRUE(s.waitFor(after)) << "the click did not tick Btrfs";
  s.sendKeys({"Escape"});
  for (int i = 0; i < 50 && Shows(s, "Scan Parameters"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Shows(s, "Scan Parameters"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScanParamsSession, ::testing::Values(ScreenSize{80, 25}, ScreenSize{100, 32}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                           return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace zova::e2e
