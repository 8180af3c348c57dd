#include "ui/view_drag.h"

#include <algorithm>

#include "ui/events.h"
#include "ui/modal.h"
#include "base/console_events.h"
#include "base/mouse.h"
#include "ui/screen_access.h"

namespace zova {
namespace {

Rect OnScreen(const View* view, Rect r) {
  Point p;
  ViewMakeGlobal(view, {0, 0}, p);
  RectMove(r, p.x, p.y);
  return r;
}

// One axis of a resize: moves the edges not kept, then brings the size
// within [min, max] by moving the edge the mode does not hold.
void ResizeAxis(int32_t& a, int32_t& b, bool keepA, bool keepB, int32_t d, int32_t min, int32_t max) {
  if (!keepA) a += d;
  if (!keepB) b += d;
  const int32_t size = std::clamp(b - a, min, std::max(min, max));
  if (keepA)
    b = a + size;
  else
    a = b - size;
}

void EmptyAt(UiEvent& event, Point p) {
  event = UiEvent{};
  event.setMouse(0, 0, 0, 0, p.x, p.y);
}

}  // namespace

void ViewDrag(View* view, const UiEvent& start, uint32_t mode, const Rect& limits, Point minSize, Point maxSize) {
  if (!(mode & view->dragMode & (kDragMove | kDragResize))) return;
  view->state |= kStateDragging;
  const bool moving = mode & kDragMove;
  const bool mouse = start.kind == kEventMouseDown || start.kind == kEventMouseMove;
  const Rect startBounds = OnScreen(view->owner, ViewBounds(view));
  const Rect lim = OnScreen(view->owner, limits);
  Point screenOrigin;
  ViewMakeGlobal(view->owner, {0, 0}, screenOrigin);
  const Point from = mouse ? Point{start.column(), start.row()}
                           : (moving ? startBounds.a : Point{RectWidth(startBounds), RectHeight(startBounds)});
  Point ref = from;
  Rect last = startBounds;
  uint16_t mask = kEventKeyDown | kEventCommand;
  if (mouse) mask |= kEventMouseUp | kEventMouseMove;
  UiEvent event;
  bool done = false;
  while (!done && UiModalGetEvent(view, event, mask, true)) {
    if (!(view->state & kStateDragging)) {
      view->state &= ~kStateModalWait;
      return;
    }
    if (event.kind == kEventKeyDown) {
      const uint16_t key = event.keyWord();
      if (key == kKeyEsc || key == kKeyEnter) done = true;
      if (!mouse) {
        if (key == kKeyUp) --ref.y;
        if (key == kKeyDown) ++ref.y;
        if (key == kKeyLeft) --ref.x;
        if (key == kKeyRight) ++ref.x;
      }
    } else if (event.kind == kEventMouseUp || event.kind == kEventMouseMove) {
      ref = {event.column(), event.row()};
    } else if (event.kind == kEventEndRun) {
      EventPost(event);
      done = true;
    } else {
      UiRouteEvent(event);
      continue;
    }
    Rect r = startBounds;
    if (moving) {
      ref.x = std::clamp(ref.x, lim.a.x, lim.b.x - 1);
      ref.y = std::clamp(ref.y, lim.a.y, lim.b.y - 1);
      RectMove(r, ref.x - from.x, ref.y - from.y);
    } else {
      ResizeAxis(r.a.x, r.b.x, mode & kDragKeepLeft, mode & kDragKeepRight, ref.x - from.x, minSize.x, maxSize.x);
      ResizeAxis(r.a.y, r.b.y, mode & kDragKeepTop, mode & kDragKeepBottom, ref.y - from.y, minSize.y, maxSize.y);
    }
    if (r != last) {
      last = r;
      RectMove(r, -screenOrigin.x, -screenOrigin.y);
      if (moving)
        ViewMoveTo(view, r.a.x, r.a.y);
      else if (ref != from)
        ViewLocate(view, r);
    }
    if (mouse && (event.kind == kEventMouseUp || MouseButtons() == 0)) done = true;
  }
  view->state &= ~kStateDragging;
  view->state &= ~kStateModalWait;
}

bool ViewMouseEvent(View* view, UiEvent& event, uint16_t mask) {
  Point last = IsMouseKind(event.kind) ? Point{event.column(), event.row()} : MousePosition();
  for (;;) {
    if (!UiModalGetEvent(view, event, kEventMouseMask, true)) {
      EmptyAt(event, last);
      if (view) view->state &= ~kStateModalWait;
      return false;
    }
    if (event.kind == kEventMouseMove && event.buttons() == 0) event.kind = kEventMouseUp;
    if (EventKindIn(event.kind, mask) || event.kind == kEventMouseUp) break;
    last = {event.column(), event.row()};
    if (event.buttons() == 0) {
      EmptyAt(event, last);
      break;
    }
  }
  if (view) view->state &= ~kStateModalWait;
  return EventKindIn(event.kind, mask);
}

}  // namespace zova
