#pragma once
// Operations on rectangles of cells. An empty result of an intersection or
// a shrink is always stored as (0, 0, 0, 0).
#include <cstdint>

#include "base/rect.h"

namespace zova {

inline bool operator==(const Point& p, const Point& q) { return p.x == q.x && p.y == q.y; }
inline bool operator==(const Rect& r, const Rect& o) { return r.a == o.a && r.b == o.b; }
inline int32_t RectWidth(const Rect& r) { return r.b.x - r.a.x; }
inline int32_t RectHeight(const Rect& r) { return r.b.y - r.a.y; }

inline Rect MakeRect(int32_t ax, int32_t ay, int32_t bx, int32_t by) { return Rect{{ax, ay}, {bx, by}}; }

Rect& RectAssign(Rect& r, int32_t ax, int32_t ay, int32_t bx, int32_t by);
bool RectIsEmpty(const Rect& r);
// An empty r takes o; otherwise the smallest rect holding both.
void RectUnion(Rect& r, const Rect& o);
void RectIntersect(Rect& r, const Rect& o);
void RectMove(Rect& r, int32_t dx, int32_t dy);
// Negative values shrink.
void RectGrow(Rect& r, int32_t dx, int32_t dy);
bool RectContainsPoint(const Rect& r, Point p);
bool RectIntersects(const Rect& r, const Rect& o);

// Value forms of the operations above, for expressions.
inline Rect Intersection(Rect r, const Rect& o) {
  RectIntersect(r, o);
  return r;
}
inline Rect Moved(Rect r, int32_t dx, int32_t dy) {
  RectMove(r, dx, dy);
  return r;
}
// r inside o (an empty r counts as inside).
bool RectInside(const Rect& r, const Rect& o);

}  // namespace zova
