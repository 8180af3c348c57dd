/*
 * Hands events to views, at once or through the queue, and keeps track of the one view that holds
 * the mouse capture. UiMessage builds an event and gives it to UiDeliver, UiPostEvent queues it
 * instead, and the command and owner functions are thin forms of these two. UiRouteEvent picks the
 * receivers of an event by its kind. The capture is a plain pointer, so it has to be dropped
 * before its view goes away.
 */
#include "ui/events.h"

#include "base/console_events.h"
#include "ui/app_commands.h"
#include "ui/menu_view.h"
#include "ui/screen_view.h"

namespace zova {
namespace {

constexpr uint16_t kTargetedKinds = kEventCommand | kEventBroadcast | kEventMessage;

View* g_capture = nullptr;
uint32_t g_deliveries = 0;

bool IsTargetedKind(uint16_t kind) { return kind == kEventCommand || kind == kEventBroadcast || kind == kEventMessage; }

// A handler answers by clearing the event and then setting info, in that order, because
// UiEventClear resets info. An uncleared event gives 0, even when it was sent with info 7.
uintptr_t Answer(const UiEvent& event) { return event.kind == kEventNone ? event.info() : 0; }

bool HoldsCapture(const View* view) {
  // Climbs from the holder through its owners, so the holder itself and its ancestors match.
  for (const View* v = g_capture; v; v = v->owner)
    if (v == view) return true;
  return false;
}

}  // namespace

void UiEventClear(UiEvent& event, View* view) {
  event = UiEvent{};
  event.setTarget(view);
}

bool UiPostEvent(View* view, uint16_t kind, uint16_t code, uintptr_t info) {
  if (!view || !IsTargetedKind(kind)) return false;
  return EventPost(MessageEvent(kind, view, code, info));
}

uintptr_t UiDeliver(UiEvent& event) {
  // Counted before the tree test, so a target outside the tree still counts.
  ++g_deliveries;
  View* target = EventTarget(event);
  if (ViewIsInTree(target)) target->HandleEvent(event);
  return Answer(event);
}

uintptr_t UiMessage(View* view, uint16_t kind, uint16_t code, uintptr_t info) {
  if (!view || !IsTargetedKind(kind)) return 0;
  UiEvent event = MessageEvent(kind, view, code, info);
  return UiDeliver(event);
}

uint32_t UiDeliveryCount() { return g_deliveries; }

uintptr_t ViewSendCommand(View* view, uint16_t command, uintptr_t info) {
  return view ? UiMessage(view, kEventCommand, command, info) : 0;
}

bool ViewPostCommand(View* view, uint16_t command, uintptr_t info) { return UiPostEvent(view, kEventCommand, command, info); }

uintptr_t ViewMessageOwner(View* view, uint16_t command, uintptr_t info) {
  return view->owner ? UiMessage(view->owner, kEventCommand, command, info) : 0;
}

bool ViewPostCommandToOwner(View* view, uint16_t command, uintptr_t info) {
  return view->owner && UiPostEvent(view->owner, kEventCommand, command, info);
}

uintptr_t ViewMessageOwnerEx(View* view, uint16_t kind, uint16_t code, uintptr_t info) {
  return view->owner ? UiMessage(view->owner, kind, code, info) : 0;
}

View* NoticeSender(const UiEvent& event) {
  // Only these four codes carry the sending view in info; for other commands info may be a plain
  // number and must not be cast.
  if (event.kind != kEventCommand) return nullptr;
  switch (event.code()) {
    case kCmdValueChanged: return EventPayload<kCmdValueChanged>(event);
    case kCmdTextChanged: return EventPayload<kCmdTextChanged>(event);
    case kCmdListFocusChanged: return EventPayload<kCmdListFocusChanged>(event);
    case kCmdBoundsChanged: return EventPayload<kCmdBoundsChanged>(event);
    default: return nullptr;
  }
}

uintptr_t ViewNotifyOwner(View* view, uint16_t code) {
  return ViewMessageOwner(view, code, reinterpret_cast<uintptr_t>(view));
}

bool UiDeliverToView(View* view, UiEvent& event) {
  if (!view || !ViewIsInTree(view)) return false;
  view->HandleEvent(event);
  return true;
}

uintptr_t UiRouteEvent(UiEvent& event) {
  if (event.kind == kEventMessage) {
    UiDeliverToView(EventTarget(event), event);
    return Answer(event);
  }
  const bool mouse = IsMouseKind(event.kind);
  if (mouse && g_capture && !ViewIsInTree(g_capture)) g_capture = nullptr;
  View* root = ScreenRoot();
  View* receiver = g_capture ? g_capture : root;
  if (event.kind == kEventCommand && event.target()) {
    UiDeliverToView(EventTarget(event), event);
  } else if (IsKeyKind(event.kind)) {
    root->HandleEvent(event);
  } else if (g_capture && event.kind == kEventMouseUp) {
    // Without a capture the root takes mouse events once, below.
    root->HandleEvent(event);
  }
  // The kind is read again because the root may have cleared a button release above; the capturing
  // view then gets nothing.
  if (IsMouseKind(event.kind)) receiver->HandleEvent(event);
  return Answer(event);
}

int32_t UiTimerSet(View* view, uint32_t id, int32_t intervalMs) { return TimerStartSimple(view, id, intervalMs); }

void UiTimerKill(View*, int32_t handle) { TimerKill(handle); }

void UiSetMouseCapture(View* view, bool on) {
  if (g_capture && !ViewIsInTree(g_capture)) g_capture = nullptr;
  // A release by a view that is not the holder is ignored, so it cannot take the capture from
  // another view.
  if (!on && g_capture != view) return;
  if (g_capture && g_capture != view) {
    View* old = g_capture;
    // Emptied before the call, so the old holder's handler already finds no capture set.
    g_capture = nullptr;
    UiEvent leave;
    leave.kind = kEventMouseMove;
    leave.setMouse(0, 0, 0, 0, -1, -1);
    old->HandleEvent(leave);
  }
  g_capture = on ? view : nullptr;
}

View* UiMouseCapture() { return g_capture; }

void UiPurgeQueuedFor(View* view) { EventQueueRemoveForView(view, kTargetedKinds); }

void UiReleaseCaptureWithin(View* view) {
  if (HoldsCapture(view)) g_capture = nullptr;
}

void UiForgetView(View* view) {
  if (g_capture == view) g_capture = nullptr;
  UiPurgeQueuedFor(view);
  AppForgetView(view);
  if (UiGetTopWindow() == view) UiSetTopWindow(kTopWindowAny, nullptr);
}

}  // namespace zova
