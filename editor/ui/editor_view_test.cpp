// The base editor view through a small record view over a patterned disk:
// the in-place field editor (typing parses into the block in memory, leaving
// the field makes the block a pending change, Esc, Del and bad texts bring
// back what the user expects), and how records follow each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/endian.h"
#include "base/msgtext.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "editor/hex_text.h"
#include "editor/ui/editor_test_support.h"
#include "editor/ui/editor_view.h"
#include "ui/screen_view.h"

namespace zova {
namespace {

using test::PatternBytes;

constexpr int32_t kValueColumn = 10;

EditorField InData(const char* type, int32_t offset, int32_t size, int32_t width) {
  EditorField f;
  f.flags = kFieldInData;
  f.typeText = type;
  f.offset = offset;
  f.size = size;
  f.column = kValueColumn;
  f.textWidth = width;
  return f;
}

// Rows of the test view: one field each, over every 512-byte sector.
enum FieldRow { kNumber, kName, kHex, kFlags, kRows };

// Indexed by FieldRow, so the order here must follow the enum. The fields cover bytes 0-3, 8-11,
// 16-19 and 20 and do not overlap, so an edit of one cannot alter the bytes another test step
// checks.
const EditorField kFields[kRows] = {
    InData("%u", 0, 4, 10),
    InData("C", 8, 4, 4),
    InData("CX", 16, 4, HexTextWidth(4, 4)),
    InData("F:AaBbCcDd", 20, 1, 4),
};

// Every block answers with the same four rows, whatever its data, and recordView makes the base
// class page and scroll by records.
class FieldsView : public EditorView {
 public:
  FieldsView(FileRef* ref, FileRef* target) : EditorView(ref, target, 0, -1) { recordView = true; }
  int32_t RowCount(const EditorBlock&) override { return kRows; }
  // A false return leaves out untouched; field 0 is the one field a row has.
  bool GetFieldDesc(int32_t row, const EditorBlock&, int32_t field, EditorField& out) override {
    if (field != 0 || row < 0 || row >= kRows) return false;
    out = kFields[row];
    return true;
  }
};

class FieldEditorTest : public test::EditorDiskTest {
 protected:
  // The view is given pointers to ref and target, which are members and so live as long as the
  // fixture. The cursor is placed before edit mode is switched on, so that there is a loaded block
  // to edit.
  FieldEditorTest() : ref(WholeDevice()) {
    view = new FieldsView(&ref, &target);
    owner = test::PutViewOnScreen(view);
    EditorViewSetPosition(view, nullptr, kRowAtOffset, 0, 0, MoveMode::kCentre);
    EditorViewSetEditMode(view, nullptr, true);
    EXPECT_TRUE(view->editMode);
  }
  ~FieldEditorTest() override {
    // The view works on ref, so the owner is destroyed before ref is closed.
    ViewDestroy(owner);
    FileRefClose(ref);
  }

  // The ASSERT macros return from this helper alone; the calling test runs on after a failure
  // here.
  void To(FieldRow row) {
    EditorViewSetPosition(view, owner, row, 0, 0, MoveMode::kMinimal);
    ASSERT_EQ(view->cursorRow, row);
    ASSERT_NE(view->editValueLength, 0u) << "an in-place edit opened on row " << row;
  }
  // The key was consumed.
  bool Key(uint16_t keyWord, uint16_t ch = 0) {
    UiEvent e = KeyEvent(keyWord, ch);
    view->OnEvent(e);
    return e.kind == kEventNone;
  }
  void Type(const char* text) {
    // The key word is the same for each character and ch alone tells them apart. The cast to
    // uint8_t keeps characters above 0x7F from being sign-extended.
    for (const char* c = text; *c; ++c) Key(0x1E00, uint8_t(*c));
  }
  // End puts the cursor on the last character: Backspace removes those
  // before it, Del that one.
  void ClearText() {
    Key(0x4F00);
    // The loop ends with the first Backspace that is not consumed, when nothing is left before the
    // cursor. One character then remains for Del.
    while (Key(0x0E00)) {
    }
    ASSERT_TRUE(Key(0x5300));
    ASSERT_EQ(view->edit.textLength, 0);
  }
  std::string EditText() const {
    std::string s;
    for (int32_t i = 0; i < view->edit.textLength; ++i) s += char(view->edit.text[i]);
    return s;
  }
  // The three readers tell the stages of an edit apart: InMemory reads the view's loaded block,
  // OnDevice reads what the device shows with pending changes applied, and Original computes the
  // untouched pattern. InMemory takes an offset in the current block and the other two one in the
  // object, which agree in block 0, where the editing tests stay.
  uint32_t InMemory(int32_t offset) const { return LoadLe32(view->currentBlock.data.get() + offset); }
  uint32_t OnDevice(int32_t offset) { return LoadLe32(Shown(offset, 4).data()); }
  uint32_t Original(int32_t offset) const { return LoadLe32(PatternBytes(offset, 4).data()); }

  FileRef ref;
  FileRef target;
  View* owner;
  FieldsView* view;
};

TEST_F(FieldEditorTest, ATypedValueStaysInMemoryUntilTheCursorLeavesTheField) {
  To(kNumber);
  ClearText();
  EXPECT_EQ(InMemory(0), 0u) << "an empty text is zero bytes";
  Type("1234");
  EXPECT_EQ(EditText(), "1234");
  EXPECT_EQ(InMemory(0), 1234u);
  EXPECT_EQ(OnDevice(0), Original(0)) << "nothing pending while the field is edited";
  Key(kKeyDown);
  EXPECT_EQ(view->cursorRow, kName);
  EXPECT_EQ(OnDevice(0), 1234u) << "leaving the field wrote the block as a pending change";
  EXPECT_TRUE(FileRefHasPendingChanges(ref));
  EXPECT_EQ(OnDisk(), PatternBytes(0, kImageBytes)) << "the image itself is untouched";
}

// Two earlier values are in play: 77, pending since the first visit, and the pattern on the
// device. Esc returns to the first and Del at the end of the text to the second.
TEST_F(FieldEditorTest, EscAndDelBringBackTheFieldsEarlierValues) {
  To(kNumber);
  ClearText();
  Type("77");
  Key(kKeyDown);
  ASSERT_EQ(OnDevice(0), 77u);
  // Coming back to the field makes 77 the value that Esc restores.
  To(kNumber);
  Type("9");
  ASSERT_NE(InMemory(0), 77u);
  EXPECT_FALSE(Key(kKeyEsc)) << "Esc goes on to the window";
  EXPECT_EQ(InMemory(0), 77u) << "the value the field had when the cursor came onto it";
  EXPECT_FALSE(view->edit.modified);
  EXPECT_FALSE(Key(kKeyEsc)) << "unchanged, Esc is left as well";
  // The text is "77" again, so two steps to the right bring the cursor behind its last character,
  // where Del acts on the whole value.
  Key(kKeyRight);
  Key(kKeyRight);
  EXPECT_TRUE(Key(0x5300)) << "Del at the end of the text";
  EXPECT_EQ(InMemory(0), Original(0)) << "the device's value without the pending changes";
  EXPECT_TRUE(view->edit.modified);
}

TEST_F(FieldEditorTest, ATextThatDoesNotParseIsDroppedWhenTheFieldIsLeft) {
  To(kNumber);
  Type("x");
  EXPECT_TRUE(view->edit.invalid);
  EXPECT_EQ(InMemory(0), Original(0)) << "the block keeps the last stored value";
  Key(kKeyDown);
  EXPECT_EQ(OnDevice(0), Original(0));
  EXPECT_FALSE(FileRefHasPendingChanges(ref));
}

// The field holds four characters. "ab" is typed first and the cursor sent back, so the four that
// follow are inserted ahead of it and push it out: the bytes end as XYZW with neither a nor b
// left.
TEST_F(FieldEditorTest, AFullInsertFieldMovesOnAfterItsLastCharacter) {
  To(kName);
  ClearText();
  Type("ab");
  Key(0x4700);  // Home
  Type("XYZ");
  EXPECT_EQ(view->cursorRow, kName) << "the text still had room";
  Type("W");
  EXPECT_EQ(view->cursorRow, kHex) << "typing on the last place went on to the next field";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Shown(8, 4).data()), 4), "XYZW");
}

TEST_F(FieldEditorTest, OverwriteKindsReplaceCharactersInPlace) {
  To(kHex);
  // The column of byte 0 in the character area, right of the digits; the digit area starts at
  // kValueColumn itself.
  const int32_t chars = HexTextColumnOf(4, 0, true);
  ViewSetCursor(view, kValueColumn + chars, view->cursor.y, nullptr);
  Type("a");
  EXPECT_EQ(view->currentBlock.data[16], 'a');
  EXPECT_EQ(EditText().substr(0, 2), "61") << "the byte's pair in upper-case digits";
  ViewSetCursor(view, kValueColumn, view->cursor.y, nullptr);
  // A digit replaces one half of the byte: 'a' is 0x61, and f on its high digit gives 0xF1 with
  // the low 1 kept.
  Type("f");
  EXPECT_EQ(view->currentBlock.data[16], 0xF1);
  EXPECT_EQ(EditText().substr(0, 2), "F1");

  To(kFlags);
  const uint8_t before = view->currentBlock.data[20];
  const int32_t column = view->cursor.x;
  Type("q");
  EXPECT_EQ(view->currentBlock.data[20], before ^ 1) << "any printable key flips the letter";
  EXPECT_EQ(view->cursor.x, column) << "and the cursor stays";
  Type("q");
  EXPECT_EQ(view->currentBlock.data[20], before);
}

// The flags are set even for an unknown id, where the null result says there is no text. The texts
// are literals, so the returned pointers stay valid.
const void* RecordTexts(uint32_t id, uint16_t* flags) {
  *flags = kMessageFlagUtf8;
  switch (id) {
    case 2010: return "[End of records]";
    case 2011: return "[PgDn: next record]";
    default: return nullptr;
  }
}

class RecordPagingTest : public FieldEditorTest {
 protected:
  // The base constructor has already switched edit mode on; it is switched off here so that the
  // keys move through records instead of editing them. The settings are copied into kept_ before
  // the body changes them, and the destructor puts that copy back.
  RecordPagingTest() : kept_(EditorSettingsInForce()) {
    SetMessageTextCallback(RecordTexts);
    EditorViewSetEditMode(view, nullptr, false);
    // Colour 1 on a background of its own, apart from colour 0's.
    EditorSettings& s = EditorSettingsInForce();
    // The colours in force are copied as a whole first, so that raising colorCount changes entry 1
    // and no other.
    std::copy(EditorColors(), EditorColors() + kEditorColorCount, s.colors);
    s.colors[1] = 0x4E;
    s.colorCount = kEditorColorCount;
  }
  ~RecordPagingTest() override {
    EditorSettingsInForce() = kept_;
    SetMessageTextCallback(nullptr);
  }
  // Cleared cells show only the background of their colour.
  bool ClearedInColour1(int y) { return (Attr(0, y) & 0xF0) == (EditorColors()[1] & 0xF0); }
  // The rows without their trailing blanks.
  std::vector<std::string> Rows() {
    // The view is drawn afresh, since the rows are read from the screen and not from the view.
    ViewRedraw(view);
    std::vector<std::string> rows = FieldEditorTest::Rows();
    for (std::string& row : rows)
      while (!row.empty() && row.back() == ' ') row.pop_back();
    return rows;
  }

 private:
  EditorSettings kept_;
};

TEST_F(RecordPagingTest, ARecordShownOnItsOwnEndsWithAnInvitationToTheNext) {
  view->continuous = false;
  EditorViewSetPosition(view, nullptr, kFlags, 0, 0, MoveMode::kMinimal);
  Key(kKeyRight);
  Key(kKeyDown);
  EXPECT_EQ(view->currentBlock.number, 0) << "the cursor stays in its record";
  EXPECT_EQ(view->cursorRow, kFlags);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[1 + kRows], " [PgDn: next record]");
  EXPECT_TRUE(ClearedInColour1(2 + kRows)) << "and the lines below it are cleared in its colour";
  EXPECT_EQ(rows[2 + kRows], "");
  Key(0x5100);  // PgDn
  EXPECT_EQ(view->currentBlock.number, 1);
  EXPECT_EQ(view->topOffset, 0) << "the next record from its header line";
}

TEST_F(RecordPagingTest, AfterTheLastRecordComesTheEndOfRecords) {
  Key(0x4F04);  // Ctrl+End
  ASSERT_EQ(view->currentBlock.number, view->BlockCount() - 1);
  const std::vector<std::string> rows = Rows();
  const auto end = std::find(rows.begin(), rows.end(), " [End of records]");
  ASSERT_NE(end, rows.end());
  // Exactly one: the text must not be repeated on the empty lines after the last record.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), " [End of records]"), 1);
  const int line = int(end - rows.begin());
  EXPECT_TRUE(ClearedInColour1(line + 1));
  Key(kKeyRight);
  EXPECT_EQ(view->cursorRow, kFlags) << "Right on the very last field does not move";
}

}  // namespace
}  // namespace zova
