#include "ui/view_draw.h"

#include "ui/events.h"
#include "ui/screen_view.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr Point kShadowOffset{2, 1};

struct ClipState {
  Rect clip;
  int covered;
  int shadows;
  uint32_t attribute;
};

ClipState Save(const Canvas& c) { return {c.clip, c.CoveredCount(), c.ShadowCount(), c.attribute}; }

void Restore(Canvas& c, const ClipState& s) {
  c.clip = s.clip;
  c.SetCoveredCount(s.covered);
  c.SetShadowCount(s.shadows);
  c.attribute = s.attribute;
}

bool Exposed(const View* v) { return v->state & kStateExposed; }

// The group's own part and then its subviews from `from` on, drawn now.
void DrawGroupFrom(View* group, Canvas& c, int32_t from) {
  ViewDrawOwnPart(group, c);
  GroupClipChildren(group, c, true, from, group->Count(), true);
}

// Repaints what the group shows in the canvas clip behind subview `index`:
// at once with kOptRepaintAtOnce, else through invalidation.
void RepaintBehind(View* group, Canvas& c, int32_t index) {
  if (group->options & kOptRepaintAtOnce) {
    DrawGroupFrom(group, c, index + 1);
    return;
  }
  CanvasFinishClip(c);
  if (c.HasPieces()) ViewInvalidateRect(group, c.LocalClip());
}

}  // namespace

Rect ViewBoundsWithShadow(const View* view) {
  Rect r = ViewBounds(view);
  if (ViewHasShadow(view)) RectUnion(r, Moved(r, kShadowOffset.x, kShadowOffset.y));
  return r;
}

bool ViewInvalidateRect(View* view, const Rect& rect) {
  if (!ViewIsInTree(view)) return false;
  const Rect r = Intersection(rect, ViewExtent(view));
  if (RectIsEmpty(r)) return false;
  if (RectIsEmpty(view->invalid)) {
    view->invalid = r;
    UiPostEvent(view, kEventMessage, kViewMsgPaint, 0);
  } else {
    RectUnion(view->invalid, r);
  }
  return true;
}

void ViewInvalidatePart(View* view, int part) {
  if (part != kPartAllFrame) {
    Rect r;
    ViewFramePartRect(view, part, r);
    ViewInvalidateRect(view, r);
    return;
  }
  for (int p = kPartTopLeft; p <= kPartBottomEdge; ++p) ViewInvalidatePart(view, p);
}

void ViewRedrawRect(View* view, const Rect& rect) {
  if (!Exposed(view)) return;
  const Rect r = Intersection(rect, ViewExtent(view));
  if (!RectIsEmpty(r)) ViewInvalidateRect(view, r);
}

void ViewRedraw(View* view) { ViewRedrawRect(view, ViewExtent(view)); }

void ViewPaintNow(View* view) { UiMessage(view, kEventMessage, kViewMsgPaintNow, 0); }

void ViewLockRedraw(View* view, bool lock) {
  if (lock) {
    ++view->redrawLock;
    return;
  }
  if (view->redrawLock <= 0) return;
  if (--view->redrawLock == 0) ViewRedraw(view);
}

void ViewPaintInvalid(View* view, const Rect* rect, bool nested) {
  if (view->redrawLock > 0) {
    view->invalid = Rect{};
    return;
  }
  // What lies outside the view (it shrank since) is not its to paint;
  // kept, it would hold back every later paint request.
  view->invalid = Intersection(view->invalid, ViewExtent(view));
  Rect r = view->invalid;
  if (rect) RectIntersect(r, *rect);
  if (RectIsEmpty(r) || !Exposed(view)) {
    // Nothing to paint here; when this was the last paint queued, the
    // flush the earlier ones deferred happens now.
    CanvasIdleFlush();
    return;
  }
  Canvas* c = ViewCanvasOpen(view, r, nested);
  if (!c) return;
  if (RectInside(view->invalid, r)) view->invalid = Rect{};
  ViewDrawTree(view, *c, true);
  CanvasEnd(c);
}

Canvas* ViewCanvasOpen(View* view, const Rect& rect, bool nested) {
  const Rect local = Intersection(rect, ViewExtent(view));
  if (!Exposed(view) || RectIsEmpty(local)) return nullptr;
  const Rect inOwner = Moved(local, view->origin.x, view->origin.y);
  View* owner = view->owner;
  Canvas* c;
  if (view == ScreenRoot()) {
    c = CanvasBegin(inOwner, nested);
    if (!c) return nullptr;
  } else if (owner) {
    c = ViewCanvasOpen(owner, inOwner, nested);
    if (!c) return nullptr;
    const int32_t index = ViewIndexOf(owner, view);
    if (index < 0) {
      c->clip = Rect{};
      CanvasEnd(c);
      return nullptr;
    }
    GroupClipChildren(owner, *c, false, 0, index, false);
  } else {
    return nullptr;
  }
  c->origin.x += view->origin.x;
  c->origin.y += view->origin.y;
  return c;
}

void ViewDrawTree(View* view, Canvas& c, bool drawNow) {
  if (RectIsEmpty(c.clip)) return;
  const ClipState saved = Save(c);
  CanvasFinishClip(c);
  const View* root = ScreenRoot();
  if (c.HasPieces()) {
    if (view != root && !drawNow) {
      ViewInvalidateRect(view, c.LocalClip());
    } else {
      CanvasSetClip(c, ViewExtent(view));
      ViewDrawOwnPart(view, c);
      if (view->Count() > 0 && !RectIsEmpty(c.clip))
        GroupClipChildren(view, c, true, 0, view->Count(), view != root && drawNow);
    }
  }
  Restore(c, saved);
}

void ViewDrawOwnPart(View* view, Canvas& c) {
  if (view->redrawLock > 0) return;
  const ClipState saved = Save(c);
  GroupClipChildren(view, c, false, 0, view->Count(), false);
  CanvasFinishClip(c);
  if (c.HasPieces()) {
    if ((view->state & kStateFocused) && (view->state & kStateCursor)) {
      CanvasSetCursor(c, view->cursor);
      c.MarkCursorSet();
    }
    const uint32_t attribute = c.attribute;
    view->Draw(c);
    c.attribute = attribute;
  }
  CanvasDrawShadows(c);
  Restore(c, saved);
}

void GroupClipChildren(View* group, Canvas& c, bool draw, int32_t from, int32_t to, bool passDrawNow) {
  IterationLock lock(group);
  const bool drawNow = passDrawNow && group != ScreenRoot();
  // Entries before this walk belong to callers that restore the count.
  const int first = c.CoveredCount();
  for (int32_t i = from; i < to && i < group->Count(); ++i) {
    View* sub = group->Subview(i);
    if (!(sub->state & kStateVisible)) continue;
    const Rect onScreen = Moved(ViewBounds(sub), c.origin.x, c.origin.y);
    const Rect b = Intersection(onScreen, c.clip);
    const Rect s = ViewHasShadow(sub)
                       ? Intersection(Moved(onScreen, kShadowOffset.x, kShadowOffset.y), c.clip)
                       : Rect{};
    if (!RectIsEmpty(b)) {
      if (draw) {
        const Point origin = c.origin;
        const Rect clip = c.clip;
        c.origin = onScreen.a;
        c.clip = b;
        ViewDrawTree(sub, c, drawNow);
        c.origin = origin;
        c.clip = clip;
      }
      if (!(sub->options & kOptTransparent)) CanvasExcludeRect(c, b, first);
    }
    if (!RectIsEmpty(s)) c.AddShadow(s);
  }
}

void GroupUncover(View* group, View* child) {
  if (!Exposed(child)) return;
  if (child->owner == group && group->current == child) group->current = nullptr;
  ViewSetState(child, kStateVisible | kStateSelected | kStateFocused | kStateExposed, false);
  const int32_t index = ViewIndexOf(group, child);
  Canvas* c = ViewCanvasOpen(group, ViewBoundsWithShadow(child), false);
  if (!c) return;
  GroupClipChildren(group, *c, false, 0, index, false);
  RepaintBehind(group, *c, index);
  CanvasEnd(c);
}

void GroupDrawChildNow(View* group, View* child) {
  const int32_t index = ViewIndexOf(group, child);
  if (index < 0) return;
  Canvas* c = ViewCanvasOpen(group, ViewBoundsWithShadow(child), false);
  if (!c) return;
  GroupClipChildren(group, *c, false, 0, index, false);
  GroupClipChildren(group, *c, true, index, index + 1, true);
  CanvasFinishClip(*c);
  CanvasDrawShadows(*c);
  CanvasEnd(c);
}

void GroupRepaintChildArea(View* group, View* child, int32_t fromIndex) {
  Canvas* c = ViewCanvasOpen(group, ViewBoundsWithShadow(child), false);
  if (!c) return;
  GroupClipChildren(group, *c, false, 0, fromIndex, false);
  DrawGroupFrom(group, *c, fromIndex);
  CanvasEnd(c);
}

namespace {

// Copies the child's cells from its old place to its new one when both lie
// open on the screen and nothing there waits to be painted.
bool CopyMovedCells(View* group, View* child, const Rect& from, int32_t index) {
  const Rect to = ViewBounds(child);
  if (RectWidth(from) != RectWidth(to) || RectHeight(from) != RectHeight(to) || !RectIsEmpty(child->invalid))
    return false;
  if (GroupIsAreaObscured(group, child, from, true, false) || ViewIsAreaObscured(group, from, false) ||
      ViewIsAreaObscured(group, to, false))
    return false;
  Canvas* c = ViewCanvasOpen(group, to, false);
  if (!c) return false;
  GroupClipChildren(group, *c, false, 0, index, false);
  CanvasFinishClip(*c);
  CanvasScrollRect(*c, from.a.x, from.a.y, to);
  CanvasEnd(c);
  return true;
}

}  // namespace

void GroupMoveChild(View* group, View* child, const Rect& rect) {
  const Rect oldBounds = ViewBounds(child);
  const Rect oldArea = ViewBoundsWithShadow(child);
  ViewApplyBounds(child, rect);
  if (!Exposed(group) || !Exposed(child)) return;
  const int32_t index = ViewIndexOf(group, child);
  if (!CopyMovedCells(group, child, oldBounds, index)) ViewRedraw(child);
  // What the old place and the new shadow show now, the child excluded.
  Rect area = oldArea;
  RectUnion(area, ViewBoundsWithShadow(child));
  Canvas* c = ViewCanvasOpen(group, area, false);
  if (!c) return;
  GroupClipChildren(group, *c, false, 0, index + 1, false);
  RepaintBehind(group, *c, index);
  CanvasEnd(c);
}

bool ViewIsAreaObscured(const View* view, const Rect& rect, bool checkInvalid) {
  if (checkInvalid && RectIntersects(rect, view->invalid)) return true;
  if (!view->owner) return !Exposed(view);
  return GroupIsAreaObscured(view->owner, view, Moved(rect, view->origin.x, view->origin.y), checkInvalid, true);
}

bool GroupIsAreaObscured(const View* group, const View* child, const Rect& rect, bool checkInvalid, bool recurse) {
  const int32_t index = ViewIndexOf(group, child);
  if (index < 0 || !RectInside(rect, ViewExtent(group))) return true;
  if (checkInvalid && RectIntersects(rect, group->invalid)) return true;
  for (int32_t i = 0; i < index; ++i) {
    const View* sub = group->Subview(i);
    if ((sub->state & kStateVisible) && RectIntersects(rect, ViewBoundsWithShadow(sub))) return true;
  }
  if (!recurse) return false;
  if (!group->owner) return !Exposed(group);
  return GroupIsAreaObscured(group->owner, group, Moved(rect, group->origin.x, group->origin.y), checkInvalid, true);
}

Canvas* ViewDrawBegin(View* view, const Rect& rect) {
  Canvas* c = ViewCanvasOpen(view, rect, true);
  if (!c) return nullptr;
  GroupClipChildren(view, *c, false, 0, view->Count(), false);
  CanvasFinishClip(*c);
  if (!c->HasPieces()) {
    CanvasEnd(c);
    return nullptr;
  }
  if ((view->state & kStateFocused) && (view->state & kStateCursor)) {
    CanvasSetCursor(*c, view->cursor);
    c->MarkCursorSet();
  }
  return c;
}

void ViewDrawEnd(View*, Canvas* canvas) { CanvasEnd(canvas); }

void ViewScrollRect(View* view, const Rect& rect, Point from) {
  if (rect.a == from) return;
  Canvas* c = ViewDrawBegin(view, rect);
  if (!c) return;
  const int32_t dx = rect.a.x - from.x;
  const int32_t dy = rect.a.y - from.y;
  const Rect clip = c->LocalClip();
  const Rect dst = Intersection(Intersection(rect, clip), Moved(clip, dx, dy));
  const Rect src = Moved(dst, -dx, -dy);
  const ClipState saved = Save(*c);
  auto drawIn = [&](const Rect& part) {
    Restore(*c, saved);
    CanvasSetClip(*c, part);
    CanvasFinishClip(*c);
    if (c->HasPieces()) view->Draw(*c);
  };
  if (!RectIsEmpty(dst) && !ViewIsAreaObscured(view, src, true) && !ViewIsAreaObscured(view, dst, false)) {
    CanvasScrollRect(*c, src.a.x, src.a.y, dst);
    drawIn(MakeRect(rect.a.x, rect.a.y, rect.b.x, dst.a.y));
    drawIn(MakeRect(rect.a.x, dst.b.y, rect.b.x, rect.b.y));
    drawIn(MakeRect(rect.a.x, dst.a.y, dst.a.x, dst.b.y));
    drawIn(MakeRect(dst.b.x, dst.a.y, rect.b.x, dst.b.y));
  } else {
    drawIn(rect);
  }
  Restore(*c, saved);
  ViewDrawEnd(view, c);
}

}  // namespace zova
