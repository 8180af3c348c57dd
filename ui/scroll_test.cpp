#include "ui/scroller.h"

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace zova {
namespace {

// Records the notifications of its bars.
class BarOwner : public View {
 public:
  BarOwner() : View(MakeRect(0, 0, 40, 20)) { eventMask = kEventCommand; }
  void OnEvent(UiEvent& e) override {
    const ScrollBarNote* note = EventPayload<kCmdVScrollChanged>(e);
    notes.push_back({e.code(), note->code, note->value});
    UiEventClear(e, this);
  }
  struct Note {
    uint16_t command;
    int16_t code;
    int32_t value;
    bool operator==(const Note&) const = default;
  };
  std::vector<Note> notes;
};

class ScrollBarTest : public UiTest {
 protected:
  ScrollBarTest() {
    owner = new BarOwner;
    GroupAdd(ScreenRoot(), owner);
    bar = new ScrollBar(MakeRect(0, 19, 20, 20), kBarHorizontal);
    bar->anchor = kAnchorFree;
    GroupAdd(owner, bar);
    Pump();
  }
  BarOwner* owner;
  ScrollBar* bar;
};

TEST_F(ScrollBarTest, ParametersAreClampedAndUnchangedOnesDoNotRedraw) {
  ScrollBarSetParams(bar, 50, 10, 1);
  EXPECT_EQ(bar->value, 10);
  ScrollBarSetParams(bar, 3, -5, 1);
  EXPECT_EQ(bar->max, 0);
  EXPECT_EQ(bar->value, 0);
  Pump();
  ScrollBarSetParams(bar, 0, 0, 1);
  EXPECT_EQ(PaintsQueued(), 0);
  ScrollBarSetParams(bar, 0, 4, 1);
  EXPECT_EQ(PaintsQueued(), 1);
}

TEST_F(ScrollBarTest, ThumbSizeAndOffsetFollowTheRange) {
  struct Case {
    int32_t max, page, value;
    int32_t thumb, offset;
  } cases[] = {
      {100, 10, 0, 1, 0},   // 10 x 18 / 111
      {8, 10, 0, 9, 0},     // 10 x 18 / 19
      {1000, 10, 1, 1, 1},  // the thumb leaves the start at once
      {1000, 10, 999, 1, 16},
      {1000, 10, 1000, 1, 17},  // only the end value reaches the end
      {0, 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ScrollBarSetParams(bar, c.value, c.max, c.page);
    const ScrollBar::Layout l = bar->Measure(bar->value);
    EXPECT_EQ(l.track, 18);
    EXPECT_EQ(l.thumb, c.thumb) << c.max << "/" << c.page;
    EXPECT_EQ(l.offset, c.offset) << c.value;
  }
}

TEST_F(ScrollBarTest, KeysAndClicksBecomeNotificationsUnlessThereIsNothingToScroll) {
  ViewFocus(bar);
  UiEvent right = KeyEvent(kKeyRight);
  bar->OnEvent(right);
  EXPECT_TRUE(owner->notes.empty());  // max 0: silent
  ScrollBarSetParams(bar, 0, 100, 10);
  UiEvent key = KeyEvent(0x4D04);  // Ctrl+Right
  bar->OnEvent(key);
  EXPECT_EQ(key.kind, kEventNone);
  EventPost(MouseEvent(kEventMouseAuto, 15, 19));  // still on the track after the thumb
  EventPost(MouseEvent(kEventMouseAuto, 5, 5));    // elsewhere: nothing
  EventPost(MouseEvent(kEventMouseUp, 15, 19, 0));
  UiEvent down = MouseEvent(kEventMouseDown, 15, 19);
  bar->OnEvent(down);
  using N = BarOwner::Note;
  const std::vector<N> expected = {{kCmdHScrollChanged, kBarPageForward, 0}, {kCmdHScrollChanged, kBarPageForward, 0},
                                   {kCmdHScrollChanged, kBarPageForward, 0}, {kCmdHScrollChanged, kBarMouseDone, 0}};
  EXPECT_EQ(owner->notes, expected);
}

TEST_F(ScrollBarTest, DraggingTheThumbReportsPositionsAndTheRelease) {
  ScrollBarSetParams(bar, 0, 17, 1);  // the thumb moves one cell per position
  EventPost(MouseEvent(kEventMouseMove, 5, 19));
  EventPost(MouseEvent(kEventMouseAuto, 30, 19));  // past the end (a second move would coalesce)
  EventPost(MouseEvent(kEventMouseUp, 30, 19, 0));
  UiEvent down = MouseEvent(kEventMouseDown, 1, 19);
  bar->OnEvent(down);
  using N = BarOwner::Note;
  const std::vector<N> expected = {{kCmdHScrollChanged, kBarThumbDragged, 4},
                                   {kCmdHScrollChanged, kBarThumbDragged, 17},
                                   {kCmdHScrollChanged, kBarThumbReleased, 17},
                                   {kCmdHScrollChanged, kBarMouseDone, 17}};
  EXPECT_EQ(owner->notes, expected);
  EXPECT_EQ(bar->value, 0);  // the owner sets it back, the bar does not
  EXPECT_EQ(bar->dragPos, -1);
}

// A scroll view over rows that show their number.
class Rows : public ScrollView {
 public:
  Rows(const Rect& r) : ScrollView(r, kScrollerVBar) {}
  void Draw(Canvas& c) override {
    const Rect clip = c.LocalClip();
    for (int32_t y = clip.a.y; y < clip.b.y; ++y)
      CanvasFillRect(c, MakeRect(clip.a.x, y, clip.b.x, y + 1), uint8_t('0' + (y + delta.y) % 10), 0x07);
  }
};

class ScrollViewTest : public UiTest {
 protected:
  ScrollViewTest() {
    view = new Rows(MakeRect(0, 0, 10, 5));
    GroupAdd(ScreenRoot(), view);
    ScrollViewSetVStep(view, 4, 1);
    Pump();
  }
  Rows* view;
};

TEST_F(ScrollViewTest, TheBarShowsOnlyWhileThereIsSomethingToScroll) {
  ScrollViewSetLimit(view, 9, 5);
  EXPECT_FALSE(view->vBar->state & kStateVisible);
  EXPECT_TRUE(view->vBar->state & kStateDisabled);
  ScrollViewSetLimit(view, 9, 20);
  EXPECT_TRUE(view->vBar->state & kStateVisible);
  EXPECT_FALSE(view->vBar->state & kStateDisabled);
  EXPECT_EQ(view->vBar->max, 15);
}

TEST_F(ScrollViewTest, StepsPagesAndEndsMoveThePositionAndTheContent) {
  ScrollViewSetLimit(view, 9, 20);
  Pump();
  view->ScrollVertical(kBarPageForward, 0);
  EXPECT_EQ(view->delta.y, 4);
  EXPECT_EQ(view->vBar->value, 4);
  EXPECT_EQ(Char(0, 0), '4');  // shifted on the screen
  EXPECT_EQ(Char(0, 4), '8');
  view->ScrollVertical(kBarPageBack, 0);
  view->ScrollVertical(kBarStepForward, 0);
  view->ScrollVertical(kBarPageBack, 0);  // less than a page from the top: to the top
  EXPECT_EQ(view->delta.y, 0);
  view->ScrollVertical(kBarToEnd, 0);
  EXPECT_EQ(view->delta.y, 15);
  view->ScrollVertical(kBarStepForward, 0);
  EXPECT_EQ(view->delta.y, 15);
  ScrollViewSetLimit(view, 9, 8);  // the end moves up: scroll to it
  EXPECT_EQ(view->delta.y, 3);
  Pump();
  EXPECT_EQ(Char(0, 0), '3');
}

TEST_F(ScrollViewTest, DraggingKeepsTheBarAndReleasingSetsIt) {
  ScrollViewSetLimit(view, 9, 20);
  ScrollBarSetValue(view->vBar, 7);  // where the user holds the thumb
  view->ScrollVertical(kBarThumbDragged, 10);
  EXPECT_EQ(view->delta.y, 10);
  EXPECT_EQ(view->vBar->value, 7);
  view->ScrollVertical(kBarThumbReleased, 10);
  EXPECT_EQ(view->vBar->value, 10);
}

TEST_F(ScrollViewTest, TheWheelStepsAndResizingClampsWithoutShifting) {
  ScrollViewSetLimit(view, 9, 20);
  UiEvent wheel;
  wheel.kind = kEventMouseWheel;
  wheel.word3 = uint32_t(-1);
  view->OnEvent(wheel);
  EXPECT_EQ(view->delta.y, 1);
  wheel.kind = kEventMouseWheel;
  wheel.word3 = 1;
  view->OnEvent(wheel);
  EXPECT_EQ(view->delta.y, 0);
  ScrollViewScrollTo(view, 0, 15);
  ViewLocate(view, MakeRect(0, 0, 10, 10));
  EXPECT_EQ(view->delta.y, 10);
  EXPECT_EQ(view->vBar->value, 10);
}

TEST_F(ScrollViewTest, WithoutStepsArrowsAndPagesDoNothing) {
  auto* bare = new Rows(MakeRect(20, 0, 30, 5));
  GroupAdd(ScreenRoot(), bare);
  ScrollViewSetLimit(bare, 9, 20);
  bare->ScrollVertical(kBarStepForward, 0);
  bare->ScrollVertical(kBarPageForward, 0);
  EXPECT_EQ(bare->delta.y, 0);
}

}  // namespace
}  // namespace zova
