#include "device/ui/question_box.h"

#include <gtest/gtest.h>

#include "base/message_ids.h"
#include "device/change_questions.h"
#include "device/ui/device_ui.h"
#include "ui/cluster.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

// Alt plus the letter, with the letter's scan code.
constexpr uint16_t kAltW = 0x1108, kAltH = 0x2308, kAltD = 0x2008, kAltY = 0x1508, kAltN = 0x3108;

const void* TestTexts(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  switch (id) {
    case kMsgReadErrorContinue: return "Error reading sector %~I.\nDo you wish to continue anyway?";
    case kMsgIgnoreAll: return "Ignore all";
    case kMsgChangedOutside: return "The device is read only.";
    default: return nullptr;
  }
}

class DeviceQuestionsTest : public DialogRunTest {
 protected:
  DeviceQuestionsTest() { SetMessageTextCallback(TestTexts); }
  ~DeviceQuestionsTest() override { SetMessageTextCallback(nullptr); }

  // Clicks entry n of the box's check boxes when it shows, then posts the key.
  void TickThenPress(int entry, uint16_t key) {
    app.onIdle = [entry, key](View* caller) {
      for (int32_t i = 0; i < caller->Count(); ++i)
        if (View* v = caller->Subview(i); dynamic_cast<Cluster*>(v)) {
          Point p;
          ViewMakeGlobal(v, Point{1, int16_t(entry)}, p);
          PostClick(p.x, p.y);
        }
      PostKey(key);
    };
  }
};

TEST_F(DeviceQuestionsTest, WriteQuestionAnswersByItsButtons) {
  struct Case {
    uint16_t key;
    bool hold;
    int32_t answer;
  } cases[] = {
      {kAltW, true, kAnswerWrite},    {kAltH, true, kAnswerHold}, {kAltD, true, kAnswerDiscard},
      {kKeyEsc, true, kAnswerCancel}, {kAltH, false, -1},  // no Hold button: the key does nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    DevQuestion q;
    q.message = kMsgReadErrorContinue;
    q.buttons[0] = TextPtr("&Write");
    q.buttons[1] = c.hold ? TextPtr("&Hold") : 0;
    q.buttons[2] = TextPtr("&Discard");
    PostKey(c.key);
    const int32_t answer = DevQuestionBox(q);
    EXPECT_EQ(answer, c.answer < 0 ? kAnswerCancel : c.answer);
    Drain();
  }
}

TEST_F(DeviceQuestionsTest, PlainQuestionIsYesOrNoAndShowsSectorAndReason) {
  struct Case {
    uint16_t key;
    int32_t answer;
  } cases[] = {{kAltY, kAnswerYes}, {kAltN, kAnswerNo}, {kKeyEsc, kAnswerCancel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    DevQuestion q;
    q.message = kMsgReadErrorContinue;
    q.reason = kMsgChangedOutside;
    q.sector = 123456789012;
    std::vector<std::string> shown;
    app.onIdle = [&](View*) {
      shown = Screen();
      PostKey(c.key);
    };
    EXPECT_EQ(DevQuestionBox(q), c.answer);
    EXPECT_GE(FindRow(shown, "Error reading sector 123 456 789 012."), 0);
    EXPECT_GE(FindRow(shown, "The device is read only."), 0);
  }
}

TEST_F(DeviceQuestionsTest, CheckBoxesComeBackOnlyWhenAnswered) {
  DevQuestion q;
  q.message = kMsgReadErrorContinue;
  q.checks[0] = kMsgIgnoreAll;
  q.checks[1] = TextPtr("Second");
  q.checked = 0x2;
  TickThenPress(0, kAltY);
  EXPECT_EQ(DevQuestionBox(q), kAnswerYes);
  EXPECT_EQ(q.checked, 0x3u);

  TickThenPress(1, kKeyEsc);
  EXPECT_EQ(DevQuestionBox(q), kAnswerCancel);
  EXPECT_EQ(q.checked, 0x3u);  // a cancelled box changes nothing
}

TEST_F(DeviceQuestionsTest, NoticeClosesAndInstalledAskerIsUsed) {
  InstallDeviceUi();
  DevQuestion q;
  q.message = kMsgChangedOutside;
  q.closeOnly = true;
  std::vector<std::string> shown;
  app.onIdle = [&](View*) {
    shown = Screen();
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(DevAsk(q), kAnswerOk);
  EXPECT_GE(FindRow(shown, "Close"), 0);
  RemoveDeviceUi();
  EXPECT_EQ(DevAsk(q), kAnswerCancel);  // without the asker every question is cancelled
}

// The first check box is watched while the box is up: a refused tick is
// taken back at once, an accepted one stays.
TEST_F(DeviceQuestionsTest, AWatchedFirstCheckBoxCanBeRefused) {
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepted" : "refused");
    std::vector<bool> calls;
    DevQuestion q;
    q.message = kMsgReadErrorContinue;
    q.checks[0] = kMsgIgnoreAll;
    q.checks[1] = TextPtr("Second");
    q.firstCheckChanged = [&](bool ticked) {
      calls.push_back(ticked);
      return accept;
    };
    TickThenPress(0, kAltY);
    EXPECT_EQ(DevQuestionBox(q), kAnswerYes);
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_EQ(q.checked, accept ? 0x1u : 0x0u);
    Drain();
  }
}

TEST_F(DeviceQuestionsTest, YesMayCarryAnotherCaption) {
  DevQuestion q;
  q.message = kMsgChangedOutside;
  q.yesCaption = TextPtr("&Parameters");
  std::vector<std::string> shown;
  app.onIdle = [&](View*) {
    shown = Screen();
    PostKey(0x1908);  // Alt+P
  };
  EXPECT_EQ(DevQuestionBox(q), kAnswerYes);
  EXPECT_GE(FindRow(shown, "Parameters"), 0);
  EXPECT_LT(FindRow(shown, " Yes "), 0);
}

}  // namespace
}  // namespace zova
