#include "ui/dialog_run.h"

#include "ui/app_commands.h"
#include "ui/button.h"
#include "ui/events.h"
#include "ui/menu_view.h"
#include "ui/modal.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "ui/window.h"
#include "base/console_events.h"

namespace zova {
namespace {

constexpr int kEventsPerPass = 8;
constexpr int kUnattendedPasses = 8;  // Enter's command and what it sets off; a dialog that posts more ends cut short
constexpr int kLinkedWindowHops = 16;  // a cycle of linked windows must not hang the open

View* FindCaller(Dialog* dialog, View* owner) {
  if (owner == kOwnerNone || owner == kOwnerNoneOnTop || dialog->modeless) return nullptr;
  View* caller = owner ? ViewTopWindow(owner) : UiGetTopWindow();
  for (int hop = 0; caller && !(caller->state & kStateExposed) && caller->linkedWindow && hop < kLinkedWindowHops; ++hop)
    caller = caller->linkedWindow;
  // The screen root holds the windows; it is never a caller to disable.
  return caller == dialog || caller == ScreenRoot() ? nullptr : caller;
}

void SetCallerEnabled(View* caller, bool enable) {
  if (auto* group = dynamic_cast<GroupView*>(caller)) {
    if (!enable) group->NoteDisabled();
    WindowSetEnabledNoted(group, enable);
  } else {
    caller->SetEnabled(enable);
  }
}

void DisableCaller(Dialog* dialog) {
  View* caller = dialog->caller;
  if (!caller || (caller->state & kStateDisabled)) return;
  SetCallerEnabled(caller, false);
  dialog->callerDisabled = true;
}

void Centre(Dialog* dialog) {
  if (!(dialog->options2 & (kOpt2CentreX | kOpt2CentreY))) return;
  Rect area;
  ScreenRoot()->GetClientRect(area);
  Rect r = ViewBounds(dialog);
  const int32_t w = RectWidth(r), h = RectHeight(r);
  if (dialog->options2 & kOpt2CentreX) r.a.x = area.a.x + (RectWidth(area) + 1 - w) / 2;
  if (dialog->options2 & kOpt2CentreY) r.a.y = area.a.y + (RectHeight(area) + 1 - h) / 2;
  r.b = {r.a.x + w, r.a.y + h};
  dialog->SetBounds(r);
}

bool Usable(const View* control) {
  return control && control->owner && !(control->state & kStateDisabled) && (control->state & kStateVisible) &&
         (control->options2 & kOpt2Selectable);
}

void Insert(Dialog* dialog) {
  View* host = dialog->Embedded() ? dialog->linkedWindow : ScreenRoot();
  if (!host || dialog->owner == host) return;
  ViewRemoveFromOwner(dialog);
  GroupInsertShow(host, dialog, nullptr);
}

// Routes up to a pass of waiting events; how many were routed.
int RouteWaiting(Dialog* dialog) {
  int handled = 0;
  UiEvent event;
  while (handled < kEventsPerPass && UiGetEvent(event, false)) {
    ++handled;
    if (event.kind == kEventEndRun) {
      UiPostQuit(event.code());
      dialog->modalResult = uint16_t(kDialogCutShort);
      DialogSuspend(dialog);
      break;
    }
    UiRouteEvent(event);
    if (!DialogIsRunning(dialog)) break;
  }
  return handled;
}

// Enter pressed once; the commands it posts are routed without waiting.
void AnswerUnattended(Dialog* dialog) {
  UnattendedHook(*dialog);
  UiMessage(dialog, kEventBroadcast, kBcPressDefault, uintptr_t(dialog));
  for (int pass = 0; pass < kUnattendedPasses && DialogIsRunning(dialog); ++pass)
    if (RouteWaiting(dialog) == 0) break;
  if (DialogIsRunning(dialog)) DialogSuspend(dialog);
}

}  // namespace

QuestionProc QuestionHook = nullptr;
UnattendedProc UnattendedHook;

bool DialogShow(Dialog* dialog, void* record, uint32_t size) {
  const bool visible = dialog->state & kStateVisible;
  if (!dialog->Embedded()) dialog->state &= ~kStateVisible;
  Insert(dialog);
  dialog->loop = false;
  dialog->modalResult = 0;
  dialog->inactive = false;
  if (!dialog->Embedded()) DialogSetRunning(dialog, true);
  UiMessage(dialog, kEventBroadcast, kBcIsDefault, 0);
  UiMessage(dialog, kEventBroadcast, kBcNotDefault, 0);
  dialog->BindData(record, size);
  if (!dialog->Embedded() && !DialogIsRunning(dialog)) return false;
  View* focus = Usable(dialog->initialFocus) ? dialog->initialFocus : nullptr;
  if (focus && dialog->Embedded()) ViewSetCurrent(dialog, focus, false);
  if (!dialog->Embedded() && visible) {
    ViewSetVisible(dialog, true);
    ViewFocusFront(dialog);
  }
  if (focus) ViewFocus(focus);
  dialog->shown = true;
  return true;
}

bool DialogOpen(Dialog* dialog, View* owner, bool show, void* record, uint32_t size) {
  if (owner == kOwnerNoneOnTop)
    dialog->options2 |= kOpt2StayOnTop;
  else
    dialog->options2 &= ~kOpt2StayOnTop;
  dialog->caller = FindCaller(dialog, owner);
  dialog->callerDisabled = false;
  if (show) {
    if (!dialog->modeless) UiSetTopWindow(kTopWindowAny, dialog);
    DisableCaller(dialog);
  }
  try {
    Centre(dialog);
    DialogShow(dialog, record, size);
    if (DialogIsRunning(dialog)) {
      ViewPaintNow(dialog);
      uint16_t opened = kCmdDialogOpened;
      WindowSendCommandSelf(dialog, &opened, 0);
      return true;
    }
  } catch (...) {
    DialogClose(dialog);
    throw;
  }
  DialogClose(dialog);
  return false;
}

int32_t DialogRunModal(Dialog* dialog) {
  dialog->modalResult = uint16_t(kDialogCutShort);
  DialogSetRunning(dialog, true);
  if (UnattendedHook) {
    AnswerUnattended(dialog);
  } else {
    DialogEventLoop(dialog, true);
  }
  return int16_t(dialog->modalResult);
}

void DialogEventLoop(Dialog* dialog, bool wait) {
  while (DialogIsRunning(dialog)) {
    if (dialog->state & kStateDisabled) dialog->SetEnabled(true);
    if (!(dialog->state & kStateSelected)) ViewFocusFront(dialog);
    const int handled = RouteWaiting(dialog);
    const bool running = handled ? DialogIdleCheck(dialog) : DialogIsRunning(dialog);
    if (!running || !wait) return;
    if (EventPending()) continue;
    if (!dialog->modeless) dialog->RunLoop();
    if (!DialogIdleCheck(dialog)) return;
    if (!EventPending()) EventWaitAny();
  }
}

void Dialog::RunLoop() {
  uint16_t start = kCmdLoopStart;
  WindowSendCommandSelf(this, &start, 0);
  if (DialogIdleCheck(this)) {
    loop = true;
    while (loop && !EventPending()) LoopStep();
  }
  if (noIdleStep) return;
  Application* app = AppObject();
  if (!app || app->busy) return;
  bool done = false;
  app->busy = true;
  try {
    app->IdleWork(false, this, &done);
  } catch (...) {
    app->busy = false;
    throw;
  }
  app->busy = false;
}

void DialogClose(Dialog* dialog) {
  if (DialogIsRunning(dialog)) DialogSuspend(dialog);
  dialog->placement = ViewBounds(dialog);
  const bool hadFocus = dialog->state & kStateFocused;
  const bool wasTop = UiGetTopWindow() == dialog;
  ViewClose(dialog);
  View* caller = dialog->caller;
  if (caller && ViewIsInTree(caller)) {
    if (dialog->callerDisabled) SetCallerEnabled(caller, true);
    if (hadFocus) ViewFocusFront(caller);
    if (wasTop) UiSetTopWindow(kTopWindowAny, caller);
  } else if (dialog->modeless && !wasTop) {
    if (View* top = UiGetTopWindow(); top && ViewIsInTree(top)) ViewFocusFront(top);
  } else if (wasTop) {
    UiSetTopWindow(kTopWindowAny, nullptr);
  }
  dialog->caller = nullptr;
  dialog->callerDisabled = false;
}

int32_t DialogExecute(View* owner, Dialog* dialog, void* record, uint32_t size) {
  if (!dialog) return 0;
  if (dialog->helpId == 0 && owner && owner != kOwnerNone && owner != kOwnerNoneOnTop) dialog->helpId = owner->helpId;
  if (!DialogOpen(dialog, owner, true, record, size)) return 0;
  int32_t result = 0;
  try {
    result = DialogIsRunning(dialog) ? DialogRunModal(dialog) : int16_t(dialog->modalResult);
  } catch (...) {
    DialogClose(dialog);
    UiDispatchMessages();
    throw;
  }
  DialogClose(dialog);
  UiDispatchMessages();
  return result;
}

}  // namespace zova
