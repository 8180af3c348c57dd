/*
 * Works out where things lie in a view from its origin, size, options and docked subviews, and
 * changes no view. Bounds are in the owner's coordinates, while extents and frame parts are local,
 * with (0,0) at the view's top left. A client area starts as the extent, loses the frame and rows,
 * and then the strips of docked subviews. Subviews at higher indices lie further back and dock
 * first, so the area open to one child is found by stopping at its index.
 */
#include <algorithm>

#include "ui/view.h"

namespace zova {
namespace {

// Rows the frame, title and menu rows take at the top of the extent.
int32_t FrameInset(const View* view) { return (view->options & kOptFrame) ? 1 : 0; }

// The frame takes a cell on each side, and the title and menu rows each take one more at the top.
// A 20 x 10 view with a frame and a title row keeps (1,2)-(19,9).
void ClientInset(const View* view, Rect& rect) {
  const int32_t inset = FrameInset(view);
  rect.a.x += inset;
  rect.a.y += inset;
  rect.b.x -= inset;
  rect.b.y -= inset;
  if (view->options & kOptTitleRow) ++rect.a.y;
  if (view->options & kOptMenuRow) ++rect.a.y;
}

// Takes off the strips of the visible docked subviews from the last index
// down to `stop` (exclusive).
void TakeDocked(const View* view, int32_t stop, Rect& rect) {
  // The frame anchors measure from the extent, not from what is left, so they may share the
  // frame's own row or column. In a framed view 10 high rect.b.y is 9, and a bar one row high
  // gives min(9, 10 - 1), which costs the client area nothing.
  const Rect outer = ViewExtent(view);
  for (int32_t i = view->Count() - 1; i > stop; --i) {
    const View* child = view->Subview(i);
    if (!(child->state & kStateVisible)) continue;
    switch (child->anchor) {
      case kAnchorTop: rect.a.y += child->size.y; break;
      case kAnchorBottom: rect.b.y -= child->size.y; break;
      case kAnchorLeft: rect.a.x += child->size.x; break;
      case kAnchorRight: rect.b.x -= child->size.x; break;
      case kAnchorBottomFrame: rect.b.y = std::min(rect.b.y, outer.b.y - child->size.y); break;
      case kAnchorRightFrame: rect.b.x = std::min(rect.b.x, outer.b.x - child->size.x); break;
      default: break;
    }
  }
}

// With -1 the loop in TakeDocked reaches index 0; with the last index it does not run at all.
int32_t StopIndex(const View* view, DockCut cut) { return cut == DockCut::kAll ? -1 : view->Count() - 1; }

}  // namespace

void ViewGetBounds(const View* view, Rect& out) {
  out = MakeRect(view->origin.x, view->origin.y, view->origin.x + view->size.x, view->origin.y + view->size.y);
}

void ViewGetExtent(const View* view, Rect& out) { out = MakeRect(0, 0, view->size.x, view->size.y); }

int32_t ViewWidth(const View* view) { return view->size.x; }

Rect ViewBounds(const View* view) {
  Rect r;
  ViewGetBounds(view, r);
  return r;
}

Rect ViewExtent(const View* view) {
  Rect r;
  ViewGetExtent(view, r);
  return r;
}

// The walk runs up to the topmost view and takes off that view's origin too, so it exactly
// reverses ViewMakeGlobal.
void ViewMakeLocal(const View* view, Point screen, Point& out) {
  out = screen;
  for (; view; view = view->owner) {
    out.x -= view->origin.x;
    out.y -= view->origin.y;
  }
}

void ViewMakeGlobal(const View* view, Point local, Point& out) {
  out = local;
  ViewMakeGlobalPoint(view, out);
}

void ViewMakeGlobalPoint(const View* view, Point& point) {
  for (; view; view = view->owner) {
    point.x += view->origin.x;
    point.y += view->origin.y;
  }
}

void GroupClientArea(const View* view, DockCut cut, Rect& rect) {
  ClientInset(view, rect);
  TakeDocked(view, StopIndex(view, cut), rect);
}

// Leaves the strips of siblings in front of `behind` in place, as they dock after it. A view that
// is not in the group gets the area with no strips taken off.
void GroupClientArea(const View* view, const View* behind, Rect& rect) {
  ClientInset(view, rect);
  const int32_t index = ViewIndexOf(view, behind);
  TakeDocked(view, index < 0 ? view->Count() - 1 : index, rect);
}

void GroupClientRect(const View* view, DockCut cut, Rect& out) {
  ViewGetExtent(view, out);
  GroupClientArea(view, cut, out);
}

void GroupClientRect(const View* view, const View* behind, Rect& out) {
  ViewGetExtent(view, out);
  GroupClientArea(view, behind, out);
}

// Parts the view does not have come back as an empty rect. On a framed view without a title row of
// its own, the title shares row 0 with the top edge; with one, the frame starts at row 1.
void ViewFramePartRect(const View* view, int part, Rect& out) {
  const int32_t w = view->size.x;
  const int32_t h = view->size.y;
  const bool framed = view->options & kOptFrame;
  // The frame lies below a title row of its own.
  const int32_t top = (view->options & kOptTitleRow) ? 1 : 0;
  out = Rect{};
  if (part == kPartExtent) {
    ViewGetExtent(view, out);
    return;
  }
  if (part == kPartTitleRow) {
    if (framed || (view->options & kOptTitleRow)) out = MakeRect(0, 0, w, 1);
    return;
  }
  if (part == kPartMenuRow) {
    if (view->options & kOptMenuRow) {
      const int32_t inset = FrameInset(view);
      const int32_t y = inset + top;
      out = MakeRect(inset, y, w - inset, y + 1);
    }
    return;
  }
  if (!framed) return;
  switch (part) {
    case kPartTopLeft: out = MakeRect(0, top, 1, top + 1); break;
    case kPartTopRight: out = MakeRect(w - 1, top, w, top + 1); break;
    case kPartBottomLeft: out = MakeRect(0, h - 1, 1, h); break;
    case kPartBottomRight: out = MakeRect(w - 1, h - 1, w, h); break;
    case kPartTopEdge: out = MakeRect(1, top, w - 1, top + 1); break;
    case kPartLeftEdge: out = MakeRect(0, top + 1, 1, h - 1); break;
    case kPartRightEdge: out = MakeRect(w - 1, top + 1, w, h - 1); break;
    case kPartBottomEdge: out = MakeRect(1, h - 1, w - 1, h); break;
    default: break;
  }
  // In a view one column wide the top edge would run from 1 to 0, so such inverted results are
  // reset to the plain empty rect.
  if (RectIsEmpty(out)) out = Rect{};
}

// The point is local. Where parts overlap, as the title and the top edge can, the lowest part
// number wins; 0 means that no part was hit.
int ViewFramePartAt(const View* view, Point point) {
  for (int part = kPartTopLeft; part <= kPartMenuRow; ++part) {
    Rect r;
    ViewFramePartRect(view, part, r);
    if (RectContainsPoint(r, point)) return part;
  }
  return 0;
}

}  // namespace zova
