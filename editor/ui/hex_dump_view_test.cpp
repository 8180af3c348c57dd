#include "editor/ui/hex_dump_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "editor/edit_buffer.h"
#include "editor/editor_state.h"
#include "editor/ui/editor_test_support.h"
#include "ui/screen_view.h"

namespace zova {
namespace {

using test::PatternBytes;

std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string s;
  char pair[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : i == 8 ? "  %02X" : " %02X", bytes[i]);
    s += pair;
  }
  return s;
}

class HexDumpViewTest : public test::EditorDiskTest {
 protected:
  HexDumpViewTest() : ref(WholeDevice()) {
    owner = new View(MakeRect(0, 0, 80, 25));
    GroupAdd(ScreenRoot(), owner);
    view = HexDumpViewNew(&ref, &target);
    view->SetBounds(MakeRect(0, 0, 79, 24));
    GroupAdd(owner, view);
    ViewFocusFront(view);
    EditorViewSetPosition(view, nullptr, kRowAtOffset, 0, 0, MoveMode::kCentre);
  }
  ~HexDumpViewTest() override {
    ViewDestroy(owner);
    FileRefClose(ref);
    EditorHideChanges() = false;
  }
  void Key(uint16_t keyWord, uint16_t ch = 0) {
    UiEvent e = KeyEvent(keyWord, ch);
    view->OnEvent(e);
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) Key(0x1E00, uint8_t(*c));
  }
  void EditMode() {
    EditorViewSetEditMode(view, nullptr, true);
    ASSERT_TRUE(view->editMode);
  }
  int64_t CursorAt() { return EditorViewCursorFileOffset(view); }
  std::vector<std::string> Rows() {
    Pump();
    CanvasFlushAll();
    std::vector<std::string> rows;
    for (int y = 0; y < 24; ++y) {
      std::string row = Row(y, 0, 79);
      std::replace(row.begin(), row.end(), char(kEmptyCellChar), ' ');
      rows.push_back(row);
    }
    return rows;
  }

  FileRef ref;
  FileRef target;
  View* owner;
  HexDumpView* view;
};

TEST_F(HexDumpViewTest, BlocksShowAHeaderLineAndRowsOfTheirBytes) {
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[0].substr(0, 6), " LBA:0");
  EXPECT_NE(rows[1].find("00000: " + HexOf(PatternBytes(0, 16))), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("00010: " + HexOf(PatternBytes(16, 16))), std::string::npos) << rows[2];
  EXPECT_EQ(rows[1].substr(0, 9), " 000000: ") << "six digits for a size of 1 MiB";
}

TEST_F(HexDumpViewTest, TypedBytesBecomePendingChangesAndTheImageStays) {
  EditMode();
  Type("X");
  EXPECT_EQ(Shown(0, 1)[0], 'X') << "a character in the hex area stores its code";
  EXPECT_EQ(CursorAt(), 1);
  Type("f0");
  EXPECT_EQ(Shown(1, 1)[0], 0xF0) << "two digits make one byte";
  EXPECT_EQ(CursorAt(), 2);
  EXPECT_TRUE(FileRefHasPendingChanges(ref));
  EXPECT_EQ(OnDisk(), PatternBytes(0, kImageBytes)) << "nothing reached the image";
  Key(0x0E00);  // Backspace over the unchanged byte 2 rewrites it and steps back
  EXPECT_EQ(CursorAt(), 1);
  Key(0x0E00);
  EXPECT_EQ(Shown(1, 1)[0], PatternBytes(1, 1)[0]) << "Backspace brings back the device's byte";
  EXPECT_EQ(CursorAt(), 0);
}

TEST_F(HexDumpViewTest, HiddenChangesShowTheDeviceAndStopTheEditing) {
  EditMode();
  Type("Z");
  EditorViewToggleHideChanges(view, nullptr);
  ASSERT_TRUE(EditorHideChanges());
  EXPECT_FALSE(view->editMode) << "edit mode goes while the changes are hidden";
  EXPECT_EQ(view->currentBlock.data[0], PatternBytes(0, 1)[0]);
  EXPECT_FALSE(EditorViewWriteBack(view, nullptr)) << "nothing is written back while hidden";
  EditorViewToggleHideChanges(view, nullptr);
  EXPECT_TRUE(view->editMode) << "and comes back with them";
  EXPECT_EQ(view->currentBlock.data[0], 'Z');
}

TEST_F(HexDumpViewTest, KeysMoveThroughBlocksOfTheDevice) {
  Key(0x4F04);  // Ctrl+End: the last byte of the last block
  EXPECT_EQ(CursorAt(), kImageBytes - 1);
  Key(0x4704);  // Ctrl+Home
  EXPECT_EQ(CursorAt(), 0);
  for (int i = 0; i < 32; ++i) Key(kKeyDown);
  EXPECT_EQ(view->currentBlock.number, 1) << "Down at the last row goes on into the next block";
  EXPECT_EQ(CursorAt(), 512);
  Key(0x5100);  // PgDn moves by the page, across blocks
  EXPECT_EQ(CursorAt(), 512 + 16 * EditorViewUsableRows(view));
  Key(kKeyRight | kKeyShift);
  EXPECT_FALSE(EditorViewSelectionEmpty(view)) << "Shift extends the selection";
}

TEST_F(HexDumpViewTest, A4KiBBlockIsCopiedPastedAndAZeroFillEndsAtABlockStart) {
  EditMode();
  view->selectionStart = BlockPoint{2, 0};
  view->selectionEnd = BlockPoint{10, 0};
  view->HandleCommand(kCmdCopy, 0);
  ASSERT_EQ(EditorClipboardBlock().data.size(), 4096u);
  EditorViewSetPosition(view, nullptr, kRowAtOffset, 100, 0, MoveMode::kMinimal);
  view->HandleCommand(kCmdPaste, 0);
  EXPECT_EQ(Shown(100 * 512, 4096), PatternBytes(1024, 4096));
  view->selectionStart = BlockPoint{200, 10};
  view->selectionEnd = BlockPoint{201, 0};
  view->HandleCommand(kCmdFillZero, 0);
  EXPECT_EQ(Shown(200 * 512 + 10, 502), std::vector<uint8_t>(502, 0));
  EXPECT_EQ(Shown(200 * 512, 10), PatternBytes(200 * 512, 10));
  EXPECT_EQ(Shown(201 * 512, 1), PatternBytes(201 * 512, 1)) << "up to the start of the end block";
  EditorClipboardBlock() = EditorClipboard{};
}

TEST_F(HexDumpViewTest, BlocksAreReadAtMost64KiBLong) {
  FileRef big;
  FileRefInitSectors(big, &device(), nullptr, 0x20000);
  big.viewMode = 3;
  HexDumpView* other = HexDumpViewNew(&big, &target);
  EditorBlock b;
  b.number = 0;
  ASSERT_TRUE(EditorViewLoadBlockFresh(other, b, kReadFull, true));
  EXPECT_EQ(b.length, uint32_t(kEditorBlockMax));
  EXPECT_EQ(std::vector<uint8_t>(b.data.get(), b.data.get() + 16), PatternBytes(0, 16));
  EditorViewSetPosition(other, nullptr, kRowAtOffset, 1000, 0, MoveMode::kNoScroll);
  EXPECT_EQ(other->currentBlock.number, 7) << "a block past the end is the last block";
  ViewDestroy(other);
  FileRefClose(big);
}

TEST_F(HexDumpViewTest, TheExportHoldsTheShownRows) {
  const std::vector<std::string> shown = Rows();
  PostText("T:\\OUT.TXT");
  PostKey(kKeyEnter);
  EditorViewExportText(view, owner);
  std::ifstream in(folder().path() / "OUT.TXT", std::ios::binary);
  ASSERT_TRUE(in) << "the file was written";
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0;
  for (int line = 0; line < 23; ++line) {
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << line;
    std::string want = shown[size_t(line)];
    while (!want.empty() && want.back() == ' ') want.pop_back();
    EXPECT_EQ(text.substr(at, end - at), want) << line;
    at = end + 2;
  }
}

}  // namespace
}  // namespace zova
