#include "ui/view_draw.h"

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace zova {
namespace {

class DrawTest : public UiTest {
 protected:
  Probe* Show(View* group, const char* name, const Rect& r, uint8_t fill) {
    auto* p = new Probe(name, r, nullptr, fill);
    GroupAdd(group, p);
    return p;
  }
};

TEST_F(DrawTest, TwoInvalidationsPostOnePaintAndPaintTheirUnion) {
  Probe* v = Show(ScreenRoot(), "v", MakeRect(0, 0, 20, 5), 'v');
  Pump();
  MarkDrawBuffer();
  ViewInvalidateRect(v, MakeRect(1, 1, 3, 2));
  ViewInvalidateRect(v, MakeRect(10, 3, 12, 4));
  EXPECT_EQ(PaintsQueued(), 1);
  Pump();
  // The union, (1,1)-(12,4): 11 x 3 cells, and nothing else.
  EXPECT_EQ(WrittenCells(), 33);
  EXPECT_TRUE(Written(1, 1));
  EXPECT_TRUE(Written(11, 3));
  EXPECT_FALSE(Written(0, 0));
  EXPECT_EQ(Char(5, 2), 'v');
}

TEST_F(DrawTest, OnlyTheInvalidatedCellsAreRedrawn) {
  Probe* v = Show(ScreenRoot(), "v", MakeRect(0, 0, 40, 10), 'v');
  Pump();
  MarkDrawBuffer();
  ViewInvalidateRect(v, MakeRect(5, 5, 8, 6));
  Pump();
  EXPECT_EQ(WrittenCells(), 3);
}

TEST_F(DrawTest, ARedrawLockPaintsNothingAndUnlockingRepaintsOnce) {
  Probe* v = Show(ScreenRoot(), "v", MakeRect(0, 0, 10, 3), 'v');
  Pump();
  const int before = v->draws;
  ViewLockRedraw(v, true);
  ViewRedraw(v);
  Pump();
  EXPECT_EQ(v->draws, before);
  ViewLockRedraw(v, false);
  EXPECT_EQ(PaintsQueued(), 1);
  Pump();
  EXPECT_EQ(v->draws, before + 1);
}

TEST_F(DrawTest, ARearViewPaintsOnlyWhatTheFrontViewLeaves) {
  auto* group = new Probe("g", MakeRect(0, 0, 40, 10), nullptr, ' ');
  GroupAdd(ScreenRoot(), group);
  Probe* back = Show(group, "back", MakeRect(0, 0, 20, 5), 'b');
  Probe* front = Show(group, "front", MakeRect(5, 1, 10, 3), 'f');
  front->options = kOptShadow;
  Pump();
  MarkDrawBuffer();
  ViewRedraw(back);
  Pump();
  // 20 x 5 less the front view (5 x 2); its shadow is kept dark.
  EXPECT_EQ(WrittenCells(), 90);
  EXPECT_FALSE(Written(6, 1));
  EXPECT_FALSE(Written(9, 2));
  EXPECT_EQ(Char(4, 1), 'b');
  EXPECT_EQ(Attr(10, 3), kShadowAttr);  // under the shadow, right and below
  EXPECT_EQ(Attr(11, 2), kShadowAttr);
  EXPECT_EQ(Attr(6, 3), back->attr);  // the shadow starts two columns right
}

TEST_F(DrawTest, ATransparentViewDoesNotHideWhatLiesBehind) {
  auto* group = new Probe("g", MakeRect(0, 0, 40, 10), nullptr, ' ');
  GroupAdd(ScreenRoot(), group);
  Probe* back = Show(group, "back", MakeRect(0, 0, 20, 5), 'b');
  Probe* glass = Show(group, "glass", MakeRect(2, 0, 6, 2), 'g');
  glass->options = kOptTransparent;
  Pump();
  MarkDrawBuffer();
  ViewRedraw(back);
  Pump();
  EXPECT_EQ(WrittenCells(), 100);  // also under the transparent view
  EXPECT_EQ(Row(0, 0, 8), "bbbbbbbb");
}

TEST_F(DrawTest, HidingAShadowedViewRepaintsItsShadowStrip) {
  Probe* back = Show(ScreenRoot(), "back", MakeRect(0, 0, 40, 10), 'b');
  Probe* win = Show(ScreenRoot(), "win", MakeRect(5, 2, 15, 6), 'w');
  win->options = kOptShadow;
  ViewRedraw(back);
  Pump();
  EXPECT_EQ(Attr(15, 6), kShadowAttr);
  EXPECT_EQ(Attr(6, 6), back->attr);  // column 5 and 6 of the row below stay light
  ViewHide(win);
  Pump();
  EXPECT_EQ(Row(2, 5, 12), "bbbbbbbbbbbb");
  EXPECT_EQ(Attr(15, 6), back->attr);
  EXPECT_EQ(Attr(16, 3), back->attr);
}

TEST_F(DrawTest, TheShadowListHoldsAtMost128Shadows) {
  auto* group = new Probe("g", MakeRect(0, 0, 80, 25), nullptr, ' ');
  GroupAdd(ScreenRoot(), group);
  std::vector<Probe*> kids;
  // 130 one-cell views, each with a shadow two cells right; the first
  // inserted ends up at the back.
  for (int i = 0; i < 130; ++i) {
    auto* p = new Probe("k", MakeRect((i % 20) * 4, (i / 20) * 3, (i % 20) * 4 + 1, (i / 20) * 3 + 1), nullptr, 'k');
    p->options = kOptShadow;
    GroupInsertAt(group, p, nullptr);
    kids.push_back(p);
  }
  ViewRedraw(group);
  Pump();
  for (int i = 0; i < 130; ++i) {
    const Rect b = ViewBounds(kids[size_t(i)]);
    EXPECT_EQ(Char(b.a.x, b.a.y), 'k') << i;  // every view is drawn
  }
  // The front-most 128 (inserted last) cast a shadow; the two at the back do not.
  const Rect last = ViewBounds(kids[129]);
  EXPECT_EQ(Attr(last.a.x + 2, last.a.y + 1), kShadowAttr);
  const Rect first = ViewBounds(kids[0]);
  EXPECT_NE(Attr(first.a.x + 2, first.a.y + 1), kShadowAttr);
}

TEST_F(DrawTest, CanvasTextCentresClearsAndKeepsBackgrounds) {
  Probe* v = Show(ScreenRoot(), "v", MakeRect(0, 0, 20, 3), 'x');
  Pump();
  Canvas* c = ViewDrawBegin(v, ViewExtent(v));
  ASSERT_NE(c, nullptr);
  c->attribute = 0x1E;
  CanvasDrawText(*c, MakeRect(0, 0, 10, 1), "\x03" "ab", false, false, -1);
  CanvasDrawText(*c, MakeRect(0, 1, 10, 2), "ab", false, true, -1);
  c->attribute = 0x0E | kAttrKeepBackground;
  CanvasDrawText(*c, MakeRect(0, 2, 10, 3), "ab", false, false, -1);
  ViewDrawEnd(v, c);
  EXPECT_EQ(Row(0, 0, 11), "    ab    x");  // 03h centres and is not drawn
  EXPECT_EQ(Row(1, 0, 11), "    ab    x");
  EXPECT_EQ(Row(2, 0, 11), "abxxxxxxxxx");  // only the text cells
  EXPECT_EQ(Attr(0, 2), 0x1E);              // the old background (1) kept
}

TEST_F(DrawTest, AFullyCoveredCanvasChangesNoCell) {
  Probe* back = Show(ScreenRoot(), "back", MakeRect(0, 0, 10, 5), 'b');
  Show(ScreenRoot(), "front", MakeRect(0, 0, 10, 5), 'f');
  Pump();
  MarkDrawBuffer();
  EXPECT_EQ(ViewDrawBegin(back, ViewExtent(back)), nullptr);
  ViewRedraw(back);
  Pump();
  EXPECT_EQ(WrittenCells(), 0);
}

TEST_F(DrawTest, AnInterruptedDrawingIsRepairedByTheNextPass) {
  Probe* v = Show(ScreenRoot(), "v", MakeRect(0, 0, 10, 3), 'v');
  Pump();
  Canvas* c = ViewDrawBegin(v, ViewExtent(v));
  ASSERT_NE(c, nullptr);  // left open, as by an exception
  EXPECT_EQ(CanvasNesting(), 1);
  CanvasFlushAll();
  EXPECT_EQ(CanvasNesting(), 0);
  const int before = v->draws;
  Pump();
  EXPECT_GT(v->draws, before);  // everything is painted again
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

TEST_F(DrawTest, AMovedWindowTakesItsCellsAlongAndTheOldPlaceIsRepainted) {
  Probe* back = Show(ScreenRoot(), "back", MakeRect(0, 0, 80, 25), 'b');
  Probe* win = Show(ScreenRoot(), "win", MakeRect(5, 2, 15, 6), 'w');
  win->options = kOptShadow;
  ViewRedraw(back);
  Pump();
  const int draws = win->draws;
  ViewMoveTo(win, 20, 10);
  Pump();
  EXPECT_EQ(win->draws, draws);  // copied on the screen, not drawn again
  EXPECT_EQ(Row(10, 20, 10), "wwwwwwwwww");
  EXPECT_EQ(Row(2, 5, 10), "bbbbbbbbbb");
  EXPECT_EQ(Attr(30, 11), kShadowAttr);  // the shadow moved along
  EXPECT_EQ(Attr(15, 3), back->attr);
  // Behind a view in front the copy is not safe: the window draws itself.
  Show(ScreenRoot(), "cover", MakeRect(18, 9, 24, 12), 'c');
  Pump();
  ViewMoveTo(win, 40, 10);
  Pump();
  EXPECT_GT(win->draws, draws);
  EXPECT_EQ(Row(10, 40, 10), "wwwwwwwwww");
}

TEST_F(DrawTest, TheCursorOfTheFocusedViewGoesToTheScreen) {
  Probe* v = Show(ScreenRoot(), "v", MakeRect(10, 5, 30, 8), ' ');
  v->options2 = kOpt2Selectable;
  v->state |= kStateCursor;
  ViewFocus(v);
  ViewSetCursor(v, 3, 1, nullptr);
  Pump();
  EXPECT_EQ(Screen.cursorPosition, uint16_t(6 << 8 | 13));
  EXPECT_TRUE(Screen.cursorShown);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

TEST_F(DrawTest, UncoveringGivesBackTheMiddleOfACoveredRect) {
  Canvas* c = CanvasBegin(MakeRect(0, 0, 10, 10), true);
  ASSERT_NE(c, nullptr);
  CanvasExcludeRect(*c, MakeRect(0, 0, 10, 10), 0);
  CanvasExcludeRect(*c, MakeRect(0, 0, 10, 10), 0);  // the same again: nothing new
  EXPECT_EQ(c->CoveredCount(), 1);
  CanvasExcludeRect(*c, MakeRect(2, 2, 4, 4), 0);
  EXPECT_EQ(c->CoveredCount(), 2);
  CanvasUncoverRect(*c, MakeRect(3, 3, 6, 5), 0);  // each loses its part inside
  CanvasFinishClip(*c);
  ASSERT_EQ(c->PieceCount(), 1);
  EXPECT_EQ(c->Piece(0), MakeRect(3, 3, 6, 5));
  EXPECT_EQ(c->clip, MakeRect(3, 3, 6, 5));
  CanvasEnd(c);
}

}  // namespace
}  // namespace zova
