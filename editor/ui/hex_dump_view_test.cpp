/*
 * Feeds key, mouse and command input to the hex view over a patterned disk image and checks what
 * it shows, selects and changes. Shown gives the bytes with the pending changes, OnDisk the image
 * itself, and Rows and Attr what stands on the screen. One fixture puts a view of the whole device
 * on the screen, a second builds on it to change colours, geometry and RAID members, and a third
 * reads a disk with a bad sector. Colours, clipboard, dialog hooks and the hide flag are global,
 * so fixtures and tests put them back for the next test.
 */
#include "editor/ui/hex_dump_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/msgtext.h"
#include "device/error_questions.h"
#include "device/io_hooks.h"
#include "editor/edit_buffer.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "editor/ui/editor_test_support.h"
#include "ui/screen_view.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

using test::PatternBytes;

// Builds the hex area of a row as the view draws it: one space between pairs and two before byte
// 8. Sixteen bytes give 48 characters.
std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string s;
  char pair[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : i == 8 ? "  %02X" : " %02X", bytes[i]);
    s += pair;
  }
  return s;
}

// The view keeps using ref and target through the pointers it gets, so both are members that
// outlive it.
class HexDumpViewTest : public test::EditorDiskTest {
 protected:
  HexDumpViewTest() : ref(WholeDevice()) {
    view = HexDumpViewNew(&ref, &target);
    owner = test::PutViewOnScreen(view);
    EditorViewSetPosition(view, nullptr, kRowAtOffset, 0, 0, MoveMode::kCentre);
  }
  ~HexDumpViewTest() override {
    // Destroying the owner takes the view with it. This comes before the close because the view
    // works on ref.
    ViewDestroy(owner);
    FileRefClose(ref);
    EditorHideChanges() = false;
  }
  void Key(uint16_t keyWord, uint16_t ch = 0) {
    UiEvent e = KeyEvent(keyWord, ch);
    view->OnEvent(e);
  }
  // The key word is the same for every character, so only ch tells them apart. The cast keeps a
  // char above 0x7F from being sign-extended into the 16-bit ch.
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) Key(0x1E00, uint8_t(*c));
  }
  void EditMode() {
    EditorViewSetEditMode(view, nullptr, true);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(view->editMode);
  }
  int64_t CursorAt() { return EditorViewCursorFileOffset(view); }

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
  // The size 0x100000 has six digits, although the last offset, 0xFFFFF, would fit in five.
  EXPECT_EQ(rows[1].substr(0, 9), " 000000: ") << "six digits for a size of 1 MiB";
}

TEST_F(HexDumpViewTest, TypedBytesBecomePendingChangesAndTheImageStays) {
  EditMode();
  // X is no hex digit, so one key fills the whole byte and moves the cursor on; f and 0 below are
  // digits and need two keys for one step.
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
  // Backspace restores the byte under the cursor and then steps back, so this second one is what
  // undoes the 0xF0 at byte 1.
  Key(0x0E00);
  EXPECT_EQ(Shown(1, 1)[0], PatternBytes(1, 1)[0]) << "Backspace brings back the device's byte";
  EXPECT_EQ(CursorAt(), 0);
}

// Typing ends at the device's last byte: what is typed after it changes
// nothing until the cursor is moved back onto a byte.
TEST_F(HexDumpViewTest, TypingStopsAtTheDevicesLastByte) {
  EditMode();
  Key(0x4F04);  // Ctrl+End
  ASSERT_EQ(CursorAt(), kImageBytes - 1);
  // Both are hex digits and fill the last byte with 0xAB. The cursor has no next byte to go to and
  // stays.
  Type("ab");
  EXPECT_EQ(CursorAt(), kImageBytes - 1);
  Type("cdXY");
  EXPECT_EQ(Shown(kImageBytes - 2, 2), (std::vector<uint8_t>{PatternBytes(kImageBytes - 2, 1)[0], 0xAB}));
  // Going left and right again ends on the same byte, but the cursor has now been placed anew and
  // typing is accepted.
  Key(kKeyLeft);
  Key(kKeyRight);
  // A single digit replaces the high nibble and keeps the low one: 0xAB becomes 0x1B.
  Type("1");
  EXPECT_EQ(Shown(kImageBytes - 1, 1)[0], 0x1B) << "a placed cursor types again";
}

TEST_F(HexDumpViewTest, HiddenChangesShowTheDeviceAndStopTheEditing) {
  EditMode();
  Type("Z");
  // Hiding swaps the shown bytes for the device's but keeps the pending change, which is why the
  // second toggle can bring the Z back.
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
  // A block of 512 bytes has 32 rows of 16. From row 0, 31 steps reach the last row and the 32nd
  // crosses into block 1.
  for (int i = 0; i < 32; ++i) Key(kKeyDown);
  EXPECT_EQ(view->currentBlock.number, 1) << "Down at the last row goes on into the next block";
  EXPECT_EQ(CursorAt(), 512);
  Key(0x5100);  // PgDn moves by the page, across blocks
  EXPECT_EQ(CursorAt(), 512 + 16 * EditorViewUsableRows(view));
  Key(kKeyRight | kKeyShift);
  EXPECT_FALSE(EditorViewSelectionEmpty(view)) << "Shift extends the selection";
}

TEST_F(HexDumpViewTest, AfterANarrowerWindowTheCursorStaysOnItsScreenLine) {
  // Byte 100 is in row 6 with 16 bytes a row and in row 12 with 8, so the row number changes while
  // the screen line must not.
  EditorViewSetPosition(view, nullptr, kRowAtOffset, 3, 100, MoveMode::kCentre);
  const int32_t line = EditorViewRowScreenLine(view, view->cursorRow);
  view->SetBounds(MakeRect(0, 0, 40, 24));
  ASSERT_EQ(view->layout.unitsPerRow, 8) << "the row halved";
  EXPECT_EQ(CursorAt(), 3 * 512 + 100) << "on the same byte";
  EXPECT_EQ(EditorViewRowScreenLine(view, view->cursorRow), line) << "and on the same line";
}

TEST_F(HexDumpViewTest, ShiftDownAcrossABlockBorderSelectsIntoTheNextBlock) {
  // The last row starts at byte 496, so 499 is its column 3. Down keeps that column and lands on
  // byte 3 of block 1; the selection's end is exclusive and therefore 4.
  EditorViewSetPosition(view, nullptr, kRowAtOffset, 0, 499, MoveMode::kMinimal);  // the last row of block 0
  Key(kKeyDown | kKeyShift);
  EXPECT_EQ(view->currentBlock.number, 1);
  EXPECT_EQ(view->selectionStart, (BlockPoint{0, 499}));
  EXPECT_EQ(view->selectionEnd, (BlockPoint{1, 4})) << "up to the end of the cursor's byte";
  view->HandleCommand(kCmdCopy, 0);
  // 13 bytes from block 0 and 4 from block 1 make 17.
  EXPECT_EQ(EditorClipboardBlock().data, PatternBytes(499, 512 + 4 - 499));
  EditorClipboardBlock() = EditorClipboard{};
}

TEST_F(HexDumpViewTest, A4KiBBlockIsCopiedPastedAndAZeroFillEndsAtABlockStart) {
  EditMode();
  view->selectionStart = BlockPoint{2, 0};
  // The end is exclusive, so the selection covers blocks 2 to 9: 8 x 512 = 4096 bytes from offset
  // 1024.
  view->selectionEnd = BlockPoint{10, 0};
  view->HandleCommand(kCmdCopy, 0);
  ASSERT_EQ(EditorClipboardBlock().data.size(), 4096u);
  EditorViewSetPosition(view, nullptr, kRowAtOffset, 100, 0, MoveMode::kMinimal);
  view->HandleCommand(kCmdPaste, 0);
  EXPECT_EQ(Shown(100 * 512, 4096), PatternBytes(1024, 4096));
  view->selectionStart = BlockPoint{200, 10};
  // An end at offset 0 of block 201 takes nothing from that block: the fill covers bytes 10 to 511
  // of block 200, which are 502.
  view->selectionEnd = BlockPoint{201, 0};
  view->HandleCommand(kCmdFillZero, 0);
  EXPECT_EQ(Shown(200 * 512 + 10, 502), std::vector<uint8_t>(502, 0));
  EXPECT_EQ(Shown(200 * 512, 10), PatternBytes(200 * 512, 10));
  EXPECT_EQ(Shown(201 * 512, 1), PatternBytes(201 * 512, 1)) << "up to the start of the end block";
  EditorClipboardBlock() = EditorClipboard{};
}

TEST_F(HexDumpViewTest, PasteFileWritesTheFileAtTheCursorAndAnEmptyFileNothing) {
  EditMode();
  folder().WriteBytes("EMPTY.BIN", {});
  // The path and Enter are queued before the command, so that they are waiting when it asks for
  // the file.
  PostText("T:\\EMPTY.BIN");
  PostKey(kKeyEnter);
  view->HandleCommand(kCmdPasteFile, 0);
  EXPECT_FALSE(FileRefHasPendingChanges(ref));
  const std::vector<uint8_t> piece = {'p', 'i', 'e', 'c', 'e'};
  folder().WriteBytes("PIECE.BIN", piece);
  // Two of the five bytes fit into block 1 and the other three go to the start of block 2.
  EditorViewSetPosition(view, nullptr, kRowAtOffset, 1, 510, MoveMode::kMinimal);
  PostText("T:\\PIECE.BIN");
  PostKey(kKeyEnter);
  view->HandleCommand(kCmdPasteFile, 0);
  EXPECT_EQ(Shown(512 + 510, 5), piece) << "across the end of the block";
  EXPECT_EQ(OnDisk(), PatternBytes(0, kImageBytes));
}

TEST_F(HexDumpViewTest, BlocksAreReadAtMost64KiBLong) {
  FileRef big;
  // The blocks are 128 KiB apart, but only the first 64 KiB of one is loaded. The 1 MiB image
  // therefore has 8 blocks, and the last is number 7.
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
  // This view was never put on the screen and has no owner, so it is destroyed directly, again
  // before its ref is closed.
  ViewDestroy(other);
  FileRefClose(big);
}

TEST_F(HexDumpViewTest, RightToLeftTextIsColouredByRow) {
  EditMode();
  EditorViewSetPosition(view, nullptr, kRowAtOffset, 0, 24, MoveMode::kMinimal);
  Type("Z");  // a pending change in the row of bytes 16 to 31
  // Bytes 18 to 20 are in the same row as the change at 24, so one row shows how both colourings
  // meet.
  view->selectionStart = BlockPoint{0, 18};
  view->selectionEnd = BlockPoint{0, 21};
  RtlMode = true;
  ViewRedraw(view);
  Rows();
  // The flag is global and is needed just for the drawing; the attributes checked below are those
  // drawn under it.
  RtlMode = false;
  const uint8_t* c = EditorColors();
  // An attribute has the background in its high nibble and the foreground in its low one: a change
  // keeps the background of colour 0 and takes the foreground of colour 5.
  const uint8_t changed = uint8_t((c[0] & 0xF0) | (c[5] & 0x0F));
  const int32_t text = view->layout.textStart;
  for (int32_t k = 0; k < 16; ++k)
    EXPECT_EQ(Attr(text + k, 2), changed) << "character " << k << ": changed with its row, never selected";
  EXPECT_EQ(Attr(view->layout.dataStart + 3 * 2, 2), c[3]) << "the hex area still shows the selection";
  EXPECT_EQ(Attr(text, 3), c[0]) << "a row without changes keeps its colour";
}

TEST_F(HexDumpViewTest, AMouseDragSelectsFromTheByteWhereTheButtonWentDown) {
  const int32_t x = view->layout.dataStart;
  auto mouse = [this](uint32_t kind, int cx, int cy, uint8_t buttons) {
    UiEvent e = MouseEvent(kind, cx, cy, buttons);
    view->OnEvent(e);
  };
  mouse(kEventMouseDown, x + 3 * 2, 1, 1);
  mouse(kEventMouseUp, x + 3 * 2, 1, 0);
  EXPECT_EQ(CursorAt(), 2) << "a click puts the cursor on the byte";
  EXPECT_TRUE(EditorViewSelectionEmpty(view)) << "and selects nothing";
  mouse(kEventMouseDown, x + 3 * 4, 1, 1);
  mouse(kEventMouseMove, x + 3 * 5 + 1, 2, 1);  // the second digit of byte 5 of the next row
  mouse(kEventMouseUp, x + 3 * 5 + 1, 2, 0);
  EXPECT_EQ(CursorAt(), 16 + 5);
  EXPECT_EQ(view->selectionStart, (BlockPoint{0, 4}));
  EXPECT_EQ(view->selectionEnd, (BlockPoint{0, 16 + 6})) << "the end is behind the cursor's byte";
}

// The texts of the header lines as the built-in language has them.
const void* HeaderTexts(uint32_t id, uint16_t* flags) {
  *flags = kMessageFlagUtf8;
  switch (id) {
    case 2191: return "~LUN#%l LBA:%-10I";
    case 2192: return "block: %~I";
    default: return nullptr;
  }
}

// The header line of a block as text and its attribute.
struct HeaderLine {
  std::string text;
  uint8_t attr;
};

class BlockHeaderTest : public HexDumpViewTest {
 protected:
  // The settings are saved in the initialiser list, before the body changes them.
  BlockHeaderTest() : kept_(EditorSettingsInForce()) {
    SetMessageTextCallback(HeaderTexts);
    // Colours 1, 12 and 13 share a value by default; set them apart.
    EditorSettings& s = EditorSettingsInForce();
    std::copy(EditorColors(), EditorColors() + kEditorColorCount, s.colors);
    s.colors[12] = 0x2E;
    s.colors[13] = 0x3E;
    s.colorCount = kEditorColorCount;
  }
  ~BlockHeaderTest() override {
    std::swap(device().raidSet, set_);
    device().geometry = geometry_;
    EditorSettingsInForce() = kept_;
    SetMessageTextCallback(nullptr);
  }
  // The device becomes a JBOD of members of 64 sectors, member 2 starting at
  // its sector 5; nothing is read through it.
  void MakeJbod(int members) {
    set_.type = RaidType::Jbod;
    for (int i = 0; i < members; ++i) set_.members.push_back(DeviceListEntry{i == 2 ? 5 : 0, 64, 0, {}});
    // After the swap set_ holds the device's own RAID set, until another swap hands it back.
    std::swap(device().raidSet, set_);
  }
  HeaderLine Header(int64_t block) {
    Cell cells[kEditorLineCells];
    // The attribute goes in as colour 1 and may come back changed, as it does for RAID members.
    uint8_t attr = EditorColors()[1];
    EditorViewBlockHeader(view, attr, cells, true, block);
    std::string text;
    for (const Cell& c : cells) text += char(c.ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return {text, attr};
  }

  RaidSet set_;
  DeviceGeometry geometry_ = device().geometry;

 private:
  EditorSettings kept_;
};

TEST_F(BlockHeaderTest, APlainDeviceShowsTheLbaAndTheOffsetOrTheChsAddress) {
  const HeaderLine plain = Header(3);
  EXPECT_EQ(plain.text.substr(0, 24), " LBA:3" + std::string(18, ' '));
  EXPECT_EQ(plain.text.substr(24, 6), "block:");
  EXPECT_EQ(plain.attr, EditorColors()[1]);
  FileRef shifted;
  FileRefInitSectors(shifted, &device(), nullptr, 512);
  // Block 1 now begins at byte 100 + 512 = 612, which is byte 100 of sector 1; the header shows
  // this as ::100.
  AsSectorRange(shifted.handle)->start = 100;  // blocks begin inside a sector
  HexDumpView* other = HexDumpViewNew(&shifted, &target);
  Cell cells[kEditorLineCells];
  uint8_t attr = EditorColors()[1];
  EditorViewBlockHeader(other, attr, cells, true, 1);
  std::string text;
  for (int i = 0; i < 32; ++i) text += char(cells[i].ch);
  EXPECT_EQ(text, " LBA:1         ::100    block: 1");
  ViewDestroy(other);
  FileRefClose(shifted);
  device().geometry.displayChs = 1;
  device().geometry.heads = 16;
  device().geometry.sectorsPerTrack = 63;
  // A cylinder has 16 x 63 = 1008 sectors. Sectors count from 1, so the remainder 29 is shown as
  // 30.
  const HeaderLine chs = Header(1100);  // 1100 = 1 x 1008 + 1 x 63 + 29
  EXPECT_EQ(chs.text.substr(0, 28), " LBA:1100      [CHS:1:1:30] ");
  EXPECT_EQ(chs.text.substr(39, 6), "block:");
}

// In both sets the last member also differs in colour from the first.
TEST_F(BlockHeaderTest, RaidMembersNameTheirLunAndTakeColoursThatSetNeighboursApart) {
  const uint8_t* c = EditorColors();
  const struct {
    int members;
    std::vector<uint8_t> colours;  // of the members' header lines in order
  } sets[] = {
      {4, {c[1], c[12], c[1], c[12]}},
      {6, {c[1], c[12], c[13], c[1], c[12], c[13]}},
  };
  for (const auto& s : sets) {
    MakeJbod(s.members);
    for (int m = 0; m < s.members; ++m)
      EXPECT_EQ(Header(64 * m).attr, s.colours[size_t(m)]) << s.members << " members, member " << m;
    std::swap(device().raidSet, set_);
    // MakeJbod appends to set_, so without this the second set would have 4 + 6 = 10 members.
    set_.members.clear();
  }
  MakeJbod(4);
  // Block 131 is sector 3 within member 2; with the member's start at 5 this gives LBA 8.
  const HeaderLine member = Header(2 * 64 + 3);
  EXPECT_EQ(member.text.substr(1, 32), "LUN#2 LBA:8" + std::string(21, ' ')) << "the member's own sector";
  EXPECT_EQ(member.text.substr(33, 6), "block:");
}

// An error dialog that counts how often it is put up and answers Ignore.
int g_questions = 0;
struct CountingDialog : DevErrorDialog {};
CountingDialog g_countingDialog;
// The entries are positional and must keep the order of the fields in DevIoHooks. The second
// counts a question as it installs the dialog, and the last one answers it.
const DevIoHooks kCountingDialog = {
    [] { return true; },
    [](DeviceObject& d) {
      ++g_questions;
      d.errorDialog = &g_countingDialog;
    },
    [](DeviceObject&) {},
    [](DeviceObject&) {},
    [](DeviceObject&) {},
    [](DeviceObject&, bool) {},
    [](DeviceObject& d, bool) { DevSetPendingAction(d, kActionIgnore, false, true); },
};

// A disk whose sector 5 cannot be read.
class BadSectorImage {
 public:
  BadSectorImage() : path_((folder_.path() / "disk.img").string()) {
    folder_.WriteBytes("disk.img", PatternBytes(0, 64 * 512));
    folder_.Write("faults.txt", "5 1 unc\n");
  }
  std::vector<std::string> MachineOptions() const {
    return {"--disk", path_ + ",faults=" + (folder_.path() / "faults.txt").string()};
  }

 private:
  // Must stay declared before path_, whose initialiser already uses the folder.
  test::TempFolder folder_{"zova-editor"};
  std::string path_;
};

// BadSectorImage has to be the first base: the image and fault list must exist before
// EditorDeviceTest is given the options that name them.
class HexDumpBadSectorTest : public BadSectorImage, public test::EditorDeviceTest {
 protected:
  HexDumpBadSectorTest() : EditorDeviceTest(MachineOptions()), ref(WholeDevice()) {
    // The counter is global and would otherwise carry over from an earlier test.
    g_questions = 0;
    SetDevIoHooks(&kCountingDialog);
    view = HexDumpViewNew(&ref, &target);
    view->SetBounds(MakeRect(0, 0, 79, 24));
  }
  ~HexDumpBadSectorTest() override {
    ViewDestroy(view);
    FileRefClose(ref);
    SetDevIoHooks(nullptr);
  }

  FileRef ref;
  FileRef target;
  HexDumpView* view;
};

TEST_F(HexDumpBadSectorTest, AnUnreadableBlockAsksOnceThoughItIsReadWithAndWithoutTheChanges) {
  // A block is one sector here, so block 5 is exactly the unreadable one.
  EditorViewSetPosition(view, nullptr, kRowAtOffset, 5, 0, MoveMode::kCentre);
  ASSERT_EQ(view->currentBlock.number, 5);
  EXPECT_NE(view->currentBlock.status, 0) << "the block is shown with its read error";
  EXPECT_EQ(g_questions, 1);
}

TEST_F(HexDumpViewTest, TheExportHoldsTheShownRows) {
  // The rows are taken before the export, whose file prompt could otherwise cover them.
  const std::vector<std::string> shown = Rows();
  PostText("T:\\OUT.TXT");
  PostKey(kKeyEnter);
  EditorViewExportText(view, owner);
  // Binary mode keeps the CR LF pairs that the loop below looks for.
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
