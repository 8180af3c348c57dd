#include "fs/fat/ui/fat_questions_ui.h"

#include "base/format.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint16_t kMsgContinueAnyway = 1570;  // "Do you wish to continue anyway?"
constexpr uint16_t kMsgDetectOrContinue = 1571;  // and 1572
constexpr uint16_t kMsgDoesNotFit = 1573;
constexpr uint16_t kMsgFitChoices = 1574;  // and 1575
constexpr int32_t kTwoChoices = 2;
constexpr int32_t kChoiceDetect = 0;
constexpr int32_t kChoiceContinue = 1;
constexpr int32_t kChoiceDecrease = 1;
constexpr int32_t kAnswerOk = 1;
constexpr int32_t kAnswerYes = 6;
constexpr int32_t kAnswerNo = 7;
// The assembly question: its text, help topic and choices; Yes and No are
// shown as OK and Advanced.
constexpr uint16_t kMsgAssembleVfs = 2143;
constexpr uint16_t kHelpAssembleVfs = 4759;
constexpr uintptr_t kMsgContinueAssembling = 2170;
constexpr uintptr_t kMsgRescan = 1884;
constexpr uintptr_t kMsgQuickScan = 2171;
constexpr char kAssemblyCaptions[] = "&OK\0&Advanced\0&OK\0&Cancel\0&Cancel\0";
constexpr int32_t kAssemblyChoices = 3;

// Two choices of consecutive message ids under a message, OK and Cancel;
// the index chosen, -1 for Cancel.
int32_t Choose(View* owner, uint16_t message, uint16_t choices, int32_t preselected) {
  MsgBoxRequest request;
  request.message = message;
  request.choices = choices;
  request.choiceCount = kTwoChoices;
  request.flags = kDlgOk | kDlgCancel;
  int32_t value = preselected;
  return MsgBoxRun(owner, request, &value) == kAnswerOk ? value : -1;
}

}  // namespace

void FatQuestionsUi::Notice(View* owner, uint16_t message, int64_t argument) {
  ArgRecord args;
  args.u64(uint64_t(argument));
  MsgBoxIdFmt(owner, message, args, kDlgOk);
}

FatFitAnswer FatQuestionsUi::VolumeDoesNotFit(View* owner) {
  const int32_t choice = Choose(owner, kMsgDoesNotFit, kMsgFitChoices, 0);
  if (choice < 0) return FatFitAnswer::kCancel;
  return choice == kChoiceDecrease ? FatFitAnswer::kDecrease : FatFitAnswer::kKeep;
}

FatProblemAnswer FatQuestionsUi::Problem(View* owner, uint16_t message, bool offerDetection, bool preferContinue,
                                         bool allowContinue) {
  if (offerDetection) {
    const int32_t choice = Choose(owner, message, kMsgDetectOrContinue, preferContinue ? kChoiceContinue : kChoiceDetect);
    if (choice < 0) return FatProblemAnswer::kCancel;
    return choice == kChoiceDetect ? FatProblemAnswer::kAutoDetect : FatProblemAnswer::kContinue;
  }
  if (!allowContinue) {
    MsgBoxId(owner, message, kDlgOk);
    return FatProblemAnswer::kCancel;
  }
  MsgBoxRequest request;
  request.message = message;
  request.description = kMsgContinueAnyway;
  request.flags = kDlgYes | kDlgNo;
  return MsgBoxRun(owner, request, nullptr) == kAnswerYes ? FatProblemAnswer::kContinue : FatProblemAnswer::kCancel;
}

FatAssemblyChoice FatQuestionsUi::AssemblyQuestion(View* owner, const FatAssemblyChoices& choices) {
  static const void* const kChoices[] = {reinterpret_cast<const void*>(uintptr_t(kTextListMarkUtf8)),
                                         reinterpret_cast<const void*>(kMsgContinueAssembling),
                                         reinterpret_cast<const void*>(kMsgRescan),
                                         reinterpret_cast<const void*>(kMsgQuickScan), nullptr};
  uint32_t mask = 0;
  int32_t enabled = 0;
  for (int32_t k = 0; k < kAssemblyChoices; ++k) {
    if (!choices.enabled[k]) continue;
    mask |= 1u << k;
    ++enabled;
  }
  MsgBoxRequest request;
  request.helpId = kHelpAssembleVfs;
  request.message = kMsgAssembleVfs;
  request.flags = kDlgYes | kDlgNo | kDlgCancel;
  request.buttonCaptions = TextPtr(kAssemblyCaptions);
  // The list only when there is something to choose.
  const bool list = enabled >= 2;
  if (list) {
    request.choices = TextPtr(kChoices);
    request.choiceCount = kAssemblyChoices;
    request.choiceMask1 = mask;
  }
  int32_t value = int32_t(choices.preset);
  const int32_t answer = MsgBoxRun(owner, request, &value);
  if (answer == kAnswerNo) return FatAssemblyChoice::kAdvanced;
  if (answer != kAnswerYes) return FatAssemblyChoice::kCancel;
  return list && value >= 0 && value < kAssemblyChoices ? FatAssemblyChoice(value) : choices.preset;
}

void FatUiInstall() {
  static FatQuestionsUi questions;
  SetFatQuestions(&questions);
}

}  // namespace zova
