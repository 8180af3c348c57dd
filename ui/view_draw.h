#pragma once
// Views never draw directly: a change invalidates the smallest rectangle,
// the first mark posts one paint message, and the tree paints the marked
// area front to back through a clipped canvas, so each cell is written once.
#include "ui/canvas.h"
#include "ui/view.h"

namespace zova {

// False for a view outside the tree or an empty result.
bool ViewInvalidateRect(View* view, const Rect& rect);
void ViewInvalidatePart(View* view, int part);
void ViewRedrawRect(View* view, const Rect& rect);
void ViewRedraw(View* view);
void ViewPaintNow(View* view);
void ViewLockRedraw(View* view, bool lock);

// For drawing outside Draw: a canvas on rect (local) clipped to the visible
// part of the view, its subviews excluded; null when nothing is visible.
Canvas* ViewDrawBegin(View* view, const Rect& rect);
void ViewDrawEnd(View* view, Canvas* canvas);
// The content at rect is to appear moved by rect.a - from.
void ViewScrollRect(View* view, const Rect& rect, Point from);

bool ViewIsAreaObscured(const View* view, const Rect& rect, bool checkInvalid);
bool GroupIsAreaObscured(const View* group, const View* child, const Rect& rect, bool checkInvalid, bool recurse);

// The painting walk.
void ViewPaintInvalid(View* view, const Rect* rect, bool nested);
Canvas* ViewCanvasOpen(View* view, const Rect& rect, bool nested);
void ViewDrawTree(View* view, Canvas& canvas, bool drawNow);
void ViewDrawOwnPart(View* view, Canvas& canvas);
void GroupClipChildren(View* group, Canvas& canvas, bool draw, int32_t from, int32_t to, bool passDrawNow);

// Repainting as the tree changes.
void GroupUncover(View* group, View* child);
void GroupDrawChildNow(View* group, View* child);
void GroupRepaintChildArea(View* group, View* child, int32_t fromIndex);
void GroupMoveChild(View* group, View* child, const Rect& rect);

// The view's bounds with its shadow, in its owner's coordinates.
Rect ViewBoundsWithShadow(const View* view);

}  // namespace zova
