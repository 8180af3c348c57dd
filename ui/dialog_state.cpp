/*
 * Keeps a dialog's focus, placement and run state in its own fields and flags. A focus request is
 * stored in initialFocus first and reaches the view only when the dialog can take it. Running is
 * the modal bit in state and inactivity is a separate field, so suspending has to change both.
 */
#include "ui/dialog.h"
#include "ui/view_state.h"

namespace zova {
namespace {

bool Usable(const View* control) {
  return control && !(control->state & kStateDisabled) && (control->state & kStateVisible) &&
         (control->options2 & kOpt2Selectable);
}

}  // namespace

void DialogSetInitialFocus(Dialog* dialog, View* control) {
  dialog->initialFocus = control;
  dialog->focusFromButton = false;
}

void DialogSetFocus(Dialog* dialog, View* control) {
  DialogSetInitialFocus(dialog, control);
  // An inactive or not yet shown dialog only remembers the control; an embedded one skips this
  // test.
  if (!dialog->Embedded() && (dialog->inactive || !dialog->shown)) return;
  if (Usable(control)) ViewFocus(control);
}

void DialogFocusControl(Dialog* dialog, View* control) {
  if (dialog->Embedded() || (DialogIsActive(dialog) && dialog->shown))
    DialogSetFocus(dialog, control);
  else
    DialogSetInitialFocus(dialog, control);
}

void DialogSetPlacement(Dialog* dialog, Point at) {
  dialog->placement = MakeRect(at.x, at.y, at.x + RectWidth(ViewBounds(dialog)), at.y + RectHeight(ViewBounds(dialog)));
}

void DialogGetPlacement(const Dialog* dialog, Rect& out) { out = dialog->placement; }

void DialogApplyPlacement(Dialog* dialog) {
  // A zero right or bottom edge means no placement. Setting (10, 5) on a 40 by 10 dialog stores
  // the far corner (50, 15).
  if (dialog->Embedded() || dialog->placement.b.x == 0 || dialog->placement.b.y == 0) return;
  ViewLocate(dialog, dialog->placement);
}

bool DialogIsRunning(const Dialog* dialog) { return dialog->state & kStateModal; }
bool DialogIsActive(const Dialog* dialog) { return !dialog->inactive; }

void DialogSetRunning(Dialog* dialog, bool on) {
  if (on) {
    dialog->inactive = false;
    if ((dialog->state & kStateDisabled) || !ViewIsEnabledChain(dialog)) dialog->SetEnabled(true);
    dialog->state |= kStateModal;
  } else {
    dialog->state &= ~kStateModal;
  }
}

void DialogSuspend(Dialog* dialog) {
  dialog->inactive = true;
  // Turning running off leaves inactive set; turning it on clears it.
  DialogSetRunning(dialog, false);
}

bool DialogIdleCheck(Dialog* dialog) {
  if (DialogIsRunning(dialog)) dialog->IdleHook();
  // The state is read again because an IdleHook override may have ended the run.
  return DialogIsRunning(dialog);
}

void DialogStopLoop(Dialog* dialog) { dialog->loop = false; }
void DialogSetLoopFlag(Dialog* dialog, bool on) { dialog->loop = on; }

void Dialog::IdleHook() {}
void Dialog::LoopStep() { DialogStopLoop(this); }

}  // namespace zova
