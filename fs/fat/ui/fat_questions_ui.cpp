#include "fs/fat/ui/fat_questions_ui.h"

#include "base/answers.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/events.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "volume/ui/params_boxes.h"

namespace zova {
namespace {

// The assembly question: its text, help topic and choices; Yes and No are
// shown as OK and Advanced.
constexpr uint16_t kHelpAssembleVfs = 4759;
constexpr char kAssemblyCaptions[] = "&OK\0&Advanced\0&OK\0&Cancel\0&Cancel\0";
constexpr uint32_t kFullScanRow = uint32_t(FatAssemblyChoice::kFullScan);

uint16_t FullScanCaption(FatFullScanText text) {
  switch (text) {
    case FatFullScanText::kOtherResults: return kMsgOtherResultsScan;
    case FatFullScanText::kContinueScan: return kMsgContinueScan;
    default: return kMsgOpenModeDialogFullVolumeScan;
  }
}

// The box's one list.
const Cluster* ChoiceList(const ItemDialog& d) {
  for (int32_t i = 0; i < d.itemCount; ++i)
    if (d.items[i].type == kItemCluster) return static_cast<const Cluster*>(d.items[i].control);
  return nullptr;
}

// A scan has no FAT copy to choose: "&Advanced" is off while the full-scan
// row is chosen.
void FollowFullScanRow(Dialog* dialog, UiEvent& event, ItemRecord*) {
  auto* d = static_cast<ItemDialog*>(dialog);
  if (event.kind != kEventCommand || !d->noButton) return;
  const Cluster* list = ChoiceList(*d);
  if (!list) return;
  const bool loaded = event.code() == kCmdDataLoaded;
  const bool changed = event.code() == kCmdValueChanged && event.info() == uintptr_t(list);
  if (loaded || changed) d->noButton->SetEnabled(ClusterGetValue(list) != kFullScanRow);
}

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
      reinterpret_cast<const void*>(choices.foundResults ? kMsgDefaultVfs : kMsgQuickScan),
      reinterpret_cast<const void*>(FullScanCaption(choices.fullScanText)), nullptr};
  uint32_t mask = 0;
  int32_t enabled = 0;
  for (int32_t k = 0; k < kFatAssemblyRows; ++k) {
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
    request.choiceCount = kFatAssemblyRows;
    request.choiceMask1 = mask;
    // Choosing the scan ends the box as OK does.
    request.flags |= kDlgClusterEnds;
    request.choiceMask2 = 1u << kFullScanRow;
    request.choiceCommand = kCmdYes;
    request.hook = FollowFullScanRow;
  }
  int32_t value = int32_t(choices.preset);
  const int32_t answer = MsgBoxRun(owner, request, &value);
  if (answer == kAnswerNo) return FatAssemblyChoice::kAdvanced;
  if (answer != kAnswerYes) return FatAssemblyChoice::kCancel;
  return list && value >= 0 && value < kFatAssemblyRows ? FatAssemblyChoice(value) : choices.preset;
}

void FatUiInstall() {
  static FatQuestionsUi questions;
  SetFatQuestions(&questions);
}

}  // namespace zova
