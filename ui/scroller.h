#pragma once
// A Scroller owns up to two scroll bars and turns their notifications and
// the mouse wheel into calls of its scroll operations. A ScrollView adds a
// position (delta), a content size (limit) and line and page steps, and
// moves the drawn content when the position changes.
#include <cstdint>

#include "ui/scroll_bar.h"

namespace zova {

// Scroller flags: own bars, and bar style bits passed on.
constexpr uint16_t kScrollerHBar = 0x01;
constexpr uint16_t kScrollerVBar = 0x02;
constexpr uint16_t kScrollerBarStyle = kBarPostKeys | kBarListFrame;

class Scroller : public Control {
 public:
  Scroller(const Rect& bounds, uint16_t flags);
  ~Scroller() override;
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void OnEvent(UiEvent& event) override;
  void GetClientRect(Rect& out) override;

  virtual void UpdateScrollBar(bool vertical);
  virtual void ScrollVertical(int part, int32_t value);
  virtual void ScrollHorizontal(int part, int32_t value);
  virtual void GetScrollArea(Rect& out, bool vertical);

  ScrollBar* hBar = nullptr;
  ScrollBar* vBar = nullptr;
};

void ScrollerSetScrollBars(Scroller* scroller, ScrollBar* hBar, ScrollBar* vBar);
int32_t ScrollerGetBarMax(const Scroller* scroller, bool vertical);
void ScrollerSetBarValue(Scroller* scroller, bool vertical, int32_t value);

class ScrollView : public Scroller {
 public:
  ScrollView(const Rect& bounds, uint16_t flags);
  void SetBounds(const Rect& bounds) override;
  void UpdateScrollBar(bool vertical) override;
  void ScrollVertical(int part, int32_t value) override;
  void ScrollHorizontal(int part, int32_t value) override;
  virtual void ScrollBy(int32_t dx, int32_t dy);

  Point delta;
  Point limit;
  Point lineStep;
  Point pageStep;
  int32_t trackDepth = 0;

 private:
  void ScrollAxis(bool vertical, int part, int32_t value);
};

void ScrollViewSetLimit(ScrollView* view, int32_t x, int32_t y);
void ScrollViewSetVStep(ScrollView* view, int32_t page, int32_t line);
void ScrollViewSetHStep(ScrollView* view, int32_t page, int32_t line);
void ScrollViewScrollTo(ScrollView* view, int32_t x, int32_t y);
void ScrollViewUpdateLimits(ScrollView* view);

}  // namespace zova
