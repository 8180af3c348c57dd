// The owner of a cluster in the cluster map of the virtual FS, on an NTFS
// volume mkntfs made and ntfscp filled with a file and so many named
// streams of it that an attribute list takes them to extension records:
// the file's record is not whole and is gathered in a folder "[name]"
// beside it, which the technical records show. A cluster of the file's
// data still names the file, and Enter on it opens the folder that lists
// the file.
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

TEST(NtfsBracketOwner, AClusterOfAGatheredFileNamesTheFile) {
  test::TempFolder folder("zova-e2e");
  if (test::RunTool("command -v mkntfs && command -v ntfscp").find("ntfscp") == std::string::npos)
    GTEST_SKIP() << "mkntfs and ntfscp are needed (Debian package ntfs-3g)";
  const fs::path disk = folder / "vol.img";
  const std::string d = "'" + disk.string() + "'", dir = "'" + folder.path().string() + "'";
  test::RunTool("cd " + dir + " && head -c 40000 /dev/urandom > data.bin && head -c 20000 /dev/urandom > s.bin && "
                "truncate -s 16M vol.img && mkntfs -F -f -q -c 4096 -L ZVBRACKET vol.img && "
                "ntfscp -q vol.img data.bin GATHER.BIN && "
                "for i in $(seq 1 24); do ntfscp -q -N s$i vol.img s.bin GATHER.BIN || exit 1; done");

  // The file's first cluster: where its bytes begin.
  const std::vector<uint8_t> image = test::ReadBytes(disk), data = test::ReadBytes(folder / "data.bin");
  ASSERT_EQ(data.size(), 40000u);
  const auto at = std::search(image.begin(), image.end(), data.begin(), data.begin() + 4096);
  ASSERT_NE(at, image.end()) << "ntfscp wrote no data";
  const int64_t cluster = int64_t(at - image.begin()) / 4096;

  folder.Write("zova.ini", "");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk " + d), 100, 30);
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(s.waitFor("ZVBRACKET"));
  ASSERT_TRUE(WaitForPartitionSearch(s));
  ASSERT_TRUE(ClickOn(s, U"ZVBRACKET"));
  ASSERT_TRUE(PressUntilShows(s, {"Enter"}, "GATHER.BIN")) << ScreenText(s);
  ASSERT_TRUE(ClickOn(s, U"[Quick Vol. Scan]")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("(Show Virtual Directory Tree)")) << ScreenText(s);
  ASSERT_TRUE(ClickOn(s, U"Advanced")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("[ ] Include Tech. Records")) << ScreenText(s);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(ClickOn(s, U"[ ] Include Tech. Records")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("[x] Include Tech. Records")) << ScreenText(s);
  ASSERT_TRUE(ClickOn(s, U" OK ")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("[GATHER.BIN]")) << ScreenText(s);
  std::this_thread::sleep_for(500ms);
  // The panel away from the file's folder, in the metafiles' one.
  ASSERT_TRUE(ClickOn(s, U"$MetaData ($E")) << ScreenText(s);
  std::this_thread::sleep_for(kPastDoubleClick);
  ASSERT_TRUE(PressUntilShows(s, {"Enter"}, "$AttrDef")) << ScreenText(s);
  s.sendKeys({"M-t"});
  ASSERT_TRUE(s.waitFor("Update Cluster Map")) << ScreenText(s);
  s.sendKeys({"Down", "Down", "Down", "Down", "Down", "Enter"});  // Update Cluster Map
  ASSERT_TRUE(s.waitFor("Do you wish to load file allocation information?")) << ScreenText(s);
  // The map of the virtual FS built straight from the records.
  ASSERT_TRUE(ClickOn(s, U"Additional")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("[ ] MFT Fast Mode")) << ScreenText(s);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(ClickOn(s, U"[ ] MFT Fast Mode")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("[x] MFT Fast Mode")) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "[x] Use virtual FS"));
  ASSERT_TRUE(ClickOn(s, U" OK ")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("Top Cluster")) << ScreenText(s);
  s.sendKeys({"C-M-c"});
  ASSERT_TRUE(s.waitFor("Goto Cluster")) << ScreenText(s);
  for (int i = 0; i < 8; ++i) s.sendKeys({"BSpace"});
  s.sendKeys({std::to_string(cluster)}, true);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("[" + std::to_string(cluster) + "/")) << ScreenText(s);
  EXPECT_TRUE(s.waitFor("] GATHER.BIN vcn: 0")) << ScreenText(s);
  // Enter opens the folder that lists the file with its streams, not the
  // folder "[GATHER.BIN]" of its record.
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("GATHER.BIN:s1")) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "[..][+found]")) << ScreenText(s);
  s.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
