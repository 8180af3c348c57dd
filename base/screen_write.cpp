// Writing cells into the draw buffer: each write opens an update for its
// rectangle and closes it without flushing.
#include <algorithm>
#include <cstring>

#include "base/screen.h"
#include "base/screen_state.h"
#include "base/text_layout_measure.h"

namespace zova {

namespace {

// Clips r to the screen; the source offset of a clipped prepared block
// moves with its corner.
Rect ClipToScreen(const Rect& r, int& skipColumns, int& skipRows) {
  // A rectangle wholly off the screen comes out with its corners crossed, so callers test the
  // result with IsEmpty. For columns -3 to 5 the result is 0 to 5 with skipColumns 3.
  Rect c;
  c.a.x = std::max(r.a.x, 0);
  c.a.y = std::max(r.a.y, 0);
  c.b.x = std::min(r.b.x, Screen.columns);
  c.b.y = std::min(r.b.y, Screen.rows);
  skipColumns = c.a.x - r.a.x;
  skipRows = c.a.y - r.a.y;
  return c;
}

// Using >= also catches the crossed corners that clipping can produce.
bool IsEmpty(const Rect& r) { return r.a.x >= r.b.x || r.a.y >= r.b.y; }

// The keep-background flag is tested on the full 32-bit value, before it is narrowed to a byte.
// With the flag and colour 0Eh, a cell of 70h becomes 7Eh.
void PutAttr(Cell& cell, uint8_t ch, uint32_t attr) {
  cell.ch = ch;
  cell.attr = attr & kAttrKeepBackground ? uint8_t((cell.attr & 0xF0) | (attr & 0x0F)) : uint8_t(attr);
}

// Calls fn for the visible cells of r with offsets from r's own corner, not the clipped one. If r
// starts at column -2, the cell at column 0 gets x = 2, so a prepared block stays aligned when its
// left part is cut off.
template <class Fn>
void ForEachCell(const Rect& r, Fn fn) {
  int skipColumns = 0, skipRows = 0;
  const Rect c = ClipToScreen(r, skipColumns, skipRows);
  if (IsEmpty(c) || !Screen.draw) return;
  for (int row = c.a.y; row < c.b.y; ++row)
    for (int column = c.a.x; column < c.b.x; ++column) fn(CellAt(Screen.draw, column, row), column - r.a.x, row - r.a.y);
}

}  // namespace

void ScreenFillRect(const Rect& r, uint8_t ch, uint32_t attr) {
  ScreenUpdateBegin(r);
  ForEachCell(r, [&](Cell& cell, int, int) { PutAttr(cell, ch, attr); });
  ScreenUpdateEndNoFlush();
}

void ScreenSetRectAttr(const Rect& r, uint8_t attr) {
  ScreenUpdateBegin(r);
  ForEachCell(r, [&](Cell& cell, int, int) { cell.attr = attr; });
  ScreenUpdateEndNoFlush();
}

// stride is counted in cells and may exceed the width of r, to take a part of a wider block. Cells
// of the block that fall off the screen are not read.
void ScreenWriteRect(const Rect& r, int stride, const Cell* cells) {
  ScreenUpdateBegin(r);
  ForEachCell(r, [&](Cell& cell, int x, int y) { cell = cells[y * stride + x]; });
  ScreenUpdateEndNoFlush();
}

void ScreenScrollRect(const Rect& source, int left, int top) {
  const int dx = left - source.a.x, dy = top - source.a.y;
  // Only cells whose source and destination both lie on the screen move.
  int skipColumns = 0, skipRows = 0;
  Rect src = ClipToScreen(source, skipColumns, skipRows);
  Rect dst{{src.a.x + dx, src.a.y + dy}, {src.b.x + dx, src.b.y + dy}};
  dst = ClipToScreen(dst, skipColumns, skipRows);
  // Working back from the clipped destination trims the source to match. Moving a full 25-row
  // screen up by one gives destination rows 0 to 23 and source rows 1 to 24.
  src = {{dst.a.x - dx, dst.a.y - dy}, {dst.b.x - dx, dst.b.y - dy}};
  const Rect moved{{source.a.x + dx, source.a.y + dy}, {source.b.x + dx, source.b.y + dy}};
  ScreenUpdateBegin(moved);
  if (!IsEmpty(dst) && Screen.draw) {
    const size_t width = size_t(dst.b.x - dst.a.x) * sizeof(Cell);
    // Despite its name this is the order of the copy: true walks the rows from the top, as a move
    // up needs so that no source row is overwritten before it is read. A move down walks from the
    // bottom. Overlap within a row is left to memmove.
    const bool downward = dy < 0 || (dy == 0 && dx < 0);
    const int rows = dst.b.y - dst.a.y;
    for (int i = 0; i < rows; ++i) {
      const int row = downward ? i : rows - 1 - i;
      std::memmove(&CellAt(Screen.draw, dst.a.x, dst.a.y + row), &CellAt(Screen.draw, src.a.x, src.a.y + row), width);
    }
  }
  ScreenUpdateEndNoFlush();
}

void ScreenWriteText(int column, int row, const void* text, int length, int* cursor, unsigned flags, uint32_t attr,
                     int maxCells, int skip) {
  // No width given: the text's own measured width is used, without counting hot-key marks when
  // those are on. This must come before the left clip, which subtracts from maxCells.
  if (maxCells <= 0) {
    int lines = 0, width = 0;
    const uint16_t measure = uint16_t(kMeasureSingleLine | (flags & kLayoutHotKeys ? kMeasureHotKeys : 0));
    TextMeasureCore(text, length, measure, flags & kLayoutWide, &lines, &width, 0);
    maxCells = width;
  }
  // Keeps the cell count within the local line array below.
  maxCells = std::min(maxCells, kLineMaxCells);
  // Cells left of the screen are skipped in the text instead of drawn: column -3 with 10 cells
  // becomes column 0 with 7 cells and a skip 3 larger.
  if (column < 0) {
    skip += -column;
    maxCells += column;
    column = 0;
  }
  const int cells = std::min(maxCells, Screen.columns - column);
  if (cells <= 0 || row < 0 || row >= Screen.rows || !Screen.draw) {
    // Nothing shows; a caller asking for the cursor still gets it.
    if (cursor) TextLayoutLine(nullptr, text, length, cursor, flags, attr, maxCells, skip);
    return;
  }
  // The layout starts from the cells as they are: a kept background reads them.
  Cell line[kLineMaxCells];
  Cell* at = &CellAt(Screen.draw, column, row);
  std::copy(at, at + cells, line);
  ScreenUpdateBegin({{column, row}, {column + cells, row + 1}});
  TextLayoutLine(line, text, length, cursor, flags, attr, cells, skip);
  // Only the cells that fit the row are copied back, so text running past the right edge cannot
  // spill into the next row.
  std::copy(line, line + cells, at);
  ScreenUpdateEndNoFlush();
}

int TextMeasureWidth(TextArg text, int length, bool wide) {
  // TextResolve gets the address of wide, so the measuring below must use the value it leaves
  // there, not the caller's.
  const void* p = TextResolve(text, &wide);
  if (!p) return 0;
  // A length given along with an id does not apply to the text the id stands for, so the whole
  // text is measured.
  if (TextArgIsId(text)) length = -1;
  int lines = 0, width = 0;
  TextMeasureCore(p, length, kMeasureHotKeys | kMeasureSingleLine, wide, &lines, &width, 0);
  return width;
}

int TextDisplayWidth(const char16_t* text) {
  if (!text) return 0;
  int lines = 0, width = 0;
  TextMeasureCore(text, -1, kMeasureSingleLine, true, &lines, &width, 0);
  return width;
}

}  // namespace zova
