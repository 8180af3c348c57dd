/*
 * Paints the list control on a cell canvas without keeping any item data. Draw clips to the client
 * area, paints the header, then walks the visible rows, going through DrawRow when an item fills a
 * row and straight to DrawItemCell when items flow down several item columns. DrawItemCell sends
 * real items to the virtual DrawCell and blanks positions past count. DrawCell asks FillCellInfo
 * for text, marks and colours, then lays out prefix, text and the blank rest from left to right.
 * ListItemColor turns item state into a colour for these steps, and canvas.attribute carries the
 * header colour from DrawHeader into DrawSortMark.
 */
#include <algorithm>

#include "base/text_layout.h"
#include "base/text_layout_measure.h"
#include "ui/canvas.h"
#include "ui/colors.h"
#include "ui/draw_helpers.h"
#include "ui/glyphs.h"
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

// Least number of written cells for each kind of cut mark; a text cut to 6 cells or fewer gets no
// dots.
constexpr int kDotsMinCells = 8;
constexpr int kTwoDotsMinCells = 7;

uint32_t Entry(int entry) { return ColorText(ColorGet(entry)); }

constexpr int kExpanderCells = 3;
constexpr char kCheckTemplate[] = "[ ]";
constexpr int kCheckCells = 3;

void PutDots(Cell* cells, int from, int n) {
  for (int i = 0; i < n; ++i) cells[from + i].ch = '.';
}

// The middle character of the box. kExpanderBlankBox takes the default and gives "[ ]";
// kExpanderNone does not get here, because DrawCellPrefix blanks all three cells for it.
uint8_t ExpanderChar(int32_t expander) {
  switch (expander) {
    case kExpanderExpanded: return '-';
    case kExpanderCollapsed: return '+';
    default: return ' ';
  }
}

// Display width of a title part with the hot-key rule.
int TitleCells(const char16_t* part, int len) {
  int lines = 0, width = 0;
  TextMeasureCore(part, len, kMeasureHotKeys | kMeasureSingleLine, true, &lines, &width, 0);
  return width;
}

struct CellText {
  int32_t written;  // cells written
  int32_t cells;    // display width of the text, at most the room
};

// The cell text into cells from position 0, at most room units; a cut text
// ends with "..." (threeDots) or "..".
CellText WriteCellText(Cell* cells, const ListCellInfo& info, int32_t room, bool left, bool threeDots,
                       bool ellipsis) {
  if (room <= 0 || info.textLength <= 0) return {0, 0};
  const int32_t written = std::min(room, info.textLength);
  bool wide = true;
  CellBufWriteText(cells, TextPtr(info.textBuffer), written, &wide, info.textColour, written);
  int32_t width = written;
  // Only a right-aligned text is measured, since DrawCell derives its start from this width. For a
  // left-aligned one the count of written units is returned and does not affect placement.
  if (!left) {
    int lines = 0, measured = 0;
    TextMeasureCore(info.textBuffer, info.textLength, kMeasureSingleLine, true, &lines, &measured, 0);
    width = std::min(measured, room);
  }
  // The dots overwrite the last written cells and add no width: 15 units in a room of 10 write 10
  // cells, with dots in cells 7 to 9.
  if (ellipsis && info.textLength > written) {
    if (written >= kDotsMinCells && threeDots)
      PutDots(cells, written - 3, 3);
    else if (written >= kTwoDotsMinCells)
      PutDots(cells, written - 2, 2);
  }
  return {written, width};
}

}  // namespace

// A non-null templ must have at least n readable characters, as no terminator is looked for. With
// n = 3, state 2, no template and markChar 0 the result is "[=]"; state 1 takes the glyph instead.
// With n = 1 only the opening character is written, without a mark.
int32_t FormatCheckMark(const char* templ, uint8_t markChar, int32_t state, int32_t n, uint8_t* out) {
  n = std::clamp(n, 0, kCheckCells);
  if (state < 0) {
    std::fill_n(out, n, kEmptyCellChar);
    return n;
  }
  const char* t = templ ? templ : kCheckTemplate;
  for (int32_t i = 0; i < n; ++i) out[i] = uint8_t(t[i]);
  if (state != 0 && n > 1) {
    if (markChar == 0) markChar = state == 1 ? UiGlyph(kGlyphMarks, 2) : uint8_t('=');
    out[1] = markChar;
  }
  return n;
}

// Mark cells and headers return early, so list focus does not change their colours. For items the
// later test wins: a marked item takes a marked colour even where focus or selection had already
// chosen one. A list with its own markBytes ignores both mark bits. In a list without focus, a
// selected unmarked item looks normal if plainInactive is set.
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
  if (options & kOptFrame) DrawGroupFrame(canvas, ViewExtent(this));
  Rect r;
  GetClientRect(r);
  const Rect clip = Intersection(canvas.LocalClip(), r);
  if (RectIsEmpty(clip)) return;
  CanvasSetClip(canvas, clip);
  const ListRange v = ListVisibleRange(this, clip);
  // The header rectangle follows delta.x but not delta.y, so titles scroll sideways with their
  // columns and stay on top while the rows move.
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
      // Items run down each item column before the next begins: with rows = 10, column 2 and row 3
      // show item 23. The result may be past count, which DrawItemCell handles.
      const int32_t item = c * rows + row;
      const int32_t x = r.a.x - delta.x + itemWidth * c;
      if (item < 0 || x >= clip.b.x || x + itemWidth <= clip.a.x) continue;
      DrawItemCell(canvas, clip, 0, item, MakeRect(x, y, x + itemWidth, y + 1));
    }
  }
}

void ListView::DrawItemCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& cell) {
  // With no focused item the cursor goes to item 0. This comes before the count test, so an empty
  // list still gets a cursor position.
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
    // The last cell is stretched to the clip edge so that the area right of the columns gets
    // painted too. DrawCell aligns text by the column's own width, so stretching does not move a
    // right-aligned text.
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
    // A right-aligned last column with a width keeps it, so its title stays over the texts, which
    // DrawCell aligns within that same width.
    if (k == columnCount - 1 && end < rect.b.x && (col.leftAligned || col.width == 0)) end = rect.b.x;
    const Rect cell = MakeRect(x, rect.a.y, end, rect.a.y + 1);
    x = end;
    if (end <= 0) continue;
    char16_t title[kListTextUnits];
    const char16_t* part = nullptr;
    const int len = ListColumnTitle(col, title, kListTextUnits, &part);
    const int32_t w = TitleCells(part, len);
    const bool left = col.leftAligned || k == 0;
    int32_t from = cell.a.x;
    // A title that does not fit with a cell to spare starts at the cell's left edge, whatever its
    // alignment. A right-aligned title of 4 cells in a column of 10 starts at offset 5 and leaves
    // the last cell free. The first title moves one cell right if there is room, like item text
    // after the prefix blank.
    if (RectWidth(cell) > w + 1) {
      if (!left && col.width > w + 1) from = cell.b.x - 1 - w;
      if (left && k == 0 && RectWidth(cell) > w + 2) ++from;
    }
    if (len > 0)
      CanvasDrawText(canvas, MakeRect(from, rect.a.y, std::min(cell.b.x, rect.b.x), rect.a.y + 1), part, true, false,
                     len);
    if (k == sortColumn) DrawSortMark(canvas, cell, from, w, left, rect);
  }
  Rect client;
  GetClientRect(client);
  // The scroll hints come after the titles because they overwrite the header's edge cells: left
  // when something is scrolled off, right when columns continue past the edge.
  if (delta.x > 0) CanvasFillRect(canvas, MakeRect(client.a.x, rect.a.y, client.a.x + 1, rect.a.y + 1), UiGlyph(kGlyphHScroll, 0), canvas.attribute);
  if (rect.b.x + delta.x < limit.x)
    CanvasFillRect(canvas, MakeRect(rect.b.x - 1, rect.a.y, rect.b.x, rect.a.y + 1), UiGlyph(kGlyphHScroll, 1),
                   canvas.attribute);
}

// Under the title in a header of two rows or more, else right after it.
void ListView::DrawSortMark(Canvas& canvas, const Rect& cell, int32_t titleStart, int32_t titleCells, bool left,
                            const Rect& rect) {
  int32_t x, y = rect.a.y;
  if (RectHeight(rect) > 1) {
    ++y;
    // With a title starting at 5 and 4 cells wide, the mark goes under cell 5 if left-aligned and
    // under cell 8 if right-aligned.
    x = left ? titleStart : titleStart + std::max(titleCells - 1, 0);
  } else {
    // When the title fills its column, the mark replaces the last cell instead of running into the
    // next column.
    x = std::min(titleStart + titleCells, cell.b.x - 1);
  }
  if (x < cell.a.x || x >= std::min(cell.b.x, rect.b.x)) return;
  const uint8_t glyph = UiGlyph(kGlyphVScroll, sortMarkDown ? 1 : 0);
  CanvasFillRect(canvas, MakeRect(x, y, x + 1, y + 1), glyph, canvas.attribute);
}

// Indentation, expander box, mark characters and the blank before the text,
// drawn at once; returns their width.
int32_t ListView::DrawCellPrefix(Canvas& canvas, const ListCellInfo& info, int32_t w, bool hot, const Rect& rect) {
  Cell cells[kListTextUnits];
  const uint32_t normal = ListItemColor(this, kListItem, 0);
  // Two cells per indent level. The level is clamped to w before doubling, so a huge indent can't
  // overflow. p stays within w from here on, and w is at most kListMaxColumnWidth, so cells can't
  // overrun. With w = 20, indent 3, expanders on and 2 marks, p goes 6, 9, 11 and ends at 12 after
  // the blank.
  int32_t p = std::min(2 * std::clamp(info.indent, 0, w), w);
  CellFill(cells, p, kEmptyCellChar, normal);
  if (expanders) {
    const int32_t n = std::min(kExpanderCells, w - p);
    // An item without a box still takes the three cells, which keeps texts of the same indent
    // lined up.
    if (info.expander == kExpanderNone) {
      CellFill(cells + p, n, kEmptyCellChar, normal);
    } else {
      const uint8_t box[kExpanderCells] = {'[', ExpanderChar(info.expander), ']'};
      CellBufWriteChars(cells + p, box, ListItemColor(this, kListMarkCells, 0), n);
    }
    p += n;
  }
  const int32_t marks = std::clamp(info.markCount, 0, w - p);
  CellBufWriteChars(cells + p, info.marks, info.markColour, marks);
  p += marks;
  if (p < w) CellFill(cells + p++, 1, kEmptyCellChar, hot ? info.textColour : info.cellColour);
  CanvasDrawCells(canvas, rect.a.x, rect.a.y, p, 1, cells);
  return p;
}

void ListView::DrawCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& rect) {
  const bool listFocused = state & kStateFocused;
  const int32_t visible = listFocused ? VisibleFocusItem() : -1;
  // Set only when the list has focus and VisibleFocusItem names an item other than focused. That
  // item is then drawn as a focus cell too, and its request carries kCellSelectedText.
  const int32_t hot = visible != focused ? visible : -1;
  const bool focusCell = column == 0 && listFocused && (item == focused || item == hot);
  canvas.attribute = ListItemColor(this, kListItem, 0);
  // Must precede the columns[column] accesses below.
  if (item < 0 || item >= count || column < 0 || (columnCount > 0 && column >= columnCount)) {
    CanvasClearRect(canvas, rect, canvas.attribute);
    return;
  }
  const bool withColumns = columnCount > 0;
  int32_t w = withColumns ? columns[column].width : (itemWidth ? itemWidth : RectWidth(rect));
  // The cap keeps prefix and text within the fixed cell buffers of DrawCellPrefix and this method.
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
  // The text lands in the local buffer above, so an override must not keep the pointer after it
  // returns. If textLength is left at 0, no text is drawn.
  FillCellInfo(info);
  canvas.attribute = info.cellColour;

  const int32_t p = column == 0 ? DrawCellPrefix(canvas, info, w, item == hot, rect) : 0;
  int32_t room = w - p;
  // One cell stays blank at the right of the focus cell, of columns between the first and the
  // last, and of right-aligned ones, so that neighbouring texts don't touch.
  const bool keepFree = focusCell || (column > 0 && column < columnCount - 1) || !left;
  if (keepFree && room > 0) --room;
  Cell cells[kListTextUnits + 1];
  // A focus cell gets at most two dots when cut, other cells three where they fit.
  const CellText t = WriteCellText(cells, info, room, left, ellipsis && !focusCell, ellipsis);
  const int32_t written = t.written;
  // Uses the full text length, not the cut one, so a column that is too narrow still reports the
  // width it needs: 30 units after a prefix of 1 give 32.
  if (column == 0 && measureWidth) measuredWidth = std::max(measuredWidth, info.textLength + p + 1);
  const int32_t x0 = rect.a.x + p;
  // With w = 10, no prefix, a text 4 cells wide and the free cell, the text starts at offset 5 and
  // ends at 8.
  const int32_t textX = left ? x0 : x0 + (w - p) - t.cells - (keepFree ? 1 : 0);
  const int32_t shown = std::min(written, clip.b.x - textX);
  if (shown > 0) CanvasDrawCells(canvas, textX, rect.a.y, shown, 1, cells);
  uint32_t rest = info.cellColour;
  // Where items flow in several item columns, the focused item's remaining cells take the header
  // colour instead of its own.
  if (!withColumns && !HasRowFlowLayout() && item == focused) rest = ListItemColor(this, kListHeader, 0);
  if (textX > x0) CanvasClearRect(canvas, MakeRect(x0, rect.a.y, textX, rect.b.y), info.cellColour);
  const int32_t after = textX + std::max(written, 0);
  if (after < rect.b.x) CanvasClearRect(canvas, MakeRect(after, rect.a.y, rect.b.x, rect.b.y), rest);
}

}  // namespace zova
