/*
 * Maintains the ordered subview lists, in which index 0 is the front and the last index the back.
 * Inserting, removing and reordering touch a list only while the group's iterationLock is zero,
 * and they keep owner, linkedWindow and current in step with it. GroupInsertAt changes the
 * structure alone; GroupInsertShow adds the display step for an exposed group.
 */
#include <algorithm>

#include "ui/events.h"
#include "ui/screen_view.h"
#include "ui/view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {


// The sought view is only compared, never read, so the pointer may belong to a view that has been
// destroyed.
bool IsIn(const View* root, const View* view) {
  if (root == view) return true;
  for (int32_t i = 0; i < root->Count(); ++i)
    if (IsIn(root->Subview(i), view)) return true;
  return false;
}

void PurgeSubtree(View* view) {
  UiPurgeQueuedFor(view);
  for (int32_t i = 0; i < view->Count(); ++i) PurgeSubtree(view->Subview(i));
}

// Moves forward one place at a time until the sibling ahead is linked to this view or, unless this
// view stays on top itself, is a stay-on-top one.
int32_t FrontTarget(View* group, View* view, int32_t index) {
  const bool onTop = view->options2 & kOpt2StayOnTop;
  while (index > 0) {
    const View* sibling = group->Subview(index - 1);
    if (sibling->linkedWindow == view) break;
    if (!onTop && (sibling->options2 & kOpt2StayOnTop)) break;
    --index;
  }
  return index;
}

}  // namespace

bool ViewIsInTree(const View* view) { return view && IsIn(ScreenRoot(), view); }

int32_t ViewIndexOf(const View* group, const View* view) {
  if (!group || !view) return -1;
  for (int32_t i = 0; i < group->Count(); ++i)
    if (group->Subview(i) == view) return i;
  return -1;
}

bool GroupInsertAt(View* group, View* view, View* before) {
  if (!view || view->owner || group->iterationLock > 0 || group->Count() >= kMaxSubviews) return false;
  int32_t index = 0;
  if (before == kViewBack)
    index = group->Count();
  else if (before)
    index = std::max(ViewIndexOf(group, before), 0);
  if (!group->subviews_.DynArrayInsert(index, &view)) return false;
  view->owner = group;
  if (group != ScreenRoot()) view->linkedWindow = group;
  if (index == 0 && !(group->state & kStateExposed) && ViewCanSelect(view)) ViewSetCurrent(group, view, false);
  return true;
}

View* GroupInsert(View* group, View* view) {
  GroupInsertAt(group, view, nullptr);
  return view;
}

bool GroupInsertShow(View* group, View* view, View* before) {
  if (!GroupInsertAt(group, view, before)) return false;
  if ((group->state & kStateExposed) && (view->state & kStateVisible))
    GroupShowChild(group, view, view->options2 & kOpt2TopOnSelect);
  return true;
}

View* GroupAdd(View* group, View* view) {
  GroupInsertShow(group, view, nullptr);
  return view;
}

void DesktopInsert(View* view) {
  if (UiInitialised()) GroupAdd(ScreenRoot(), view);
}

void GroupRemove(View* group, View* view) {
  if (!group || !view) return;
  const bool inTree = ViewIsInTree(group);
  // Kept for the end of the function, where the visible bit is set again so that a later
  // GroupInsertShow displays the view.
  const bool shown = view->owner == group && (view->state & kStateExposed);
  if (shown) GroupUncover(group, view);
  if (inTree) {
    UiReleaseCaptureWithin(view);
    PurgeSubtree(view);
  }
  if (group->current == view) {
    group->current = nullptr;
    if (!shown) ViewSetState(view, kStateSelected | kStateFocused, false);
  }
  const int32_t index = ViewIndexOf(group, view);
  // Under an iteration lock the view stays listed and owned, though it is no longer current; the
  // call has to be repeated after the iteration.
  if (group->iterationLock > 0 || index < 0) return;
  DynArray& list = group->subviews_;
  list.DynArrayDelete(index);
  if (list.Count() % kSubviewStep == 0) list.DynArraySetCapacity(list.Count());
  if (view->owner == group) view->owner = nullptr;
  if (view->linkedWindow == group) view->linkedWindow = nullptr;
  if (shown) view->state |= kStateVisible;
  // Views at the top level may still be linked to the removed one, and these links would dangle
  // once it is destroyed.
  if (group == ScreenRoot())
    for (int32_t i = 0; i < group->Count(); ++i)
      if (View* top = group->Subview(i); top->linkedWindow == view) top->linkedWindow = nullptr;
}

void ViewRemoveFromOwner(View* view) {
  if (view && view->owner) GroupRemove(view->owner, view);
}

// The view's final index: in front of `before`, at the back, or as far to
// the front as its stacking allows.
void GroupReorder(View* group, View* view, View* before) {
  const int32_t count = group->Count();
  if (count < 2 || group->iterationLock > 0) return;
  const int32_t index = ViewIndexOf(group, view);
  if (index < 0) return;
  int32_t target;
  if (!before) {
    target = FrontTarget(group, view, index);
  } else if (before == kViewBack) {
    target = count - 1;
  } else {
    const int32_t at = ViewIndexOf(group, before);
    if (at < 0) return;
    // Deleting the entry first shifts those behind it down by one. In a, b, c, moving a before c
    // finds c at 2, so the target is 1 and the result b, a, c.
    target = at > index ? at - 1 : at;
  }
  if (target == index) return;
  DynArray& list = group->subviews_;
  list.DynArrayDelete(index);
  list.DynArrayInsert(target, &view);
  if (group->state & kStateExposed) GroupRepaintChildArea(group, view, std::min(index, target));
}

void ViewBringToFront(View* view) {
  if (view->owner) GroupReorder(view->owner, view, nullptr);
}

void ViewSelectFront(View* view, bool front) {
  if (front) ViewBringToFront(view);
  ViewFocus(view);
}

void ViewFocusFront(View* view) { ViewSelectFront(view, true); }

}  // namespace zova
