#include "scan/ui/scan_ui.h"

#include "base/answers.h"
#include "base/message_ids.h"
#include "scan/scan_hooks.h"
#include "ui/app_commands.h"
#include "ui/input_box.h"
#include "ui/item_dialog.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr uint32_t kQuestionKind = 1;
constexpr int32_t kNoPercent = -1;
constexpr int32_t kCalcOptionItems = 3;

class UiScanAsker : public ScanAsker {
 public:
  bool StartNewScan(View* owner, bool& clear) override {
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
};

UiScanAsker g_asker;

}  // namespace

void InstallScanUi() { SetScanAsker(&g_asker); }
void RemoveScanUi() { SetScanAsker(nullptr); }

}  // namespace zova
