#pragma once
// A rectangle of screen cells: a is the top-left corner, b the bottom-right
// one, exclusive; empty when a.x >= b.x or a.y >= b.y.
#include <cstdint>

namespace zova {

struct Point {
  int32_t x = 0, y = 0;
};

struct Rect {
  Point a, b;
};

}  // namespace zova
