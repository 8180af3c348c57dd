/*
 * Exercises the view tree and its layout on real View objects: list order and ownership, stacking,
 * size limits, docking, grow bits and frame hit testing. Most cases build a small group, call one
 * or two functions and compare indices, owners or bounds. GroupInsert puts each view at the front,
 * so views inserted one after another end up in reverse order unless kViewBack is passed. Subviews
 * that live on the stack are taken out of their group before it goes out of scope.
 */
#include "ui/view.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/ui_test_support.h"

namespace zova {
namespace {

// A view with fixed size limits.
class Limited : public View {
 public:
  Limited(const Rect& r, Point min, Point max) : View(r), min_(min), max_(max) {}
  void GetSizeLimits(Point& min, Point& max) override {
    min = min_;
    max = max_;
  }

 private:
  Point min_, max_;
};

class ViewTreeTest : public UiTest {};

TEST_F(ViewTreeTest, ConstructionCapsTheWidthButSetBoundsDoesNot) {
  View v(MakeRect(0, 0, 300, 2));
  EXPECT_EQ(v.size, (Point{256, 2}));
  // The view has no owner here, so it is visible without being exposed.
  EXPECT_EQ(v.state, kStateVisible);
  EXPECT_EQ(v.dragMode, kDragNone);
  v.SetBounds(MakeRect(0, 0, 300, 2));
  EXPECT_EQ(v.size, (Point{300, 2}));
}

TEST_F(ViewTreeTest, InsertionRefusesNilOwnedFullAndIteratedGroups) {
  View group(MakeRect(0, 0, 10, 10));
  EXPECT_FALSE(GroupInsertAt(&group, nullptr, nullptr));
  std::vector<View*> kids;
  for (int i = 0; i < kMaxSubviews; ++i) {
    kids.push_back(new View(MakeRect(0, 0, 1, 1)));
    ASSERT_TRUE(GroupInsertAt(&group, kids.back(), kViewBack));
  }
  View extra(MakeRect(0, 0, 1, 1));
  // The extra view has no owner and the group is not locked, so only the full list can cause this
  // refusal.
  EXPECT_FALSE(GroupInsertAt(&group, &extra, nullptr));
  EXPECT_EQ(group.Count(), kMaxSubviews);
  EXPECT_EQ(group.Subview(0), kids.front());  // inserted at the back, in order
  EXPECT_EQ(group.Subview(kMaxSubviews - 1), kids.back());
  View other(MakeRect(0, 0, 10, 10));
  EXPECT_FALSE(GroupInsertAt(&other, kids[3], nullptr));  // already owned
  // Raising the lock by hand has the effect of a running iteration. It is lowered again so that
  // the next insertion, with the same arguments, shows the lock was the only obstacle.
  ++other.iterationLock;
  EXPECT_FALSE(GroupInsertAt(&other, &extra, nullptr));
  --other.iterationLock;
  EXPECT_TRUE(GroupInsertAt(&other, &extra, nullptr));
  // `other` is destroyed before `extra`, as it was declared later, so the stack view must leave it
  // first.
  ViewRemoveFromOwner(&extra);
}

TEST_F(ViewTreeTest, RemovingDuringIterationLeavesTheViewUntilLater) {
  auto* group = new View(MakeRect(0, 0, 20, 10));
  GroupInsert(ScreenRoot(), group);
  View* a = GroupInsert(group, new View(MakeRect(0, 0, 2, 2)));
  // Inserted at the front, b takes index 0 and pushes a to 1, the index expected after the refused
  // removals.
  View* b = GroupInsert(group, new View(MakeRect(2, 0, 4, 2)));
  ViewForEachUntil(group, [&](View* v) {
    GroupRemove(group, a);
    // False for a real view keeps the walk going, so the removal is tried once for each of the two
    // subviews.
    return v == nullptr;
  });
  EXPECT_EQ(ViewIndexOf(group, a), 1);
  EXPECT_EQ(a->owner, group);
  GroupRemove(group, a);
  EXPECT_EQ(ViewIndexOf(group, a), -1);
  EXPECT_EQ(a->owner, nullptr);
  EXPECT_EQ(group->Subview(0), b);
  // A removed view no longer belongs to the group, so the test has to free it.
  delete a;
}

TEST_F(ViewTreeTest, DestroyingAGroupFreesItsSubviewsAndLeavesTheTree) {
  auto* group = new View(MakeRect(0, 0, 20, 10));
  GroupInsert(ScreenRoot(), group);
  View* child = GroupInsert(group, new View(MakeRect(0, 0, 2, 2)));
  EXPECT_TRUE(ViewIsInTree(child));
  ViewDestroy(group);
  EXPECT_EQ(ScreenRoot()->Count(), 0);
  EXPECT_FALSE(ViewIsInTree(child));  // compared, never followed
}

TEST_F(ViewTreeTest, BringToFrontStopsBehindStayOnTopAndLinkedWindows) {
  View* root = ScreenRoot();
  auto* back = new View(MakeRect(0, 0, 5, 5));
  auto* top = new View(MakeRect(0, 0, 5, 5));
  top->options2 = kOpt2StayOnTop;
  auto* dialog = new View(MakeRect(0, 0, 5, 5));
  GroupInsert(root, back);
  GroupInsert(root, dialog);
  GroupInsert(root, top);  // top, dialog, back
  // The link is set by hand because GroupInsertAt fills in linkedWindow only for groups other than
  // the screen root.
  dialog->linkedWindow = back;
  ViewBringToFront(back);
  EXPECT_EQ(ViewIndexOf(root, back), 2);  // never passes its own dialog
  dialog->linkedWindow = nullptr;
  // From index 2 the view now passes the dialog at 1 and stops there, since the view at 0 stays on
  // top and this one does not.
  ViewBringToFront(back);
  EXPECT_EQ(ViewIndexOf(root, back), 1);  // just behind the stay-on-top view
  EXPECT_EQ(ViewIndexOf(root, top), 0);
}

TEST_F(ViewTreeTest, ReorderToTheBackAndInFrontOfASibling) {
  View group(MakeRect(0, 0, 10, 10));
  View a(MakeRect(0, 0, 1, 1)), b(MakeRect(0, 0, 1, 1)), c(MakeRect(0, 0, 1, 1));
  for (View* v : {&c, &b, &a}) GroupInsert(&group, v);  // a, b, c
  GroupReorder(&group, &b, kViewBack);  // the second-to-last view goes to the back too
  EXPECT_EQ(ViewIndexOf(&group, &b), 2);
  // The order is a, c, b at this point; a is at 0, ahead of b, so the target needs no correction
  // and the result is b, a, c.
  GroupReorder(&group, &b, &a);
  EXPECT_EQ(ViewIndexOf(&group, &b), 0);
  // Here a is at 1 and b at 0, so the target is 1 - 1 = 0, equal to the present index, and nothing
  // moves.
  GroupReorder(&group, &b, &a);  // already right in front of it
  EXPECT_EQ(ViewIndexOf(&group, &b), 0);
  for (View* v : {&a, &b, &c}) ViewRemoveFromOwner(v);
}

TEST_F(ViewTreeTest, LocateKeepsTheSizeWithinTheLimits) {
  Limited v(MakeRect(0, 0, 10, 3), {8, 2}, {20, 4});
  // The request is 2 wide and 8 tall. The limits make it 8 by 4 and the origin stays, which gives
  // 5 + 8 = 13 and 1 + 4 = 5.
  ViewLocate(&v, MakeRect(5, 1, 7, 9));  // too narrow and too tall
  EXPECT_EQ(ViewBounds(&v), MakeRect(5, 1, 13, 5));
}

TEST_F(ViewTreeTest, DockedSubviewsShareTheClientAreaInOrder) {
  View group(MakeRect(0, 0, 30, 12));
  group.options = kOptFrame;
  auto add = [&](uint32_t anchor, int w, int h) {
    auto* v = new View(MakeRect(0, 0, w, h));
    v->anchor = anchor;
    GroupInsertAt(&group, v, kViewBack);
    return v;
  };
  // Laid out from the back: the last inserted is laid out first.
  View* fill = add(kAnchorFill, 1, 1);
  View* left = add(kAnchorLeft, 4, 1);
  View* bottom = add(kAnchorBottom, 1, 2);
  View* top = add(kAnchorTop, 1, 1);
  View* vbar = add(kAnchorRightFrame, 1, 1);
  // The frame leaves (1, 1) to (29, 11). The bar sits on frame column 29 and takes none of that;
  // the top view takes row 1, the bottom view rows 9 and 10, the left view columns 1 to 4, and the
  // fill view gets the rest.
  ViewApplyBounds(&group, MakeRect(0, 0, 30, 12));
  EXPECT_EQ(ViewBounds(vbar), MakeRect(29, 1, 30, 11));
  EXPECT_EQ(ViewBounds(top), MakeRect(1, 1, 29, 2));
  EXPECT_EQ(ViewBounds(bottom), MakeRect(1, 9, 29, 11));
  EXPECT_EQ(ViewBounds(left), MakeRect(1, 2, 5, 9));
  EXPECT_EQ(ViewBounds(fill), MakeRect(5, 2, 29, 9));
  Rect free;
  GroupClientRect(&group, DockCut::kAll, free);
  EXPECT_EQ(free, MakeRect(5, 2, 29, 9));
  GroupClientRect(&group, left, free);  // only the views behind left
  EXPECT_EQ(free, MakeRect(1, 2, 29, 9));

  ViewSetVisible(bottom, false);
  // Inside the frame there is now (1, 1) to (39, 13). The two rows of the hidden bottom view go to
  // the left and fill views, which therefore reach down to 13.
  ViewApplyBounds(&group, MakeRect(0, 0, 40, 14));  // a hidden view takes no room
  EXPECT_EQ(ViewBounds(left), MakeRect(1, 2, 5, 13));
  EXPECT_EQ(ViewBounds(fill), MakeRect(5, 2, 39, 13));
  while (group.Count()) ViewDestroy(group.Subview(0));
}

TEST_F(ViewTreeTest, FreeSubviewsFollowTheirGrowBits) {
  View group(MakeRect(0, 0, 20, 10));
  // The group grows by 5 columns and 3 rows. In the third case left and top hold while the right
  // edge goes from 6 to 11 and the bottom from 4 to 7; in the last one the x range 2 to 6 moves to
  // 7 to 11.
  struct Case {
    uint32_t grow;
    Rect after;
  } cases[] = {
      {0, MakeRect(2, 2, 6, 4)},
      {kGrowKeepLeft | kGrowKeepTop, MakeRect(2, 2, 6, 4)},
      {kGrowKeepLeft | kGrowRight | kGrowKeepTop | kGrowBottom, MakeRect(2, 2, 11, 7)},
      {kGrowKeepTop, MakeRect(7, 2, 11, 4)},  // no keep-left bit: both x edges move
  };
  for (const Case& c : cases) {
    View child(MakeRect(2, 2, 6, 4));
    child.grow = c.grow;
    GroupInsert(&group, &child);
    ViewApplyBounds(&group, MakeRect(0, 0, 25, 13));
    EXPECT_EQ(ViewBounds(&child), c.after) << "grow " << c.grow;
    // The child leaves before the group shrinks back, so each case starts from the same group size
    // with a fresh child.
    ViewRemoveFromOwner(&child);
    ViewApplyBounds(&group, MakeRect(0, 0, 20, 10));
  }
}

TEST_F(ViewTreeTest, FramePartsAndClientRect) {
  View w(MakeRect(0, 0, 10, 6));
  w.options = kOptFrame | kOptMenuRow;
  struct Case {
    Point p;
    int part;
  } cases[] = {{{0, 0}, kPartTopLeft},  {{9, 0}, kPartTopRight}, {{0, 5}, kPartBottomLeft},
               {{9, 5}, kPartBottomRight}, {{4, 0}, kPartTopEdge}, {{0, 3}, kPartLeftEdge},
               {{9, 3}, kPartRightEdge}, {{4, 5}, kPartBottomEdge}, {{4, 1}, kPartMenuRow},
               {{4, 3}, 0}};
  for (const Case& c : cases) EXPECT_EQ(ViewFramePartAt(&w, c.p), c.part) << c.p.x << "," << c.p.y;
  Rect client;
  // The frame reduces 10 by 6 to (1, 1) to (9, 5), and the menu row then takes row 1.
  w.GetClientRect(client);
  EXPECT_EQ(client, MakeRect(1, 2, 9, 5));
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

TEST_F(ViewTreeTest, ResizingADockedViewMovesItsNeighbours) {
  auto* group = new View(MakeRect(0, 0, 40, 20));
  GroupAdd(ScreenRoot(), group);
  auto add = [&](uint32_t anchor, int w, int h) {
    auto* v = new Limited(MakeRect(0, 0, w, h), {1, 2}, {40, 20});
    v->anchor = anchor;
    // Going in at the back puts the top view behind the fill view, so it is laid out first and the
    // fill view gets what remains.
    GroupInsertShow(group, v, kViewBack);
    return v;
  };
  View* fill = add(kAnchorFill, 1, 1);
  View* top = add(kAnchorTop, 1, 5);
  // Applying the unchanged extent runs the layout once, so that both views hold their docked
  // places before the resizing starts.
  ViewApplyBounds(group, ViewExtent(group));
  ASSERT_EQ(ViewBounds(top), MakeRect(0, 0, 40, 5));
  ViewLocate(top, MakeRect(0, 0, 40, 8));  // taller: the fill view gives way
  EXPECT_EQ(ViewBounds(top), MakeRect(0, 0, 40, 8));
  EXPECT_EQ(ViewBounds(fill), MakeRect(0, 8, 40, 20));
  ViewLocate(top, MakeRect(0, 0, 40, 1));  // below its minimum of 2 rows
  EXPECT_EQ(ViewBounds(top), MakeRect(0, 0, 40, 2));
  EXPECT_EQ(ViewBounds(fill), MakeRect(0, 2, 40, 20));
}

}  // namespace
}  // namespace zova
