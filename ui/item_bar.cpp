#include "ui/item_bar.h"

#include <algorithm>

#include "base/format.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/events.h"
#include "ui/glyphs.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint16_t kItemBarEventMask = 0x5D1;
constexpr uint16_t kKeyCtrlTab = 0x0F04;
constexpr uint16_t kKeyF6 = 0x4000;
constexpr uint16_t kKeyCtrlF6 = 0x4004;
constexpr int64_t kTabPadding = 2;
constexpr int64_t kShrunkTabCells = 2;

constexpr int kColorTabFrameFg = 37;
constexpr int kColorWindowTabFrame = 24;
constexpr int kColorFocusedCurrentTab = 6;
constexpr int kColorDialogCurrentTab = 4;
constexpr int kColorWindowCurrentTab = 25;

// Frame glyph indices.
constexpr int kTopLeft = 0;
constexpr int kLine = 1;
constexpr int kTopRight = 2;
constexpr int kSide = 3;
constexpr int kJoinRight = 5;  // the body line turns up into a tab's right side
constexpr int kJoinLeft = 7;   // ... into its left side

uint8_t FrameColour(bool dialog) {
  if (!dialog) return ColorText(ColorGet(kColorWindowTabFrame));
  return uint8_t((ColorText(ColorGet(kColorTabFrameFg)) & 0x0F) | (ColorText(ColorGet(kColorDialogText)) & 0xF0));
}

int FrameGlyphs(bool dialog) { return dialog ? kGlyphFrame : kGlyphWindowFrame; }

int64_t NaturalWidth(ItemBar* bar, int32_t item) {
  char16_t text[kItemTextUnits];
  return std::max(bar->GetItemText(item, text, kItemTextUnits - 1), 0) + kTabPadding;
}

void FillCell(Canvas& canvas, int32_t x, int32_t y, uint8_t ch, uint8_t attr) {
  CanvasFillRect(canvas, MakeRect(x, y, x + 1, y + 1), ch, attr);
}

}  // namespace

ItemBar::ItemBar(const Rect& bounds) : Control(bounds) { eventMask = kItemBarEventMask; }

bool ItemBar::SelectItemHook(int32_t) { return false; }
void ItemBar::ItemSelected(int32_t) {}
void ItemBar::CanSelectItem(int32_t, bool& allow) { allow = true; }

int32_t ItemBar::GetItemText(int32_t item, char16_t* buffer, int32_t max) {
  ArgRecord args;
  args.i32(item);
  return FormatWide(buffer, "#%l", args, max);
}

bool ItemBar::ItemUsesDialogColours(int32_t) { return ViewUsesDialogPalette(this); }

void ItemBar::GetClientRect(Rect& out) {
  const Rect e = ViewExtent(this);
  out = MakeRect(e.a.x + 1, e.a.y + 2, e.b.x - 1, e.b.y - 1);
}

void ItemBar::OnFocusChange(bool) { ViewRedraw(this); }

void ItemBarSetCurrent(ItemBar* bar, int32_t item) {
  bar->current = item;
  ViewRedraw(bar);
}

void ItemBarSelect(ItemBar* bar, int32_t item) {
  if (bar->SelectItemHook(item)) return;
  bool allow = true;
  bar->CanSelectItem(item, allow);
  if (!allow) return;
  ItemBarSetCurrent(bar, item);
  bar->ItemSelected(item);
}

void ItemBarItemRect(ItemBar* bar, int32_t item, Rect& out) {
  out = ViewExtent(bar);
  out.b.y = out.a.y + 1;
  const int64_t w = RectWidth(out);
  const int64_t n = bar->count;
  if (item < 0 || n <= 0) return;
  const bool last = item == n - 1;
  int64_t a = 0, b = 0;
  int64_t pos = 0, width = 0, total = 0;
  if (3 * n < w) {
    for (int32_t i = 0; i < item; ++i) pos += NaturalWidth(bar, i);
    width = NaturalWidth(bar, item);
    if (bar->stretch)
      for (int32_t i = 0; i < n; ++i) total += NaturalWidth(bar, i);
  }
  if (3 * n >= w) {
    a = item * w / n;
    b = last ? w : (item + 1) * w / n;
  } else if (total > 0 && w >= total) {
    a = pos + item * (w - total) / n;
    b = last ? w : pos + width + (item + 1) * (w - total) / n;
  } else if (total > 0) {
    // Shrunk in proportion, with two cells kept for every tab.
    a = (w - kShrunkTabCells * n) * pos / total + kShrunkTabCells * item;
    b = last ? w : (w - kShrunkTabCells * n) * (pos + width) / total + kShrunkTabCells * (item + 1);
  } else {
    a = std::min(pos, w);
    b = std::min(pos + width, w);
  }
  out = MakeRect(out.a.x + int32_t(a), out.a.y, out.a.x + int32_t(b), out.b.y);
}

void ItemBar::DrawTab(Canvas& canvas, int32_t item, bool barDialog) {
  Rect tab;
  ItemBarItemRect(this, item, tab);
  if (RectIsEmpty(tab)) return;
  const bool dialog = ItemUsesDialogColours(item);
  const bool isCurrent = item == current;
  const bool focused = state & kStateFocused;
  const uint8_t frame = FrameColour(dialog);
  uint32_t title = frame;
  if (isCurrent && focused && dialog)
    title = ColorGet(kColorFocusedCurrentTab);
  else if (isCurrent)
    title = ColorGet(dialog ? kColorDialogCurrentTab : kColorWindowCurrentTab);
  else if (dialog)
    title = ColorGet(kColorDialogText);

  char16_t text[kItemTextUnits];
  const int32_t n = GetItemText(item, text, kItemTextUnits - 1);
  text[std::clamp(n, 0, kItemTextUnits - 1)] = 0;
  BoxFrame box;
  box.title = text;
  box.titleWide = true;
  box.titleMarks = focused && isCurrent;
  box.titleAttr = title;
  box.glyphKind = isCurrent ? FrameGlyphs(barDialog) : kGlyphFrame;
  canvas.attribute = frame;
  DrawBoxFrame(canvas, MakeRect(tab.a.x, tab.a.y, tab.b.x, tab.a.y + 2), tab, box);
  DrawLineUnder(canvas, item, tab, barDialog);
}

// Row 1 under a tab: open under the current tab, the body's top line under
// the others.
void ItemBar::DrawLineUnder(Canvas& canvas, int32_t item, const Rect& tab, bool barDialog) {
  const int32_t y = tab.a.y + 1;
  const int32_t width = size.x;
  const int g = FrameGlyphs(barDialog);
  const uint8_t attr = FrameColour(current >= 0 ? ItemUsesDialogColours(current) : barDialog);
  if (item == current) {
    CanvasFillRect(canvas, MakeRect(tab.a.x, y, tab.b.x, y + 1), ' ', attr);
    FillCell(canvas, tab.a.x, y, UiGlyph(g, tab.a.x == 0 ? kSide : kJoinLeft), attr);
    FillCell(canvas, tab.b.x - 1, y, UiGlyph(g, tab.b.x == width ? kSide : kJoinRight), attr);
    return;
  }
  CanvasFillRect(canvas, MakeRect(tab.a.x, y, tab.b.x, y + 1), UiGlyph(g, kLine), attr);
  if (tab.a.x == 0) FillCell(canvas, 0, y, UiGlyph(g, kTopLeft), attr);
  if (tab.b.x == width) FillCell(canvas, width - 1, y, UiGlyph(g, kTopRight), attr);
}

void ItemBar::Draw(Canvas& canvas) {
  const bool barDialog = ViewUsesDialogPalette(this);
  const Rect extent = ViewExtent(this);
  canvas.attribute = FrameColour(barDialog);
  DrawBoxFrameSimple(canvas, extent, 1, FrameGlyphs(barDialog), nullptr, 0, false);
  for (int32_t i = 0; i < count; ++i) DrawTab(canvas, i, barDialog);
  const uint8_t body = FrameColour(current >= 0 ? ItemUsesDialogColours(current) : barDialog);
  CanvasFillRect(canvas, MakeRect(extent.a.x + 1, extent.a.y + 2, extent.b.x - 1, extent.b.y - 1), ' ', body);
}

bool ItemBar::SwitchKey(uint16_t key) const {
  if (key == kKeyCtrlTab) return true;
  return (key == kKeyF6 || key == kKeyCtrlF6) && ViewUsesDialogPalette(this);
}

void ItemBar::SelectNext() { ItemBarSelect(this, (current + 1) % count); }

void ItemBar::OnEvent(UiEvent& event) {
  if (count <= 0) return;
  switch (event.kind) {
    case kEventMouseDown: {
      Point local;
      ViewMakeLocal(this, {event.column(), event.row()}, local);
      if (local.y != 0) return;
      UiEventClear(event, this);
      for (int32_t i = 0; i < count; ++i) {
        Rect tab;
        ItemBarItemRect(this, i, tab);
        if (RectContainsPoint(tab, local)) {
          ItemBarSelect(this, i);
          break;
        }
      }
      return;
    }
    case kEventKeyDown:
    case kEventPostKey: {
      const uint16_t key = event.keyWord();
      if (SwitchKey(key)) {
        const bool post = event.kind == kEventPostKey;
        UiEventClear(event, this);
        // From the post-key pass the switch waits until the key has been handled.
        if (post)
          ViewPostCommand(this, kCmdItemBarNext, uintptr_t(intptr_t(current)));
        else
          SelectNext();
      } else if (event.kind == kEventKeyDown && (key == kKeyRight || key == kKeyLeft)) {
        UiEventClear(event, this);
        ItemBarSelect(this, key == kKeyRight ? (current + 1) % count : (current + count - 1) % count);
      }
      return;
    }
    case kEventCommand:
      if (event.code() == kCmdItemBarNext && intptr_t(event.info()) == current) {
        UiEventClear(event, this);
        SelectNext();
      }
      return;
    default:
      return;
  }
}

}  // namespace zova
