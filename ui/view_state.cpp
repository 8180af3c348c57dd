/*
 * Keeps the state bits and the current links of the view tree consistent. ViewSetState is the
 * core: it adjusts the requested bits, writes those that differ, then passes exposure and
 * activation to the subviews and focus to the current one alone. ViewSetCurrent moves the
 * selection within one group through it, and ViewSelectUp repeats that from a view towards the
 * root. GroupFindNext and ViewCanSelect call each other, which is how a group counts as selectable
 * through a view deep inside it.
 */
#include "ui/view_state.h"

#include "ui/canvas.h"
#include "ui/events.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint16_t kSelectedFocused = kStateSelected | kStateFocused;

// Null is accepted, so a view without an owner is treated like one whose owner is not exposed.
bool Exposed(const View* v) { return v && (v->state & kStateExposed); }

void PlaceCursorIfShown(View* view) {
  if ((view->state & kStateCursor) && Exposed(view)) ViewSetCursor(view, view->cursor.x, view->cursor.y, nullptr);
}

void PassToSubviews(View* view, uint16_t changed, bool on) {
  // Inserting, removing and reordering are refused while a group's iterationLock is above zero,
  // which keeps the indices of this loop valid.
  IterationLock lock(view);
  for (int32_t i = 0; i < view->Count(); ++i) {
    View* sub = view->Subview(i);
    if ((changed & kStateExposed) && (sub->state & kStateVisible)) ViewSetState(sub, kStateExposed, on);
    if (changed & kStateActive) ViewSetState(sub, kStateActive, on);
  }
}

// The far edge is exclusive, so touching rectangles do not overlap: rows 0 to 2 and 2 to 4 fail on
// 2 < 2.
bool RowsOverlap(const Rect& a, const Rect& b) { return a.a.y < b.b.y && b.a.y < a.b.y; }
bool ColumnsOverlap(const Rect& a, const Rect& b) { return a.a.x < b.b.x && b.a.x < a.b.x; }

// Keyboard direction: towards higher indices (the back) or lower ones.
bool SearchesBack(uint16_t key) { return key == kKeyShiftTab || key == kKeyUp || key == kKeyLeft; }

// Whether a candidate lies in the key's direction from `from`, and whether
// it is a preferred (overlapping) one.
bool Kept(uint16_t key, const Rect& c, const Rect& f) {
  // Left and right follow reading order, where the row counts before the column. From (10, 2) the
  // right key keeps a candidate at (3, 4) because 4 > 2, but Preferred turns it down because 3 >
  // 10 fails.
  switch (key) {
    case kKeyLeft: return c.a.y < f.a.y || (c.a.y == f.a.y && c.a.x < f.a.x);
    case kKeyRight: return c.a.y > f.a.y || (c.a.y == f.a.y && c.a.x > f.a.x);
    case kKeyUp: return c.a.y < f.a.y;
    case kKeyDown: return c.a.y > f.a.y;
    default: return true;
  }
}

bool Preferred(uint16_t key, const Rect& c, const Rect& f) {
  switch (key) {
    case kKeyLeft: return c.a.x < f.a.x && RowsOverlap(c, f);
    case kKeyRight: return c.a.x > f.a.x && RowsOverlap(c, f);
    case kKeyUp:
    case kKeyDown: return ColumnsOverlap(c, f);
    default: return true;
  }
}

bool IsArrow(uint16_t key) { return key == kKeyLeft || key == kKeyRight || key == kKeyUp || key == kKeyDown; }

}  // namespace

void ViewSetState(View* view, uint16_t bits, bool on) {
  View* owner = view->owner;
  const bool ownerExposed = Exposed(owner);
  if (on && (bits & kStateVisible) && ownerExposed) bits |= kStateExposed;
  if (bits & kStateExposed) {
    // Exposure cannot be switched on below an unexposed owner, and a visible bit in the same
    // request is dropped with it. A request for visibility alone passes.
    if (on && !ownerExposed) bits &= ~(kStateExposed | kStateVisible);
    if (!on) bits |= kStateFocused;
  }
  if (bits == 0) return;
  bool detachDisabled = false;
  // A view being disabled or hidden may not stay current. Hiding can clear the selected and
  // focused bits in this same call; disabling switches bits on, so it needs the second call below
  // to clear them.
  if (owner && owner->current == view) {
    if (on && (bits & kStateDisabled)) {
      owner->current = nullptr;
      detachDisabled = true;
    }
    if (!on && (bits & kStateVisible)) {
      owner->current = nullptr;
      bits |= kSelectedFocused;
    }
  }
  uint16_t changed;
  if (on) {
    // Only real transitions count from here on: asking for visible and exposed on a view that is
    // already visible leaves just the exposed bit, and repeating a request triggers no side
    // effects.
    changed = bits & ~view->state;
    if (changed & kStateExposed) view->invalid = Rect{};
    view->state |= changed;
  } else {
    changed = bits & view->state;
    view->state &= ~changed;
  }
  if (detachDisabled) ViewSetState(view, kSelectedFocused, false);
  if (changed & (kStateExposed | kStateActive)) {
    if (on) view->redrawLock = 0;
    if (!on && (changed & kStateExposed) && UiMouseCapture() == view) UiSetMouseCapture(view, false);
    PassToSubviews(view, changed, on);
  }
  if (changed & kStateFocused) {
    // Focus runs down the current chain and stops where a subview already agrees. The view at the
    // end, having no current, is the one that places the cursor.
    View* cur = view->current;
    if (cur && bool(cur->state & kStateFocused) != on)
      ViewSetState(cur, kStateFocused, on);
    else if (!cur)
      PlaceCursorIfShown(view);
  }
  if (changed & kStateCursor) PlaceCursorIfShown(view);
}

void ViewSetStateDeep(View* view, uint16_t bits, bool on) {
  if (ViewIsInTree(view)) ViewSetState(view, bits, on);
}

uint16_t ViewGetStateChecked(const View* view) { return ViewIsInTree(view) ? view->state : 0; }
bool ViewIsExposed(const View* view) { return Exposed(view); }
bool ViewIsVisible(const View* view) { return view->state & kStateVisible; }
bool ViewIsEnabled(const View* view) { return !(view->state & kStateDisabled); }

bool ViewIsEnabledChain(const View* view) {
  if (!ViewIsInTree(view)) return false;
  for (; view; view = view->owner)
    if (view->state & kStateDisabled) return false;
  return true;
}

bool ViewIsFocusedLeaf(const View* view) { return (view->state & kStateFocused) && !view->current; }

bool ViewCanSelect(const View* view) {
  if (!view->owner || !(view->state & kStateVisible) || (view->state & kStateDisabled)) return false;
  // With no start view GroupFindNext tests the subviews through this function again, so the search
  // goes down until something selectable turns up.
  return (view->options2 & kOpt2Selectable) || GroupFindNext(const_cast<View*>(view), nullptr, kKeyTab, true);
}

bool GroupCanSelectChild(const View* group, const View* view) {
  return view->owner == group && ViewCanSelect(view);
}

void ViewSetCurrent(View* group, View* view, bool byMouse) {
  if (group->current == view) return;
  // A null view skips these checks and simply leaves the group without a current subview.
  if (view) {
    if (byMouse && (group->options2 & kOpt2NoMouseSelect)) return;
    if (!GroupCanSelectChild(group, view)) return;
  }
  View* old = group->current;
  if (old) {
    group->current = nullptr;
    ViewSetState(old, kSelectedFocused, false);
  }
  group->current = view;
  if (view) {
    // Inside an unfocused group the view is selected without focus; it receives the focus later,
    // when the group does.
    ViewSetState(view, kStateSelected | ((group->state & kStateFocused) ? kStateFocused : 0), true);
    if (view->options2 & kOpt2TopOnSelect) ViewBringToFront(view);
  }
  // Each message carries the other view as its info: the old one learns its successor, the new one
  // its predecessor, and either may be null.
  if (Exposed(group) && (group->state & kStateFocused)) {
    if (old) UiMessage(old, kEventMessage, kViewMsgUnselected, reinterpret_cast<uintptr_t>(view));
    if (view)
      UiMessage(view, kEventMessage, byMouse ? kViewMsgSelectedByMouse : kViewMsgSelected, reinterpret_cast<uintptr_t>(old));
  }
}

void ViewFocus(View* view) {
  if (view->state & kStateFocused) return;
  View* leaf = view;
  while (leaf->current && ViewCanSelect(leaf->current)) leaf = leaf->current;
  ViewSelectUp(leaf);
}

void ViewSelectUp(View* view) {
  const View* root = ScreenRoot();
  // Links are set from the inside out, so focus comes last. With a focused root, a button in an
  // unfocused window first becomes the window's current, then the window gains focus and hands it
  // down. If an outer view cannot be selected, the inner links already made stay.
  for (View* v = view; v && v != root && v->owner; v = v->owner) {
    if ((v->state & kStateFocused) || !ViewCanSelect(v)) return;
    ViewSetCurrent(v->owner, v, false);
  }
}

void GroupSelectNext(View* group, bool backwards) {
  if (View* next = GroupFindNext(group, group->current, backwards ? kKeyShiftTab : kKeyTab, true))
    ViewSetCurrent(group, next, false);
}

View* GroupFindNext(View* group, View* from, uint16_t key, bool wrap) {
  const int32_t count = group->Count();
  if (count == 0) return nullptr;
  const int32_t step = SearchesBack(key) ? 1 : -1;
  const int32_t fromIndex = ViewIndexOf(group, from);
  const bool wraps = wrap && fromIndex >= 0;
  const bool directional = fromIndex >= 0 && IsArrow(key);
  const Rect f = fromIndex >= 0 ? ViewBounds(from) : Rect{};
  View* firstKept = nullptr;
  // Without a valid start the index begins just outside the list, so the first step lands on an
  // end and every subview gets a turn.
  int32_t i = fromIndex >= 0 ? fromIndex : (step > 0 ? -1 : count);
  for (int32_t visited = 0; visited < count; ++visited) {
    i += step;
    if (i < 0 || i >= count) {
      if (!wraps) break;
      // With three subviews and Tab from index 0, the step to -1 wraps to 2, then comes 1, and
      // reaching 0 again ends the search.
      i = i < 0 ? count - 1 : 0;
    }
    if (i == fromIndex) break;
    View* candidate = group->Subview(i);
    if (!ViewCanSelect(candidate)) continue;
    if (!directional) return candidate;
    const Rect c = ViewBounds(candidate);
    if (!Kept(key, c, f)) continue;
    if (Preferred(key, c, f)) return candidate;
    // The nearest candidate in the right direction is held as a fallback in case no overlapping
    // one follows.
    if (!firstKept) firstKept = candidate;
  }
  return firstKept;
}

View* UiFocusedView() {
  View* v = ScreenRoot();
  while (v->current) v = v->current;
  return v;
}

void ViewSetCursor(View* view, int32_t x, int32_t y, Canvas* canvas) {
  // The position is stored even when it cannot be shown yet, because PlaceCursorIfShown reads it
  // back once the view gains the focus.
  view->cursor = {x, y};
  if (!(view->state & kStateFocused) || !(view->state & kStateCursor) || !Exposed(view)) return;
  if (canvas) {
    CanvasSetCursor(*canvas, view->cursor);
    canvas->MarkCursorSet();
    return;
  }
  if (Canvas* own = ViewDrawBegin(view, MakeRect(x, y, x + 1, y + 1))) ViewDrawEnd(view, own);
}

}  // namespace zova
