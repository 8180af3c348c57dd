// A dialog bound to a record: clusters, list boxes and combo boxes driven by
// mouse and keys leave exactly their values in the record on OK, and
// nothing on Cancel.
#include <gtest/gtest.h>

#include <cstring>

#include "base/console_events.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/dialog.h"
#include "ui/list_box.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

class StopDialog : public Dialog {
 public:
  StopDialog() : Dialog(MakeRect(5, 2, 65, 22), TextPtr("Choices"), 0) {}
  void OnEvent(UiEvent& event) override {
    if (EndRunAtStopKey(this, event)) return;
    Dialog::OnEvent(event);
  }
};

// The dialog's frame puts its origin at (4, 1).
constexpr int kOriginX = 4;
constexpr int kOriginY = 1;

void Click(int localX, int localY) {
  EventPost(MouseEvent(kEventMouseDown, kOriginX + localX, kOriginY + localY));
  EventPost(MouseEvent(kEventMouseUp, kOriginX + localX, kOriginY + localY, 0));
}

void TypeChar(uint16_t keyWord, char ch) { PostKey(keyWord, uint16_t(ch)); }

struct Choices {
  uint32_t radio;
  uint32_t checks;
  uint32_t threeState;
  uint8_t marks[4];
  int32_t listFocus;
  int32_t choice;
  int32_t size;
  int32_t typed;
};
static_assert(sizeof(Choices) == 32, "the controls' data back to back");

constexpr char kThree[] = "&Alpha\0&Beta\0&Gamma\0";
constexpr char kFour[] = "&Alpha\0&Beta\0&Gamma\0&Delta\0";
const int32_t kSizes[] = {10, 20, 30};
const int32_t kTyped[] = {5, 6};

class ChoiceBindingTest : public UiTest {
 protected:
  ChoiceBindingTest() {
    dialog = new StopDialog;
    GroupAdd(ScreenRoot(), dialog);
    Add(new Cluster(MakeRect(2, 1, 20, 4), 0, TextPtr(kThree), 0));
    Add(new Cluster(MakeRect(22, 1, 40, 4), kClusterCheckBoxes, TextPtr(kThree), 0));
    Add(new Cluster(MakeRect(42, 1, 58, 3), kClusterThreeState, TextPtr(kThree), 2));
    Add(new ListBox(dialog, MakeRect(2, 5, 20, 9), TextPtr(kFour), 0, 0));
    Add(new ListBox(dialog, MakeRect(22, 5, 40, 9), TextPtr(kThree), 0, kListBoxNoMarks));
    Add(new ComboBox(MakeRect(2, 11, 20, 12), TextPtr("one\0two\0three\0"), nullptr, 0, false, false, 4, 0,
                     kInputFormatNone));
    Add(new ComboBox(MakeRect(22, 11, 40, 12), 0, kSizes, 3, false, false, 4, 10, intptr_t("%l")));
    Add(new ComboBox(MakeRect(42, 11, 58, 12), 0, kTyped, 2, false, false, 4, 10, intptr_t("%l")));
    Add(new Button(MakeRect(2, 14, 12, 16), TextPtr("OK"), kCmdOk, kButtonDefaultStyle));
  }
  ~ChoiceBindingTest() override { ViewDestroy(dialog); }

  void Add(View* control) { DialogInsertControl(dialog, control); }

  // The user's session: every control changed once.
  static void PostSession() {
    Click(3, 3);   // radio: Gamma
    Click(23, 1);  // checks: Alpha on
    Click(23, 3);  // checks: Gamma on
    Click(43, 2);  // three-state Beta: checked
    Click(43, 2);  // ... and in the second state
    Click(8, 6);   // marked list: Beta toggled
    Click(28, 7);  // plain list: Gamma focused
    Click(5, 11);  // the choice opens its drop-down
    PostKey(kKeyDown);
    PostKey(kKeyEnter);  // ... two
    Click(39, 11);       // the arrow of the sizes
    PostKey(0x4F00);     // End
    PostKey(kKeyEnter);  // ... 30
    Click(44, 11);       // the typed value gets the focus
    TypeChar(0x0800, '7');
    TypeChar(0x0800, '7');
  }

  uint16_t Run() {
    PostKey(kStopKey);
    const uint16_t ending = ViewExecOnDesktop(dialog);
    UiEvent e;
    while (UiGetEvent(e, false)) {
    }
    return ending;
  }

  static Choices Initial() {
    Choices c{};
    c.checks = 0b010;
    c.marks[2] = 1;
    c.size = 10;
    c.typed = 5;
    return c;
  }

  StopDialog* dialog;
};

TEST_F(ChoiceBindingTest, OkLeavesEveryControlsValueInTheRecord) {
  Choices record = Initial();
  dialog->BindData(&record, sizeof record);
  PostSession();
  PostKey(kKeyEnter);
  EXPECT_EQ(Run(), kCmdOk);
  EXPECT_EQ(record.radio, 2u);
  EXPECT_EQ(record.checks, 0b111u);
  EXPECT_EQ(record.threeState, (0b10u << 16) | 0b10u);
  EXPECT_EQ(record.marks[0], 0);
  EXPECT_EQ(record.marks[1], 1);
  EXPECT_EQ(record.marks[2], 1);
  EXPECT_EQ(record.marks[3], 0);
  EXPECT_EQ(record.listFocus, 2);
  EXPECT_EQ(record.choice, 1);
  EXPECT_EQ(record.size, 30);
  EXPECT_EQ(record.typed, 577);
}

TEST_F(ChoiceBindingTest, CancelLeavesTheRecordUntouched) {
  Choices record = Initial();
  const Choices before = record;
  dialog->BindData(&record, sizeof record);
  PostSession();
  PostKey(kKeyEsc);
  EXPECT_EQ(Run(), kCmdCancel);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

}  // namespace
}  // namespace zova
