// A ReFS volume that lost its object table, recovered in the program: a
// version 1 volume of tools/refsgen (a deleted folder among its folders)
// with both object-table pages zeroed, at sector 2048 of a GPT disk. After
// a Full Scan its result opens with no files of its own; All Found offers
// the found pages and lists the volume's folders and files from them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int64_t kVolumeStart = 2048;
constexpr int64_t kPageBytes = 16384;
constexpr char kObjectTable[] = "0x2";

// The disk; empty when python3, the generator or sgdisk is missing.
fs::path MakeDisk(const test::TempFolder& folder) {
  const fs::path refsgen = fs::path(ZOVA_SOURCE_DIR) / "tools" / "refsgen" / "refsgen.py";
  if (!fs::exists(refsgen) || test::RunTool("command -v python3 && command -v sgdisk").find("sgdisk") ==
                                   std::string::npos)
    return {};
  const fs::path volume = folder / "volume.img", pages = folder / "pages.txt", disk = folder / "disk.img";
  test::RunTool("python3 '" + refsgen.string() + "' --version 1 --case deleted-dir --out '" + volume.string() +
                "' --manifest '" + (folder / "manifest.txt").string() + "' --pages '" + pages.string() + "'");
  // Both copies of the object table zeroed: position, cluster, table, ...
  std::ifstream list(pages);
  int zeroed = 0;
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    int64_t position = 0, cluster = 0;
    std::string table;
    if (!(fields >> position >> cluster >> table) || table != kObjectTable) continue;
    test::RunTool("dd if=/dev/zero of='" + volume.string() + "' bs=" + std::to_string(kPageBytes) +
                  " seek=" + std::to_string(position / kPageBytes) + " count=1 conv=notrunc status=none");
    ++zeroed;
  }
  if (zeroed != 2) return {};
  const std::string d = "'" + disk.string() + "'";
  const int64_t sectors = int64_t(fs::file_size(volume) / 512);
  test::RunTool("truncate -s 24M " + d + " && sgdisk -a 1 -n 1:" + std::to_string(kVolumeStart) + ":+" +
                std::to_string(sectors) + " " + d + " && dd if='" + volume.string() + "' of=" + d +
                " bs=512 seek=" + std::to_string(kVolumeStart) + " conv=notrunc status=none");
  return disk;
}

TEST(RefsAllFound, AVolumeWithoutItsObjectTableListsItsFiles) {
  test::TempFolder folder("zova-e2e-refs");
  const fs::path disk = MakeDisk(folder);
  if (disk.empty()) GTEST_SKIP() << "python3, tools/refsgen and sgdisk are needed";
  folder.Write("zova.ini", "");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"), 100, 32);
  ASSERT_TRUE(OpenBiosDisks(s));
  ASSERT_TRUE(OpenWholeDiskScan(s)) << ScreenText(s);
  if (Shows(s, "[ ] ReFS")) {
    ASSERT_TRUE(ClickOn(s, U"[ ] ReFS"));
  }
  ASSERT_TRUE(s.waitFor("[x] ReFS")) << ScreenText(s);
  ASSERT_TRUE(ClickOn(s, U"Scan         Load")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("[ Start ]") && ClickOn(s, U"[ Start ]")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("Do you wish to save scan log?", 120s) && ClickOn(s, U"No ")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("ReFS - Main Results (1)")) << ScreenText(s);
  ASSERT_TRUE(AskAllFoundOfEmptyResult(s, U"ReFS - Main Results")) << ScreenText(s);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("~=> [All Found")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("$Root")) << ScreenText(s);
  // The root folder, the last row of the volume's list.
  ASSERT_TRUE(PressUntilShows(s, {"End", "Enter"}, "readme.txt")) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "docs"));
  EXPECT_TRUE(Shows(s, "removed-dir")) << "the deleted folder, from its found page";
  QuitAnsweringNo(s);
}

}  // namespace
}  // namespace zova::e2e
