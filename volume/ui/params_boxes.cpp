/*
 * Turns the results of message boxes into the answers the parameter check works with. The
 * two-choice questions go through Choose, which folds every ending but OK into -1, and their
 * callers map the index to an answer. The installed question object reaches the same boxes through
 * InvalidParams.
 */
#include "volume/ui/params_boxes.h"

#include "base/message_ids.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr int32_t kTwoChoices = 2;
constexpr int32_t kChoiceDetect = 0;
constexpr int32_t kChoiceContinue = 1;
constexpr int32_t kChoiceDecrease = 1;

// Two choices of consecutive message ids under a message, OK and Cancel;
// the index chosen, -1 for Cancel.
int32_t Choose(View* owner, uint16_t message, uint16_t choices, int32_t preselected) {
  MsgBoxRequest request;
  request.message = message;
  request.choices = choices;
  request.choiceCount = kTwoChoices;
  request.flags = kDlgOk | kDlgCancel;
  // Carries the preselected index in and the chosen one out; it is read only after OK, so a choice
  // moved before a cancel is dropped.
  int32_t value = preselected;
  return MsgBoxRun(owner, request, &value) == kCmdOk ? value : -1;
}

}  // namespace

ParamsAnswer ParamsProblemBox(View* owner, uint16_t message, bool offerDetection, bool preferContinue,
                              bool allowContinue) {
  // Detection takes precedence: `allowContinue` has no say once it is offered.
  if (offerDetection) {
    const int32_t choice =
        Choose(owner, message, kMsgDetectOrContinue, preferContinue ? kChoiceContinue : kChoiceDetect);
    if (choice < 0) return ParamsAnswer::kCancel;
    return choice == kChoiceDetect ? ParamsAnswer::kAutoDetect : ParamsAnswer::kContinue;
  }
  if (!allowContinue) {
    MsgBoxId(owner, message, kDlgOk);
    return ParamsAnswer::kCancel;
  }
  MsgBoxRequest request;
  request.message = message;
  request.description = kMsgParamsBoxesContinueAnyway;
  request.flags = kDlgYes | kDlgNo;
  // Only Yes continues; any other ending counts as a cancel.
  return MsgBoxRun(owner, request, nullptr) == kCmdYes ? ParamsAnswer::kContinue : ParamsAnswer::kCancel;
}

FitAnswer VolumeDoesNotFitBox(View* owner) {
  const int32_t choice = Choose(owner, kMsgDoesNotFit, kMsgFitChoices, 0);
  if (choice < 0) return FitAnswer::kCancel;
  return choice == kChoiceDecrease ? FitAnswer::kDecrease : FitAnswer::kKeep;
}

ParamsAnswer ParamsCheckQuestionsUi::InvalidParams(View* owner) {
  return ParamsProblemBox(owner, kMsgInvalidParams, true, false, false);
}

void InstallParamsCheckUi() {
  // Static because its address is handed out and must stay valid after the return; repeated calls
  // pass the same object.
  static ParamsCheckQuestionsUi questions;
  SetParamsCheckQuestions(&questions);
}

}  // namespace zova
