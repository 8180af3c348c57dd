#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

constexpr size_t kSs = 512;

// zova on a scratch copy of a floppy image attached read-write.
class FillSectorsSession : public ::testing::Test {
 protected:
  FillSectorsSession()
      : original_(folder_.Unpack("local/fat12.img.xz", "original.img")),
        disk_(folder_.Unpack("local/fat12.img.xz", "fat12.img")),
        session_(ZovaCommand(Settings().string(), "--disk '" + disk_.string() + ",rw'")) {}

  const std::filesystem::path& Settings() const {
    std::ofstream(folder_.path() / "zova.ini");
    return folder_.path();
  }
  bool Gone(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Shows(session_, text)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // Select Disk, the BIOS disk with direct write allowed, then its sectors
  // in the disk editor.
  void OpenWritableEditor() {
    ASSERT_TRUE(OpenBiosDisks(session_));
    session_.sendKeys({"Tab", "Down", "Tab", "Tab", "Enter"});
    ASSERT_TRUE(session_.waitFor("Device I/O parameters"));
    session_.sendKeys({"M-w"});
    ASSERT_TRUE(session_.waitFor("I understand the risks"));
    session_.sendKeys({"BTab", "Space", "Tab", "Enter"});
    ASSERT_TRUE(Gone("I understand the risks"));
    session_.sendKeys({"Enter"});  // OK: the partitions panel follows at once
    ASSERT_TRUE(Gone("Device I/O parameters"));
    // The panel with its volume row, which the editor replaces.
    ASSERT_TRUE(session_.waitFor("FLOPPY144"));
    ASSERT_TRUE(WaitForPartitionSearch(session_));
    session_.sendKeys({"C-M-p"});
    ASSERT_TRUE(session_.waitFor("block: 0"));
  }

  test::TempFolder folder_{"zova-e2e"};
  std::filesystem::path original_;
  std::filesystem::path disk_;
  TmuxSession session_;
};

// Fill Sectors from the Tools menu: a pattern over three sectors, asked
// for once, and nothing else of the disk touched.
TEST_F(FillSectorsSession, APatternFillsTheRangeFromTheMenu) {
  OpenWritableEditor();
  session_.sendKeys({"M-t"});
  ASSERT_TRUE(session_.waitFor("Fill Sectors (write mode)..."));
  // From the menu's top the item is five up, past the wrap.
  session_.sendKeys({"Up", "Up", "Up", "Up", "Up", "Enter"});
  ASSERT_TRUE(session_.waitFor("Fill sectors"));
  session_.sendKeys({"Tab", "Tab"});
  session_.sendKeys({"AB"}, true);
  session_.sendKeys({"Tab", "Tab"});
  session_.sendKeys({"100"}, true);
  session_.sendKeys({"Tab"});
  session_.sendKeys({"3"}, true);
  ASSERT_TRUE(session_.waitFor("End Sector:         102"));
  session_.sendKeys({"Tab", "Tab", "Tab", "Tab", "Tab", "Enter"});  // OK
  ASSERT_TRUE(session_.waitFor("All data will be overwritten irrevocably."));
  EXPECT_TRUE(Shows(session_, "Sectors 100 - 102 on disk Drive 0x80"));
  session_.sendKeys({"Tab", "Tab", "Enter"});  // Yes
  ASSERT_TRUE(Gone("All data will be overwritten irrevocably."));
  std::vector<uint8_t> want = test::ReadBytes(original_);
  std::fill(want.begin() + 100 * kSs, want.begin() + 103 * kSs, 0xAB);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (test::ReadBytes(disk_) != want && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(test::ReadBytes(disk_) == want);
}

// Fill Sectors proposes the sector under the editor's cursor.
TEST_F(FillSectorsSession, TheRangeStartsAtTheEditorsSector) {
  OpenWritableEditor();
  session_.sendKeys({"M-g"});
  ASSERT_TRUE(session_.waitFor("Goto object offset"));
  session_.sendKeys({"End", "BSpace", "7", "Enter"});
  ASSERT_TRUE(Gone("Goto object offset"));
  ASSERT_TRUE(session_.waitFor("block: 7"));
  session_.sendKeys({"M-t"});
  ASSERT_TRUE(session_.waitFor("Fill Sectors (write mode)..."));
  session_.sendKeys({"Up", "Up", "Up", "Up", "Up", "Enter"});
  ASSERT_TRUE(session_.waitFor("Fill sectors"));
  EXPECT_TRUE(session_.waitFor("Start Sector:       7"));
  session_.sendKeys({"Escape"});
  ASSERT_TRUE(Gone("Fill sectors"));
  EXPECT_TRUE(test::ReadBytes(disk_) == test::ReadBytes(original_));
}

}  // namespace
}  // namespace zova::e2e
