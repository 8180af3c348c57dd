// From a volume sector to the file that owns it, on an NTFS volume mkntfs
// made and ntfscp filled with a file and an alternate stream of it: Goto
// volume sector (Ctrl+Alt+S) on a sector of the file's data, then FS Entry
// (Ctrl+T) shows its MFT record, File Data (Ctrl+Alt+D) the file at that
// byte and Directory Entry (Ctrl+Alt+E) its folder's index; from a sector
// of the stream File Data opens the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(((i * 2654435761u) >> 13) ^ seed);
  return bytes;
}

// The sector of the image where the bytes begin; -1 when they are not there.
int64_t SectorOf(const std::vector<uint8_t>& image, const std::vector<uint8_t>& bytes) {
  const auto at = std::search(image.begin(), image.end(), bytes.begin(), bytes.begin() + 4096);
  return at == image.end() ? -1 : int64_t(at - image.begin()) / 512;
}

void GotoVolumeSector(TmuxSession& s, int64_t sector) {
  s.sendKeys({"C-M-s"});
  ASSERT_TRUE(s.waitFor("Goto volume sector"));
  for (int i = 0; i < 8; ++i) s.sendKeys({"BSpace"});
  s.sendKeys({std::to_string(sector)}, true);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("LBA:" + std::to_string(sector)));
}

TEST(NtfsOwnerJump, FromAVolumeSectorToItsFileItsRecordAndItsFolder) {
  test::TempFolder folder("zova-e2e");
  if (test::RunTool("command -v mkntfs && command -v ntfscp").find("ntfscp") == std::string::npos)
    GTEST_SKIP() << "mkntfs and ntfscp are needed (Debian package ntfs-3g)";
  const std::vector<uint8_t> data = Pattern(40000, 0x11), side = Pattern(12000, 0x22);
  folder.WriteBytes("data.bin", data);
  folder.WriteBytes("side.bin", side);
  const fs::path disk = folder / "vol.img";
  const std::string d = "'" + disk.string() + "'", in = "'" + folder.path().string() + "/";
  test::RunTool("truncate -s 16M " + d + " && mkntfs -F -f -q -c 4096 -L ZVOWNER " + d);
  test::RunTool("ntfscp -q " + d + " " + in + "data.bin' OWNER.BIN && ntfscp -q -N side " + d + " " + in +
                "side.bin' OWNER.BIN");
  const std::vector<uint8_t> image = test::ReadBytes(disk);
  const int64_t dataSector = SectorOf(image, data), sideSector = SectorOf(image, side);
  ASSERT_GT(dataSector, 0) << "ntfscp wrote no data";
  ASSERT_GT(sideSector, 0) << "ntfscp wrote no stream";
  constexpr int64_t kInto = 10;  // sectors: 5120 bytes, 1400h, into the second cluster

  folder.Write("zova.ini", "");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk " + d), 100, 30);
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(s.waitFor("ZVOWNER"));
  ASSERT_TRUE(WaitForPartitionSearch(s));
  s.sendKeys({"End"});  // the first key gives the list its cursor
  ASSERT_TRUE(PressUntilShows(s, {"End", "Enter"}, "OWNER.BIN:side"));

  GotoVolumeSector(s, dataSector + kInto);
  s.sendKeys({"C-t"});  // FS Entry
  ASSERT_TRUE(s.waitFor("$FILE_NAME: OWNER.BIN"));
  EXPECT_TRUE(Shows(s, "MFT No: "));
  s.sendKeys({"M-Left"});
  ASSERT_TRUE(s.waitFor("LBA:" + std::to_string(dataSector + kInto)));
  s.sendKeys({"C-M-d"});  // File Data
  ASSERT_TRUE(s.waitFor("File \"OWNER.BIN\""));
  EXPECT_TRUE(Shows(s, "1400: ")) << "the editor on the byte of the sector";
  s.sendKeys({"M-Left"});
  ASSERT_TRUE(s.waitFor("LBA:" + std::to_string(dataSector + kInto)));
  s.sendKeys({"C-M-e"});  // Directory Entry
  ASSERT_TRUE(s.waitFor("NTFS Directory"));
  EXPECT_TRUE(Shows(s, "OWNER.BIN"));

  GotoVolumeSector(s, sideSector + kInto);
  s.sendKeys({"C-M-d"});
  ASSERT_TRUE(s.waitFor("File \"OWNER.BIN:side\""));
  EXPECT_TRUE(Shows(s, "1400: "));
  s.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
