/*
 * Answers the NTFS engine's questions with message and input boxes. Each override packs the
 * engine's values into message arguments, runs a box and turns the button or tick back into the
 * engine's own answer. The engine reaches these objects through the pointers that NtfsUiInstall
 * registers, so that call has to come before the first question.
 */
#include "fs/ntfs/ui/ntfs_questions_ui.h"

#include "base/format.h"
#include "base/message_ids.h"
#include "device/change_questions.h"
#include "ui/input_box.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "volume/ui/params_boxes.h"
#include "volume/ui/record_number_box.h"

namespace zova {
namespace {

constexpr uint32_t kMessageKind = 1;
constexpr uint32_t kWarningStyle = 2;

}  // namespace

void NtfsParamsQuestionsUi::Notice(View* owner, uint16_t message, int64_t argument, bool warning) {
  ArgRecord args;
  args.u64(uint64_t(argument));
  MsgBoxIdFmt(owner, message, args, kDlgOk | (warning ? kWarningStyle : 0));
}

FitAnswer NtfsParamsQuestionsUi::VolumeDoesNotFit(View* owner) { return VolumeDoesNotFitBox(owner); }

ParamsAnswer NtfsParamsQuestionsUi::Problem(View* owner, uint16_t message, bool offerDetection,
                                            bool allowContinue) {
  return ParamsProblemBox(owner, message, offerDetection, false, allowContinue);
}

bool NtfsVolumeQuestionsUi::UnreadableRecords(View* owner, int64_t first, int64_t last, bool offerSilence) {
  ArgRecord args;
  args.i32(int32_t(first)).i32(int32_t(last));
  if (!offerSilence) {
    MsgBoxIdFmt(owner, kMsgUnreadable, args, kDlgOk | kMessageKind);
    return true;
  }
  // Bit 0 of ticked is the check box, and the result says whether to go on reporting: for records
  // 11 to 13, a tick gives 1 and so false.
  int32_t ticked = 0;
  MsgBoxCheck(owner, kMsgUnreadable, &args, kDlgOk | kMessageKind, kMsgDoNotShowAgain, 1, 0, &ticked);
  return !(ticked & 1);
}

int32_t NtfsVolumeQuestionsUi::ContinueAssembly(View* owner) {
  const int32_t answer = MsgBoxId(owner, kMsgContinueAssembly, kDlgYes | kDlgNo | kDlgCancel);
  if (answer == kCmdYes) return kAnswerYes;
  if (answer == kCmdNo) return kAnswerNo;
  // An answer other than Yes or No counts as cancel.
  return kAnswerCancel;
}

bool NtfsNavQuestionsUi::FileRecordNumber(View* owner, int64_t last, int64_t& value) {
  return AskRecordNumber(owner, kMsgGotoFileRecord, kMsgFileRecordPrompt, last, value);
}

void NtfsUiInstall() {
  // Static, because the engine keeps using the pointers after this function returns.
  static NtfsParamsQuestionsUi params;
  static NtfsVolumeQuestionsUi volume;
  static NtfsNavQuestionsUi nav;
  SetNtfsParamsQuestions(&params);
  SetNtfsQuestions(&volume);
  SetNtfsNavQuestions(&nav);
}

}  // namespace zova
