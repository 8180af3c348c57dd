#include "ui/scroll_bar.h"

#include <algorithm>

#include "base/bits.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/events.h"
#include "ui/glyphs.h"
#include "ui/view_drag.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyPgUp = 0x4900;
constexpr uint16_t kKeyPgDn = 0x5100;
constexpr uint16_t kKeyCtrlLeft = 0x4B04;
constexpr uint16_t kKeyCtrlRight = 0x4D04;
constexpr uint16_t kKeyCtrlHome = 0x4704;
constexpr uint16_t kKeyCtrlEnd = 0x4F04;

struct KeyCode {
  uint16_t key;
  uint16_t code;
};
constexpr KeyCode kHorizontalKeys[] = {{kKeyLeft, kBarStepBack},     {kKeyRight, kBarStepForward},
                                       {kKeyCtrlLeft, kBarPageBack}, {kKeyCtrlRight, kBarPageForward},
                                       {kKeyHome, kBarToStart},      {kKeyEnd, kBarToEnd}};
constexpr KeyCode kVerticalKeys[] = {{kKeyUp, kBarStepBack},    {kKeyDown, kBarStepForward},
                                     {kKeyPgUp, kBarPageBack},  {kKeyPgDn, kBarPageForward},
                                     {kKeyCtrlHome, kBarToStart}, {kKeyCtrlEnd, kBarToEnd}};

// A step part of the pressed part (arrows and track halves).
uint16_t RepeatCode(int part) { return uint16_t(part - 4); }

}  // namespace

int DlgListFrame = 0;

ScrollBar::ScrollBar(const Rect& bounds, uint16_t f) : Control(bounds), flags(f) {
  const bool horizontal = f & kBarHorizontal;
  anchor = horizontal ? kAnchorBottomFrame : kAnchorRightFrame;
  eventMask = kEventMouseDown | ((f & kBarPostKeys) ? kEventPostKey : 0);
  if (f & kBarSelectable) {
    anchor = kAnchorFree;
    options2 |= kOpt2Selectable;
    state |= kStateCursor;
    eventMask |= kEventKeyDown;
  }
}

ScrollBar::Layout ScrollBar::Measure(int32_t atValue) const {
  const bool horizontal = flags & kBarHorizontal;
  const int32_t thickness = horizontal ? size.y : size.x;
  Layout l{};
  l.length = horizontal ? size.x : size.y;
  if (horizontal && (flags & kBarCorner)) l.length = std::max(l.length - thickness, 0);
  l.arrow = thickness;
  if (l.length < 2 * l.arrow) {
    l.arrow = l.length / 2;
    l.track = 0;
  } else {
    l.track = l.length - 2 * l.arrow;
  }
  const int32_t track = l.track;
  if (max >= 1 && track >= 2) {
    if (horizontal) {
      l.thumb = std::max<int32_t>(int32_t(int64_t(page) * track / (int64_t(max) + page + 1)), 1);
      if (l.thumb >= track) l.thumb = 0;
    } else {
      l.thumb = 1;
    }
  }
  if (l.thumb > 0 && atValue > 0) {
    const int64_t room = track - l.thumb;
    int64_t t = (int64_t(atValue) * room + max - 1) / max;
    t = std::max<int64_t>(t, 1);
    if (atValue < max) t = std::min<int64_t>(t, room - 1);
    l.offset = int32_t(std::clamp<int64_t>(t, 0, room));
  }
  return l;
}

void ScrollBar::PartRect(int32_t atValue, int part, Rect& out) {
  const Layout l = Measure(atValue);
  const bool horizontal = flags & kBarHorizontal;
  int32_t from = 0, to = 0;
  switch (part) {
    case 1:
    case kBarArrowStart: to = l.arrow; break;
    case 2:
    case kBarArrowEnd: from = l.arrow + l.track, to = from + l.arrow; break;
    case kBarThumb:
      if (l.thumb) from = l.arrow + l.offset, to = from + l.thumb;
      break;
    case kBarTrackBefore: from = l.arrow, to = l.thumb ? l.arrow + l.offset : l.arrow; break;
    case kBarTrackAfter: from = l.thumb ? l.arrow + l.offset + l.thumb : l.arrow + l.track, to = l.arrow + l.track; break;
    case kBarTrack: from = l.arrow, to = l.arrow + l.track; break;
    case kBarCornerPart:
      if (horizontal && (flags & kBarCorner)) from = l.length, to = size.x;
      break;
    default: break;
  }
  out = horizontal ? MakeRect(from, 0, to, size.y) : MakeRect(0, from, size.x, to);
  if (RectIsEmpty(out)) out = Rect{};
}

void ScrollBar::Notify(int32_t atValue, uint16_t code) {
  if (max == 0) return;
  if (!notifyTarget) notifyTarget = owner;
  const bool carriesValue = code == kBarThumbReleased || code == kBarThumbDragged || code == kBarMouseDone;
  ScrollBarNote note{int16_t(code), carriesValue ? atValue : 0};
  if (flags & kBarHorizontal)
    UiMessage<kCmdHScrollChanged>(notifyTarget, kEventCommand, &note);
  else
    UiMessage<kCmdVScrollChanged>(notifyTarget, kEventCommand, &note);
}

bool ScrollBar::Key(uint16_t key) {
  const bool horizontal = flags & kBarHorizontal;
  const KeyCode* table = horizontal ? kHorizontalKeys : kVerticalKeys;
  for (int i = 0; i < 6; ++i)
    if (table[i].key == key) {
      Notify(value, table[i].code);
      return true;
    }
  return false;
}

void ScrollBar::TrackThumb(UiEvent& event) {
  Rect thumb;
  PartRect(value, kBarThumb, thumb);
  const bool horizontal = flags & kBarHorizontal;
  auto along = [&](const UiEvent& e) {
    Point p;
    ViewMakeLocal(this, {e.column(), e.row()}, p);
    return horizontal ? p.x : p.y;
  };
  const Layout l = Measure(value);
  const int32_t grab = along(event) - (horizontal ? thumb.a.x : thumb.a.y);
  const int32_t room = l.track - l.thumb;
  int32_t position = value;
  dragSize = l.thumb;
  while (ViewMouseEvent(this, event, kEventMouseMove | kEventMouseAuto)) {
    const int32_t offset = std::clamp(along(event) - grab - l.arrow, 0, room);
    int32_t next = offset == 0 ? 0 : offset >= room ? max : ScaleFromRange32(offset, room, max + 1);
    next = std::clamp(next, 0, max);
    if (offset != dragPos) ScrollBarDrawThumb(this, offset, l.thumb);
    if (next != position) {
      position = next;
      Notify(position, kBarThumbDragged);
    }
  }
  dragPos = -1;
  dragSize = 0;
  Notify(position, kBarThumbReleased);
  pressedPart = 0;
  ViewRedraw(this);
  Notify(position, kBarMouseDone);
}

void ScrollBar::RepeatPart(UiEvent& event, int part) {
  pressedPart = part;
  for (bool held = true; held; held = ViewMouseEvent(this, event, kEventMouseAuto | kEventMouseDown)) {
    Point p;
    ViewMakeLocal(this, {event.column(), event.row()}, p);
    if (ScrollBarPartAt(this, p) == part) Notify(value, RepeatCode(part));
  }
  pressedPart = 0;
  ViewRedraw(this);
  Notify(0, kBarMouseDone);
}

void ScrollBar::OnEvent(UiEvent& event) {
  if (event.kind == kEventKeyDown || event.kind == kEventPostKey) {
    if (Key(event.keyWord())) UiEventClear(event, this);
    return;
  }
  if (event.kind != kEventMouseDown) return;
  Point p;
  ViewMakeLocal(this, {event.column(), event.row()}, p);
  const int part = ScrollBarPartAt(this, p);
  UiEvent tracked = event;
  UiEventClear(event, this);
  if (part == kBarThumb)
    TrackThumb(tracked);
  else if (part >= kBarArrowStart && part <= kBarTrackAfter)
    RepeatPart(tracked, part);
}

void ScrollBar::Draw(Canvas& canvas) {
  const bool horizontal = flags & kBarHorizontal;
  const int kind = horizontal ? kGlyphHScroll : kGlyphVScroll;
  const uint8_t attr = WindowFrameColors(ViewUsesDialogPalette(this)).unfocused;
  uint8_t trackGlyph = UiGlyph(kind, 2);
  if ((flags & kBarListFrame) && DlgListFrame) trackGlyph = UiGlyph(kGlyphFrame, horizontal ? 6 : 4);
  Rect r;
  PartRect(value, kBarArrowStart, r);
  CanvasFillRect(canvas, r, UiGlyph(kind, 0), attr);
  PartRect(value, kBarTrack, r);
  CanvasFillRect(canvas, r, trackGlyph, attr);
  PartRect(value, kBarArrowEnd, r);
  CanvasFillRect(canvas, r, UiGlyph(kind, 1), attr);
  const Layout l = Measure(value);
  const int32_t at = dragPos >= 0 ? dragPos : l.offset;
  const int32_t thumbSize = dragPos >= 0 ? dragSize : l.thumb;
  if (thumbSize > 0) {
    const int32_t from = l.arrow + at;
    const Rect t = horizontal ? MakeRect(from, 0, from + thumbSize, size.y) : MakeRect(0, from, size.x, from + thumbSize);
    CanvasFillRect(canvas, t, UiGlyph(kind, 3), attr);
    if (state & kStateFocused) CanvasSetCursor(canvas, t.a);
  }
  PartRect(value, kBarCornerPart, r);
  CanvasClearRect(canvas, r, attr);
}

void ScrollBarSetParams(ScrollBar* bar, int32_t value, int32_t max, int32_t page) {
  max = std::max(max, 0);
  value = max == 0 ? 0 : std::clamp(value, 0, max);
  if (value == bar->value && max == bar->max && page == bar->page) return;
  bar->value = value;
  bar->max = max;
  bar->page = page;
  ViewRedraw(bar);
}

void ScrollBarSetMax(ScrollBar* bar, int32_t max) { ScrollBarSetParams(bar, bar->value, max, bar->page); }
void ScrollBarSetValue(ScrollBar* bar, int32_t value) { ScrollBarSetParams(bar, value, bar->max, bar->page); }

int ScrollBarPartAt(ScrollBar* bar, Point point) {
  for (int part = kBarArrowStart; part <= kBarCornerPart; ++part) {
    Rect r;
    bar->PartRect(bar->value, part, r);
    if (RectContainsPoint(r, point)) return part;
  }
  return kBarPartNone;
}

void ScrollBarDrawThumb(ScrollBar* bar, int32_t pos, int32_t size) {
  bar->dragPos = pos;
  bar->dragSize = size;
  Rect track;
  bar->PartRect(bar->value, kBarTrack, track);
  if (Canvas* c = ViewDrawBegin(bar, track)) {
    bar->Draw(*c);
    ViewDrawEnd(bar, c);
  }
}

ScrollBar* ViewAddScrollBar(View* view, uint16_t flags) {
  Rect client;
  GroupClientRect(view, DockCut::kNone, client);
  const Rect extent = ViewExtent(view);
  ScrollBar* bar;
  if (flags & kBarHorizontal) {
    bar = new ScrollBar(MakeRect(client.a.x, extent.b.y - 1, client.b.x, extent.b.y), flags);
    view->options |= kOptHScrollBar;
  } else {
    bar = new ScrollBar(MakeRect(extent.b.x - 1, client.a.y, extent.b.x, client.b.y), flags & ~kBarHorizontal);
    view->options |= kOptVScrollBar;
  }
  GroupInsert(view, bar);
  return bar;
}

}  // namespace zova
