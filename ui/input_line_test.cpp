#include "ui/input_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

constexpr uint16_t kKeyBackspace = 0x0E00;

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

}  // namespace
}  // namespace zova
