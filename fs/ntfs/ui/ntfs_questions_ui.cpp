#include "fs/ntfs/ui/ntfs_questions_ui.h"

#include <algorithm>

#include "base/format.h"
#include "device/change_questions.h"
#include "ui/input_box.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint16_t kMsgContinueAnyway = 1570;  // "Do you wish to continue anyway?"
constexpr uint16_t kMsgDetectOrContinue = 1571;  // and 1572
constexpr uint16_t kMsgDoesNotFit = 1573;
constexpr uint16_t kMsgFitChoices = 1574;  // and 1575
constexpr uint16_t kMsgUnreadable = 2134;  // "Error reading MFT~#%l-%l"
constexpr uint16_t kMsgContinueAssembly = 2168;
constexpr uint16_t kMsgFileRecordPrompt = 2111;  // "File record [0..%l]:"
constexpr uint16_t kMsgGotoFileRecord = 2112;
constexpr int32_t kTwoChoices = 2;
constexpr int32_t kChoiceDetect = 0;
constexpr int32_t kChoiceDecrease = 1;
constexpr uint32_t kWarningStyle = 2;

View* Owner(void* owner) { return static_cast<View*>(owner); }

// Two choices of consecutive message ids under a message, OK and Cancel;
// the index chosen, -1 for Cancel.
int32_t Choose(View* owner, uint16_t message, uint16_t choices) {
  MsgBoxRequest request;
  request.message = message;
  request.choices = choices;
  request.choiceCount = kTwoChoices;
  request.flags = kDlgOk | kDlgCancel;
  int32_t value = 0;
  return MsgBoxRun(owner, request, &value) == kCmdOk ? value : -1;
}

}  // namespace

void NtfsParamsQuestionsUi::Notice(View* owner, uint16_t message, int64_t argument, bool warning) {
  ArgRecord args;
  args.u64(uint64_t(argument));
  MsgBoxIdFmt(owner, message, args, kDlgOk | (warning ? kWarningStyle : 0));
}

NtfsFitAnswer NtfsParamsQuestionsUi::VolumeDoesNotFit(View* owner) {
  const int32_t choice = Choose(owner, kMsgDoesNotFit, kMsgFitChoices);
  if (choice < 0) return NtfsFitAnswer::kCancel;
  return choice == kChoiceDecrease ? NtfsFitAnswer::kDecrease : NtfsFitAnswer::kKeep;
}

NtfsProblemAnswer NtfsParamsQuestionsUi::Problem(View* owner, uint16_t message, bool offerDetection,
                                                 bool allowContinue) {
  if (offerDetection) {
    const int32_t choice = Choose(owner, message, kMsgDetectOrContinue);
    if (choice < 0) return NtfsProblemAnswer::kCancel;
    return choice == kChoiceDetect ? NtfsProblemAnswer::kAutoDetect : NtfsProblemAnswer::kContinue;
  }
  if (!allowContinue) {
    MsgBoxId(owner, message, kDlgOk);
    return NtfsProblemAnswer::kCancel;
  }
  MsgBoxRequest request;
  request.message = message;
  request.description = kMsgContinueAnyway;
  request.flags = kDlgYes | kDlgNo;
  return MsgBoxRun(owner, request, nullptr) == kCmdYes ? NtfsProblemAnswer::kContinue : NtfsProblemAnswer::kCancel;
}

bool NtfsVolumeQuestionsUi::UnreadableRecords(void* owner, int64_t first, int64_t last, bool) {
  ArgRecord args;
  args.i32(int32_t(first)).i32(int32_t(last));
  MsgBoxIdFmt(Owner(owner), kMsgUnreadable, args, kDlgOk);
  // Once per walk: a damaged MFT would otherwise ask at every run.
  return false;
}

int32_t NtfsVolumeQuestionsUi::ContinueAssembly(void* owner) {
  const int32_t answer = MsgBoxId(Owner(owner), kMsgContinueAssembly, kDlgYes | kDlgNo | kDlgCancel);
  if (answer == kCmdYes) return kAnswerYes;
  if (answer == kCmdNo) return kAnswerNo;
  return kAnswerCancel;
}

bool NtfsNavQuestionsUi::FileRecordNumber(void* owner, int64_t last, int64_t& value) {
  ArgRecord args;
  args.i32(int32_t(std::min<int64_t>(last, INT32_MAX)));
  uint64_t number = uint64_t(std::max<int64_t>(value, 0));
  if (!InputNumberDialog(Owner(owner), kMsgGotoFileRecord, kMsgFileRecordPrompt, &number, args)) return false;
  value = int64_t(std::min<uint64_t>(number, INT64_MAX));
  return true;
}

void NtfsUiInstall() {
  static NtfsParamsQuestionsUi params;
  static NtfsVolumeQuestionsUi volume;
  static NtfsNavQuestionsUi nav;
  SetNtfsParamsQuestions(&params);
  SetNtfsQuestions(&volume);
  SetNtfsNavQuestions(&nav);
}

}  // namespace zova
