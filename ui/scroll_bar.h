#pragma once
// The horizontal or vertical scroll bar on a view's last row or column. It
// holds a position within a range, turns mouse and key input into scroll
// requests for its notify target (its owner by default), and changes its
// position only when told to with ScrollBarSetParams.
#include <cstdint>

#include "ui/view.h"

namespace zova {

// Bar flags.
constexpr uint16_t kBarHorizontal = 0x01;
constexpr uint16_t kBarCorner = 0x02;      // with kBarHorizontal: the last cells stay free
constexpr uint16_t kBarPostKeys = 0x04;    // keys the focused view left
constexpr uint16_t kBarSelectable = 0x08;  // takes keys itself
constexpr uint16_t kBarListFrame = 0x10;   // lies on a list frame

// Parts.
enum BarPart : int {
  kBarPartNone = 0,
  kBarArrowStart = 5,  // also 1
  kBarArrowEnd = 6,    // also 2
  kBarTrackBefore = 7,
  kBarTrackAfter = 8,
  kBarThumb = 9,
  kBarTrack = 10,
  kBarCornerPart = 11,
};

// Notification codes.
constexpr uint16_t kBarStepBack = 1;
constexpr uint16_t kBarStepForward = 2;
constexpr uint16_t kBarPageBack = 3;
constexpr uint16_t kBarPageForward = 4;
constexpr uint16_t kBarThumbReleased = 5;
constexpr uint16_t kBarThumbDragged = 6;
constexpr uint16_t kBarToStart = 7;
constexpr uint16_t kBarToEnd = 8;
constexpr uint16_t kBarMouseDone = 9;

// What a bar tells its notify target when it moves.
struct ScrollBarNote {
  int16_t code;
  int32_t value;
};
template <>
struct CommandPayload<kCmdVScrollChanged> { using Type = const ScrollBarNote; };
template <>
struct CommandPayload<kCmdHScrollChanged> { using Type = const ScrollBarNote; };

// "dlglistframe=": the track of a bar on a list frame is the frame line.
extern int DlgListFrame;

class ScrollBar : public Control {
 public:
  ScrollBar(const Rect& bounds, uint16_t flags);
  void Draw(Canvas& canvas) override;
  void OnEvent(UiEvent& event) override;

  virtual void Notify(int32_t value, uint16_t code);
  virtual void PartRect(int32_t value, int part, Rect& out);

  int32_t max = 0;
  int32_t page = 1;
  int32_t value = 0;
  uint16_t flags;
  int32_t pressedPart = 0;
  int32_t dragPos = -1;
  int32_t dragSize = 0;
  View* notifyTarget = nullptr;  // null: the owner

  // Track length, arrow size and thumb size and offset at a value.
  struct Layout {
    int32_t length;  // without the corner
    int32_t arrow;
    int32_t track;
    int32_t thumb;
    int32_t offset;
  };
  Layout Measure(int32_t atValue) const;

 private:
  void TrackThumb(UiEvent& event);
  void RepeatPart(UiEvent& event, int part);
  bool Key(uint16_t key);
};

// The bars a scrolling view is given to drive.
template <>
struct CommandPayload<kCmdLinkVBar> { using Type = ScrollBar; };
template <>
struct CommandPayload<kCmdLinkHBar> { using Type = ScrollBar; };

void ScrollBarSetParams(ScrollBar* bar, int32_t value, int32_t max, int32_t page);
void ScrollBarSetMax(ScrollBar* bar, int32_t max);
void ScrollBarSetValue(ScrollBar* bar, int32_t value);
int ScrollBarPartAt(ScrollBar* bar, Point point);
void ScrollBarDrawThumb(ScrollBar* bar, int32_t pos, int32_t size);
// A horizontal bar (flag kBarHorizontal) on the last row, else a vertical
// one on the last column, inserted at the front of view.
ScrollBar* ViewAddScrollBar(View* view, uint16_t flags);

}  // namespace zova
