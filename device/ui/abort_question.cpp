/*
 * Asks whether to abort, and asks again after each visit to the device parameters until another
 * answer settles it.
 */
#include "device/ui/abort_question.h"

#include "device/ui/params_dialog.h"
#include "ui/dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

// Yes, No, and the OK button as "&Parameters".
constexpr char kAbortCaptions[] = "&Yes\0&No\0&Parameters\0&Cancel\0&Cancel\0";
constexpr uint32_t kAbortBoxFlags = kDlgYes | kDlgNo | kDlgNegativeDefault | kDlgMessageBoxLayout;

}  // namespace

bool DevConfirmAbort(View* owner, TextArg message, DeviceObject& device) {
  const bool parameters = !device.dialogShown;
  const uint32_t flags = kAbortBoxFlags | (parameters ? kDlgOk : 0);
  for (;;) {
    const int32_t answer = MsgBoxFmt2(owner, message, 0, 0, flags, TextPtr(kAbortCaptions));
    if (answer == kCmdYes) return true;
    // OK is the parameters button here; No, Cancel and an OK without that button leave the abort
    // unconfirmed.
    if (!parameters || answer != kCmdOk) return false;
    DevParamsDialogFor(owner, &device);
  }
}

}  // namespace zova
