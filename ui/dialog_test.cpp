/*
 * Checks how dialogs and buttons work together: moving control data to and from a record, ending
 * with or without a veto, passing the default between buttons, and turning keys and clicks into
 * commands. The fixture puts one TestDialog on the screen root for each test. Tests either queue
 * input and let Run work it off in the modal loop, or call OnEvent and EndModal directly and look
 * at the flags and the event queue afterwards.
 */
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/console_events.h"
#include "ui/button.h"
#include "ui/progress_bar.h"
#include "ui/ui_test_support.h"
#include "ui/window.h"

namespace zova {
namespace {

// A dialog that records the commands it was sent and not ended by.
class TestDialog : public Dialog {
 public:
  TestDialog() : Dialog(MakeRect(10, 5, 50, 15), TextPtr("Test"), 0) {}
  void OnEvent(UiEvent& event) override {
    // The stop key is tested first, so that Dialog::OnEvent does not get it once it has ended the
    // run.
    if (EndRunAtStopKey(this, event)) return;
    Dialog::OnEvent(event);
  }
  intptr_t HandleCommand(uint16_t command, uintptr_t) override {
    // Codes from 100 up are the tests' own: they are recorded and reported as handled. Lower ones
    // such as kCmdOk return 0 and stay out of the list.
    if (command >= 100) commands.push_back(command);
    return command >= 100;
  }
  std::vector<uint16_t> commands;
};

// A control without data whose validity the test sets.
class Gate : public Control {
 public:
  Gate() : Control(MakeRect(0, 0, 1, 1)) {}
  bool Valid(uint16_t) override { return open; }
  bool open = true;
};

class DialogTest : public UiTest {
 protected:
  DialogTest() {
    dialog = new TestDialog;
    GroupAdd(ScreenRoot(), dialog);
  }
  ~DialogTest() override { ViewDestroy(dialog); }

  ProgressBar* AddValue() {
    return static_cast<ProgressBar*>(DialogInsertControl(dialog, new ProgressBar(MakeRect(1, 1, 11, 2))));
  }
  Button* AddButton(const char* text, uint16_t command, uint8_t flags, int y) {
    return static_cast<Button*>(
        DialogInsertControl(dialog, new Button(MakeRect(1, y, 11, y + 2), TextPtr(text), command, flags)));
  }
  // Runs the dialog over the queued events; its ending command, 0 when the
  // events ran out first.
  uint16_t Run(TestDialog* d) {
    // The stop key goes in last, behind the test's input, so a dialog that ends by itself leaves
    // it unread. The loop after the run takes out such leftovers, which would otherwise cut short
    // a later run.
    PostKey(kStopKey);
    const uint16_t ending = ViewExecOnDesktop(d);
    UiEvent e;
    while (UiGetEvent(e, false)) {
    }
    return ending;
  }
  uint16_t Run() { return Run(dialog); }

  TestDialog* dialog;
};

struct Record {
  uint8_t bytes[10];
};

TEST_F(DialogTest, ControlsTakeTheirDataSizePlusGapInInsertionOrder) {
  ProgressBar* first = AddValue();
  Gate* label = static_cast<Gate*>(DialogInsertControl(dialog, new Gate));
  // The gate has no data but asks for two spare bytes. The first bar takes bytes 0 to 3, the gap
  // is 4 and 5, and the second bar starts at 6, which fills the ten bytes of Record.
  label->spare2 = 2;
  ProgressBar* second = AddValue();
  Record record;
  // The 0xAA pattern makes a write into the gap visible.
  std::memset(record.bytes, 0xAA, sizeof record.bytes);
  const int32_t a = 0x11223344, b = -5;
  std::memcpy(record.bytes, &a, 4);
  std::memcpy(record.bytes + 6, &b, 4);
  dialog->BindData(&record, sizeof record);
  EXPECT_EQ(first->value, a);
  EXPECT_EQ(second->value, b);

  first->value = 7;
  second->value = 9;
  DialogStoreData(dialog, &record);
  int32_t got;
  std::memcpy(&got, record.bytes, 4);
  EXPECT_EQ(got, 7);
  std::memcpy(&got, record.bytes + 6, 4);
  EXPECT_EQ(got, 9);
  EXPECT_EQ(record.bytes[4], 0xAA);  // the gap is left alone
  EXPECT_EQ(record.bytes[5], 0xAA);
}

TEST_F(DialogTest, OkStoresTheControlsAndCancelLeavesTheRecordUntouched) {
  struct Case {
    uint16_t key;
    uint16_t ending;
    int32_t stored;
  };
  const Case cases[] = {
      {kKeyEnter, kCmdOk, 42},  // Enter presses the default OK button
      {kKeyEsc, kCmdCancel, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TestDialog* d = new TestDialog;
    GroupAdd(ScreenRoot(), d);
    DialogInsertControl(d, new Button(MakeRect(1, 4, 11, 6), TextPtr("OK"), kCmdOk, kButtonDefaultStyle));
    auto* bar = static_cast<ProgressBar*>(DialogInsertControl(d, new ProgressBar(MakeRect(1, 1, 11, 2))));
    int32_t record = 5;
    d->BindData(&record, sizeof record);
    // The bar now differs from the record, so 42 in the record shows a store and 5 shows that none
    // took place.
    bar->value = 42;
    PostKey(c.key);
    EXPECT_EQ(Run(d), c.ending);
    EXPECT_EQ(record, c.stored);
    ViewDestroy(d);
  }
}

TEST_F(DialogTest, AnInvalidControlKeepsTheDialogOpenWithTheValuesStored) {
  ProgressBar* bar = AddValue();
  Gate* gate = static_cast<Gate*>(DialogInsertControl(dialog, new Gate));
  int32_t record = 1;
  dialog->BindData(&record, sizeof record);
  bar->value = 3;
  gate->open = false;
  // The modal bit is set by hand, so EndModal can be tested without a loop; the bit staying set
  // means the dialog refused to end.
  dialog->state |= kStateModal;
  dialog->EndModal(kCmdOk);
  EXPECT_TRUE(dialog->state & kStateModal);
  // The bar's 3 has reached the record although the gate refused: storing does not wait for every
  // control to be valid.
  EXPECT_EQ(record, 3);
  gate->open = true;
  dialog->EndModal(kCmdOk);
  EXPECT_FALSE(dialog->state & kStateModal);
  EXPECT_EQ(dialog->modalResult, kCmdOk);
}

TEST_F(DialogTest, AHookThatClearsTheEndingNoticeKeepsTheDialogOpen) {
  DialogSetHook(dialog, [](Dialog* d, UiEvent& e) {
    // Clearing the notice is the veto. It holds for Cancel as well as for OK and Yes.
    if (e.kind == kEventCommand && e.code() == kCmdEnding) UiEventClear(e, d);
  });
  dialog->state |= kStateModal;
  for (uint16_t ending : {kCmdOk, kCmdCancel, kCmdYes}) {
    dialog->EndModal(ending);
    EXPECT_TRUE(dialog->state & kStateModal) << ending;
  }
}

TEST_F(DialogTest, CloseEndsARunningDialogWithCancel) {
  ViewPostCommand(dialog, kCmdClose, 0);
  EXPECT_EQ(Run(), kCmdCancel);
}

TEST_F(DialogTest, EscOnAnEmbeddedPageIsConsumedWithoutEnding) {
  Dialog page(MakeRect(0, 0, 10, 5), 0, kDialogEmbedded);
  UiEvent key = KeyEvent(kKeyEsc);
  page.state |= kStateModal;
  page.OnEvent(key);
  // The key must be used up even though the page stays modal, so it does not travel on.
  EXPECT_EQ(key.kind, kEventNone);
  EXPECT_TRUE(page.state & kStateModal);
}

TEST_F(DialogTest, TheDefaultFollowsTheFocusedButtonAndReturnsToOk) {
  Button* ok = AddButton("OK", kCmdOk, kButtonDefaultStyle, 1);
  Button* other = AddButton("&Other", 100, 0, 4);
  ViewFocus(dialog);
  ViewFocus(ok);
  Pump();
  ASSERT_TRUE(ok->isDefault);
  UiEvent tab = KeyEvent(kKeyTab);
  dialog->OnEvent(tab);
  EXPECT_EQ(tab.kind, kEventNone);
  ASSERT_EQ(dialog->current, other);
  EXPECT_TRUE(other->isDefault);
  EXPECT_FALSE(ok->isDefault);

  PostKey(kKeyEnter);
  PostKey(kKeyTab);  // back to OK, which takes the default again
  PostKey(kKeyEnter);
  EXPECT_EQ(Run(), kCmdOk);  // the second Enter pressed OK: it had the default back
  // The first Enter went to the focused Other button and sent 100. Had the default not moved back
  // with Tab, 100 would be here twice.
  EXPECT_EQ(dialog->commands, std::vector<uint16_t>{100});
}

TEST_F(DialogTest, ADisabledDefaultStyleButtonFollowsTheDefaultButNeverPresses) {
  Button* ok = AddButton("OK", kCmdOk, kButtonDefaultStyle | kButtonDisabled, 1);
  Button* other = AddButton("Other", 100, 0, 4);
  // Other takes the default and then gives it up, which hands it back to OK although OK is
  // disabled. Enter must then find a default button that queues no command.
  other->SetDefault(true);
  EXPECT_FALSE(ok->isDefault);
  other->SetDefault(false);
  EXPECT_TRUE(ok->isDefault);
  UiEvent enter = KeyEvent(kKeyEnter);
  dialog->OnEvent(enter);
  for (int i = 0; i < EventQueueCount(); ++i) EXPECT_NE(EventQueueSlot(i)->kind, kEventCommand);
}

TEST_F(DialogTest, HotKeysPressButtonsButGlyphCaptionsHaveNone) {
  Button* named = AddButton("&Go", 100, 0, 1);
  // The caption 2 is a mark glyph index, not a text, so there is no character to take a hot key
  // from.
  auto* glyph = static_cast<Button*>(DialogInsertControl(dialog, new Button(MakeRect(1, 4, 5, 5), 2, 101, 0)));
  // The number gives the button a second key, the digit 3, tried below in the post-key pass.
  ButtonSetNumber(named, 3);
  ViewFocus(dialog);
  UiEvent alt = KeyEvent(0x2208, 'g', kEventPreKey);  // Alt+G
  named->OnEvent(alt);
  EXPECT_EQ(alt.kind, kEventNone);
  UiEvent digit = KeyEvent(0x0400, '3', kEventPostKey);
  named->OnEvent(digit);
  EXPECT_EQ(digit.kind, kEventNone);
  UiEvent plain = KeyEvent(0x2200, 'g', kEventPreKey);  // the pre-key pass needs Alt
  named->OnEvent(plain);
  EXPECT_NE(plain.kind, kEventNone);
  UiEvent any = KeyEvent(0x0300, '2', kEventPostKey);
  glyph->OnEvent(any);
  EXPECT_NE(any.kind, kEventNone);
}

TEST_F(DialogTest, SpacePressesOnReleaseAndAMouseReleaseOutsideCancelsTheClick) {
  Button* go = AddButton("Go", 100, 0, 1);
  ViewFocus(dialog);
  Point face;
  ViewMakeGlobal(go, Point{1, 0}, face);
  const auto commandsQueued = [] {
    int n = 0;
    for (int i = 0; i < EventQueueCount(); ++i) n += EventQueueSlot(i)->kind == kEventCommand;
    return n;
  };
  // The release is queued before the press is handled, because OnEvent follows the press through
  // to its release within one call.
  EventPost(KeyEvent(0x3900, ' ', kEventKeyUp));
  UiEvent space = KeyEvent(0x3900, ' ');
  go->OnEvent(space);
  EXPECT_EQ(space.kind, kEventNone);
  EXPECT_FALSE(go->pressed);
  EXPECT_EQ(commandsQueued(), 1);
  // Removes the first command so that the counts below start from zero.
  EventQueueRemoveRange(nullptr, kEventCommand, 0, 0);

  // The button is ten columns wide, so 20 columns to the right of the face is well outside it.
  EventPost(MouseEvent(kEventMouseMove, face.x + 20, face.y));
  EventPost(MouseEvent(kEventMouseUp, face.x + 20, face.y, 0));
  UiEvent down = MouseEvent(kEventMouseDown, face.x, face.y);
  go->OnEvent(down);
  EXPECT_EQ(down.kind, kEventNone);
  EXPECT_FALSE(go->pressed);
  EXPECT_EQ(commandsQueued(), 0);

  EventPost(MouseEvent(kEventMouseUp, face.x, face.y, 0));
  UiEvent again = MouseEvent(kEventMouseDown, face.x, face.y);
  go->OnEvent(again);
  EXPECT_EQ(commandsQueued(), 1);
}

}  // namespace
}  // namespace zova
