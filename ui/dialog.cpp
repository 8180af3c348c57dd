#include "ui/dialog.h"

#include "base/msgtext.h"
#include "ui/app_commands.h"
#include "ui/button.h"
#include "ui/events.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint16_t kDefaultDialogOptions = kOptFrame | kOptShadow | kOptDialogPalette;
constexpr uint16_t kOpt2NoTopOnSelect = 0x04;
constexpr uint16_t kLastStandardEnding = 7;

Rect DialogOuterBounds(const Rect& bounds, uint32_t flags) {
  Rect r = bounds;
  if (flags & kDialogEmbedded) return r;
  if (kDefaultDialogOptions & kOptFrame) r = MakeRect(r.a.x - 1, r.a.y - 1, r.b.x + 1, r.b.y + 1);
  if (kDefaultDialogOptions & kOptTitleRow) r.a.y -= 1;
  return r;
}

uint8_t DialogWindowFlags(uint32_t flags) {
  return uint8_t(kWinMovable | kWinClosable | ((flags & kDialogTitleWide) ? kWinTitleWide : 0));
}

bool IsFocusKey(uint16_t key) {
  return key == kKeyTab || key == kKeyShiftTab || key == kKeyUp || key == kKeyLeft || key == kKeyRight ||
         key == kKeyDown;
}

}  // namespace

Dialog::Dialog(const Rect& bounds, TextArg title, uint32_t flags)
    : Window(DialogOuterBounds(bounds, flags), title, DialogWindowFlags(flags), 0),
      modeless(flags & kDialogModeless), creationBounds(bounds), creationWidth(RectWidth(bounds)),
      creationHeight(RectHeight(bounds)) {
  tag = (flags & kDialogEmbedded) ? 1 : 0;
  if (Embedded()) {
    options = 0;
    options2 &= ~kOpt2NoTopOnSelect;
  } else {
    options = kDefaultDialogOptions;
    options2 |= kOpt2CentreX | kOpt2CentreY | kOpt2TopOnSelect;
    dragMode &= ~kDragResize;
  }
}

View* DialogInsertControl(Dialog* dialog, View* control) {
  if (dialog->defaultGrow != 0) control->grow = dialog->defaultGrow;
  GroupInsert(dialog, control);
  return control;
}

void DialogSetDefaultGrow(Dialog* dialog, uint32_t grow) { dialog->defaultGrow = grow; }
void DialogSetHook(Dialog* dialog, DialogHook hook) { dialog->hook = hook; }

// The controls in insertion order: the back of the subview list first.
template <class Fn>
void ForEachInInsertionOrder(Dialog* dialog, Fn&& fn) {
  IterationLock lock(dialog);
  for (int32_t i = dialog->Count() - 1; i >= 0; --i) fn(dialog->Subview(i));
}

void DialogStoreData(Dialog* dialog, void* record) {
  uint8_t* at = static_cast<uint8_t*>(record);
  ForEachInInsertionOrder(dialog, [&at](View* control) {
    const uint32_t size = control->DataSize();
    if (size) control->GetData(at);
    at += size + control->spare2;
  });
}

void DialogLoadData(Dialog* dialog, const void* record) {
  const uint8_t* at = static_cast<const uint8_t*>(record);
  ForEachInInsertionOrder(dialog, [&at](View* control) {
    const uint32_t size = control->DataSize();
    if (size) control->SetData(at);
    at += size + control->spare2;
  });
}

void Dialog::BindData(void* data, uint32_t size) {
  disableCount = 0;
  for (int32_t i = 0; i < Count(); ++i) Subview(i)->Setup();
  bound = true;
  recordSize = size;
  record = size ? data : nullptr;
  if (record) DialogLoadData(this, record);
  uint16_t loaded = kCmdDataLoaded;
  WindowSendCommandSelf(this, &loaded, 0);
}

void Dialog::Unbind() {
  if (!bound) return;
  for (int32_t i = 0; i < Count(); ++i) Subview(i)->AfterClose();
  bound = false;
}

bool Dialog::Valid(uint16_t command) {
  for (int32_t i = 0; i < Count(); ++i)
    if (!Subview(i)->Valid(command)) return false;
  return true;
}

void Dialog::BeforeClose() {
  if (bound)
    for (int32_t i = 0; i < Count(); ++i) Subview(i)->BeforeClose();
  shown = false;
}

void Dialog::AfterClose() {
  Window::AfterClose();
  Unbind();
}

bool Dialog::CommandAllowed(uint16_t) { return true; }

void Dialog::EndModal(uint16_t command) {
  const bool ending = command != 0 && command != kCmdCancel && int16_t(command) > 0;
  if (ending && record) {
    DialogStoreData(this, record);
    if (!Valid(command)) return;
  }
  UiEvent notice = MessageEvent(kEventCommand, this, kCmdEnding, command);
  OnEvent(notice);
  if (notice.kind == kEventNone) return;
  Window::EndModal(command);
}

bool DialogFocusByKey(Dialog* dialog, uint16_t key) {
  View* group = dialog;
  View* target = GroupFindNext(group, group->current, key, true);
  while (target && target->Count() > 0 && !(target->options2 & kOpt2Selectable)) {
    View* inner = GroupFindNext(target, nullptr, key, true);
    if (!inner) break;
    target = inner;
  }
  if (target && target != dialog) ViewFocus(target);
  return true;
}

bool Dialog::OnKey(UiEvent& event) {
  const uint16_t key = event.keyWord();
  if (key == kKeyEsc) {
    UiEventClear(event, this);
    if (!Embedded() && (style & kWinClosable)) {
      uint16_t cancel = kCmdCancel;
      WindowSendCommandSelf(this, &cancel, 0);
    }
    return true;
  }
  if (IsFocusKey(key) && !KeyEventIsText(KeyChar{key, event.charIsWide(), event.character()}, false)) {
    UiEventClear(event, this);
    DialogFocusByKey(this, key);
    return true;
  }
  if (key == kKeyEnter) {
    UiEventClear(event, this);
    UiMessage(this, kEventBroadcast, kBcPressDefault, uintptr_t(this));
    return true;
  }
  return false;
}

void Dialog::OnEvent(UiEvent& event) {
  if (Ignores()) return;
  if (event.kind == kEventCommand && event.code() == kCmdClose) event.word3 = kCmdCancel;
  if (hook) {
    hook(this, event);
    if (event.kind == kEventNone || Ignores()) return;
  }
  Window::OnEvent(event);
  if (event.kind == kEventNone || Ignores()) return;
  if (event.kind == kEventKeyDown && OnKey(event)) return;
  if (event.kind == kEventCommand && event.code() >= kCmdOk && event.code() <= kLastStandardEnding) {
    const uint16_t command = event.code();
    if (Embedded() || !ViewIsEnabledChain(this)) {
      UiEventClear(event, this);
      return;
    }
    if (CommandAllowed(command)) {
      UiEventClear(event, this);
      EndModal(command);
    }
    return;
  }
  // The window has already asked the application for a help id of its own.
  if (event.kind != kEventCommand || event.code() != kCmdHelp) return;
  if (helpId != 0) {
    UiEventClear(event, this);
  } else if (callerDisabled) {
    AppSendMessage(kCmdShowHelpId, helpId);
    UiEventClear(event, this);
  }
}

}  // namespace zova
