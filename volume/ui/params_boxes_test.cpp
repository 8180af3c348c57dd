// The shared parameter-check boxes answer by the key pressed and by what
// each question offers: Enter takes the preselected choice or the default
// button, Esc always gives up.
#include "volume/ui/params_boxes.h"

#include <gtest/gtest.h>

#include <map>

#include "base/msgtext.h"
#include "ui/cluster.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

// Supplies the box texts by message id, so the tests need no message file; an unknown id gives
// null and leaves `flags` alone.
const void* Lookup(uint32_t id, uint16_t* flags) {
  // The literals are split after \x01 because a hex escape takes in every hex digit that follows:
  // the C of "Continue" and the D of "Decrease" would become part of it.
  static const std::map<uint32_t, const char*> texts = {
      {1570, "Do you wish to continue anyway?"},
      {1571, "Auto detect FS parameters\x01" "Continue with these parameters"},
      {1573, "Volume does not fit into device"},
      {1574, "Keep volume size\x01" "Decrease volume size"},
      {2126, "Invalid FS/parameters"},
  };
  const auto it = texts.find(id);
  if (it == texts.end()) return nullptr;
  if (flags) *flags |= kMessageFlagUtf8;
  return it->second;
}

class ParamsBoxesTest : public DialogRunTest {
 protected:
  // The callback outlives a single test, so the destructor takes it out again.
  ParamsBoxesTest() { SetMessageTextCallback(Lookup); }
  ~ParamsBoxesTest() override { SetMessageTextCallback(nullptr); }
};

TEST_F(ParamsBoxesTest, TheProblemBoxAnswersByWhatItOffers) {
  // In the last row nothing is offered, so even Enter on the notice gives kCancel, and
  // `preferContinue` changes nothing.
  struct Case {
    bool offerDetection, preferContinue, allowContinue;
    uint16_t key;
    ParamsAnswer answer;
  } const cases[] = {
      {true, false, false, kKeyEnter, ParamsAnswer::kAutoDetect},
      {true, true, false, kKeyEnter, ParamsAnswer::kContinue},
      {true, false, true, kKeyEsc, ParamsAnswer::kCancel},
      {false, false, true, kKeyEnter, ParamsAnswer::kContinue},
      {false, false, true, kKeyEsc, ParamsAnswer::kCancel},
      {false, true, false, kKeyEnter, ParamsAnswer::kCancel},
  };
  for (const Case& c : cases) {
    // Posted before the call because the box does not return until it is answered; the key waits
    // for it.
    PostKey(c.key);
    EXPECT_EQ(ParamsProblemBox(nullptr, 2126, c.offerDetection, c.preferContinue, c.allowContinue), c.answer)
        << c.offerDetection << c.preferContinue << c.allowContinue << " key " << c.key;
  }
}

TEST_F(ParamsBoxesTest, TheFitBoxKeepsTheSizeFirst) {
  PostKey(kKeyEnter);
  // Index 0 is preselected and only index 1 means decrease, so a plain Enter keeps the size.
  EXPECT_EQ(VolumeDoesNotFitBox(nullptr), FitAnswer::kKeep);
  PostKey(kKeyEsc);
  EXPECT_EQ(VolumeDoesNotFitBox(nullptr), FitAnswer::kCancel);
}

TEST_F(ParamsBoxesTest, TheCheckQuestionGivesTheChoiceMade) {
  PostKey(kKeyEnter);
  EXPECT_EQ(ParamsCheckQuestionsUi().InvalidParams(nullptr), ParamsAnswer::kAutoDetect)
      << "the first choice is preselected";
  // Runs while the box waits for input, the only time its subviews exist to be clicked.
  app.onIdle = [this](View* caller) {
    for (int32_t i = 0; i < caller->Count(); ++i)
      if (dynamic_cast<Cluster*>(caller->Subview(i))) {
        Point second;
        // Row 1 in the cluster's own coordinates is the second choice, "Continue with these
        // parameters"; a click needs the global position.
        ViewMakeGlobal(caller->Subview(i), Point{1, 1}, second);
        PostClick(second.x, second.y);
      }
    app.onIdle = nullptr;
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(ParamsCheckQuestionsUi().InvalidParams(nullptr), ParamsAnswer::kContinue);
  PostKey(kKeyEsc);
  EXPECT_EQ(ParamsCheckQuestionsUi().InvalidParams(nullptr), ParamsAnswer::kCancel);
}

}  // namespace
}  // namespace zova
