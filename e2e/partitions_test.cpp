#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

// zova on one disk, the fixture whose MBR slots were zeroed while its chain
// of EBRs survives, in a terminal of the given size.
class PartitionsSession : public ::testing::Test {
 protected:
  explicit PartitionsSession(int columns = 80, int rows = 25)
      : disk_(folder_.Unpack("local/mbr-disk-table-wiped.img.xz", "wiped.img")),
        session_(ZovaCommand(WithSettingsFile().string(), "--disk '" + disk_.string() + "'"),
                 columns, rows) {}

  // The partitions come up in the modal dialog, as the pop-up setting asks.
  const std::filesystem::path& WithSettingsFile() const {
    std::ofstream(folder_.path() / "zova.ini") << "volpopupdialogs=1\r\n";
    return folder_.path();
  }
  // Select Disk / Task, BIOS Services, then Tab to the list and Enter on the
  // row shown focused: the only disk.
  void OpenTheDisk() {
    ASSERT_TRUE(OpenBiosDisks(session_));
    session_.sendKeys({"Tab", "Enter"});
    ASSERT_TRUE(session_.waitFor("Partitions - Drive 0x80"));
  }
  bool Gone(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Shows(session_, text)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // Waits until a search the keys sent so far started has ended: the row
  // menu opens only then. A key pressed while the search's progress window
  // shows goes to that window, so the menu is asked for again until it opens.
  void Settle() {
    ASSERT_TRUE(Gone("║"));  // a menu item chosen has been taken
    for (int tries = 0; tries < 30 && !Shows(session_, "Help Instructions"); ++tries) {
      session_.sendKeys({"S-F10"});  // ignored by a menu already open
      session_.waitFor("Help Instructions", std::chrono::seconds(2));
    }
    ASSERT_TRUE(Shows(session_, "Help Instructions"));
    session_.sendKeys({"Escape"});
    ASSERT_TRUE(Gone("║"));  // every row under the menu drawn again
  }
  // The partition rows whose start LBA is the given one.
  std::vector<std::string> RowsStartingAt(int64_t lba) const {
    static const std::regex lbas(R"((\d+) +\d+ +│$)");
    std::vector<std::string> rows;
    std::smatch m;
    for (const std::string& row : session_.capture())
      if (std::regex_search(row, m, lbas) && m[1] == std::to_string(lba)) rows.push_back(row);
    return rows;
  }
  // The volumes the wiped MBR left behind, each on one row as a found volume
  // with its label and file system.
  void ExpectTheLostVolumes() const {
    struct Volume {
      int64_t lba;
      const char* label;
      const char* fileSystem;
    } volumes[] = {{2048, "MBR-FAT16", "found FAT "},
                   {18432, "MBR-EXT4", "found ExtFS "},
                   {36864, "MBR-NTFS", "found NTFS "},
                   {55296, "MBR-EXFAT", "found ExFAT "}};
    for (const Volume& v : volumes) {
      const std::vector<std::string> rows = RowsStartingAt(v.lba);
      ASSERT_EQ(rows.size(), 1u) << v.lba;
      EXPECT_NE(rows[0].find(v.label), std::string::npos) << rows[0];
      EXPECT_NE(rows[0].find(v.fileSystem), std::string::npos) << rows[0];
    }
  }

  test::TempFolder folder_{"zova-e2e"};
  std::filesystem::path disk_;
  TmuxSession session_;
};

TEST_F(PartitionsSession, TheWindowFitsAndFindMorePartitionsFindsTheLostChain) {
  OpenTheDisk();
  ASSERT_TRUE(session_.waitFor("unallocated"));
  // The right frame: the title row ends in its corner, the rows in the side.
  size_t column = 0, row = 0;
  ASSERT_TRUE(FindCell(session_, U"Partitions - Drive 0x80", column, row));
  const std::u32string title = Row(session_, row);
  ASSERT_EQ(title.size(), 80u);
  EXPECT_EQ(title.back(), U'┐');
  EXPECT_EQ(Row(session_, row + 1).back(), U'│');
  EXPECT_FALSE(Shows(session_, "36864"));
  // The row menu (Shift+F10): its fifth item is "Find More Partitions".
  session_.sendKeys({"S-F10"});
  ASSERT_TRUE(session_.waitFor("Find More Partitions"));
  session_.sendKeys({"Down", "Down", "Down", "Down", "Enter"});
  EXPECT_TRUE(session_.waitFor("36864", std::chrono::seconds(30)));  // the logical disks of the chain
  EXPECT_TRUE(Shows(session_, "55296"));
  EXPECT_TRUE(Shows(session_, "found"));
}

TEST_F(PartitionsSession, TheSearchAndFindMorePartitionsListEveryLostVolumeOnce) {
  OpenTheDisk();
  ASSERT_TRUE(session_.waitFor("unallocated"));
  session_.sendKeys({"M-u"});  // Found: the extended search
  Settle();
  ExpectTheLostVolumes();
  session_.sendKeys({"S-F10"});
  ASSERT_TRUE(session_.waitFor("Find More Partitions"));
  session_.sendKeys({"Down", "Down", "Down", "Down", "Enter"});
  Settle();
  ExpectTheLostVolumes();
}

TEST_F(PartitionsSession, FullScanAsksForItsParametersAndAdvancedAddsTheEditingRow) {
  OpenTheDisk();
  session_.sendKeys({"M-f"});  // Full Scan
  ASSERT_TRUE(session_.waitFor("Scan Parameters"));
  session_.sendKeys({"Escape"});  // cancelled: nothing is scanned
  EXPECT_TRUE(Gone("Scan Parameters"));
  EXPECT_TRUE(session_.waitFor("Partitions - Drive 0x80"));
  session_.sendKeys({"M-v"});  // Advanced: the window comes back with the editing buttons
  EXPECT_TRUE(session_.waitFor("[x] Advanced"));
  EXPECT_TRUE(Shows(session_, "Tools"));
  EXPECT_TRUE(Shows(session_, "Partitions - Drive 0x80"));
  session_.sendKeys({"Escape"});
  EXPECT_TRUE(Gone("Partitions - "));
}

TEST_F(PartitionsSession, WithTheWindowClosedTheDiskIsNamedAndItsMenuItemsWork) {
  OpenTheDisk();
  session_.sendKeys({"Escape"});
  ASSERT_TRUE(Gone("Partitions - "));
  EXPECT_NE(Row(session_, 1).find(U"Drive 0x80"), std::u32string::npos);
  // Disk, then the hot key of "Partitions...": the item is enabled.
  session_.sendKeys({"M-d"});
  ASSERT_TRUE(session_.waitFor("Device I/O Parameters"));
  session_.sendKeys({"p"});
  EXPECT_TRUE(session_.waitFor("Partitions - Drive 0x80"));
  session_.sendKeys({"Escape"});
  session_.sendKeys({"C-q"});
}

class SmallTerminalSession : public PartitionsSession {
 protected:
  SmallTerminalSession() : PartitionsSession(60, 20) {}
};

TEST_F(SmallTerminalSession, ATerminalTooSmallSaysSo) {
  EXPECT_TRUE(session_.waitFor("Terminal too small (60x20 of 80x25)"));
}

// An image of one NTFS volume made by mkntfs and cut before its backup boot
// sector, as a partition's image often is: the disk is that volume, its
// last sector is the disk's, and no capacity warning comes up.
TEST(WholeVolumeImage, AnNtfsImageASectorShortEndsWithTheDisk) {
  constexpr int64_t kVolumeSectors = 12032;  // what its boot sector counts
  if (test::RunTool("command -v mkntfs").empty()) GTEST_SKIP() << "mkntfs (ntfs-3g) is needed";
  test::TempFolder folder("zova-e2e");
  const std::string image = (folder / "ntfs.img").string();
  test::RunTool("truncate -s " + std::to_string((kVolumeSectors + 1) * 512) + " '" + image + "' && mkntfs -F -f -q '" +
                image + "' && truncate -s " + std::to_string(kVolumeSectors * 512) + " '" + image + "'");
  ASSERT_EQ(std::filesystem::file_size(image), uintmax_t(kVolumeSectors * 512));
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + image + "'"));
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(s.waitFor("$Noname 01"));
  size_t column = 0, row = 0;
  ASSERT_TRUE(FindCell(s, U"$Noname 01", column, row));
  ASSERT_TRUE(s.waitFor("BxF"));  // the backup boot sector is missing
  const std::u32string line = Row(s, row);
  EXPECT_NE(line.find(U" 0       12031 "), std::u32string::npos) << "ends on the disk's last sector";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(Shows(s, "Partitions occupy")) << "the volume fits the disk";
  s.sendKeys({"C-q"});
  for (int i = 0; i < 50 && !s.exited(); ++i) {
    if (Shows(s, "Do you wish to quit?")) ClickOn(s, U"Yes ");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace
}  // namespace zova::e2e
