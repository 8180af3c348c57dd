#include "ui/input_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/codepage_convert.h"
#include "base/utf.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/glyphs.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyEnd = 0x4F00;

// Ends its run at the stop key, after every key before it was handled.
class FormDialog : public Dialog {
 public:
  FormDialog() : Dialog(MakeRect(5, 5, 45, 12), TextPtr("Form"), 0) {}
  void OnEvent(UiEvent& event) override {
    if (EndRunAtStopKey(this, event)) return;
    Dialog::OnEvent(event);
  }
};

struct Form {
  char* name;  // the text field writes through this pointer
  int32_t count;
};

void TypeText(const char* text) {
  for (const char* p = text; *p; ++p) PostKey(0x1E00, uint8_t(*p));
}

class InputLineTest : public UiTest {
 protected:
  InputLineTest() {
    dialog = new FormDialog;
    GroupAdd(ScreenRoot(), dialog);
    name = static_cast<InputLine*>(DialogInsertControl(
        dialog, new InputLine(MakeRect(1, 1, 20, 2), sizeof(char*), 15, kInputFormatNarrow, true, 0)));
    count = static_cast<InputLine*>(DialogInsertControl(
        dialog, new InputLine(MakeRect(1, 3, 20, 4), 4, 0, reinterpret_cast<intptr_t>("%l"), true, 0)));
    DialogInsertControl(dialog, new Button(MakeRect(1, 5, 9, 7), TextPtr("OK"), kCmdOk, kButtonDefaultStyle));
    std::strcpy(nameBuffer, "old");
    form = {nameBuffer, 7};
    dialog->BindData(&form, sizeof form);
  }
  ~InputLineTest() override { ViewDestroy(dialog); }

  uint16_t Run() {
    PostKey(kStopKey);
    const uint16_t ending = ViewExecOnDesktop(dialog);
    UiEvent e;
    while (UiGetEvent(e, false)) {
    }
    return ending;
  }
  // Types into a focused field outside a run.
  void TypeInto(InputLine* line, const char* text) {
    ViewFocus(line);
    for (const char* p = text; *p; ++p) {
      UiEvent key = KeyEvent(0x1E00, uint8_t(*p));
      line->OnEvent(key);
    }
  }
  std::string Text(const InputLine* line) { return static_cast<const char*>(line->buffer); }

  FormDialog* dialog;
  InputLine* name;
  InputLine* count;
  char nameBuffer[16];
  Form form;
};

TEST_F(InputLineTest, BindingShowsTheRecordAndOkStoresWhatWasTyped) {
  EXPECT_EQ(Text(name), "old");
  EXPECT_EQ(Text(count), "7");
  ViewFocus(dialog);
  ViewFocus(name);  // the focus selects all: typing replaces the text
  TypeText("new");
  PostKey(kKeyTab);
  TypeText("1 000");  // digit groups read back through the grouped form
  PostKey(kKeyEnter);
  EXPECT_EQ(Run(), kCmdOk);
  EXPECT_STREQ(nameBuffer, "new");
  EXPECT_EQ(form.name, nameBuffer);  // the record keeps its pointer
  EXPECT_EQ(form.count, 1000);
  EXPECT_TRUE(count->Valid(kCmdOk));
}

TEST_F(InputLineTest, CancelLeavesTheRecordUntouched) {
  ViewFocus(dialog);
  ViewFocus(name);
  TypeText("changed");
  PostKey(kKeyTab);
  TypeText("99");
  PostKey(kKeyEsc);
  EXPECT_EQ(Run(), kCmdCancel);
  EXPECT_STREQ(nameBuffer, "old");
  EXPECT_EQ(form.count, 7);
}

TEST_F(InputLineTest, AValueThatDoesNotParseKeepsTheDialogOpen) {
  TypeInto(count, "12x");
  dialog->state |= kStateModal;
  dialog->EndModal(kCmdOk);
  EXPECT_TRUE(dialog->state & kStateModal);
  EXPECT_FALSE(count->Valid(kCmdOk));
  EXPECT_STREQ(nameBuffer, "old");  // stored as it stood
}

TEST_F(InputLineTest, AFullFieldKeepsTheCaretOnItsLastCharacter) {
  InputLine line(MakeRect(0, 0, 10, 1), sizeof(char*), 3, kInputFormatNarrow, true, 0);
  GroupInsert(dialog, &line);
  TypeInto(&line, "abcd");
  EXPECT_EQ(Text(&line), "abd");
  EXPECT_EQ(line.caret, 2);
  ViewRemoveFromOwner(&line);
}

TEST_F(InputLineTest, EditingKeysWorkOnWholeUtf8Characters) {
  ViewFocus(name);
  UiEvent e = KeyEvent(0x1E00, 0x00E9);  // é as a UTF-16 unit
  e.setKey(0x1E00, 0x00E9, true);
  name->OnEvent(e);
  EXPECT_EQ(Text(name), "\xC3\xA9");
  TypeInto(name, "x");
  UiEvent left = KeyEvent(kKeyLeft);
  name->OnEvent(left);
  UiEvent back = KeyEvent(kKeyBackspace);
  name->OnEvent(back);
  EXPECT_EQ(Text(name), "x");  // no broken sequence left behind
}

TEST_F(InputLineTest, ASecretFieldShowsStars) {
  InputLine line(MakeRect(1, 5, 11, 6), sizeof(char*), 8, kInputFormatNarrow, true, kInputSecret);
  GroupInsert(dialog, &line);
  line.SetText(TextPtr("pw"), false);
  Pump();
  ViewRedraw(dialog);
  Pump();
  Point at;
  ViewMakeGlobal(&line, Point{0, 0}, at);
  EXPECT_EQ(Row(at.y, at.x, 3), "** ");
  ViewRemoveFromOwner(&line);
}

TEST_F(InputLineTest, ACodePageByteIsStoredAsItsCharacter) {
  // The keyboard gives a byte of the current code page.
  const char byte = char(0x82);
  char16_t unit = 0;
  ASSERT_EQ(OemToWideN(&byte, &unit, 1, 1), 1);
  ASSERT_GE(unit, 0x80);
  char utf8[5];
  WideToUtf8(&unit, utf8, 1, 4);
  ViewFocus(name);
  UiEvent e = KeyEvent(0x1E00, 0x82);
  name->OnEvent(e);
  EXPECT_EQ(Text(name), utf8);
  InputLine wideLine(MakeRect(1, 5, 11, 6), sizeof(char16_t*), 8, kInputFormatWide, true, 0);
  GroupInsert(dialog, &wideLine);
  ViewFocus(&wideLine);
  wideLine.OnEvent(e = KeyEvent(0x1E00, 0x82));
  EXPECT_EQ(static_cast<const char16_t*>(wideLine.buffer)[0], unit);
  ViewRemoveFromOwner(&wideLine);
}

TEST_F(InputLineTest, ScrollingCountsCellsNotBytes) {
  // Ten two-byte characters in a field of six cells: the caret at the end
  // stays one cell before the edge, and the cells show characters, not bytes.
  InputLine line(MakeRect(1, 5, 7, 6), sizeof(char*), 30, kInputFormatNarrow, true, 0);
  GroupInsert(dialog, &line);
  ViewFocus(&line);
  for (int i = 0; i < 10; ++i) {
    UiEvent e = KeyEvent(0x1E00, 0x00E9);
    e.setKey(0x1E00, 0x00E9, true);
    line.OnEvent(e);
  }
  EXPECT_EQ(line.length, 20);
  EXPECT_EQ(line.caret, 20);
  EXPECT_EQ(line.cursor.x, 4);
  EXPECT_EQ(line.firstColumn, 12);  // six characters scrolled off
  Pump();
  Point at;
  ViewMakeGlobal(&line, Point{0, 0}, at);
  // The characters after the scroll mark, each in one cell, then the
  // caret's blank.
  const uint8_t e = Char(at.x + 1, at.y);
  EXPECT_NE(e, ' ');
  EXPECT_EQ(Char(at.x + 2, at.y), e);
  EXPECT_EQ(Char(at.x + 3, at.y), e);
  EXPECT_EQ(Char(at.x + 4, at.y), ' ');
  UiEvent home = KeyEvent(0x4700);
  line.OnEvent(home);
  EXPECT_EQ(line.firstColumn, 0);
  EXPECT_EQ(line.cursor.x, 0);
  ViewRemoveFromOwner(&line);
}

TEST_F(InputLineTest, ALineLongerThanTheDrawingLimitIsDrawnCut) {
  // Around the 256 cells a line lays out at most, as UTF-8 and UTF-16, with
  // the caret at the start and at the end.
  for (const bool wideText : {false, true}) {
    for (const int length : {255, 256, 257, 600}) {
      SCOPED_TRACE(testing::Message() << (wideText ? "wide " : "narrow ") << length);
      const std::string narrow(size_t(length), 'x');
      const std::u16string wideCopy(size_t(length), u'x');
      InputLine line(MakeRect(1, 5, 11, 6), sizeof(void*), 700, wideText ? kInputFormatWide : kInputFormatNarrow,
                     true, 0);
      GroupInsert(dialog, &line);
      const void* text = wideText ? static_cast<const void*>(wideCopy.c_str()) : narrow.c_str();
      ASSERT_TRUE(line.SetText(TextPtr(text), wideText));
      ViewFocus(&line);
      ViewRedraw(dialog);
      Pump();
      Point at;
      ViewMakeGlobal(&line, Point{0, 0}, at);
      EXPECT_EQ(Row(at.y, at.x, 9), "xxxxxxxxx");
      EXPECT_EQ(Char(at.x + 9, at.y), UiGlyph(kGlyphMarks, 1));  // more text to the right
      UiEvent end = KeyEvent(kKeyEnd);
      line.OnEvent(end);
      EXPECT_EQ(line.caret, length);
      EXPECT_EQ(line.cursor.x, 8);  // one cell before the edge
      ViewRedraw(dialog);
      Pump();
      EXPECT_EQ(Char(at.x, at.y), UiGlyph(kGlyphMarks, 0));  // scrolled off the left
      EXPECT_EQ(Row(at.y, at.x + 1, 7), "xxxxxxx");
      ViewRemoveFromOwner(&line);
    }
  }
}

TEST_F(InputLineTest, AMultiLineFieldBreaksLinesAndMovesBetweenThem) {
  InputLine notes(MakeRect(1, 5, 11, 7), sizeof(char*), 60, kInputFormatNarrow, true, kInputMultiLine);
  GroupInsert(dialog, &notes);
  EXPECT_TRUE(notes.multiLine && notes.wrap);
  TypeInto(&notes, "one");
  UiEvent e = KeyEvent(kKeyEnter, 0x0D);
  notes.OnEvent(e);
  EXPECT_EQ(e.kind, 0u);  // Enter is text here
  TypeInto(&notes, "two");
  notes.OnEvent(e = KeyEvent(kKeyEnter, 0x0D));
  TypeInto(&notes, "three");
  EXPECT_EQ(Text(&notes), "one\rtwo\rthree");
  EXPECT_EQ(notes.firstLine, 1);  // two rows: the caret's line is the last one shown
  EXPECT_EQ(notes.cursor, (Point{5, 1}));
  notes.OnEvent(e = KeyEvent(kKeyHome));
  EXPECT_EQ(notes.caret, 8);
  notes.OnEvent(e = KeyEvent(kKeyUp));  // onto the last character of "two"
  EXPECT_EQ(notes.caret, 6);
  notes.OnEvent(e = KeyEvent(kKeyUp));
  notes.OnEvent(e = KeyEvent(kKeyUp));
  EXPECT_EQ(notes.caret, 0);
  EXPECT_EQ(notes.firstLine, 0);
  notes.OnEvent(e = KeyEvent(kKeyEnd));
  EXPECT_EQ(notes.caret, 3);
  notes.OnEvent(e = KeyEvent(kKeyDown));
  EXPECT_EQ(notes.caret, 4);
  Pump();
  Point at;
  ViewMakeGlobal(&notes, Point{0, 0}, at);
  EXPECT_EQ(Row(at.y, at.x, 5), "one  ");
  EXPECT_EQ(Row(at.y + 1, at.x, 5), "two  ");
  // A single-line field leaves Up and Down to the dialog.
  UiEvent up = KeyEvent(kKeyUp);
  name->OnEvent(up);
  EXPECT_EQ(up.kind, kEventKeyDown);
  ViewRemoveFromOwner(&notes);
}

TEST_F(InputLineTest, TheValueAs64BitsAndAFormatChangeKeepTheValue) {
  EXPECT_EQ(count->GetValue64(), 7u);
  EXPECT_TRUE(count->SetValue64(1234));
  EXPECT_EQ(Text(count), "1234");
  int32_t scratch = 0;
  InputLineSetFormat(count, reinterpret_cast<intptr_t>("%X"), &scratch);
  EXPECT_EQ(Text(count), "4D2");
  InputLineSetFormat(count, kInputFormatWide, &scratch);  // a value never becomes a wide text
  EXPECT_EQ(Text(count), "4D2");
  InputLine big(MakeRect(0, 0, 5, 1), 16, 0, reinterpret_cast<intptr_t>("%l"), true, 0);
  EXPECT_EQ(big.GetValue64(), 0u);
  EXPECT_FALSE(big.SetValue64(1));
}

TEST_F(InputLineTest, AComboFieldShowsTheDropDownArrow) {
  name->combo = true;
  ViewRedraw(dialog);
  Pump();
  Point at;
  ViewMakeGlobal(name, Point{0, 0}, at);
  EXPECT_EQ(Char(at.x + 18, at.y), UiGlyph(kGlyphMarks, 4));
  EXPECT_EQ(Row(at.y, at.x, 4), "old ");
}

TEST_F(InputLineTest, ADisplayOnlyLineMadeWithoutRoomTakesAnyText) {
  // A combo's entry line is made with no length; an empty text must not
  // write its terminator through a missing buffer.
  for (const char* text : {"", "abc"}) {
    SCOPED_TRACE(text);
    InputLine line(MakeRect(1, 5, 11, 6), 0, 0, kInputFormatNarrow, false, kInputNoEdit);
    ASSERT_TRUE(line.SetText(TextPtr(text), false));
    EXPECT_EQ(line.length, int32_t(std::strlen(text)));
  }
}

}  // namespace
}  // namespace zova
