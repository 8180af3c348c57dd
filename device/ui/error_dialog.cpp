/*
 * Shows a device I/O error in a modeless dialog and turns its buttons into pending actions on the
 * device. IoErrorDialogShow builds the dialog on first use and puts it on the screen,
 * IoErrorDialogPump feeds it events, and Pressed records the chosen action. IoErrorDialogHide
 * takes the dialog off the screen but keeps the object until IoErrorDialogFree. A refresh renews
 * the texts alone; the buttons are settled when the dialog is shown, apart from Retry, which has
 * its own call.
 */
#include "device/ui/error_dialog.h"

#include <algorithm>

#include "base/message_ids.h"
#include "base/screen.h"
#include "device/bios_backend.h"
#include "device/error_questions.h"
#include "device/io_flags.h"
#include "ui/events.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr int kWidth = 72;
constexpr int kHeight = 14;
constexpr uint16_t kHelpContext = 4177;
constexpr int kButtonWidth = 15;
constexpr int kButtonsPerRow = 4;

constexpr const char* kWarningRisks = "Make sure to know risks of further working (see Help)";
constexpr const char* kWarningWriteRefused = "Write must be allowed in device Parameters (Interface)";

struct ButtonSpec {
  TextArg caption;
  uint16_t command;
};

// The last button is captioned Cancel but sends kActionScriptSecond, while kCmdCancel is handled
// as an abort. The order here is also the order on the screen.
const ButtonSpec kButtonSpecs[IoErrorDialog::kButtons] = {
    {TextPtr("&Retry"), kActionRetry},         {TextPtr("&Ignore"), kActionIgnore},
    {TextPtr("Ignore all"), kActionIgnoreAll}, {TextPtr("&Abort"), kActionAbort},
    {TextPtr("ATA Reset"), kActionAtaReset},   {TextPtr("&Parameters"), kActionParameters},
    {TextPtr("Confirm"), kActionConfirm},      {kMsgCancel, kActionScriptSecond},
};

bool AtaResetPossible(const DeviceObject& device) {
  const DeviceDescriptor& d = device.descriptor;
  return !IsCompositeDevice(device) && !d.isNullMember &&
         (d.accessMethod == DevAccessMethod::AtaDirect || d.accessMethod == DevAccessMethod::AtapiDirect);
}

Rect CentredBounds() {
  const int x = std::max(0, (ScreenColumns() - kWidth) / 2);
  // An 80 by 25 screen gives the corner 4, 5; a screen smaller than the dialog gives 0 and not a
  // negative corner.
  const int y = std::max(0, (ScreenRows() - kHeight) / 2);
  return MakeRect(x, y, x + kWidth, y + kHeight);
}

void Enable(Button* b, bool on) {
  if (b) b->SetEnabled(on);
}

// Focus may have passed over buttons that were disabled meanwhile; Enter
// must press the focused answer.
void FocusAnswer(IoErrorDialog& dialog, Button* target) {
  // target must not be null. The other buttons lose their default mark before it gets one, so that
  // Enter has a single answer.
  ViewFocus(target);
  for (Button* b : dialog.buttons)
    if (b != target && b->isDefault) b->SetDefault(false);
  if (!target->isDefault) target->SetDefault(true);
}

// No handler script runs in the engine yet, so its lines stay empty.
void ShowScriptLines(IoErrorDialog& dialog) {
  for (StaticText* line : dialog.scriptLines) line->SetText(TextPtr(""), false);
}

}  // namespace

IoErrorDialog::IoErrorDialog(DeviceObject& owner) : Dialog(CentredBounds(), 0, kDialogModeless), device(owner) {
  helpId = kHelpContext;
  report = static_cast<StaticText*>(
      DialogInsertControl(this, new StaticText(MakeRect(2, 1, kWidth - 2, 5), TextPtr(u""), true, 0)));
  warning = static_cast<StaticText*>(
      DialogInsertControl(this, new StaticText(MakeRect(2, 5, kWidth - 2, 6), TextPtr(kWarningRisks), false, 0)));
  for (int i = 0; i < 2; ++i)
    scriptLines[i] = static_cast<StaticText*>(
        DialogInsertControl(this, new StaticText(MakeRect(2, 6 + i, kWidth - 2, 7 + i), TextPtr(""), false, 0)));
  for (int i = 0; i < kButtons; ++i) {
    // The columns start at 2, 19, 36 and 53, the last one ending at 68 within the width of 72; the
    // two rows start at 8 and 10.
    const int x = 2 + (i % kButtonsPerRow) * (kButtonWidth + 2);
    const int y = 8 + (i / kButtonsPerRow) * 2;
    const uint8_t flags = kButtonSpecs[i].command == kActionIgnore ? kButtonDefaultStyle : 0;
    buttons[i] = static_cast<Button*>(DialogInsertControl(
        this,
        new Button(MakeRect(x, y, x + kButtonWidth, y + 2), kButtonSpecs[i].caption, kButtonSpecs[i].command, flags)));
  }
}

Button* IoErrorDialog::ButtonFor(uint16_t command) const {
  for (Button* b : buttons)
    if (b->command == command) return b;
  return nullptr;
}

bool IoErrorDialog::IsAnswer(uint16_t command) const {
  switch (command) {
    case kActionRetry:
    case kActionIgnore:
    case kActionRetrySame:
    case kActionIgnoreAll:
    case kActionStopScript:
    case kActionScriptReplaced:
      return true;
    case kActionAbort:
    case kCmdCancel:
      // An abort is an answer only while the current request polls for one.
      return device.request.abortPoll;
    case kActionConfirm:
    case kActionScriptSecond:
      // These two answer a script, so they count only while one is waiting.
      return device.scriptWaiting;
    default:
      return false;
  }
}

void IoErrorDialog::Pressed(uint16_t command) {
  switch (command) {
    case kActionAtaReset:
      // Set before the retry is recorded, so that the flag already stands when that action is
      // taken up.
      device.progress.resetRequested = 1;
      DevSetPendingAction(device, kActionRetry, false, true);
      break;
    case kActionParameters:
      DevSetPendingActionSimple(device, kActionParameters, false);
      break;
    case kCmdCancel:
      DevSetPendingAction(device, kActionAbort, false, true);
      break;
    default:
      if (IsAnswer(command)) DevSetPendingAction(device, command, false, command != kActionConfirm);
      break;
  }
}

// The answers never end the dialog: it is closed when its request ends.
void IoErrorDialog::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand) {
    const uint16_t command = event.code();
    if (command == kCmdCancel || ButtonFor(command)) {
      // The event is cleared and not passed on, so Dialog::OnEvent does not get to act on a cancel
      // or a button command.
      UiEventClear(event, this);
      Pressed(command);
      return;
    }
  }
  Dialog::OnEvent(event);
}

IoErrorDialog* IoErrorDialogOf(const DeviceObject& device) { return static_cast<IoErrorDialog*>(device.errorDialog); }

void IoErrorDialogRetryEnable(DeviceObject& device, bool on) {
  IoErrorDialog* dialog = IoErrorDialogOf(device);
  if (!dialog) return;
  Button* retry = dialog->ButtonFor(kActionRetry);
  Enable(retry, on);
  // With autoMode the focus goes back to Retry each time it is enabled, as it may have moved on
  // while the button was off.
  if (on && device.autoMode) FocusAnswer(*dialog, retry);
}

namespace {

void RefreshButtons(DeviceObject& device, IoErrorDialog& dialog) {
  const bool inside = device.progress.ignoreDepth > 0;
  Enable(dialog.ButtonFor(kActionAbort), device.request.abortPoll);
  Enable(dialog.ButtonFor(kActionIgnore), !device.autoMode);
  // Ignoring all needs an ignoreDepth above 0, and with autoMode both ways to ignore are off.
  Enable(dialog.ButtonFor(kActionIgnoreAll), !device.autoMode && inside);
  Enable(dialog.ButtonFor(kActionAtaReset), AtaResetPossible(device));
  Enable(dialog.ButtonFor(kActionConfirm), device.scriptWaiting);
  Enable(dialog.ButtonFor(kActionScriptSecond), device.scriptWaiting);
  DevErrorDialogRetryEnable(device, false);
  // Comes after the enabling above: with autoMode Ignore is disabled, so Retry is the target
  // instead.
  FocusAnswer(dialog, dialog.ButtonFor(device.autoMode ? kActionRetry : kActionIgnore));
}

}  // namespace

void IoErrorDialogRefresh(DeviceObject& device) {
  IoErrorDialog* dialog = IoErrorDialogOf(device);
  if (!dialog) return;
  dialog->report->SetText(TextPtr(device.reportText), true);
  // dialogRequest may be null, and the general warning is shown then.
  const bool refusedWrite =
      device.dialogRequest && device.dialogRequest->noQuestions && device.dialogRequest->kind == kDevOpWrite;
  dialog->warning->SetText(TextPtr(refusedWrite ? kWarningWriteRefused : kWarningRisks), false);
  ShowScriptLines(*dialog);
}

bool IoErrorDialogAvailable() { return UiInitialised(); }

void IoErrorDialogShow(DeviceObject& device) {
  // The object outlives IoErrorDialogHide, so a later error on the same device uses it again.
  if (!device.errorDialog) device.errorDialog = new IoErrorDialog(device);
  IoErrorDialog& dialog = *IoErrorDialogOf(device);
  dialog.BindData(nullptr, 0);
  GroupAdd(ScreenRoot(), &dialog);
  IoErrorDialogRefresh(device);
  RefreshButtons(device, dialog);
}

void IoErrorDialogHide(DeviceObject& device) { ViewRemoveFromOwner(IoErrorDialogOf(device)); }

void IoErrorDialogFree(DeviceObject& device) {
  ViewDestroy(IoErrorDialogOf(device));
  // Cleared so that the next IoErrorDialogShow builds a new dialog and does not use the destroyed
  // one.
  device.errorDialog = nullptr;
}

void IoErrorDialogPump(DeviceObject&, bool wait) {
  UiEvent event;
  // Handles at most one event a call, so the caller has to keep calling while it waits for an
  // answer.
  if (UiGetEvent(event, wait)) UiRouteEvent(event);
}

}  // namespace zova
