/*
 * Answers the scan's questions with message boxes and file dialogs. InstallScanUi hands the scan a
 * pointer to one static UiScanAsker, and the scan calls it through the ScanAsker interface until
 * RemoveScanUi takes the pointer back. The asker has no fields, so a question's whole outcome
 * travels in its return value and reference or buffer arguments.
 */
#include "scan/ui/scan_ui.h"

#include "base/answers.h"
#include "base/message_ids.h"
#include "scan/scan_hooks.h"
#include "ui/app_commands.h"
#include "ui/file_dialog.h"
#include "ui/input_box.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr uint32_t kQuestionKind = 1;
constexpr int32_t kNoPercent = -1;
// Must equal the number of message ids between the list mark and the closing 0 in kItems.
constexpr int32_t kCalcOptionItems = 3;
constexpr uint32_t kErrorKind = 0x2;
constexpr char kLogMasks[] = "*.log";
constexpr char kDumpMasks[] = "*.*";
constexpr char kIoDumpTitle[] = "Dump device i/o data";

// The check box questions write their reference argument only when the user accepts; after any
// other answer the caller's value is as it was.
class UiScanAsker : public ScanAsker {
 public:
  bool StartNewScan(View* owner, bool& clear) override {
    // One variable carries the box both ways: it presets the check box and holds its state after
    // the answer. Bit 0 is the single box, so clear = true goes in as 1 and comes back as 0 if the
    // user unchecks it.
    int32_t value = clear ? 1 : 0;
    const int32_t answer =
        MsgBoxChoiceDefaultKind(owner, 0, kMsgStartNewScan, 0, 0, kDlgYes | kDlgNo | kQuestionKind,
                                kItemFlagCheckBoxes, kMsgClearPreviousResults, 1, 1, 0, 0, &value);
    if (answer != kAnswerYes) return false;
    clear = (value & 1) != 0;
    return true;
  }

  bool CalcOptions(View* owner, uint32_t offered, uint32_t& checked) override {
    static const TextArg kItems[] = {kTextListMarkUtf8, kMsgCalcFsStructures, kMsgCalcRawSignatures,
                                     kMsgLongCalculation, 0};
    // The preset goes in as a bit mask and the new mask comes back in the same variable; offered
    // is passed on as a separate mask.
    int32_t value = int32_t(checked);
    const int32_t answer = MsgBoxChoiceDefaultKind(owner, 0, 0, 0, 0, kDlgOk | kDlgCancel,
                                                   kItemFlagCheckBoxes, TextPtr(kItems), kCalcOptionItems, offered,
                                                   0, 0, &value);
    if (answer != kAnswerOk) return false;
    checked = uint32_t(value);
    return true;
  }

  void PostCommand(uint16_t command) override { AppPostCommand(command); }

  void ShowCompleting(Progress* window) override {
    ProgressSetText(window, kMsgCompletingOperation, kNoPercent);
    ProgressPump(window, true);
  }

  bool SavePath(View* owner, char16_t* path, uint16_t title) override {
    return FileDialogRun(owner, path, kLogMasks, title, kFileDlgSave);
  }

  void FileMessage(View* owner, uint16_t message, const char16_t* path) override {
    MsgBoxIdArg(owner, message, TextPtr(path), kDlgArgumentWide | kErrorKind);
  }

  bool AutoSaveContinue(View* owner, bool& keep) override {
    int32_t value = keep ? 1 : 0;
    const int32_t answer =
        MsgBoxChoiceDefaultKind(owner, 0, kMsgAutoSaveContinue, 0, 0, kDlgYes | kDlgNo | kQuestionKind,
                                kItemFlagCheckBoxes, kMsgKeepPenultimateLog, 1, 1, 0, 0, &value);
    if (answer != kAnswerYes) return false;
    keep = (value & 1) != 0;
    return true;
  }

  SaveAnswer SaveLog(View* owner, bool cancelAllowed) override {
    // Without cancelAllowed the box has no Cancel button, yet the last return still yields kCancel
    // for an answer that is neither Yes nor No, so callers have to handle it in both cases.
    const uint32_t buttons = kDlgYes | kDlgNo | (cancelAllowed ? kDlgCancel : 0);
    const int32_t answer = MsgBoxFmt2(owner, kMsgSaveScanLogQuestion, 0, kMsgSaveScanLogHint, buttons, 0);
    if (answer == kAnswerYes) return SaveAnswer::kYes;
    if (answer == kAnswerNo) return SaveAnswer::kNo;
    return SaveAnswer::kCancel;
  }

  bool IoDumpPath(View* owner, char16_t* path) override {
    return FileDialogRun(owner, path, kDumpMasks, TextPtr(kIoDumpTitle), kFileDlgSave);
  }
};

// Static storage, because the scan keeps the bare pointer for as long as the asker is installed.
UiScanAsker g_asker;

}  // namespace

void InstallScanUi() { SetScanAsker(&g_asker); }
void RemoveScanUi() { SetScanAsker(nullptr); }

}  // namespace zova
