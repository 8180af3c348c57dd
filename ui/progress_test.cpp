#include "ui/progress.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ui/button.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"
#include "ui/op_stack.h"
#include "ui/progress_window.h"
#include "ui/static_text.h"
#include "ui/status_line.h"

namespace zova {
namespace {

constexpr uint16_t kKeyN = 0x3100;
constexpr uint16_t kKeyY = 0x1500;

std::u16string Shown(const StaticText& view) {
  return view.text ? std::u16string(reinterpret_cast<const char16_t*>(view.text)) : std::u16string();
}

class ProgressTest : public DialogRunTest {
 protected:
  ~ProgressTest() override {
    Progress* p = progress;
    ProgressClose(p);
    StatusReset();
  }
  ProgressFull* Open(const char* text) {
    progress = ProgressOpen(TextPtr(text), nullptr);
    return static_cast<ProgressFull*>(progress);
  }
  // Answers the question box that the poll will show.
  void AnswerQuestion(uint16_t key, char ch) {
    asked = false;
    app.onIdle = [this, key, ch](View*) {
      asked = true;
      PostKey(key, uint8_t(ch));
    };
  }

  Progress* progress = nullptr;
  bool asked = false;
};

TEST_F(ProgressTest, TheSubLineIsPercentSpinnerAndText) {
  StaticText view(MakeRect(0, 0, 40, 1), 0, false, 0);
  Progress* sub = ProgressSubNew(&view);
  struct Case {
    int32_t percent;
    const char* text;
    std::u16string line;
  };
  const Case cases[] = {
      {42, "Reading", u"42%. .Reading"},  // the spinner's first step puts the blank in the middle
      {-1, "Reading", u".. Reading"},
      {42, nullptr, u"42%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    ProgressSetText(sub, c.text ? TextPtr(c.text) : 0, c.percent);
    ProgressRefreshNow(sub);
    EXPECT_EQ(Shown(view), c.line);
  }
  ProgressClose(sub);  // blanks the view, keeps the record
  EXPECT_EQ(Shown(view), u"");
  ProgressFree(sub);
}

TEST_F(ProgressTest, TheSpinnerBlankMovesRightAndBack) {
  StaticText view(MakeRect(0, 0, 40, 1), 0, false, 0);
  Progress* sub = ProgressSubNew(&view);
  ProgressSetText(sub, TextPtr("x"), -1);
  std::string blanks;
  for (int i = 0; i < 10; ++i) {
    ProgressRefreshNow(sub);
    blanks += char('0' + Shown(view).find(u' '));
  }
  EXPECT_EQ(blanks, "1210121012");
  ProgressFree(sub);
}

TEST_F(ProgressTest, ClearingTheTextOfAFullRecordDoesNothing) {
  ProgressFull* p = Open("Scanning");
  ProgressSetText(p, 0, 10);
  EXPECT_FALSE(p->showing);
  EXPECT_EQ(p->percent, -1);
  ProgressSetText(p, TextPtr("Scanning sector 1"), 10);
  EXPECT_TRUE(p->windowOpen);  // the first update opens the window
}

TEST_F(ProgressTest, EscAsksOnceAndNoKeepsTheOperationGoing) {
  ProgressFull* p = Open("Copying");
  ProgressSetAbortQuestion(p, 0);
  ProgressSetPercent(p, 5);
  PostKey(kKeyEsc);
  AnswerQuestion(kKeyN, 'n');
  EXPECT_FALSE(ProgressQueryAbort(p));
  EXPECT_TRUE(asked);
  AnswerQuestion(kKeyN, 'n');
  EXPECT_FALSE(ProgressQueryAbort(p));
  EXPECT_FALSE(asked);  // no new Abort, no question
}

TEST_F(ProgressTest, AConfirmedAbortEndsTheOperationAsAUserAbort) {
  ProgressFull* p = Open("Copying");
  ProgressSetAbortQuestion(p, 0);
  ProgressSetPercent(p, 5);
  // The operation's loop: poll between steps, raise the user abort when told.
  const auto operation = [&] {
    for (int step = 0; step < 100; ++step) {
      ProgressSetPercent(p, step);
      if (step == 3) PostKey(kKeyEsc);
      if (ProgressQueryAbort(p)) RaiseUserAbort();
    }
  };
  AnswerQuestion(kKeyY, 'y');
  try {
    operation();
    FAIL() << "not aborted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kUserAbortMessage);
  }
  EXPECT_TRUE(asked);
}

TEST_F(ProgressTest, APeekRemembersTheConfirmation) {
  ProgressFull* p = Open("Copying");
  ProgressSetAbortQuestion(p, 0);
  ProgressSetPercent(p, 1);
  PostKey(kKeyEsc);
  AnswerQuestion(kKeyY, 'y');
  EXPECT_TRUE(ProgressPeekAbort(p));
  EXPECT_TRUE(asked);
  AnswerQuestion(kKeyN, 'n');
  EXPECT_TRUE(ProgressPeekAbort(p));
  EXPECT_FALSE(asked);
}

TEST_F(ProgressTest, WithoutAQuestionTheAbortButtonAbortsAtOnce) {
  ProgressFull* p = Open("Reading");
  ProgressEnableAbort(p);
  ProgressSetPercent(p, 1);
  m.advanceMs(kProgressRefreshMs + 100);  // whole BIOS ticks
  ProgressSetPercent(p, 2);  // the refresh enables the button
  ASSERT_TRUE(p->dialog);
  Button* abort = p->dialog->abortButton;
  ASSERT_FALSE(abort->state & kStateDisabled);
  PostClickOn(abort);
  EXPECT_TRUE(ProgressQueryAbort(p));
  EXPECT_FALSE(ProgressQueryAbort(p));
}

TEST_F(ProgressTest, AStopRequestRaisesTheUserAbortAtTheNextUpdate) {
  ProgressFull* p = Open("Reading");
  ProgressStopRequest = true;
  EXPECT_THROW(ProgressSetPercent(p, 1), std::runtime_error);
  EXPECT_FALSE(ProgressStopRequest);
}

TEST_F(ProgressTest, AfterTheWindowIsClosedTheLineGoesToTheStatusLine) {
  ProgressFull* p = Open("Reading");
  ProgressSetPercent(p, 1);
  ASSERT_TRUE(p->windowOpen);
  DialogClose(p->dialog.get());
  ProgressSetText(p, TextPtr("Sector 9"), 2);
  char16_t status[kStatusMaxChars + 1] = {};
  bool expire = false;
  StatusGetText(status, kStatusMaxChars, expire);
  EXPECT_EQ(std::u16string(status), u"Sector 9");
  ProgressClose(progress);
  expire = false;
  EXPECT_TRUE(StatusGetText(status, kStatusMaxChars, expire));
  EXPECT_TRUE(expire);  // no message is left
}

TEST_F(ProgressTest, ALongTextWidensTheWindowWhichNeverNarrows) {
  ProgressFull* p = Open("Short");
  ProgressSetPercent(p, 1);
  const int32_t narrow = p->dialog->size.x;
  const std::string wide(70, 'w');
  m.advanceMs(kProgressRefreshMs + 100);
  ProgressSetText(p, TextPtr(wide.c_str()), 2);
  const int32_t widened = p->dialog->size.x;
  EXPECT_GT(widened, narrow);
  EXPECT_LE(widened, 80);
  m.advanceMs(kProgressRefreshMs + 100);
  ProgressSetText(p, TextPtr("Short again"), 3);
  EXPECT_EQ(p->dialog->size.x, widened);
}

}  // namespace
}  // namespace zova
