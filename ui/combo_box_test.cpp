/*
 * Tests the choice controls: list boxes with and without marks, the drop-down window, and the
 * combo box that opens it. The fixture puts a Probe on the screen root, and each control under
 * test becomes its focused child, so that the notices it sends end up in the fixture's log. The
 * tests mostly call SetData, GetData and OnEvent directly and then compare the data, the chosen
 * index and the text. Where the drawn screen matters, Pump runs before Row or Char reads it.
 */
#include "ui/combo_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/drop_down.h"
#include "ui/list_box.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

// Passes 63 for a buffer of 64 units and builds the string from the returned length, so no
// terminator is needed. Each unit is narrowed to char, which suits the ASCII texts used here.
std::string CellText(ListView* list, int32_t item) {
  char16_t buffer[64];
  const int32_t n = list->GetCellText(item, 0, buffer, 63);
  return std::string(buffer, buffer + n);
}

// The line's buffer holds char16_t or char depending on its wide flag, so the flag must be read
// before the pointer is cast.
std::string LineText(const InputLine* line) {
  if (line->wide) {
    const char16_t* p = static_cast<const char16_t*>(line->buffer);
    return std::string(p, p + line->length);
  }
  return std::string(static_cast<const char*>(line->buffer), size_t(line->length));
}

class ChoiceControlsTest : public UiTest {
 protected:
  // The Probe takes command events, which is what lets Notes count the notices of its children.
  ChoiceControlsTest() {
    owner = new Probe("owner", MakeRect(0, 0, 60, 20), &log, ' ', kEventCommand);
    GroupAdd(ScreenRoot(), owner);
  }
  template <class T>
  T* Add(T* control) {
    GroupAdd(owner, control);
    ViewFocus(control);
    return control;
  }
  // Counts over the whole log since the fixture was built, so an expected 1 also shows that the
  // earlier steps of a test logged no such notice.
  int Notes(uint16_t code) {
    int n = 0;
    for (const Seen& s : log) n += s.kind == kEventCommand && s.code == code;
    return n;
  }
  std::vector<Seen> log;
  Probe* owner;
};

// The written \0 after "four" and the literal's own terminator form an empty string that ends the
// list. This is why the tests can pass a count of 0 with it.
constexpr char kFour[] = "one\0two\0three\0four\0";

TEST_F(ChoiceControlsTest, ListBoxMarksFollowTheirStringsAndCanBeFixed) {
  ListBox* box = Add(new ListBox(owner, MakeRect(1, 1, 20, 6), TextPtr(kFour), 0, kListBoxFixedMarks));
  EXPECT_EQ(box->DataSize(), 4u);
  const uint8_t marks[4] = {1, 0, 0, 1};
  box->SetData(marks);
  Pump();
  EXPECT_EQ(Row(1, 1, 7), "[x] one");
  EXPECT_EQ(Row(2, 1, 7), "[ ] two");
  box->ItemReleased(1, true, false, false);  // the user cannot toggle fixed marks
  // The 9s differ from both mark values, so a byte that GetData left unwritten would show up.
  uint8_t out[4] = {9, 9, 9, 9};
  box->GetData(out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 0, 0, 1}));

  // The new flags of 0 also drop kListBoxFixedMarks, so the same release of item 1 now turns {1,
  // 0, 0, 1} into {1, 1, 0, 1}.
  ListBoxSetStrings(box, TextPtr("a\0b\0c\0d\0"), 0, 0);  // same count: the marks stay
  box->ItemReleased(1, true, false, false);
  box->GetData(out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 1, 0, 1}));
  EXPECT_EQ(box->lastToggled, 1);
  EXPECT_EQ(Notes(kCmdValueChanged), 1);

  ListBoxSetStrings(box, TextPtr(kFour), 3, kListBoxNoMarks);
  EXPECT_EQ(box->markBytes, nullptr);
  // Still 4 bytes, but now one 32-bit index instead of four one-byte marks.
  EXPECT_EQ(box->DataSize(), 4u);
  const int32_t index = 2;
  box->SetData(&index);
  EXPECT_EQ(box->focused, 2);
  EXPECT_EQ(CellText(box, 2), "three");
}

TEST_F(ChoiceControlsTest, ATwoColumnListBoxFlowsIntoItsSecondHalf) {
  ListBox* box = Add(new ListBox(owner, MakeRect(1, 1, 21, 4), TextPtr("a\0b\0c\0d\0e\0f\0"), 0,
                                 kListBoxTwoColumns | kListBoxNoMarks));
  box->Setup();
  EXPECT_EQ(box->itemWidth, 10);
  Pump();
  Rect first, fourth;
  box->GetItemRect(0, first);
  // Item number rows is the first one of the second column, whatever row count the box settles on.
  // With 3 rows it is item 3, 'd'.
  box->GetItemRect(box->rows, fourth);
  EXPECT_EQ(fourth.a.x, first.a.x + 10);
  EXPECT_EQ(fourth.a.y, first.a.y);
  EXPECT_EQ(Char(1 + fourth.a.x + 1, 1), uint8_t('a' + box->rows));
}

// Four items and two frame rows make a height of 6. Above the low field that gives 22 - 6 = 16,
// below the high one 3 + 6 = 9. With pairs the four strings make two items, and item 1 shows the
// third string.
TEST_F(ChoiceControlsTest, ADropDownNearTheBottomOpensAboveTheField) {
  DropDownWindow low(MakeRect(10, 22, 30, 23), TextPtr(kFour), 0, false, false);
  EXPECT_EQ(ViewBounds(&low), MakeRect(10, 16, 30, 22));
  DropDownWindow high(MakeRect(10, 2, 30, 3), TextPtr(kFour), 0, false, false);
  EXPECT_EQ(ViewBounds(&high), MakeRect(10, 3, 30, 9));
  DropDownWindow pairs(MakeRect(10, 2, 30, 3), TextPtr(kFour), 0, true, false);
  EXPECT_EQ(pairs.itemCount, 2);
  EXPECT_EQ(CellText(pairs.list, 1), "three");
}

TEST_F(ChoiceControlsTest, ADropDownEndsWithTheClickedItemOrCancelsOnAClickOutside) {
  struct Case {
    int x, y;
    uint16_t ending;
    int32_t focused;
  };
  // Opened below a field on row 2: the frame on row 3, items from row 4.
  for (const Case& c : {Case{12, 5, 1, 1}, Case{40, 5, 2, 0}}) {
    auto* window = new DropDownWindow(MakeRect(10, 2, 30, 3), TextPtr(kFour), 0, false, false);
    ListFocusItem(window->list, 0, false);
    // The clicks are queued first because ViewExecOnDesktop does not return until the window has
    // ended.
    EventPost(MouseEvent(kEventMouseDown, c.x, c.y));
    EventPost(MouseEvent(kEventMouseUp, c.x, c.y, 0));
    EXPECT_EQ(ViewExecOnDesktop(window), c.ending) << c.x;
    EXPECT_EQ(window->list->focused, c.focused) << c.x;
    ViewDestroy(window);
    UiEvent e;
    // Empties the queue so that no event left from this case reaches the next window.
    while (UiGetEvent(e, false)) {
    }
  }
}

TEST_F(ChoiceControlsTest, AComboWithValuesListsThemInItsOwnFormat) {
  static const int32_t kValues[] = {512, 4096, 65536};
  ComboBox* combo = Add(new ComboBox(MakeRect(1, 1, 20, 2), 0, kValues, 3, false, false, 4, 10, intptr_t("%l")));
  DropDownWindow* window = combo->CreateDropDown(MakeRect(1, 1, 20, 2));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->list->count, 3);
  EXPECT_EQ(CellText(window->list, 0), "512");
  EXPECT_EQ(CellText(window->list, 2), "65536");
  ViewDestroy(window);

  const int32_t chosen = 4096;
  combo->SetData(&chosen);
  EXPECT_EQ(ComboGetIndex(combo), 1);
  EXPECT_EQ(LineText(combo), "4096");
  // 7 is not among the values, so no index is chosen, yet the line still shows it as text.
  const int32_t other = 7;
  combo->SetData(&other);
  EXPECT_EQ(ComboGetIndex(combo), -1);
  EXPECT_EQ(LineText(combo), "7");
}

TEST_F(ChoiceControlsTest, UpAndDownStepTheChoiceAndTypingMakesTheTextTheValueAgain) {
  ComboBox* combo = Add(new ComboBox(MakeRect(1, 1, 20, 2),
                                     TextPtr("10\0ten\0"
                                             "20\0twenty\0"),
                                     nullptr, 0, false, true, 4, 10, intptr_t("%l")));
  EXPECT_EQ(combo->Items(), 2);
  ComboSetIndex(combo, 1);
  EXPECT_EQ(LineText(combo), "20");
  EXPECT_TRUE(combo->selectAll);
  UiEvent down = KeyEvent(kKeyDown);
  combo->OnEvent(down);
  EXPECT_EQ(ComboGetIndex(combo), 1);  // the last item already
  UiEvent up = KeyEvent(kKeyUp);
  combo->OnEvent(up);
  EXPECT_EQ(ComboGetIndex(combo), 0);
  EXPECT_EQ(Notes(kCmdValueChanged), 1);

  // The step up left "10" in the line. The typed digit replaces it as a whole, so the value is 2
  // and not 102, and the index falls back to -1.
  UiEvent typed = KeyEvent(0x0300, '2');
  combo->OnEvent(typed);
  EXPECT_EQ(ComboGetIndex(combo), -1);
  int32_t value = 0;
  combo->GetData(&value);
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(combo->Valid(kCmdOk));
  // With a letter in the line the text no longer fits the number format, and Valid refuses kCmdOk.
  UiEvent letter = KeyEvent(0x1E00, 'a');
  combo->OnEvent(letter);
  combo->GetData(&value);
  EXPECT_FALSE(combo->Valid(kCmdOk));
}

TEST_F(ChoiceControlsTest, AComboWithoutFormatIsAChoiceOfIndexes) {
  ComboBox* combo =
      Add(new ComboBox(MakeRect(1, 1, 20, 2), TextPtr(kFour), nullptr, 0, false, false, 4, 0, kInputFormatNone));
  combo->Setup();
  EXPECT_EQ(ComboGetIndex(combo), 0);
  EXPECT_EQ(combo->DataSize(), 4u);
  const int32_t index = 3;
  combo->SetData(&index);
  int32_t out = -1;
  combo->GetData(&out);
  EXPECT_EQ(out, 3);
  EXPECT_TRUE(combo->Valid(kCmdOk));
  Pump();
  EXPECT_EQ(Row(1, 2, 4), "four");
  // Four items have the indexes 0 to 3, so 4 clears the choice.
  ComboSetIndex(combo, 4);  // past the items
  EXPECT_EQ(ComboGetIndex(combo), -1);
}

}  // namespace
}  // namespace zova
