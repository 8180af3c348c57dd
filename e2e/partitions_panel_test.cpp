// The partitions as a panel of the disk's tab, as the settings have it by
// default: Enter on a partition opens its volume in a tab of its own, and
// the Partitions command brings the panel back.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

TEST(PartitionsPanel, ShowsInTheDisksTabAndEnterOpensTheVolume) {
  test::TempFolder folder("zova-e2e");
  const std::filesystem::path disk = folder.Unpack("local/mbr-disk.img.xz", "mbr-disk.img");
  ASSERT_FALSE(disk.empty());
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"));
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Enter"});

  // The rows as mmls lists them, in the tab: no dialog over it, no Close.
  ASSERT_TRUE(s.waitFor("unallocated"));
  for (const char* end : {"18431", "34815", "53247", "71679"}) EXPECT_TRUE(Shows(s, end)) << end;
  EXPECT_TRUE(Shows(s, "[Open Volume]"));
  EXPECT_FALSE(Shows(s, "Partitions - Drive 0x80"));
  EXPECT_FALSE(Shows(s, "Close"));
  EXPECT_TRUE(Shows(s, "Drive 0x80 - 50.3 MB"));

  // Enter on the FAT16 partition: its root folder in a tab of the volume.
  for (int tries = 0; tries < 5 && !Shows(s, "README.TXT"); ++tries) {
    ASSERT_TRUE(ClickOn(s, U"MBR-FAT16"));
    std::this_thread::sleep_for(kPastDoubleClick);
    s.sendKeys({"Enter"});
    s.waitFor("README.TXT", std::chrono::seconds(3));
  }
  ASSERT_TRUE(s.waitFor("$Root"));
  EXPECT_TRUE(Shows(s, "README.TXT"));
  EXPECT_FALSE(Shows(s, "[Open Volume]"));
  // The disk's tab takes its title from the panel.
  const std::u32string tabs = Row(s, 1);
  EXPECT_NE(tabs.find(U"Partitions"), std::u32string::npos);
  EXPECT_NE(tabs.find(U"$Volume - FAT"), std::u32string::npos);

  // Ctrl+P: back to the partitions, in the disk's tab as they were.
  s.sendKeys({"C-p"});
  ASSERT_TRUE(s.waitFor("[Open Volume]"));
  EXPECT_TRUE(Shows(s, "MBR-EXFAT"));
  EXPECT_FALSE(Shows(s, "README.TXT"));
  s.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
