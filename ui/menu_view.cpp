#include "ui/menu_view.h"

#include <algorithm>

#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/events.h"
#include "ui/glyphs.h"
#include "ui/view_draw.h"
#include "base/screen.h"

namespace zova {
namespace {

constexpr int32_t kBoxExtraWidth = 6;
constexpr int32_t kBoxInsetX = 2;
constexpr int32_t kBoxInsetY = 1;
constexpr int32_t kScrollMarkCells = 9;

View* g_topWindow = nullptr;

const void* ItemText(const MenuItem* item, bool* wide) {
  *wide = item->flags & kMenuTextWide;
  return TextResolve(item->text, wide);
}

const void* HintText(const MenuItem* item, bool* wide) {
  *wide = item->flags & kMenuHintWide;
  return item->hint ? TextResolve(item->hint, wide) : nullptr;
}

int ItemTextCells(const MenuItem* item) {
  bool wide;
  const void* text = ItemText(item, &wide);
  return TextDisplayCells(text, wide, true);
}

int32_t ItemWidth(const MenuItem* item) {
  int32_t w = ItemTextCells(item);
  bool wide;
  if (item->IsCommand())
    if (const void* hint = HintText(item, &wide)) w += TextDisplayCells(hint, wide, true) + 2;
  if (item->IsSubmenu()) w += 2;
  return w;
}

Rect Shrunk(Rect r) {
  r.a.x += kBoxInsetX;
  r.b.x -= kBoxInsetX;
  r.a.y += kBoxInsetY;
  r.b.y -= kBoxInsetY;
  return r;
}

uint8_t WithForeground(uint8_t attr, uint8_t fgFrom) { return uint8_t((attr & 0xF0) | (fgFrom & 0x0F)); }

void DrawScrollMark(Canvas& canvas, int32_t x, int32_t y, bool above, uint8_t attr) {
  const uint8_t arrow = UiGlyph(kGlyphVScroll, above ? 0 : 1);
  const uint8_t chars[kScrollMarkCells] = {' ', arrow, ' ', '.', '.', '.', ' ', arrow, ' '};
  Cell cells[kScrollMarkCells];
  for (int i = 0; i < kScrollMarkCells; ++i) cells[i] = Cell{chars[i], attr};
  CanvasDrawCells(canvas, x, y, kScrollMarkCells, 1, cells);
}

void DrawSeparator(Canvas& canvas, const Rect& row, uint8_t attr) {
  if (RectHeight(row) > RectWidth(row)) {
    CanvasFillRect(canvas, row, UiGlyph(kGlyphFrame, 3), attr);
    return;
  }
  Rect line = row;
  line.b.x = line.a.x + std::min(RectWidth(line), kMaxViewWidth);
  CanvasFillRect(canvas, line, UiGlyph(kGlyphFrame, 1), attr);
}

void DrawItemRow(Canvas& canvas, const Rect& row, const MenuItem* item, uint8_t boxAttr) {
  if (item->IsSeparator()) {
    DrawSeparator(canvas, row, boxAttr);
    return;
  }
  const uint32_t entry = ColorGet((item->flags & kMenuCurrent) ? kColorMenuCurrent : kColorMenuBox);
  uint8_t attr = (item->flags & kMenuCurrent) ? ColorText(entry) : boxAttr;
  if (!item->Enabled()) attr = WithForeground(attr, ColorText(ColorGet(kColorMenuDisabled)));
  canvas.attribute = attr;
  canvas.hotKeyAttr = item->Enabled() ? ColorHotKey(entry) : attr;
  CanvasFillRect(canvas, row, ' ', attr);
  if (item->flags & kMenuChecked) CanvasFillRect(canvas, MakeRect(row.a.x, row.a.y, row.a.x + 1, row.b.y), UiGlyph(kGlyphMarks, 3), attr);
  bool wide;
  const void* text = ItemText(item, &wide);
  canvas.attribute = attr | kAttrKeepBackground;
  CanvasDrawText(canvas, MakeRect(row.a.x + 1, row.a.y, row.b.x, row.b.y), text, wide, false, -1);
  if (item->IsSubmenu()) {
    CanvasFillRect(canvas, MakeRect(row.b.x - 2, row.a.y, row.b.x - 1, row.b.y), UiGlyph(kGlyphMarks, 1), attr);
  } else if (const void* hint = HintText(item, &wide)) {
    const int32_t w = TextDisplayCells(hint, wide, true);
    CanvasDrawText(canvas, MakeRect(row.b.x - 1 - w, row.a.y, row.b.x - 1, row.b.y), hint, wide, false, -1);
  }
  canvas.attribute = attr;
}

}  // namespace

// ---- MenuView

MenuView::MenuView(const Rect& bounds, Menu* m) : View(bounds), menu(m) {}

bool MenuView::CanScroll() { return false; }
bool MenuView::Scroll(bool, bool) { return false; }
void MenuView::ItemRect(const MenuItem*, Rect& out) { out = Rect{}; }

void MenuView::RedrawItem(MenuItem* item) {
  if (menu && menu->style == kMenuStyleBar) {
    UiMessage(owner, kEventMessage, kViewMsgMenuItemRedraw, reinterpret_cast<uintptr_t>(item));
    return;
  }
  Rect r;
  ItemRect(item, r);
  ViewRedrawRect(this, r);
}

void MenuView::SetCurrentItem(MenuItem*) {}

// ---- MenuBox

MenuBox::MenuBox(const Rect& bounds, Menu* m) : MenuView(bounds, m) {
  tag = 0;
  options = kOptShadow;
  int32_t widest = 0;
  int32_t rows = 0;
  for (const MenuItem* item = m ? m->first : nullptr; item; item = item->next, ++rows)
    if (!item->IsSeparator()) widest = std::max(widest, ItemWidth(item));
  int32_t width = std::min(widest + kBoxExtraWidth, ScreenColumns());
  int32_t height = rows + 2 * kBoxInsetY;
  if (height >= ScreenRows()) {
    scrollLimit = height + 1 - ScreenRows();
    height = ScreenRows() - 1;
  }
  size = {std::min(width, kMaxViewWidth), height};
}

void MenuBox::Draw(Canvas& canvas) {
  const uint32_t entry = ColorGet(kColorMenuBox);
  canvas.attribute = ColorText(entry);
  const Rect extent = ViewExtent(this);
  DrawBoxFrameSimple(canvas, extent, 2, kGlyphWindowFrame, nullptr, 0, false);
  MenuDrawItems(canvas, Shrunk(extent), scrollOffset, menu);
}

bool MenuBox::CanScroll() { return scrollLimit > 0; }

bool MenuBox::Scroll(bool page, bool down) {
  const int32_t step = page ? std::max(size.y - 3, 1) : 1;
  const int32_t old = scrollOffset;
  if (down)
    scrollOffset = std::min(scrollOffset + step, scrollLimit);
  else
    scrollOffset = std::max(scrollOffset - step, 0);
  if (scrollOffset == old) return false;
  ViewRedraw(this);
  return true;
}

void MenuBox::ItemRect(const MenuItem* item, Rect& out) {
  out = ViewExtent(this);
  MenuItemRect(menu, item, out, false);
  if (RectIsEmpty(out)) return;
  RectMove(out, 0, -scrollOffset);
  RectIntersect(out, Shrunk(ViewExtent(this)));
}

void MenuBox::SetCurrentItem(MenuItem* item) {
  MenuItem* old = MenuCurrentItem(menu);
  if (item == old) return;
  MenuSetCurrentItem(menu, item);
  const Rect area = Shrunk(ViewExtent(this));
  Rect r = ViewExtent(this);
  MenuItemRect(menu, item, r, false);
  bool scrolled = false;
  if (item && !RectIsEmpty(r)) {
    const int32_t top = r.a.y - scrollOffset;
    if (top < area.a.y) {
      scrollOffset -= area.a.y - top;
      scrolled = true;
    } else if (top >= area.b.y) {
      scrollOffset += top - area.b.y + 1;
      scrolled = true;
    }
  }
  if (scrolled) {
    Rect marks = area;
    RectGrow(marks, 0, 1);
    ViewRedrawRect(this, marks);
    return;
  }
  if (old) RedrawItem(old);
  if (item) RedrawItem(item);
}

// ---- layout and drawing

void MenuItemRect(const Menu* menu, const MenuItem* item, Rect& rect, bool horizontal) {
  const Rect area = horizontal ? rect : Shrunk(rect);
  int32_t x = area.a.x;
  int32_t y = area.a.y;
  for (const MenuItem* it = menu ? menu->first : nullptr; it; it = it->next) {
    // A separator takes no room in a bar (as it is drawn).
    const int32_t w = it->IsSeparator() ? 0 : ItemTextCells(it) + 2;
    if (it == item) {
      rect = horizontal ? MakeRect(x, area.a.y, x + w, area.b.y) : MakeRect(area.a.x, y, area.b.x, y + 1);
      return;
    }
    x += w;
    ++y;
  }
  rect = Rect{};
}

void MenuDrawItems(Canvas& canvas, const Rect& area, int32_t offset, const Menu* menu) {
  const uint8_t boxAttr = uint8_t(canvas.attribute);
  const MenuItem* item = menu ? menu->first : nullptr;
  if (offset >= 1) {
    DrawScrollMark(canvas, area.a.x, area.a.y - 1, true, boxAttr);
    for (int32_t i = 0; i < offset && item; ++i) item = item->next;
  }
  const Rect clip = canvas.LocalClip();
  for (int32_t y = area.a.y; item; item = item->next, ++y) {
    if (y >= area.b.y) {
      DrawScrollMark(canvas, area.a.x, area.b.y, false, boxAttr);
      break;
    }
    if (y < clip.a.y || y >= clip.b.y) continue;
    DrawItemRow(canvas, MakeRect(area.a.x, y, area.b.x, y + 1), item, boxAttr);
  }
  canvas.attribute = boxAttr;
}

void MenuBarDraw(Canvas& canvas, Rect rect, const Menu* menu, const void* right, const void* shortRight) {
  if (RectIsEmpty(rect)) return;
  if (RectHeight(rect) > 3) rect.a.y += (RectHeight(rect) - 3) / 2;
  const Rect row = MakeRect(rect.a.x, rect.a.y, rect.b.x, rect.a.y + 1);
  const uint32_t barEntry = ColorGet(kColorMenuBar);
  const uint32_t savedAttr = canvas.attribute;
  const uint8_t savedHot = canvas.hotKeyAttr;
  int32_t x = row.a.x;
  for (const MenuItem* item = menu ? menu->first : nullptr; item && x < row.b.x; item = item->next) {
    if (item->IsSeparator()) continue;
    const uint32_t entry = (item->flags & kMenuCurrent) ? ColorGet(kColorMenuCurrent) : barEntry;
    uint8_t attr = ColorText(entry);
    if (!item->Enabled()) attr = WithForeground(attr, ColorText(ColorGet(kColorMenuDisabled)));
    bool wide;
    const void* text = ItemText(item, &wide);
    const int32_t w = TextDisplayCells(text, wide, true) + 2;
    const Rect cell = MakeRect(x, row.a.y, std::min(x + w, row.b.x), row.b.y);
    canvas.attribute = attr;
    canvas.hotKeyAttr = item->Enabled() ? ColorHotKey(entry) : attr;
    CanvasFillRect(canvas, cell, ' ', attr);
    canvas.attribute = attr | kAttrKeepBackground;
    CanvasDrawText(canvas, MakeRect(x + 1, row.a.y, cell.b.x, row.b.y), text, wide, false, -1);
    x += w;
  }
  canvas.attribute = ColorText(barEntry);
  canvas.hotKeyAttr = ColorHotKey(barEntry);
  const void* shown = nullptr;
  bool wide = false;
  if (right) {
    const int32_t room = row.b.x - (x + 1);
    if (TextDisplayCells(right, false, false) <= room)
      shown = right;
    else if (shortRight && TextDisplayCells(shortRight, false, false) <= room)
      shown = shortRight;
  }
  if (shown) {
    const int32_t w = TextDisplayCells(shown, wide, false);
    CanvasDrawText(canvas, MakeRect(row.b.x - w, row.a.y, row.b.x, row.b.y), shown, wide, false, -1);
  }
  canvas.attribute = savedAttr;
  canvas.hotKeyAttr = savedHot;
}

// ---- top window

View* ViewTopWindow(View* view) {
  while (view && view->owner && view->tag != 0) view = view->linkedWindow ? view->linkedWindow : view->owner;
  return view;
}

View* UiGetTopWindow() { return g_topWindow; }

void UiSetTopWindow(View* expected, View* view) {
  if (view && view->tag != 0) view = ViewTopWindow(view);
  if (expected == kTopWindowAny || expected == g_topWindow) g_topWindow = view;
}

}  // namespace zova
