/*
 * Resizes a docked view while its siblings give way within their size limits. GroupResizeDocked
 * first collects what the visible siblings allow, fits the wanted rect to that and applies it.
 * Siblings in front are then laid out again, or, around a fill child, those behind are pulled to
 * its edges. Every view's old place is recorded at the start, so that one invalidation at the end
 * covers all that moved.
 */
#include <algorithm>
#include <vector>

#include "ui/view.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

struct Limits {
  Point min;
  Point max;
};

Limits LimitsOf(View* view) {
  Limits l;
  view->GetSizeLimits(l.min, l.max);
  return l;
}

// The outer limit C and the inner limit L of a docked child's new rect.
struct DockLimits {
  // c supposes that the siblings shrink to their minimum, l that they grow to their maximum. The
  // new rect is cut to c and then widened to cover l.
  Rect c;
  Rect l;
};

void SiblingInFront(uint32_t anchor, const Limits& s, DockLimits& d) {
  switch (anchor) {
    case kAnchorTop:
      // A sibling in front docks after the child, on its inner side, so a top sibling limits the
      // child's lower edge. With rows 0-25 and a sibling of 1 to 5 rows, that edge is held between
      // 20 and 24. The floor of 0 covers a maximum larger than the area.
      d.c.b.y -= s.min.y;
      d.l.b.y = std::max(d.l.b.y - s.max.y, 0);
      break;
    case kAnchorBottom:
      d.c.a.y += s.min.y;
      d.l.a.y = std::min(d.l.a.y + s.max.y, d.c.b.y);
      break;
    case kAnchorLeft:
      d.c.b.x -= s.min.x;
      d.l.b.x = std::max(d.l.b.x - s.max.x, 0);
      break;
    case kAnchorRight:
      d.c.a.x += s.min.x;
      d.l.a.x = std::min(d.l.a.x + s.max.x, d.c.b.x);
      break;
    default: break;
  }
}

// The side a docked view faces: a sibling behind limits from the other side.
uint32_t OppositeAnchor(uint32_t anchor) {
  switch (anchor) {
    case kAnchorTop: return kAnchorBottom;
    case kAnchorBottom: return kAnchorTop;
    case kAnchorLeft: return kAnchorRight;
    case kAnchorRight: return kAnchorLeft;
    default: return anchor;
  }
}

// Siblings behind have docked already and lie on the child's outer side: one at the top limits the
// child's upper edge, which is the bottom case of SiblingInFront. Frame anchors count from the
// extent's edge, so several of them do not add up.
void SiblingBehind(uint32_t anchor, const Limits& s, const Rect& extent, DockLimits& d) {
  switch (anchor) {
    case kAnchorBottomFrame:
      d.c.b.y = std::min(d.c.b.y, extent.b.y - s.min.y);
      d.l.b.y = std::min(d.l.b.y, std::max(extent.b.y - s.max.y, 0));
      break;
    case kAnchorRightFrame:
      d.c.b.x = std::min(d.c.b.x, extent.b.x - s.min.x);
      d.l.b.x = std::min(d.l.b.x, std::max(extent.b.x - s.max.x, 0));
      break;
    default: SiblingInFront(OppositeAnchor(anchor), s, d); break;
  }
}

// Only the inner edge moves; the docked one stays. A bottom child at rows 23-25 with a minimum of
// 3 becomes 22-25.
void EnforceMinThickness(uint32_t anchor, const Point& min, Rect& r) {
  switch (anchor) {
    case kAnchorTop: r.b.y = std::max(r.b.y, r.a.y + min.y); break;
    case kAnchorBottom:
    case kAnchorBottomFrame: r.a.y = std::min(r.a.y, r.b.y - min.y); break;
    case kAnchorLeft: r.b.x = std::max(r.b.x, r.a.x + min.x); break;
    case kAnchorRight:
    case kAnchorRightFrame: r.a.x = std::min(r.a.x, r.b.x - min.x); break;
    default: break;
  }
}

// The area the child docks in, with its thickness taken from rect.
Rect DockedBounds(View* group, View* child, const Rect& rect) {
  Rect area;
  // Only siblings behind the child reduce this area, since those in front are placed after it. For
  // the frame anchors the far edge must be moved to the extent before the thickness is counted
  // back from it.
  GroupClientRect(group, child, area);
  const Rect extent = ViewExtent(group);
  switch (child->anchor) {
    case kAnchorTop: area.b.y = area.a.y + RectHeight(rect); break;
    case kAnchorBottomFrame: area.b.y = extent.b.y; [[fallthrough]];
    case kAnchorBottom: area.a.y = area.b.y - RectHeight(rect); break;
    case kAnchorLeft: area.b.x = area.a.x + RectWidth(rect); break;
    case kAnchorRightFrame: area.b.x = extent.b.x; [[fallthrough]];
    case kAnchorRight: area.a.x = area.b.x - RectWidth(rect); break;
    default: area = rect; break;
  }
  return area;
}

// A docked sibling behind a fill child follows the child's new edge.
void PullSibling(View* sibling, const Rect& child) {
  Rect r = ViewBounds(sibling);
  const Limits lim = LimitsOf(sibling);
  switch (sibling->anchor) {
    case kAnchorTop:
      r = MakeRect(child.a.x, r.a.y, child.b.x, child.a.y);
      // The edge touching the child is kept and the outer edge gives way. A sibling at rows 0-3
      // with a maximum of 4, pulled to a child starting at row 5, ends up at 1-5.
      r.a.y = r.b.y - std::clamp(RectHeight(r), lim.min.y, lim.max.y);
      break;
    case kAnchorBottom:
      r = MakeRect(child.a.x, child.b.y, child.b.x, r.b.y);
      r.b.y = r.a.y + std::clamp(RectHeight(r), lim.min.y, lim.max.y);
      break;
    case kAnchorLeft:
      r = MakeRect(r.a.x, child.a.y, child.a.x, child.b.y);
      r.a.x = r.b.x - std::clamp(RectWidth(r), lim.min.x, lim.max.x);
      break;
    case kAnchorRight:
      r = MakeRect(child.b.x, child.a.y, r.b.x, child.b.y);
      r.b.x = r.a.x + std::clamp(RectWidth(r), lim.min.x, lim.max.x);
      break;
    default: return;
  }
  ViewApplyBounds(sibling, r);
}

// The shadow is the rect shifted two columns right and one row down, so (5,2)-(15,6) grows to
// (5,2)-(17,7).
Rect WithShadow(const View* view, Rect r) {
  if (ViewHasShadow(view)) {
    Rect s = Moved(r, 2, 1);
    RectUnion(r, s);
  }
  return r;
}

}  // namespace

void GroupResizeDocked(View* group, View* child, Rect rect) {
  if (child->anchor == kAnchorFree) {
    GroupMoveChild(group, child, rect);
    return;
  }
  const int32_t index = ViewIndexOf(group, child);
  if (index < 0) return;
  const int32_t count = group->Count();
  // Indexed like the subviews, so their order and number must not change before the comparison at
  // the end.
  std::vector<Rect> before(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) before[size_t(i)] = ViewBounds(group->Subview(i));

  const Rect extent = ViewExtent(group);
  DockLimits d;
  GroupClientRect(group, DockCut::kNone, d.c);
  d.l = d.c;
  for (int32_t i = 0; i < count; ++i) {
    View* sibling = group->Subview(i);
    if (i == index || !(sibling->state & kStateVisible)) continue;
    // A fill sibling has no side of its own, so it is treated as docked like the child; this keeps
    // room for its minimum size.
    const uint32_t anchor = sibling->anchor == kAnchorFill ? child->anchor : sibling->anchor;
    const Limits lim = LimitsOf(sibling);
    if (i < index)
      SiblingInFront(anchor, lim, d);
    else
      SiblingBehind(anchor, lim, extent, d);
  }
  // Children on the frame anchors skip the sibling limits and only keep their minimum thickness.
  if (child->anchor <= kAnchorRight || child->anchor == kAnchorFill) {
    RectIntersect(rect, d.c);
    rect.a.x = std::min(rect.a.x, d.l.a.x);
    rect.a.y = std::min(rect.a.y, d.l.a.y);
    rect.b.x = std::max(rect.b.x, d.l.b.x);
    rect.b.y = std::max(rect.b.y, d.l.b.y);
  }
  // Runs after the sibling limits, so the child's own minimum wins where the two conflict.
  EnforceMinThickness(child->anchor, LimitsOf(child).min, rect);
  const Rect bounds = DockedBounds(group, child, rect);
  ViewApplyBounds(child, bounds);

  if (child->anchor == kAnchorFill) {
    for (int32_t i = index + 1; i < count; ++i) PullSibling(group->Subview(i), bounds);
  } else if ((child->state & kStateVisible) && index > 0) {
    LayoutRecord layout;
    layout.outer = extent;
    // The child already has its new bounds, so the free rect left behind the next sibling includes
    // the change. Zero deltas keep free siblings where they are.
    GroupClientRect(group, group->Subview(index - 1), layout.free);
    layout.dx = layout.dy = 0;
    for (int32_t i = index - 1; i >= 0; --i) ViewRelayout(group->Subview(i), layout);
  }

  Rect changed;
  for (int32_t i = 0; i < count; ++i) {
    const View* v = group->Subview(i);
    const Rect now = ViewBounds(v);
    if (now == before[size_t(i)]) continue;
    // Both places are needed: the old one to show what was covered, the new one to draw the view.
    // Subview bounds are already in the group's local coordinates, as ViewInvalidateRect takes
    // them.
    RectUnion(changed, WithShadow(v, before[size_t(i)]));
    RectUnion(changed, WithShadow(v, now));
  }
  ViewInvalidateRect(group, changed);
  if (group->options & kOptRepaintAtOnce) ViewPaintNow(group);
}

}  // namespace zova
