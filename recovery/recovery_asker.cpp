/*
 * Forwards the recovery engine's questions to the one installed asker, held in a plain pointer
 * that the forwarding functions test before each call. With no asker, a choice box ends as not OK,
 * a question is answered No, the bool dialogs return false and the two void ones do nothing. The
 * false returns leave the caller's out-parameters as they were.
 */
#include "recovery/recovery_asker.h"

namespace zova {
namespace {

RecoveryAsker* installed = nullptr;

}  // namespace

void SetRecoveryAsker(RecoveryAsker* asker) { installed = asker; }
bool RecoveryAskerInstalled() { return installed != nullptr; }

RecoveryBoxEnd RecoveryChoose(RecoveryChoiceBox& box) {
  return installed ? installed->Choose(box) : RecoveryBoxEnd::kOther;
}

int32_t RecoveryMessage(uint16_t message, const char16_t* argument, RecoveryButtons buttons) {
  if (installed) return installed->Message(message, argument, buttons);
  // A plain kOk notice counts as acknowledged (1), while kOkCancel and kYesNo both end in Cancel
  // (2). After a Yes/No box a caller must therefore test for Yes, since a closed box is not No
  // (7).
  return buttons == RecoveryButtons::kOk ? kRecoveryAnswerOk : kRecoveryAnswerCancel;
}

int32_t RecoveryQuestion(uint16_t message, const char16_t* argument, uint16_t explanation) {
  return installed ? installed->Question(message, argument, explanation) : kRecoveryAnswerNo;
}

bool RecoveryOptionsBox(uint16_t message, const uint16_t* lines, int32_t count, int32_t& chosen) {
  return installed && installed->Options(message, lines, count, chosen);
}

bool RecoveryRenameDialog(uint16_t prompt, const char16_t* oldName, char16_t* newName, int32_t capacity) {
  return installed && installed->RenameDialog(prompt, oldName, newName, capacity);
}

bool RecoveryThresholdDialog(uint16_t label, int32_t& value) {
  return installed && installed->ThresholdDialog(label, value);
}

bool RecoveryContinueToDialog(char16_t* path, int32_t capacity, bool& substitute) {
  return installed && installed->ContinueToDialog(path, capacity, substitute);
}

bool RecoveryChooseDirectory(char16_t* path, int32_t capacity) {
  return installed && installed->ChooseDirectory(path, capacity);
}

void RecoveryEventHandlerDialog(RecoveryEventPolicy& policy) {
  if (installed) installed->EventHandlerDialog(policy);
}

void RecoveryDeviceParamsDialog(DeviceObject* device, bool ioRequest) {
  if (installed) installed->DeviceParamsDialog(device, ioRequest);
}

}  // namespace zova
