#include <algorithm>

#include "base/text_layout.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/list_view.h"
#include "ui/view_state.h"

namespace zova {
namespace {

// Colour entries of the dialog and the window colour sets.
struct ListColors {
  int normal, focused, focusedInactive, marked, markedFocused, header;
};
constexpr ListColors kDialogListColors{8, 9, 10, 11, 12, 35};
constexpr ListColors kWindowListColors{28, 29, 30, 31, 32, 36};

constexpr int kDotsMinCells = 8;
constexpr int kTwoDotsMinCells = 7;

uint32_t Entry(int entry) { return ColorText(ColorGet(entry)); }

void PutDots(Cell* cells, int from, int n) {
  for (int i = 0; i < n; ++i) cells[from + i].ch = '.';
}

}  // namespace

uint32_t ListItemColor(const ListView* list, int kind, uint32_t state) {
  const ListColors& c = ViewUsesDialogPalette(list) ? kDialogListColors : kWindowListColors;
  const bool noOwnMarks = list->markBytes == nullptr;
  if (kind == kListMarkCells) return Entry(noOwnMarks && (state & kItemMarkCellsLit) ? c.marked : c.normal);
  if (kind == kListHeader) return Entry(c.header);
  const bool listFocused = list->state & kStateFocused;
  const bool lit = kind == kListFocusedItem || (state & kItemSelected);
  int entry = c.normal;
  if (lit) entry = listFocused ? c.focused : (list->plainInactive ? c.normal : c.focusedInactive);
  if (noOwnMarks && (state & kItemMarked)) entry = listFocused && lit ? c.markedFocused : c.marked;
  return Entry(entry);
}

void ListView::Draw(Canvas& canvas) {
  Rect r;
  GetClientRect(r);
  const Rect clip = Intersection(canvas.LocalClip(), r);
  if (RectIsEmpty(clip)) return;
  CanvasSetClip(canvas, clip);
  const ListRange v = ListVisibleRange(this, clip);
  if (headerRows > 0 && r.a.y + headerRows > clip.a.y)
    DrawHeader(canvas, MakeRect(r.a.x - delta.x, r.a.y, r.b.x, r.a.y + headerRows));
  for (int32_t row = std::max(v.firstRow, 0); row < v.lastRow; ++row) {
    const int32_t y = r.a.y + headerRows - delta.y + row;
    if (y < clip.a.y) continue;
    if (columnCount > 0 || HasRowFlowLayout()) {
      DrawRow(canvas, clip, row, y);
      continue;
    }
    for (int32_t c = v.firstCol; c < v.lastCol; ++c) {
      const int32_t item = c * rows + row;
      const int32_t x = r.a.x - delta.x + itemWidth * c;
      if (item < 0 || x >= clip.b.x || x + itemWidth <= clip.a.x) continue;
      DrawItemCell(canvas, clip, 0, item, MakeRect(x, y, x + itemWidth, y + 1));
    }
  }
}

void ListView::DrawItemCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& cell) {
  if (column == 0 && item == (focused >= 0 ? focused : 0)) ViewSetCursor(this, cell.a.x + 1, cell.a.y, &canvas);
  if (item < count)
    DrawCell(canvas, clip, column, item, cell);
  else
    CanvasClearRect(canvas, cell, ListItemColor(this, kListItem, 0));
}

// One item per row, divided into the columns.
void ListView::DrawRow(Canvas& canvas, const Rect& clip, int32_t row, int32_t y) {
  Rect r;
  GetClientRect(r);
  int32_t x = r.a.x - delta.x;
  const int32_t cells = columnCount > 0 ? columnCount : 1;
  for (int32_t c = 0; c < cells; ++c) {
    int32_t right = x + (columnCount > 0 ? columns[c].width : itemWidth);
    if (c == cells - 1 && right < clip.b.x) right = clip.b.x;
    if (right > clip.a.x && x < clip.b.x) DrawItemCell(canvas, clip, c, row, MakeRect(x, y, right, y + 1));
    x = right;
  }
}

void ListView::DrawHeader(Canvas& canvas, const Rect& rect) {
  canvas.attribute = ListItemColor(this, kListHeader, 0);
  CanvasClearRect(canvas, rect, canvas.attribute);
  int32_t x = rect.a.x;
  for (int32_t k = 0; k < columnCount && x < rect.b.x; ++k) {
    const ListColumn& col = columns[k];
    int32_t end = x + col.width;
    if (k == columnCount - 1 && end < rect.b.x && (col.leftAligned || col.width == 0)) end = rect.b.x;
    const int32_t start = x;
    x = end;
    if (end <= 0 || col.titleIsWide) continue;
    bool wide = false;
    const char* text = static_cast<const char*>(TextResolve(col.title, &wide));
    if (wide) continue;
    const char* part = nullptr;
    const int len = ListTitlePart(text, col.titleField, &part);
    const bool left = col.leftAligned || k == 0;
    int32_t from = start;
    if (!left && col.width > len + 1) from = end - 1 - len;
    if (left && k == 0 && end - start > len + 2) ++from;
    CanvasDrawText(canvas, MakeRect(from, rect.a.y, std::min(end, rect.b.x), rect.a.y + 1), part, false, false, len);
  }
}

void ListView::DrawCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& rect) {
  const bool listFocused = state & kStateFocused;
  const int32_t visible = listFocused ? VisibleFocusItem() : -1;
  const int32_t hot = visible != focused ? visible : -1;
  const bool focusCell = column == 0 && listFocused && (item == focused || item == hot);
  canvas.attribute = ListItemColor(this, kListItem, 0);
  if (item < 0 || item >= count || column < 0 || (columnCount > 0 && column >= columnCount)) {
    CanvasClearRect(canvas, rect, canvas.attribute);
    return;
  }
  const bool withColumns = columnCount > 0;
  int32_t w = withColumns ? columns[column].width : (itemWidth ? itemWidth : RectWidth(rect));
  w = std::min(w, kListMaxColumnWidth);
  const bool left = !withColumns || column == 0 || columns[column].leftAligned;
  const bool ellipsis = !withColumns || columns[column].ellipsis;

  char16_t text[kListTextUnits];
  ListCellInfo info;
  info.request = kCellText | kCellMarks | kCellState | kCellColours | kCellIndent;
  if (item == hot) info.request |= kCellSelectedText;
  info.item = item;
  info.column = column;
  info.textBuffer = text;
  info.textSize = kListTextUnits;
  FillCellInfo(info);
  canvas.attribute = info.cellColour;

  Cell cells[kListTextUnits + 1];
  int32_t p = 0;
  if (column == 0) {
    const int32_t indent = std::min(2 * std::clamp(info.indent, 0, w), w);
    CellFill(cells, indent, kEmptyCellChar, ListItemColor(this, kListItem, 0));
    p = indent;
    const int32_t marks = std::clamp(info.markCount, 0, w - p);
    CellBufWriteChars(cells + p, info.marks, info.markColour, marks);
    p += marks;
    if (p < w) CellFill(cells + p++, 1, kEmptyCellChar, item == hot ? info.textColour : info.cellColour);
    CanvasDrawCells(canvas, rect.a.x, rect.a.y, p, 1, cells);
  }
  int32_t room = w - p;
  const bool keepFree = focusCell || (column > 0 && column < columnCount - 1) || !left;
  if (keepFree && room > 0) --room;
  int32_t written = 0;
  if (room > 0 && info.textLength > 0) {
    written = std::min(room, info.textLength);
    bool wide = true;
    CellBufWriteText(cells, TextPtr(text), written, &wide, info.textColour, written);
    if (ellipsis && info.textLength > written) {
      if (written >= kDotsMinCells && !focusCell)
        PutDots(cells, written - 3, 3);
      else if (written >= kTwoDotsMinCells)
        PutDots(cells, written - 2, 2);
    }
  }
  if (column == 0 && measureWidth) measuredWidth = std::max(measuredWidth, info.textLength + p + 1);
  const int32_t x0 = rect.a.x + p;
  const int32_t textX = left ? x0 : x0 + (w - p) - written - (keepFree ? 1 : 0);
  const int32_t shown = std::min(written, clip.b.x - textX);
  if (shown > 0) CanvasDrawCells(canvas, textX, rect.a.y, shown, 1, cells);
  if (textX > x0) CanvasClearRect(canvas, MakeRect(x0, rect.a.y, textX, rect.b.y), info.cellColour);
  const int32_t after = textX + std::max(written, 0);
  if (after < rect.b.x) CanvasClearRect(canvas, MakeRect(after, rect.a.y, rect.b.x, rect.b.y), info.cellColour);
}

}  // namespace zova
