/*
 * Tests the disk editor of zova on copies of a partitioned disk image, typing keys in a terminal
 * session and reading the screen back. The fixture unpacks the image twice: the program works on
 * one copy, and the other stays as the reference for what the bytes were. Tests open the editor
 * first, then move the cursor with Goto, change bytes and apply or discard them. What the editor
 * shows is checked on the screen, and what reached the disk by comparing the image files.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

using std::chrono::seconds;

std::vector<uint8_t> Bytes(const std::filesystem::path& path) { return test::ReadBytes(path); }

// The offsets where two images differ.
std::vector<size_t> Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Only the common length is compared, so a difference in size does not show here. The offsets
  // come out in ascending order.
  std::vector<size_t> at;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) at.push_back(i);
  return at;
}

// Formats bytes as the editor's rows show them, with two spaces between the eighth and the ninth,
// so that the result can be looked up on the screen. The caller must keep from + count within the
// vector.
std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  std::string s;
  char pair[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[from + i]);
    s += (i == 0 ? "" : i == 8 ? "  " : " ") + std::string(pair);
  }
  return s;
}

// zova on a scratch copy of mbr-disk.img, its whole device open in the
// disk editor.
class EditorSession : public ::testing::Test {
 protected:
  // The members are initialised in the order of their declaration, so both images are unpacked
  // before the session starts the program. Without ",rw" after the path the disk is attached
  // read-only.
  explicit EditorSession(bool writable = true)
      : original_(folder_.Unpack("local/mbr-disk.img.xz", "original.img")),
        disk_(folder_.Unpack("local/mbr-disk.img.xz", "mbr-disk.img")),
        writable_(writable),
        session_(ZovaCommand(WithSettingsFile().string(),
                             "--disk '" + disk_.string() + (writable ? ",rw" : "") + "'")) {}

  const std::filesystem::path& WithSettingsFile() const {
    std::ofstream(folder_.path() / "zova.ini");
    return folder_.path();
  }

  // Select Disk, the BIOS disk, its partitions panel, then the device's
  // sectors in the panel's place.
  void OpenEditor() {
    ASSERT_TRUE(OpenBiosDisks(session_));
    session_.sendKeys({"Tab", "Down"});
    // Writing is allowed while the disk is still the chosen row of the list, before Enter opens
    // its partitions.
    if (writable_) AllowWrite();
    session_.sendKeys({"Enter"});
    ASSERT_TRUE(session_.waitFor("MBR-FAT16"));
    session_.sendKeys({"C-M-p"});
    ASSERT_TRUE(session_.waitFor("block: 0"));
  }
  // The device parameters of the chosen disk: "Allow Write" with the risk question.
  void AllowWrite() {
    session_.sendKeys({"Tab", "Tab", "Enter"});
    ASSERT_TRUE(session_.waitFor("Device I/O parameters"));
    session_.sendKeys({"M-w"});
    ASSERT_TRUE(session_.waitFor("[ ] I understand the risks"));
    ASSERT_TRUE(ClickOn(session_, U"[ ] I understand the risks"));
    // The answer only once the box shows the tick: a busy machine may not
    // have taken the click yet.
    ASSERT_TRUE(session_.waitFor("[x] I understand the risks"));
    session_.sendKeys({"Tab", "Enter"});
    ASSERT_TRUE(Gone("I understand the risks"));
    session_.sendKeys({"Enter"});
    ASSERT_TRUE(Gone("Device I/O parameters"));
  }
  // The counterpart of waitFor: polls until the text has left the screen, and returns false when
  // it is still there after ten seconds.
  bool Gone(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + seconds(10);
    while (Shows(session_, text)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  void EditMode() {
    session_.sendKeys({"C-e"});
    // No text on the screen is awaited for the change of mode, so a fixed pause gives the program
    // time to take the key before the test types on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The bottom frame line names the cursor's sector and its offset in it.
  bool CursorAt(int64_t offset) const {
    // Builds the two pieces of the frame line to look for. Offset 0x210 is byte 16 of sector 1, so
    // they are "lba: 0x00000001" and "::0x0010=16".
    char sector[32];
    std::snprintf(sector, sizeof sector, "lba: 0x%08llx", static_cast<unsigned long long>(offset / 512));
    char within[32];
    std::snprintf(within, sizeof within, "::0x%04llx=%llu", static_cast<unsigned long long>(offset % 512),
                  static_cast<unsigned long long>(offset % 512));
    const auto until = std::chrono::steady_clock::now() + seconds(10);
    // The row is read at least once, then again every 50 ms until both pieces are on it, as the
    // cursor's move may not be drawn yet.
    do {
      std::string row;
      // Lower case makes the match independent of how the hex digits are written; frame glyphs and
      // other characters outside ASCII become '?'.
      for (const char32_t c : Row(session_, 24)) row += c < 0x80 ? char(std::tolower(int(c))) : '?';
      if (row.find(sector) != std::string::npos && row.find(within) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  // Apply Changes, the rollback file declined.
  void Apply() {
    session_.sendKeys({"C-s"});
    ASSERT_TRUE(session_.waitFor("Do you wish to write changes to the disk?"));
    // Space toggles the box, so the keys are sent only when it shows a tick; otherwise they would
    // turn the rollback file on.
    if (Shows(session_, "[x] Save rollback data")) session_.sendKeys({"BTab", "Down", "Space", "Tab"});
    session_.sendKeys({"Enter"});
    ASSERT_TRUE(Gone("Do you wish to write changes"));
  }
  // Opens the Goto dialog, sends the caller's keys for base, origin and number, and returns once
  // the dialog has closed. The number base chosen in one call still holds in the next.
  void Goto(const std::vector<std::string>& keys) {
    session_.sendKeys({"M-g"});
    ASSERT_TRUE(session_.waitFor("Goto object offset"));
    session_.sendKeys(keys);
    session_.sendKeys({"Enter"});
    ASSERT_TRUE(Gone("Goto object offset"));
  }

  test::TempFolder folder_{"zova-e2e"};
  std::filesystem::path original_;
  std::filesystem::path disk_;
  bool writable_;
  TmuxSession session_;
};

TEST_F(EditorSession, ATypedByteIsUndoneRedoneAndAppliedAlone) {
  OpenEditor();
  const std::vector<uint8_t> image = Bytes(original_);
  // The row at offset 0 must match the reference before anything is typed, or the later
  // comparisons would prove nothing.
  ASSERT_TRUE(session_.waitFor("000000: " + Hex(image, 0, 16)));
  EditMode();
  session_.sendKeys({"X"}, true);
  ASSERT_TRUE(session_.waitFor("(Modified)"));
  std::vector<uint8_t> typed = image;
  typed[0] = 'X';
  ASSERT_TRUE(session_.waitFor("000000: " + Hex(typed, 0, 16)));
  session_.sendKeys({"C-z"});  // the cursor goes back onto the change
  ASSERT_TRUE(CursorAt(0));
  // The first undo only took the cursor back to offset 0; this second one restores the byte, and
  // with no change left the "(Modified)" mark goes.
  session_.sendKeys({"C-z"});
  ASSERT_TRUE(session_.waitFor("000000: " + Hex(image, 0, 16)));
  ASSERT_TRUE(Gone("(Modified)"));
  session_.sendKeys({"C-y"});
  ASSERT_TRUE(session_.waitFor("000000: 58 "));
  EXPECT_EQ(Bytes(disk_), image) << "nothing reached the image before the apply";
  Apply();
  ASSERT_TRUE(Gone("(Modified)"));
  const std::vector<uint8_t> written = Bytes(disk_);
  // Exactly one offset may differ, so an apply that touched other bytes would fail here.
  EXPECT_EQ(Differences(written, image), std::vector<size_t>{0});
  EXPECT_EQ(written[0], 'X');
  session_.sendKeys({"C-q"});
}

TEST_F(EditorSession, DiscardedChangesLeaveTheImageAsItWas) {
  OpenEditor();
  EditMode();
  session_.sendKeys({"Y"}, true);
  ASSERT_TRUE(session_.waitFor("(Modified)"));
  session_.sendKeys({"C-q"});
  ASSERT_TRUE(session_.waitFor("Discard"));
  ASSERT_TRUE(ClickOn(session_, U"Discard"));
  // Up to 100 pauses of 100 ms, about ten seconds, for the program to end. The image is compared
  // only after that, when no late write can follow.
  for (int i = 0; i < 100 && !session_.exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(session_.exited());
  EXPECT_EQ(Bytes(disk_), Bytes(original_));
}

TEST_F(EditorSession, GotoCountsFromStartEndAndCursorAndTheHistoryStepsBack) {
  OpenEditor();
  // The image has 50331648 bytes, so -1 from the end is 50331647, byte 511 of sector 98303.
  Goto({"Tab", "Tab", "End", "BSpace", "-", "1"});  // from the end: the last byte
  ASSERT_TRUE(CursorAt(50331647));
  Goto({"M-x", "Tab", "Tab", "End", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace",
        "1", "F", "0"});  // hex, from the start
  ASSERT_TRUE(CursorAt(0x1F0));
  // M-x is not pressed again, and 20 is still read as hex: 0x1F0 + 0x20 = 0x210, which also takes
  // the cursor into the next sector.
  Goto({"M-r", "BTab", "End", "BSpace", "BSpace", "BSpace", "BSpace", "2", "0"});  // from the cursor, hex
  ASSERT_TRUE(CursorAt(0x210));
  session_.sendKeys({"M-Left"});
  ASSERT_TRUE(CursorAt(0x1F0)) << "The Previous Object";
  // A second step back passes the 0x1F0 jump and reaches the one before it, the last byte; M-Right
  // then returns to 0x1F0.
  session_.sendKeys({"M-Left"});
  ASSERT_TRUE(CursorAt(50331647));
  session_.sendKeys({"M-Right"});
  ASSERT_TRUE(CursorAt(0x1F0)) << "The Next Object";
  session_.sendKeys({"C-q"});
}

TEST_F(EditorSession, SearchForStringFindsTheTextAndSearchAgainTheNextCopy) {
  OpenEditor();
  session_.sendKeys({"C-f"});
  ASSERT_TRUE(session_.waitFor("Search for String"));
  session_.sendKeys({"make-fixtures.sh"}, true);
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(Gone("Search for String"));
  ASSERT_TRUE(CursorAt(1100820)) << "LC_ALL=C grep -obUaF make-fixtures.sh";
  session_.sendKeys({"F3"});
  // The next copy lies at byte 20 of sector 32782; the first was at byte 20 of sector 2150.
  ASSERT_TRUE(CursorAt(16784404));
  session_.sendKeys({"C-q"});
}

// mmls: NTFS / exFAT (0x07) from sector 36864; fsstat of the image's NTFS
// volumes: MFT at cluster 4, its mirror at 1023.
TEST_F(EditorSession, TheBootSectorViewShowsTheNtfsBootRecord) {
  OpenEditor();
  Goto({"Tab", "Tab", "End", "BSpace", "1", "8", "8", "7", "4", "3", "6", "8"});  // 36864 * 512
  ASSERT_TRUE(CursorAt(18874368));
  session_.sendKeys({"F7"});
  ASSERT_TRUE(session_.waitFor("NTFS Boot"));
  EXPECT_TRUE(session_.waitFor("Tot. NTFS Sectors 16383"));
  EXPECT_TRUE(session_.waitFor("MFT Mirr Cluster  1023"));
  // The field is a signed byte: 246 stands for -10, and a negative value means a record of 2 to
  // the power 10, or 1024, bytes rather than a number of clusters.
  EXPECT_TRUE(session_.waitFor("Clusters per FILE 246                 (1024 bytes)"));
  session_.sendKeys({"C-q"});
}

TEST_F(EditorSession, TheExportHoldsTheRowsOnScreen) {
  OpenEditor();
  std::vector<std::string> shown;
  // Collects rows 2 to 23 and columns 1 to 77, leaving out the frame. Each cell gives one
  // character, '?' outside ASCII, and trailing blanks are dropped; the exported lines are brought
  // to the same form below.
  for (size_t y = 2; y < 24; ++y) {
    const std::u32string row = Row(session_, y);
    std::string text;
    for (size_t i = 1; i < row.size() && i < 78; ++i) text += row[i] < 0x80 ? char(row[i]) : '?';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    shown.push_back(text);
  }
  session_.sendKeys({"M-i", "t"});
  ASSERT_TRUE(session_.waitFor("Write to File"));
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(Gone("Write to File"));
  // The dialog closing does not prove that the file is complete, so the test waits a little before
  // reading it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::ifstream in(folder_.path() / "export.txt", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0;
  for (size_t line = 0; line < shown.size(); ++line) {
    // Each exported line must end in CR LF; the search goes on two characters past its start.
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << line;
    std::string exported = text.substr(at, end - at);
    for (char& c : exported)
      if (uint8_t(c) >= 0x80) c = '?';
    // Cuts to the 77 columns collected from the screen, then trims blanks that the cut may have
    // left at the end.
    exported = exported.substr(0, 77);
    while (!exported.empty() && exported.back() == ' ') exported.pop_back();
    EXPECT_EQ(exported, shown[line]) << line;
    at = end + 2;
  }
  session_.sendKeys({"C-q"});
}

TEST_F(EditorSession, A4KiBBlockIsCopiedAndPastedAndASelectionFilledWithZeros) {
  OpenEditor();
  const std::vector<uint8_t> image = Bytes(original_);
  Goto({"M-x", "Tab", "Tab", "End", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace",
        "1", "0", "0", "0", "0", "0"});  // the FAT16 partition's boot sector
  ASSERT_TRUE(CursorAt(0x100000));
  // 255 rows of 16 bytes and 15 bytes more move the cursor by 4095, to 0x100FFF. The selection
  // takes in the byte under the cursor, which makes 4096.
  std::vector<std::string> keys(255, "S-Down");
  keys.insert(keys.end(), 15, "S-Right");
  session_.sendKeys(keys);
  ASSERT_TRUE(CursorAt(0x100FFF));
  session_.sendKeys({"C-c"});
  // The dialog is still set to hex, so the digits 80000 mean offset 0x80000.
  Goto({"Tab", "Tab", "End", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "8", "0",
        "0", "0", "0"});
  ASSERT_TRUE(CursorAt(0x80000));
  EditMode();
  session_.sendKeys({"C-v"});
  ASSERT_TRUE(session_.waitFor("080000: " + Hex(image, 0x100000, 16)));
  // Three steps from 0x80000 select four bytes, 0x80000 to 0x80003, again with the cursor's own
  // byte.
  session_.sendKeys({"S-Right", "S-Right", "S-Right"});  // the selection ends behind the cursor's byte
  session_.sendKeys({"M-i", "z"});  // Fill Zero Block over the four bytes
  // The row expected after the fill: four zeros, then the remaining twelve bytes of the pasted
  // block.
  std::vector<uint8_t> row(image.begin() + 0x100000, image.begin() + 0x100010);
  std::fill(row.begin(), row.begin() + 4, 0);
  ASSERT_TRUE(session_.waitFor("080000: " + Hex(row, 0, 16)));
  Apply();
  const std::vector<uint8_t> written = Bytes(disk_);
  std::vector<uint8_t> want = image;
  // The expected image repeats the edits in their order, the paste first and then the zeros, since
  // the copy would otherwise cover them again.
  std::copy(image.begin() + 0x100000, image.begin() + 0x101000, want.begin() + 0x80000);
  std::fill(want.begin() + 0x80000, want.begin() + 0x80004, 0);
  EXPECT_EQ(Differences(written, want), std::vector<size_t>{});
  session_.sendKeys({"C-q"});
}

class ReadOnlyEditorSession : public EditorSession {
 protected:
  // Passing false leaves ",rw" off the disk's option and makes OpenEditor skip the "Allow Write"
  // step.
  ReadOnlyEditorSession() : EditorSession(false) {}
};

TEST_F(ReadOnlyEditorSession, TheApplyIsRefusedAndTheChangeKept) {
  OpenEditor();
  EditMode();
  session_.sendKeys({"X"}, true);
  ASSERT_TRUE(session_.waitFor("(Modified)"));
  session_.sendKeys({"C-s"});
  // Refused at once, saying why and how to attach it writable.
  ASSERT_TRUE(session_.waitFor("The disk is attached read-only."));
  EXPECT_TRUE(Shows(session_, "--disk PATH,rw"));
  session_.sendKeys({"Enter"});
  ASSERT_TRUE(Gone("attached read-only"));
  EXPECT_TRUE(Shows(session_, "(Modified)"));
  EXPECT_TRUE(Shows(session_, "000000: 58 "));
  // The typed X (0x58) stays in the editor only; the image file still equals the reference.
  EXPECT_EQ(Bytes(disk_), Bytes(original_));
}

}  // namespace
}  // namespace zova::e2e
