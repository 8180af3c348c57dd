#include "ui/rect.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

TEST(Rect, OperationsTable) {
  struct Case {
    const char* name;
    Rect r, o;
    Rect unite, intersect;
    bool intersects;
  } cases[] = {
      {"empty takes the other", Rect{}, MakeRect(2, 2, 3, 3), MakeRect(2, 2, 3, 3), Rect{}, false},
      {"disjoint", MakeRect(0, 0, 2, 2), MakeRect(5, 5, 6, 6), MakeRect(0, 0, 6, 6), Rect{}, false},
      {"touching edges do not overlap", MakeRect(0, 0, 2, 2), MakeRect(2, 0, 4, 2), MakeRect(0, 0, 4, 2), Rect{},
       false},
      {"overlap", MakeRect(0, 0, 4, 4), MakeRect(2, 1, 6, 3), MakeRect(0, 0, 6, 4), MakeRect(2, 1, 4, 3), true},
      {"negative coordinates", MakeRect(-3, -3, 1, 1), MakeRect(-1, -5, 2, 0), MakeRect(-3, -5, 2, 1),
       MakeRect(-1, -3, 1, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rect u = c.r;
    RectUnion(u, c.o);
    EXPECT_EQ(u, c.unite);
    Rect i = c.r;
    RectIntersect(i, c.o);
    EXPECT_EQ(i, c.intersect);
    EXPECT_EQ(RectIntersects(c.r, c.o), c.intersects);
  }
}

TEST(Rect, GrowMoveAndContain) {
  Rect r = MakeRect(2, 2, 6, 5);
  RectGrow(r, 1, 1);
  EXPECT_EQ(r, MakeRect(1, 1, 7, 6));
  RectGrow(r, -4, 0);  // shrinking past empty stores the empty rect
  EXPECT_EQ(r, Rect{});
  r = MakeRect(0, 0, 3, 2);
  RectMove(r, 5, -1);
  EXPECT_EQ(r, MakeRect(5, -1, 8, 1));
  EXPECT_TRUE(RectContainsPoint(r, {5, -1}));
  EXPECT_FALSE(RectContainsPoint(r, {8, 0}));  // b is exclusive
  EXPECT_TRUE(RectIsEmpty(MakeRect(3, 0, 3, 9)));
}

}  // namespace
}  // namespace zova
