#include "ui/rect.h"

#include <algorithm>

namespace zova {
namespace {

void EmptyToZero(Rect& r) {
  if (RectIsEmpty(r)) r = Rect{};
}

}  // namespace

Rect& RectAssign(Rect& r, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  r = MakeRect(ax, ay, bx, by);
  return r;
}

bool RectIsEmpty(const Rect& r) { return r.a.x >= r.b.x || r.a.y >= r.b.y; }

void RectUnion(Rect& r, const Rect& o) {
  if (RectIsEmpty(r)) {
    r = o;
    return;
  }
  r.a.x = std::min(r.a.x, o.a.x);
  r.a.y = std::min(r.a.y, o.a.y);
  r.b.x = std::max(r.b.x, o.b.x);
  r.b.y = std::max(r.b.y, o.b.y);
}

void RectIntersect(Rect& r, const Rect& o) {
  r.a.x = std::max(r.a.x, o.a.x);
  r.a.y = std::max(r.a.y, o.a.y);
  r.b.x = std::min(r.b.x, o.b.x);
  r.b.y = std::min(r.b.y, o.b.y);
  EmptyToZero(r);
}

void RectMove(Rect& r, int32_t dx, int32_t dy) {
  r.a.x += dx;
  r.b.x += dx;
  r.a.y += dy;
  r.b.y += dy;
}

void RectGrow(Rect& r, int32_t dx, int32_t dy) {
  r.a.x -= dx;
  r.a.y -= dy;
  r.b.x += dx;
  r.b.y += dy;
  EmptyToZero(r);
}

bool RectContainsPoint(const Rect& r, Point p) { return r.a.x <= p.x && p.x < r.b.x && r.a.y <= p.y && p.y < r.b.y; }

bool RectIntersects(const Rect& r, const Rect& o) {
  return r.a.x < o.b.x && o.a.x < r.b.x && r.a.y < o.b.y && o.a.y < r.b.y;
}

bool RectInside(const Rect& r, const Rect& o) {
  return RectIsEmpty(r) || (r.a.x >= o.a.x && r.a.y >= o.a.y && r.b.x <= o.b.x && r.b.y <= o.b.y);
}

}  // namespace zova
