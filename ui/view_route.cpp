/*
 * Routes one event through a view and the views below it. ViewRouteEvent takes messages addressed
 * to the view itself first, then tries the current subview, the view's own OnEvent and the other
 * subviews in an order set by the event kind. Consumption is signalled in place: a cleared event
 * has kind kEventNone, so the later kind tests fail and the chain ends without an explicit return.
 */
#include "base/console_events.h"
#include "ui/events.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

bool Cleared(const UiEvent& event) { return event.kind == kEventNone; }

// OnEvent for a kind in the mask; an event it does not consume is restored.
void OwnHandling(View* view, UiEvent& event) {
  if (Cleared(event) || !EventKindIn(event.kind, view->eventMask)) return;
  // The copy undoes edits OnEvent made to an event it did not clear, so the next receiver sees the
  // original.
  const UiEvent saved = event;
  view->OnEvent(event);
  if (!Cleared(event)) event = saved;
}

// Offers the event to every subview from the front until one clears it.
bool OfferToSubviews(View* view, UiEvent& event) {
  return ViewForEachUntil(view, [&](View* sub) { return UiDeliverToSubview(sub, event); }) != nullptr;
}

// A pass copy of a key-down; the key-down is consumed when the copy was.
void KeyPass(View* view, UiEvent& event, uint16_t passKind, bool withOwnHandling) {
  // The original stays a key-down for the steps after this pass unless the copy gets cleared.
  UiEvent copy = event;
  copy.kind = passKind;
  OfferToSubviews(view, copy);
  if (withOwnHandling) OwnHandling(view, copy);
  if (Cleared(copy)) UiEventClear(event, EventTarget(copy));
}

void OwnMessage(View* view, UiEvent& event) {
  switch (event.code()) {
    case kViewMsgPaint:
      ViewPaintInvalid(view, reinterpret_cast<const Rect*>(event.info()), false);
      break;
    case kViewMsgPaintNow:
      EventQueueRemoveRange(view, kEventMessage, kViewMsgPaint, kViewMsgPaint);
      if (!RectIsEmpty(view->invalid)) ViewPaintInvalid(view, nullptr, true);
      break;
    case kViewMsgTimer:
      view->OnTimer(uint32_t(event.info()));
      break;
    case kViewMsgUnselected:
    case kViewMsgSelected:
    case kViewMsgSelectedByMouse:
      view->FocusNotify(event.code());
      if (view->current) {
        // ViewRouteEvent treats a message as its own only when the target matches, so the copy is
        // readdressed at each level down the current chain.
        UiEvent down = event;
        down.setTarget(view->current);
        view->current->HandleEvent(down);
      }
      break;
    default:
      break;
  }
  UiEventClear(event, view);
}

void MouseHandling(View* view, UiEvent& event, bool root) {
  View* owner = view->owner;
  // Selection comes before the descent to the hit subview: once this view has the focus, the same
  // press can select that subview, whose own test needs a focused owner.
  if (event.kind == kEventMouseDown && !(view->options2 & kOpt2NoMouseSelect) && !(view->state & kStateFocused) &&
      owner && (owner->state & kStateFocused) && ViewCanSelect(view))
    ViewSetCurrent(owner, view, true);
  Point local;
  ViewMakeLocal(view, {event.column(), event.row()}, local);
  View* hit = ViewForEachUntil(view, [&](View* sub) {
    return (sub->state & kStateVisible) && !(sub->state & kStateDisabled) && RectContainsPoint(ViewBounds(sub), local);
  });
  if (hit) hit->HandleEvent(event);
  if (!root) OwnHandling(view, event);
}

}  // namespace

bool UiDeliverToSubview(View* view, UiEvent& event) {
  const bool visible = view->state & kStateVisible;
  // A broadcast reaches a disabled view if it is visible. Other kinds need an enabled view, yet a
  // hidden one still gets them if it has no subviews and a nonzero mask.
  if (event.kind == kEventBroadcast) {
    if (!visible) return false;
  } else if ((view->state & kStateDisabled) || ((view->Count() > 0 || view->eventMask == 0) && !visible)) {
    return false;
  }
  view->HandleEvent(event);
  return Cleared(event);
}

void ViewRouteEvent(View* view, UiEvent& event) {
  if (event.kind == kEventMessage && event.target() == view) {
    OwnMessage(view, event);
    return;
  }
  const bool root = view == ScreenRoot();
  // A key-down goes to the subviews as a pre-key, to the current subview, to this view's handler,
  // and last round again as a post-key.
  if (event.kind == kEventKeyDown && !root) KeyPass(view, event, kEventPreKey, false);
  if (IsKeyKind(event.kind) && view->current) view->current->HandleEvent(event);
  if (!root && (IsKeyKind(event.kind) || event.kind == kEventCommand)) OwnHandling(view, event);
  if (event.kind == kEventKeyDown && !root) KeyPass(view, event, kEventPostKey, true);
  if (IsMouseKind(event.kind)) MouseHandling(view, event, root);
  if (event.kind == kEventBroadcast && !root) {
    OfferToSubviews(view, event);
    OwnHandling(view, event);
  }
  if (event.kind == kEventPreKey || event.kind == kEventPostKey) {
    OfferToSubviews(view, event);
    OwnHandling(view, event);
  }
}

}  // namespace zova
