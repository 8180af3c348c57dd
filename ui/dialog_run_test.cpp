#include "ui/dialog_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/command_ids.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_test_support.h"
#include "ui/input_line.h"
#include "ui/menu_view.h"

namespace zova {
namespace {

// Records the probe commands it gets and marks each idle check.
class PassDialog : public Dialog {
 public:
  PassDialog() : Dialog(MakeRect(0, 0, 28, 6), TextPtr("Pass"), 0) {}
  intptr_t HandleCommand(uint16_t command, uintptr_t) override {
    if (command != kCmdProbe) return 0;
    log.push_back('c');
    return 1;
  }
  void IdleHook() override { log.push_back('|'); }
  std::string log;
};

struct NameRecord {
  char16_t* name;
  int32_t count;
};

class RunTest : public DialogRunTest {
 protected:
  // A dialog with a text field, a number field and OK / Cancel.
  Dialog* NameDialog() {
    auto* d = new Dialog(MakeRect(0, 0, 40, 8), TextPtr("Name"), 0);
    name = DlgAddInputLine(d, MakeRect(2, 1, 30, 2), sizeof(char16_t*), kInputFormatWide, 20, 0);
    count = DlgAddInputLine(d, MakeRect(2, 3, 14, 4), 4, reinterpret_cast<intptr_t>("%l"), 0, 0);
    DlgAddButton(d, MakeRect(2, 5, 12, 7), TextPtr("OK"), kButtonDefaultStyle, kCmdOk);
    DlgAddButton(d, MakeRect(14, 5, 24, 7), TextPtr("Cancel"), 0, kCmdCancel);
    DialogSetInitialFocus(d, name);
    return d;
  }

  InputLine* name = nullptr;
  InputLine* count = nullptr;
};

TEST_F(RunTest, ANilDialogIsNotRun) { EXPECT_EQ(DialogExecute(nullptr, nullptr, nullptr, 0), 0); }

TEST_F(RunTest, OkStoresTheTypedValuesAndCancelOrEscLeaveTheRecord) {
  struct Case {
    const char* name;
    bool clickCancel;
    uint16_t ending;  // 0: Esc
    int32_t ending32;
    const char16_t* stored;
    int32_t storedCount;
  };
  const Case cases[] = {
      {"enter", false, kKeyEnter, kCmdOk, u"oldnew", 7},
      {"esc", false, kKeyEsc, kCmdCancel, u"old", 5},
      {"cancel clicked", true, 0, kCmdCancel, u"old", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog* d = NameDialog();
    char16_t buffer[32] = u"old";
    NameRecord record{buffer, 5};
    PostKey(0x4F00);  // End
    PostText("new");
    PostKey(kKeyTab);
    PostKey(0x0E00);  // Backspace over the 5
    PostText("7");
    if (c.clickCancel) {
      app.onIdle = [d](View*) { PostClickOn(d->Subview(0)); };  // where the open dialog shows it
    } else {
      PostKey(c.ending);
    }
    EXPECT_EQ(DialogExecute(nullptr, d, &record, sizeof record), c.ending32);
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.stored));
    EXPECT_EQ(record.count, c.storedCount);
    EXPECT_FALSE(d->owner);  // closed, not destroyed
    delete d;
    Drain();
  }
}

TEST_F(RunTest, TheCallerIsDisabledWhileTheDialogRunsAndGetsTheFocusBack) {
  auto* caller = new Window(MakeRect(0, 0, 80, 25), TextPtr("Caller"), 0, 0);
  caller->tag = 0;  // a window of its own
  GroupAdd(ScreenRoot(), caller);
  ViewFocus(caller);
  UiSetTopWindow(kTopWindowAny, caller);
  Dialog d(MakeRect(0, 0, 20, 4), 0, 0);
  bool disabledWhileRunning = false;
  app.onIdle = [&](View*) {
    disabledWhileRunning = (caller->state & kStateDisabled) && d.callerDisabled;
    PostKey(kKeyEsc);
  };
  EXPECT_EQ(DialogExecute(nullptr, &d, nullptr, 0), kCmdCancel);
  EXPECT_TRUE(disabledWhileRunning);
  EXPECT_FALSE(caller->state & kStateDisabled);
  EXPECT_TRUE(caller->state & kStateFocused);
  EXPECT_EQ(UiGetTopWindow(), caller);
}

TEST_F(RunTest, AnEndOfRunCutsTheDialogShortAndStaysQueuedForTheMainLoop) {
  PassDialog d;
  UiPostQuit(7);
  EXPECT_EQ(DialogExecute(kOwnerNone, &d, nullptr, 0), kDialogCutShort);
  UiEvent e;
  ASSERT_TRUE(UiGetEvent(e, false));
  EXPECT_EQ(e.kind, kEventEndRun);
  EXPECT_EQ(e.code(), 7);
}

TEST_F(RunTest, WaitingEventsAreWorkedOffEightAPass) {
  PassDialog d;
  for (int i = 0; i < 20; ++i) ViewPostCommand(&d, kCmdProbe, 0);
  EXPECT_EQ(DialogExecute(kOwnerNone, &d, nullptr, 0), kDialogCutShort);  // ended by the idle step
  // Passes of 8, 8 and 4 commands, each followed by the idle check.
  EXPECT_EQ(d.log.substr(0, 23), "cccccccc|cccccccc|cccc|");
}

TEST_F(RunTest, ACentredDialogLandsInTheMiddleOfTheScreen) {
  Dialog d(MakeRect(0, 0, 28, 5), 0, 0);  // 30 columns with the frame
  PostKey(kKeyEsc);
  DialogExecute(kOwnerNone, &d, nullptr, 0);
  EXPECT_EQ(d.placement.a.x, 25);
  EXPECT_EQ(RectWidth(d.placement), 30);
}

TEST_F(RunTest, QuickQuestionButtonsDefaultAndFocus) {
  struct Case {
    uint16_t flags;
    uint16_t key;
    int32_t answer;
    const char* buttons;
  };
  const Case cases[] = {
      {0x0C00, kKeyEnter, kCmdOk, "OK Cancel"},       // OK is the default
      {0x0C10, kKeyEnter, kCmdCancel, "OK Cancel"},   // the focus starts on Cancel
      {0x0310, kKeyEnter, kCmdNo, "Yes No"},
      {0x0300, kKeyEnter, kCmdYes, "Yes No"},
      {0x0300, kKeyEsc, kCmdCancel, "Yes No"},
      {0x0700, 0x3100, kCmdNo, "Yes No OK"},  // N presses No
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    PostKey(c.key, c.key == 0x3100 ? 'n' : 0);
    EXPECT_EQ(QuickQuestion(kOwnerNone, TextPtr("Proceed?"), 0, c.flags), c.answer);
    Drain();
  }
}

TEST_F(RunTest, QuickQuestionShowsTheTextAboveItsButtons) {
  std::vector<std::string> seen;
  app.onIdle = [&](View*) { seen = Screen(); };
  EXPECT_EQ(QuickQuestion(kOwnerNone, TextPtr("Overwrite the file?"), 0, 0x0300), kDialogCutShort);
  const int text = FindRow(seen, "Overwrite the file?");
  const int buttons = FindRow(seen, "Yes");
  ASSERT_GE(text, 0);
  EXPECT_EQ(buttons, text + 1);
  EXPECT_NE(seen[buttons].find("No"), std::string::npos);
}

}  // namespace
}  // namespace zova
