#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "raid/test_images.h"

namespace zova::e2e {
namespace {

// Four member images of a left-symmetric RAID 5 (64 KiB stripe) made from
// mbr-disk in the working folder, and zova started there.
class ConstructRaidSession : public ::testing::Test {
 protected:
  ConstructRaidSession() : session_(ZovaCommand(Prepare().string(), "")) {}

  std::filesystem::path Prepare() {
    std::ofstream(folder_.path() / "zova.ini");
    const std::vector<uint8_t> source = test::ReadBytes(folder_.Unpack("local/mbr-disk.img.xz", "source.img"));
    test::RaidSpec spec;
    spec.layout = test::Layout::Raid5;
    spec.members = 4;
    spec.stripe = 128;
    spec.symmetric = true;
    const auto members = test::MakeMembers(source, spec);
    for (size_t i = 0; i < members.size(); ++i) folder_.WriteBytes("m" + std::to_string(i) + ".img", members[i]);
    std::filesystem::remove(folder_ / "source.img");
    return folder_.path();
  }

  // Clicks where the text first shows from row `from` on; false when it does not.
  bool ClickText(const std::u32string& text, size_t from = 0) { return ClickOn(session_, text, from); }

  // Select Disk / Task, Construct RAID, and the four members added through
  // the dialog's menu, "Add multiple images...".
  void ConstructWithTheMembers() {
    ASSERT_TRUE(session_.waitFor("Select Language"));
    session_.sendKeys({"Enter"});
    ASSERT_TRUE(session_.waitFor("Disk  Tools  Windows  Editor  Help"));
    session_.sendKeys({"C-d"});
    ASSERT_TRUE(session_.waitFor("Select Disk / Task"));
    // The task rows follow the dialog's title.
    ASSERT_TRUE(session_.waitFor("Construct RAID"));
    ASSERT_TRUE(ClickText(U"Construct RAID"));
    // A click on the task item chooses it; one that only moved the focus is repeated.
    if (!session_.waitFor("Add at least 2 disks.", std::chrono::seconds(2))) {
      ASSERT_TRUE(ClickText(U"Construct RAID", 3));
    }
    ASSERT_TRUE(session_.waitFor("Add at least 2 disks."));
    for (int m = 0; m < 4; ++m) {
      ASSERT_TRUE(ClickText(U" Menu "));
      ASSERT_TRUE(session_.waitFor("Add multiple images..."));
      ASSERT_TRUE(ClickText(U"Add multiple images..."));
      ASSERT_TRUE(session_.waitFor("Open Disk Image / Log File"));
      session_.sendKeys({"m" + std::to_string(m) + ".img"}, true);
      session_.sendKeys({"Enter"});
      ASSERT_TRUE(session_.waitFor("#00" + std::to_string(m) + ":"));
    }
  }

  test::TempFolder folder_{"zova-e2e-raid"};
  TmuxSession session_;
};

TEST_F(ConstructRaidSession, FourImagesSavedAndOpenedShowThePartitions) {
  ConstructWithTheMembers();
  ASSERT_FALSE(HasFatalFailure());
  // RAID 5 with the data following the parity backward: the sixth type.
  // A new set starts on the calculation, the item before the types; the
  // list scrolls: its last item is out of sight.
  ASSERT_TRUE(ClickText(U"RAID: Auto Calculate (Scan)..."));
  ASSERT_TRUE(session_.waitFor("JBOD / Spanned"));
  // The longest names whole beside the list's scroll bar.
  EXPECT_TRUE(Shows(session_, "RAID 5: Backward dynamic parity"));
  EXPECT_TRUE(Shows(session_, "RAID 6: Backward dynamic parity"));
  session_.sendKeys({"Down", "Down", "Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(session_.waitFor(">RAID 5: Backward dynamic parity<"));
  EXPECT_TRUE(session_.waitFor("Total size: 98 304 LBA"));

  ASSERT_TRUE(ClickText(U"Save..."));
  ASSERT_TRUE(session_.waitFor("Save RAID parameters"));
  session_.sendKeys({"r5.ini"}, true);
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("Total size: 98 304 LBA"));
  const std::vector<uint8_t> saved = test::ReadBytes(folder_ / "r5.ini");
  const std::string text(saved.begin(), saved.end());
  EXPECT_NE(text.find("raidtype=5\r\nstripe=128\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("m3.img"), std::string::npos) << text;

  ASSERT_TRUE(ClickText(U" OK "));
  ASSERT_TRUE(session_.waitFor("Open Volume"));
  // The partitions of the original, as mmls lists them.
  for (const char* end : {"18431", "34815", "53247", "71679"}) EXPECT_TRUE(session_.waitFor(end)) << end;
  EXPECT_TRUE(Shows(session_, "# RAID-5 ("));  // the device row names the set, its path cut short
  session_.sendKeys({"C-q"});
}

// Construct RAID reached from Select Disk offers the RAID calculation as the
// Disk menu's does: OK on it opens the calculation's parameters.
TEST_F(ConstructRaidSession, SelectDiskOffersTheRaidCalculation) {
  ConstructWithTheMembers();
  ASSERT_FALSE(HasFatalFailure());
  // A new set starts on the calculation.
  ASSERT_TRUE(session_.waitFor("RAID: Auto Calculate (Scan)..."));
  ASSERT_TRUE(ClickText(U" OK "));
  EXPECT_TRUE(session_.waitFor("RAID Calculation"));
  EXPECT_FALSE(Shows(session_, "Invalid input."));
  session_.sendKeys({"C-q"});
}

// Four blank disks attached to the machine, added to a set from the
// keyboard alone, in a terminal of 80 columns.
class ConstructRaidFromDisks : public ::testing::Test {
 protected:
  ConstructRaidFromDisks() : session_(ZovaCommand(Prepare().string(), Disks()), 80, 25) {}

  std::filesystem::path Prepare() {
    std::ofstream(folder_.path() / "zova.ini");
    for (int d = 0; d < kDisks; ++d) {
      std::ofstream(folder_ / Name(d));
      std::filesystem::resize_file(folder_ / Name(d), kDiskBytes);
    }
    return folder_.path();
  }
  std::string Disks() const {
    std::string out;
    for (int d = 0; d < kDisks; ++d) out += " --disk '" + (folder_ / Name(d)).string() + "'";
    return out;
  }
  static std::string Name(int d) { return "d" + std::to_string(d) + ".img"; }

  // The frame's right edge on the row where text shows: the cell after the
  // last non-blank one, which must be a frame glyph inside the screen.
  char32_t RightEdge(const std::string& text) const {
    for (const std::string& row : session_.capture()) {
      if (row.find(text) == std::string::npos) continue;
      const std::u32string cells = Cells(row);
      const size_t last = cells.find_last_not_of(U' ');
      return last == std::u32string::npos ? U' ' : cells[last];
    }
    return U' ';
  }

  static constexpr int kDisks = 4;
  static constexpr int64_t kDiskBytes = 8 << 20;
  test::TempFolder folder_{"zova-e2e-raid-disks"};
  TmuxSession session_;
};

TEST_F(ConstructRaidFromDisks, TheKeyboardAddsTheDriveUnderTheCursor) {
  ASSERT_TRUE(session_.waitFor("Select Language"));
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("Disk  Tools  Windows  Editor  Help"));
  session_.sendKeys({"C-d"});
  ASSERT_TRUE(session_.waitFor("Construct RAID"));
  ASSERT_TRUE(ClickOn(session_, U"Construct RAID"));
  ASSERT_TRUE(session_.waitFor("Add at least 2 disks.")) << ScreenText(session_);
  // The whole dialog on the 80-column screen: its title row and its rows
  // end in the frame.
  EXPECT_EQ(RightEdge("Construct RAID"), U'┐') << ScreenText(session_);
  EXPECT_EQ(RightEdge("Add at least 2 disks."), U'│') << ScreenText(session_);
  EXPECT_EQ(RightEdge("Cancel"), U'│') << ScreenText(session_);
  EXPECT_EQ(RightEdge("Offset"), U'│') << ScreenText(session_);

  // The first disk: BIOS Services, into the list, three rows down from the
  // first drive; each drive the cursor reaches is described with its size.
  session_.sendKeys({"IC"});
  ASSERT_TRUE(session_.waitFor("Select Disk / Task"));
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("Drive 0x83")) << ScreenText(session_);
  session_.sendKeys({"Tab"});
  for (const char* drive : {"Drive 0x81 - ", "Drive 0x82 - ", "Drive 0x83 - "}) {
    session_.sendKeys({"Down"});
    EXPECT_TRUE(session_.waitFor(drive)) << drive << "\n" << ScreenText(session_);
  }
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("#000: Drive 0x83")) << ScreenText(session_);
  EXPECT_FALSE(Shows(session_, "member of the set already"));

  // The list opens again on the drive added last: up from it.
  session_.sendKeys({"IC"});
  ASSERT_TRUE(session_.waitFor("Select Disk / Task"));
  ASSERT_TRUE(session_.waitFor("Drive 0x83 - "));
  session_.sendKeys({"Up", "Up", "Up"});
  ASSERT_TRUE(session_.waitFor("Drive 0x80 - ")) << ScreenText(session_);
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(session_.waitFor("#001: Drive 0x80")) << ScreenText(session_);
  EXPECT_TRUE(session_.waitFor("Total size: 32 768 LBA")) << ScreenText(session_);
  EXPECT_EQ(RightEdge("#001: Drive 0x80"), U'│') << ScreenText(session_);
  session_.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e
