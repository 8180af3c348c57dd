/*
 * Shows, hides, moves and lays out views. ViewApplyBounds sets a view's bounds and then passes one
 * LayoutRecord through its subviews from back to front; each visible docked child cuts its strip
 * off the record's free rect before the next is placed. ViewRelayout calls ViewApplyBounds for the
 * child in turn, so a change of size travels down the tree. Requests from outside enter through
 * ViewLocate, which asks the owner before anything moves.
 */
#include <algorithm>

#include "ui/events.h"
#include "ui/view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

// Docked strips are left out on purpose: the change in this size drives the free children, which
// should follow the view itself and not a docked sibling.
Point ClientSize(const View* view) {
  Rect r;
  GroupClientRect(view, DockCut::kNone, r);
  return {RectWidth(r), RectHeight(r)};
}

// A range test, so it depends on the numeric order of the anchor constants.
bool IsDocked(const View* view) { return view->anchor >= kAnchorTop && view->anchor <= kAnchorFill; }

// One axis of a free child following its owner: keep moves nothing, keep
// with grow moves the far edge, neither moves both edges.
void FollowAxis(int32_t& a, int32_t& b, bool keep, bool growFar, int32_t d) {
  // With a = 10, b = 20 and d = 5, keep gives 10-20, keep with grow 10-25, and no keep 15-25
  // whatever growFar says.
  if (!keep) a += d;
  if (!keep || growFar) b += d;
}

// The place of a docked child in the rect r, with the outer rect for the
// anchors that include the frame.
Rect DockedPlace(const View* child, const Rect& r, const Rect& outer) {
  // Only the thickness comes from the child; its length follows r. A fill child takes all of r.
  const int32_t w = child->size.x;
  const int32_t h = child->size.y;
  switch (child->anchor) {
    case kAnchorTop: return MakeRect(r.a.x, r.a.y, r.b.x, r.a.y + h);
    case kAnchorBottom: return MakeRect(r.a.x, r.b.y - h, r.b.x, r.b.y);
    case kAnchorLeft: return MakeRect(r.a.x, r.a.y, r.a.x + w, r.b.y);
    case kAnchorRight: return MakeRect(r.b.x - w, r.a.y, r.b.x, r.b.y);
    case kAnchorBottomFrame: return MakeRect(r.a.x, outer.b.y - h, r.b.x, outer.b.y);
    case kAnchorRightFrame: return MakeRect(outer.b.x - w, r.a.y, outer.b.x, r.b.y);
    default: return r;
  }
}

}  // namespace

void ViewSetVisible(View* view, bool visible) {
  View* owner = view->owner;
  if (!visible) {
    ViewHide(view);
    return;
  }
  if (view->state & kStateVisible) return;
  // Under an owner that is not exposed only the flag is set, with no layout and no painting.
  if (!owner || !(owner->state & kStateExposed)) {
    view->state |= kStateVisible;
    return;
  }
  ViewSetState(view, kStateVisible, true);
  if (view->state & kStateExposed) GroupShowChild(owner, view, view->options2 & kOpt2TopOnSelect);
}

void ViewHide(View* view) {
  if ((view->state & kStateExposed) && view->owner) {
    // GroupUncover runs while the view still counts as visible and exposed; both flags are cleared
    // together afterwards.
    GroupUncover(view->owner, view);
    ViewSetState(view, kStateVisible | kStateExposed, false);
  } else {
    ViewSetState(view, kStateVisible, false);
  }
}

// The bounds are settled before the child is drawn, so it first appears at its final place.
void GroupShowChild(View* group, View* view, bool select) {
  if (!(group->state & kStateExposed) || !(view->state & kStateVisible)) return;
  if (IsDocked(view)) {
    Rect client;
    group->GetClientRect(client);
    const Rect outer = ViewExtent(group);
    // client is also passed as the outer rect, so for a frame anchor it must first reach the
    // extent's edge. In a framed group 10 high b.y goes from 9 to 10, and a bar one row high lands
    // on row 9.
    if (view->anchor == kAnchorBottomFrame) client.b.y = outer.b.y;
    if (view->anchor == kAnchorRightFrame) client.b.x = outer.b.x;
    ViewApplyBounds(view, DockedPlace(view, client, client));
  } else {
    // Applying the same bounds again still places the docked subviews afresh; free ones stay put
    // because the client size does not change.
    ViewApplyBounds(view, ViewBounds(view));
  }
  ViewSetState(view, kStateExposed, true);
  GroupDrawChildNow(group, view);
  if (select && ViewCanSelect(view)) ViewSetCurrent(group, view, false);
  ViewRedraw(view);
}

void ViewMoveTo(View* view, int32_t x, int32_t y) {
  const Rect r = MakeRect(x, y, x + view->size.x, y + view->size.y);
  if (view->owner)
    GroupMoveChild(view->owner, view, r);
  else
    view->SetBounds(r);
}

void ViewLocate(View* view, Rect rect) {
  Point min, max;
  view->GetSizeLimits(min, max);
  // std::clamp needs its upper bound to be no less than the lower one, hence the inner max: a
  // minimum of 10 with a maximum of 5 gives 10. The top left corner stays and the far edges give
  // way.
  rect.b.x = rect.a.x + std::clamp(RectWidth(rect), min.x, std::max(min.x, max.x));
  rect.b.y = rect.a.y + std::clamp(RectHeight(rect), min.y, std::max(min.y, max.y));
  if (rect == ViewBounds(view)) return;
  if (!(view->state & kStateExposed) || !view->owner) {
    ViewApplyBounds(view, rect);
    return;
  }
  // The owner gets a pointer to this local request, valid only during the call, and may change the
  // rect. What it leaves different from the current bounds is applied afterwards; the owner is
  // tested again since the handler may have detached the view.
  BoundsRequest request{view, rect};
  UiMessage(view->owner, kEventMessage, kViewMsgBoundsRequest, reinterpret_cast<uintptr_t>(&request));
  if (request.rect != ViewBounds(view) && view->owner) GroupResizeDocked(view->owner, view, request.rect);
}

void ViewGrowBounds(View* view, int32_t dax, int32_t day, int32_t dbx, int32_t dby) {
  Rect r = ViewBounds(view);
  r.a.x += dax;
  r.a.y += day;
  r.b.x += dbx;
  r.b.y += dby;
  ViewLocate(view, r);
}

void ViewApplyBounds(View* view, const Rect& rect) {
  // Must be read before SetBounds, as dx and dy are the new client size less this one. A client
  // area going from 20 to 25 columns gives dx = 5.
  const Point oldClient = ClientSize(view);
  view->SetBounds(rect);
  if (view->options & kOptFrame) ViewInvalidatePart(view, kPartAllFrame);
  LayoutRecord layout;
  layout.outer = ViewExtent(view);
  GroupClientRect(view, DockCut::kNone, layout.free);
  layout.dx = RectWidth(layout.free) - oldClient.x;
  layout.dy = RectHeight(layout.free) - oldClient.y;
  for (int32_t i = view->Count() - 1; i >= 0; --i) ViewRelayout(view->Subview(i), layout);
}

void ViewRelayout(View* child, LayoutRecord& layout) {
  Rect& f = layout.free;
  Rect r = ViewBounds(child);
  if (child->anchor == kAnchorFree) {
    const uint32_t g = child->grow;
    if (g == 0) return;
    FollowAxis(r.a.x, r.b.x, g & kGrowKeepLeft, g & kGrowRight, layout.dx);
    FollowAxis(r.a.y, r.b.y, g & kGrowKeepTop, g & kGrowBottom, layout.dy);
    if (r != ViewBounds(child)) ViewApplyBounds(child, r);
    return;
  }
  r = DockedPlace(child, f, layout.outer);
  ViewApplyBounds(child, r);
  // A hidden docked child is given its place but takes no strip. With the free rect at rows 0-25,
  // a visible top bar one row high leaves rows 1-25 to the children after it.
  if (!(child->state & kStateVisible)) return;
  switch (child->anchor) {
    case kAnchorTop: f.a.y = r.b.y; break;
    case kAnchorBottom: f.b.y = r.a.y; break;
    case kAnchorLeft: f.a.x = r.b.x; break;
    case kAnchorRight: f.b.x = r.a.x; break;
    case kAnchorBottomFrame: f.b.y = std::min(f.b.y, r.a.y); break;
    case kAnchorRightFrame: f.b.x = std::min(f.b.x, r.a.x); break;
    default: break;
  }
}

}  // namespace zova
