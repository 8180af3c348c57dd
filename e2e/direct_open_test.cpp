#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kNoFiles[] = "The volume lists no files.";

// The FAT12 fixture whose boot sector says 32,768 bytes per sector (its
// volume reaches past the disk, which the partitions window warns of first),
// opened from the partitions without a scan: nothing lists, and the program
// says why rather than leaving an empty tree without a word.
TEST(DirectOpen, AVolumeThatListsNothingSaysSo) {
  test::TempFolder folder("zova-e2e-direct");
  const fs::path disk = folder.Unpack("local/fat12.img.xz", "fat12.img");
  {
    constexpr std::streamoff kBytesPerSector = 11;
    std::fstream f(disk, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kBytesPerSector);
    f.write("\x00\x80", 2);
  }
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"), 100, 32);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Enter"});
  ASSERT_TRUE(s.waitFor("Current disk size")) << ScreenText(s);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("Open Volume")) << ScreenText(s);
  ASSERT_TRUE(OpenVolumeOnRow(s, U"$Volume 01", kNoFiles)) << ScreenText(s);
  s.sendKeys({"Enter"});
  for (int i = 0; i < 50 && Shows(s, kNoFiles); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(Shows(s, kNoFiles)) << ScreenText(s);
  QuitAnsweringNo(s);
  EXPECT_TRUE(s.exited());
}

}  // namespace
}  // namespace zova::e2e
