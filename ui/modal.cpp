#include "ui/modal.h"

#include "ui/events.h"
#include "ui/view_state.h"
#include "base/screen.h"
#include "base/console_events.h"

namespace zova {
namespace {

constexpr uint16_t kAlwaysWaitedFor = kEventMouseMask | kEventKeyMask | kEventMessage | kEventIgnored;

}  // namespace

bool UiModalGetEvent(View* view, UiEvent& event, uint16_t mask, bool wait) {
  if (view) view->state |= kStateModalWait;
  for (;;) {
    if (view && !(ViewGetStateChecked(view) & kStateModalWait)) return false;
    int32_t waitMs = wait ? kWaitForever : 0;
    if (!EventWait(&event, mask | kAlwaysWaitedFor, wait, &waitMs)) {
      ScreenUpdateFlushAll(true);
      if (!wait) return false;
      continue;
    }
    if (EventKindIn(event.kind, mask)) return true;
    if ((event.kind == kEventKeyDown && event.keyWord() == kKeyEsc) || event.kind == kEventMouseDown) return false;
    if (event.kind == kEventIgnored || IsMouseKind(event.kind) || (event.kind & kEventKeyMask)) continue;
    if (event.kind == kEventMessage) {
      UiRouteEvent(event);
      continue;
    }
    return false;
  }
}

bool UiGetEvent(UiEvent& event, bool wait) { return UiModalGetEvent(nullptr, event, kEventAll, wait); }

bool UiDispatchMessages() {
  UiEvent event;
  for (;;) {
    int32_t none = 0;
    if (!EventWait(&event, kEventMessage, false, &none)) return false;
    if (event.kind != kEventMessage) return true;
    UiRouteEvent(event);
  }
}

}  // namespace zova
