#include "fs/fat/ui/fat_questions_ui.h"

#include "base/answers.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "ui/message_box.h"
#include "volume/ui/params_boxes.h"

namespace zova {
namespace {

// The assembly question: its text, help topic and choices; Yes and No are
// shown as OK and Advanced.
constexpr uint16_t kHelpAssembleVfs = 4759;
constexpr char kAssemblyCaptions[] = "&OK\0&Advanced\0&OK\0&Cancel\0&Cancel\0";
constexpr int32_t kAssemblyChoices = 3;

}  // namespace

void FatQuestionsUi::Notice(View* owner, uint16_t message, int64_t argument) {
  ArgRecord args;
  args.u64(uint64_t(argument));
  MsgBoxIdFmt(owner, message, args, kDlgOk);
}

FitAnswer FatQuestionsUi::VolumeDoesNotFit(View* owner) { return VolumeDoesNotFitBox(owner); }

ParamsAnswer FatQuestionsUi::Problem(View* owner, uint16_t message, bool offerDetection, bool preferContinue,
                                     bool allowContinue) {
  return ParamsProblemBox(owner, message, offerDetection, preferContinue, allowContinue);
}

FatAssemblyChoice FatQuestionsUi::AssemblyQuestion(View* owner, const FatAssemblyChoices& choices) {
  const void* const kChoices[] = {
      reinterpret_cast<const void*>(uintptr_t(kTextListMarkUtf8)), reinterpret_cast<const void*>(kMsgContinueAssembling),
      reinterpret_cast<const void*>(kMsgRescan),
      reinterpret_cast<const void*>(choices.foundResults ? kMsgDefaultVfs : kMsgQuickScan), nullptr};
  uint32_t mask = 0;
  int32_t enabled = 0;
  for (int32_t k = 0; k < kAssemblyChoices; ++k) {
    if (!choices.enabled[k]) continue;
    mask |= 1u << k;
    ++enabled;
  }
  MsgBoxRequest request;
  request.helpId = kHelpAssembleVfs;
  request.message = kMsgAssemble;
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
