#pragma once
// Delivering and routing events through the view tree: messages to one view,
// commands to their target, keys through the pre-key pass, the focused chain
// and the post-key pass, mouse events to the capturing view or by position.
#include <cstdint>

#include "base/command_ids.h"
#include "base/command_payload.h"
#include "ui/ui_event.h"
#include "ui/view.h"

namespace zova {

// Message codes (kind kEventMessage).
constexpr uint16_t kViewMsgPaint = 1;
constexpr uint16_t kViewMsgPaintNow = 2;
constexpr uint16_t kViewMsgMenuItemRedraw = 3;
constexpr uint16_t kViewMsgTimer = 8;
constexpr uint16_t kViewMsgUnselected = 17;
constexpr uint16_t kViewMsgSelected = 18;
constexpr uint16_t kViewMsgSelectedByMouse = 19;
constexpr uint16_t kViewMsgBoundsRequest = 264;

// Commands of the framework itself.

// Keys named by the routing and the navigation.
constexpr uint16_t kKeyEsc = 0x0100;
constexpr uint16_t kKeyTab = 0x0F00;
constexpr uint16_t kKeyShiftTab = 0x0F03;
constexpr uint16_t kKeyEnter = 0x1C00;
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyDown = 0x5000;

inline View* EventTarget(const UiEvent& event) { return static_cast<View*>(event.target()); }
// Consumes the event: all zero, the handling view in target.
void UiEventClear(UiEvent& event, View* view);

// Only commands, broadcasts and messages are posted; false for a nil view.
bool UiPostEvent(View* view, uint16_t kind, uint16_t code, uintptr_t info);
// The target's HandleEvent when it is in the tree; the handler's answer
// (info of a cleared event), else 0.
uintptr_t UiDeliver(UiEvent& event);
uintptr_t UiMessage(View* view, uint16_t kind, uint16_t code, uintptr_t info);
uint32_t UiDeliveryCount();
uintptr_t ViewSendCommand(View* view, uint16_t command, uintptr_t info);
bool ViewPostCommand(View* view, uint16_t command, uintptr_t info);
uintptr_t ViewMessageOwner(View* view, uint16_t command, uintptr_t info);
bool ViewPostCommandToOwner(View* view, uint16_t command, uintptr_t info);
uintptr_t ViewMessageOwnerEx(View* view, uint16_t kind, uint16_t code, uintptr_t info);
uintptr_t ViewNotifyOwner(View* view, uint16_t code);

// The same with a payload bound to the command (base/command_payload.h).
template <uint16_t Command>
uintptr_t ViewSendCommand(View* view, PayloadType<Command>* payload) {
  return ViewSendCommand(view, Command, PayloadInfo<Command>(payload));
}
template <uint16_t Command>
bool ViewPostCommand(View* view, PayloadType<Command>* payload) {
  return ViewPostCommand(view, Command, PayloadInfo<Command>(payload));
}
template <uint16_t Command>
uintptr_t ViewMessageOwner(View* view, PayloadType<Command>* payload) {
  return ViewMessageOwner(view, Command, PayloadInfo<Command>(payload));
}
template <uint16_t Command>
bool ViewPostCommandToOwner(View* view, PayloadType<Command>* payload) {
  return ViewPostCommandToOwner(view, Command, PayloadInfo<Command>(payload));
}
template <uint16_t Command>
uintptr_t UiMessage(View* view, uint16_t kind, PayloadType<Command>* payload) {
  return UiMessage(view, kind, Command, PayloadInfo<Command>(payload));
}
template <uint16_t Command>
bool UiPostEvent(View* view, uint16_t kind, PayloadType<Command>* payload) {
  return UiPostEvent(view, kind, Command, PayloadInfo<Command>(payload));
}
// The control whose notice (value, text, focus or bounds changed) the event
// is; null for any other event.
View* NoticeSender(const UiEvent& event);
// The payload of a command event, typed by the command it is known to be.
template <uint16_t Command>
PayloadType<Command>* EventPayload(const UiEvent& event) {
  return PayloadOf<Command>(event.info());
}

uintptr_t UiRouteEvent(UiEvent& event);
bool UiDeliverToView(View* view, UiEvent& event);
// Offers an event of a pass or a broadcast to one subview; true when it
// ended cleared.
bool UiDeliverToSubview(View* view, UiEvent& event);
// The routing of one event inside a view (the base HandleEvent).
void ViewRouteEvent(View* view, UiEvent& event);

// A repeating timer whose ticks reach view as message 8 (OnTimer with id);
// its handle for UiTimerKill.
int32_t UiTimerSet(View* view, uint32_t id, int32_t intervalMs);
void UiTimerKill(View* view, int32_t handle);

void UiSetMouseCapture(View* view, bool on);
View* UiMouseCapture();

// Forgets a view that goes away: its capture, its queued events and the
// globals naming it.
void UiForgetView(View* view);
// Deletes the queued commands, broadcasts and messages addressed to view.
void UiPurgeQueuedFor(View* view);
// Drops the capture when view or a view of its subtree holds it.
void UiReleaseCaptureWithin(View* view);

}  // namespace zova
