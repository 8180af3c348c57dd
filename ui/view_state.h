#pragma once
// State changes that carry visibility, exposure, selection, focus and
// enabling through the tree, and keyboard navigation among subviews.
#include <cstdint>

#include "ui/view.h"

namespace zova {

void ViewSetState(View* view, uint16_t bits, bool on);
// The same, only for a view in the tree.
void ViewSetStateDeep(View* view, uint16_t bits, bool on);
inline void ViewSetStateChecked(View* view, uint16_t bits, bool on) { ViewSetStateDeep(view, bits, on); }
// 0 for a view outside the tree.
uint16_t ViewGetStateChecked(const View* view);
bool ViewIsExposed(const View* view);
bool ViewIsVisible(const View* view);
bool ViewIsEnabled(const View* view);
// Neither the view nor an owner up to the root is disabled; false outside
// the tree.
bool ViewIsEnabledChain(const View* view);
bool ViewIsFocusedLeaf(const View* view);

bool ViewCanSelect(const View* view);
bool GroupCanSelectChild(const View* group, const View* view);
void ViewSetCurrent(View* group, View* view, bool byMouse);
void ViewFocus(View* view);
void ViewSelectUp(View* view);
void GroupSelectNext(View* group, bool backwards);
// The next selectable subview in the direction of the key, or null.
View* GroupFindNext(View* group, View* from, uint16_t key, bool wrap);
// The view at the end of the focus chain from the root.
View* UiFocusedView();

// Stores the cursor; a focused, exposed view that shows a cursor moves the
// screen cursor there (through canvas, or a one-cell drawing of its own).
void ViewSetCursor(View* view, int32_t x, int32_t y, Canvas* canvas);

}  // namespace zova
