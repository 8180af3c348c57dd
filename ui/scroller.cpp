#include "ui/scroller.h"

#include <algorithm>

#include "base/bits.h"
#include "ui/events.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

bool OwnVisible(const Scroller* s, const ScrollBar* bar) {
  return bar && bar->owner == s && (bar->state & kStateVisible);
}

void SwapBar(Scroller* scroller, ScrollBar*& slot, ScrollBar* bar, uint16_t option) {
  if (slot == bar) return;
  ScrollBar* old = slot;
  slot = bar;
  if (bar) bar->notifyTarget = scroller;
  scroller->options &= ~option;
  if (!old) return;
  if (old->owner == scroller)
    ViewDestroy(old);
  else if (old->notifyTarget == scroller)
    old->notifyTarget = nullptr;
}

// The whole client counts, not the scroll area: a list's limit includes its
// header rows, which the scroll area leaves out.
Point VisibleSize(ScrollView* view) {
  Rect r;
  view->GetClientRect(r);
  return {RectWidth(r), RectHeight(r)};
}

int32_t AxisMax(ScrollView* view, bool vertical) {
  const Point visible = VisibleSize(view);
  return std::max(vertical ? view->limit.y - visible.y : view->limit.x - visible.x, 0);
}

void ShowBar(ScrollBar* bar, bool show) {
  ViewSetVisible(bar, show);
  bar->SetEnabled(show);
}

}  // namespace

Scroller::Scroller(const Rect& bounds, uint16_t flags) : Control(bounds) {
  options2 |= kOpt2Selectable;
  eventMask |= kEventCommand | kEventMouseWheel;
  const uint16_t style = flags & kScrollerBarStyle;
  if (flags & kScrollerHBar) {
    hBar = ViewAddScrollBar(this, kBarHorizontal | style | ((flags & kScrollerVBar) ? kBarCorner : 0));
    ScrollBarSetMax(hBar, 0);
  }
  if (flags & kScrollerVBar) {
    vBar = ViewAddScrollBar(this, style);
    ScrollBarSetMax(vBar, 0);
  }
  if (hBar) hBar->notifyTarget = this;
  if (vBar) vBar->notifyTarget = this;
}

Scroller::~Scroller() { ScrollerSetScrollBars(this, nullptr, nullptr); }

void ScrollerSetScrollBars(Scroller* scroller, ScrollBar* hBar, ScrollBar* vBar) {
  SwapBar(scroller, scroller->hBar, hBar, kOptHScrollBar);
  SwapBar(scroller, scroller->vBar, vBar, kOptVScrollBar);
}

int32_t ScrollerGetBarMax(const Scroller* scroller, bool vertical) {
  const ScrollBar* bar = vertical ? scroller->vBar : scroller->hBar;
  return bar ? bar->max : 0;
}

void ScrollerSetBarValue(Scroller* scroller, bool vertical, int32_t value) {
  if (ScrollBar* bar = vertical ? scroller->vBar : scroller->hBar) ScrollBarSetValue(bar, value);
}

void Scroller::GetClientRect(Rect& out) {
  View::GetClientRect(out);
  if (OwnVisible(this, hBar)) --out.b.y;
  if (OwnVisible(this, vBar)) --out.b.x;
}

intptr_t Scroller::HandleCommand(uint16_t command, uintptr_t info) {
  if (command != kCmdVScrollChanged && command != kCmdHScrollChanged) return 0;
  static_assert(SamePayload<kCmdVScrollChanged, kCmdHScrollChanged>);
  const ScrollBarNote* note = PayloadOf<kCmdVScrollChanged>(info);
  if (command == kCmdVScrollChanged)
    ScrollVertical(note->code, note->value);
  else
    ScrollHorizontal(note->code, note->value);
  return 1;
}

void Scroller::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand) {
    if (const intptr_t result = HandleCommand(event.code(), event.info())) {
      UiEventClear(event, this);
      event.word4 = uintptr_t(result);
    }
  } else if (event.kind == kEventMouseWheel) {
    ScrollVertical(WheelDelta(event) > 0 ? kBarStepBack : kBarStepForward, 1);
    UiEventClear(event, this);
  }
}

void Scroller::UpdateScrollBar(bool) {}
void Scroller::ScrollVertical(int, int32_t) {}
void Scroller::ScrollHorizontal(int, int32_t) {}
void Scroller::GetScrollArea(Rect& out, bool) { GetClientRect(out); }

// ---- ScrollView

ScrollView::ScrollView(const Rect& bounds, uint16_t flags) : Scroller(bounds, flags) {}

void ScrollView::UpdateScrollBar(bool vertical) { ScrollerSetBarValue(this, vertical, vertical ? delta.y : delta.x); }

void ScrollView::ScrollVertical(int part, int32_t value) { ScrollAxis(true, part, value); }
void ScrollView::ScrollHorizontal(int part, int32_t value) { ScrollAxis(false, part, value); }

void ScrollView::ScrollAxis(bool vertical, int part, int32_t value) {
  const int32_t maxPos = AxisMax(this, vertical);
  const int32_t at = vertical ? delta.y : delta.x;
  int32_t step = value;
  if (part == kBarStepBack || part == kBarStepForward) step = vertical ? lineStep.y : lineStep.x;
  if (part == kBarPageBack || part == kBarPageForward) step = vertical ? pageStep.y : pageStep.x;
  if ((part == kBarStepBack || part == kBarPageBack) && at < step) part = kBarToStart;
  if ((part == kBarStepForward || part == kBarPageForward) && at + step > maxPos) part = kBarToEnd;
  auto to = [&](int32_t p) {
    if (vertical)
      ScrollViewScrollTo(this, delta.x, p);
    else
      ScrollViewScrollTo(this, p, delta.y);
  };
  switch (part) {
    case kBarStepBack:
    case kBarPageBack: vertical ? ScrollBy(0, -step) : ScrollBy(-step, 0); break;
    case kBarStepForward:
    case kBarPageForward: vertical ? ScrollBy(0, step) : ScrollBy(step, 0); break;
    case kBarThumbReleased:
    case kBarThumbDragged: {
      const int32_t target = ScaleFromRange32(value, ScrollerGetBarMax(this, vertical), maxPos + 1);
      if (part == kBarThumbDragged) {
        ++trackDepth;
        to(target);
        --trackDepth;
      } else {
        to(target);
        UpdateScrollBar(vertical);
      }
      break;
    }
    case kBarToStart: to(0); break;
    case kBarToEnd: to(maxPos); break;
    default: break;
  }
}

void ScrollView::ScrollBy(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  if (state & kStateCursor) {
    Rect client;
    GetClientRect(client);
    const Point c{cursor.x - dx, cursor.y - dy};
    if (RectContainsPoint(client, c)) ViewSetCursor(this, c.x, c.y, nullptr);
  }
  Rect area;
  if (dx != 0) {
    delta.x += dx;
    GetScrollArea(area, false);
    ViewScrollRect(this, area, {area.a.x + dx, area.a.y});
    if (trackDepth <= 0 && hBar) UpdateScrollBar(false);
  }
  if (dy != 0) {
    delta.y += dy;
    GetScrollArea(area, true);
    ViewScrollRect(this, area, {area.a.x, area.a.y + dy});
    if (trackDepth <= 0) UpdateScrollBar(true);
  }
}

void ScrollView::SetBounds(const Rect& bounds) {
  View::SetBounds(bounds);
  for (bool vertical : {true, false}) {
    const int32_t maxPos = AxisMax(this, vertical);
    if (ScrollBar* bar = vertical ? vBar : hBar) ScrollBarSetMax(bar, maxPos);
    int32_t& at = vertical ? delta.y : delta.x;
    if (at > maxPos) {
      at = maxPos;
      UpdateScrollBar(vertical);
    }
  }
}

void ScrollViewSetLimit(ScrollView* view, int32_t x, int32_t y) {
  view->limit = {x, y};
  ScrollViewUpdateLimits(view);
}

void ScrollViewSetVStep(ScrollView* view, int32_t page, int32_t line) {
  view->lineStep.y = line;
  view->pageStep.y = page;
  view->UpdateScrollBar(true);
}

void ScrollViewSetHStep(ScrollView* view, int32_t page, int32_t line) {
  view->lineStep.x = line;
  view->pageStep.x = page;
  view->UpdateScrollBar(false);
}

void ScrollViewScrollTo(ScrollView* view, int32_t x, int32_t y) {
  if (x != view->delta.x || y != view->delta.y) view->ScrollBy(x - view->delta.x, y - view->delta.y);
}

void ScrollViewUpdateLimits(ScrollView* view) {
  for (bool vertical : {true, false}) {
    ScrollBar* bar = vertical ? view->vBar : view->hBar;
    if (!bar) continue;
    const int32_t maxPos = AxisMax(view, vertical);
    ScrollBarSetMax(bar, maxPos);
    ShowBar(bar, maxPos > 0);
  }
  if (view->delta.x > AxisMax(view, false)) view->ScrollHorizontal(kBarToEnd, 0);
  if (view->delta.y > AxisMax(view, true)) view->ScrollVertical(kBarToEnd, 0);
}

}  // namespace zova
