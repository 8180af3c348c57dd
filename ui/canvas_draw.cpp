/*
 * Draws fills, cell blocks, scrolls and text into the parts of the screen a view may paint. Each
 * drawing function takes view coordinates and ends up in ForEachPiece, whose callback gets screen
 * rects that may be just a part of the area asked for, so callbacks with a source work out which
 * part of it belongs there. The pieces must exist beforehand, as CanvasFinishClip leaves them;
 * without pieces nothing is drawn. The text wrappers fill in a TextDraw for CanvasDrawTextEx,
 * which clears the padding and then writes the line.
 */
#include <algorithm>

#include "base/text_layout_measure.h"
#include "ui/canvas.h"
#include "base/screen.h"

namespace zova {
namespace {

// The rect (local) moved to the screen and clipped; op on each visible
// piece of it, then the shadows over that piece are darkened again.
template <class Op>
void ForEachPiece(Canvas& c, Rect rect, Op&& op) {
  if (!c.HasPieces()) return;
  RectMove(rect, c.origin.x, c.origin.y);
  RectIntersect(rect, c.clip);
  if (RectIsEmpty(rect)) return;
  for (int i = 0; i < c.PieceCount(); ++i) {
    const Rect q = Intersection(rect, c.Piece(i));
    if (RectIsEmpty(q)) continue;
    op(q);
    CanvasNoteWritten(c, q);
    for (int s = 0; s < c.ShadowCount(); ++s) {
      const Rect dark = Intersection(c.Shadow(s), q);
      if (!RectIsEmpty(dark)) ScreenSetRectAttr(dark, kShadowAttr);
    }
  }
}

// Padding gets a definite background, so the keep flag is taken out.
uint32_t NormalAttr(const Canvas& c) { return c.attribute & ~kAttrKeepBackground; }

int TextLength(const void* text, bool wide) {
  int n = 0;
  if (wide)
    while (static_cast<const char16_t*>(text)[n]) ++n;
  else
    while (static_cast<const char*>(text)[n]) ++n;
  return n;
}

// The byte is read as unsigned, so values from 0x80 up do not turn negative.
int FirstUnit(const void* text, bool wide) {
  return wide ? static_cast<const char16_t*>(text)[0] : static_cast<const uint8_t*>(text)[0];
}

const void* Advance(const void* text, bool wide, int units) {
  return wide ? static_cast<const void*>(static_cast<const char16_t*>(text) + units)
              : static_cast<const void*>(static_cast<const char*>(text) + units);
}

}  // namespace

void CanvasFillRect(Canvas& canvas, const Rect& rect, uint8_t ch, uint32_t attr) {
  ForEachPiece(canvas, rect, [&](const Rect& q) { ScreenFillRect(q, ch, attr); });
}

void CanvasSetAttr(Canvas& canvas, const Rect& rect, uint8_t attr) {
  ForEachPiece(canvas, rect, [&](const Rect& q) { ScreenSetRectAttr(q, attr); });
}

void CanvasClearRect(Canvas& canvas, const Rect& rect, uint32_t background) {
  // Background from the argument, foreground from the canvas: 0x1F with attribute 0x07 gives 0x17.
  CanvasFillRect(canvas, rect, kEmptyCellChar, (background & 0xF0) | (canvas.attribute & 0x0F));
}

void CanvasClearXY(Canvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t background) {
  CanvasClearRect(canvas, MakeRect(x, y, x + width, y + height), background);
}

void CanvasScrollRect(Canvas& canvas, int32_t fromX, int32_t fromY, const Rect& rect) {
  const int32_t dx = rect.a.x - fromX;
  const int32_t dy = rect.a.y - fromY;
  // Each piece reads from its own place moved back by the scroll distance: with dy = -1, a piece
  // at rows 5 to 8 is filled from rows 6 to 9.
  ForEachPiece(canvas, rect, [&](const Rect& q) { ScreenScrollRect(Moved(q, -dx, -dy), q.a.x, q.a.y); });
}

void CanvasDrawCells(Canvas& canvas, int32_t x, int32_t y, int32_t width, int32_t rows, const Cell* cells) {
  const Point at{x + canvas.origin.x, y + canvas.origin.y};
  ForEachPiece(canvas, MakeRect(x, y, x + width, y + rows), [&](const Rect& q) {
    // Skips the source cells outside this piece: 2 rows down and 3 columns in, at width 10, starts
    // at cell 23.
    ScreenWriteRect(q, width, cells + size_t(q.a.y - at.y) * size_t(width) + size_t(q.a.x - at.x));
  });
}

// cells holds a single row; the row step of 0 uses it again for each row, so only the column
// offset matters.
void CanvasRepeatCells(Canvas& canvas, int32_t x, int32_t y, int32_t width, int32_t rows, const Cell* cells) {
  const int32_t left = x + canvas.origin.x;
  ForEachPiece(canvas, MakeRect(x, y, x + width, y + rows),
               [&](const Rect& q) { ScreenWriteRect(q, 0, cells + (q.a.x - left)); });
}

void CanvasDrawTextEx(Canvas& canvas, Rect rect, const TextDraw& draw, int* cursorColumn) {
  rect.b.y = std::min(rect.b.y, rect.a.y + 1);
  const void* text = draw.text;
  if (!text || RectIsEmpty(rect)) {
    if (cursorColumn) *cursorColumn = kCursorNotFound;
    return;
  }
  bool centre = draw.centre;
  if (FirstUnit(text, draw.wide) == kCentreMark) {
    text = Advance(text, draw.wide, 1);
    centre = true;
  }
  const bool keepBackground = canvas.attribute & kAttrKeepBackground;
  int32_t x = rect.a.x;
  int length = draw.maximum >= 1 ? draw.maximum : TextLength(text, draw.wide);
  // The length serves only the padding, so it is not refined when there is none to clear.
  if (!keepBackground || centre) {
    if (draw.widthMode) {
      int lines = 0, width = 0;
      const uint16_t measure = (draw.hotKeys ? kMeasureHotKeys : 0) | kMeasureSingleLine;
      TextMeasureCore(text, length, measure, draw.wide, &lines, &width, 0);
      length = width;
    }
    const int rest = length - std::min(draw.skip, length);
    if (rest < RectWidth(rect)) {
      const uint32_t bg = NormalAttr(canvas);
      if (centre) {
        // A 5-cell text in a 20-cell rect starts 7 cells in, and columns 0 to 7 and 12 to 20 are
        // cleared.
        x = rect.a.x + (RectWidth(rect) - rest) / 2;
        CanvasClearRect(canvas, MakeRect(rect.a.x, rect.a.y, x, rect.b.y), bg);
        CanvasClearRect(canvas, MakeRect(x + rest, rect.a.y, rect.b.x, rect.b.y), bg);
      } else if (!keepBackground) {
        CanvasClearRect(canvas, MakeRect(rect.a.x + rest, rect.a.y, rect.b.x, rect.b.y), bg);
      }
    }
  }
  const unsigned flags = (draw.hotKeys ? kLayoutHotKeys : 0) | (draw.wide ? kLayoutWide : 0);
  const uint32_t attr = (canvas.attribute & 0xFF) | (canvas.attribute & kAttrKeepBackground) |
                        (uint32_t(canvas.hotKeyAttr) << 16);
  // The screen column of the text's first cell.
  const int32_t lineX = x - draw.skip + canvas.origin.x;
  // Taken from draw.maximum again, because length may by now hold a width in cells instead of text
  // units.
  const int textLength = draw.maximum >= 1 ? draw.maximum : -1;
  int found = kCursorNotFound;
  int* cursor = cursorColumn;
  ForEachPiece(canvas, MakeRect(x, rect.a.y, rect.b.x, rect.b.y), [&](const Rect& q) {
    // Each piece needs the caller's unit index afresh, while the call turns its copy into a
    // column. For the same reason *cursorColumn is written only after the last piece.
    int at = cursor ? *cursor : 0;
    // The last argument is how many cells of the line lie left of the piece: with x = 5, skip = 2
    // and origin 0, lineX is 3 and a piece at column 10 leaves out 7.
    ScreenWriteText(q.a.x, q.a.y, text, textLength, cursor ? &at : nullptr, flags, attr, RectWidth(q), q.a.x - lineX);
    if (cursor && at != kCursorNotFound) found = at + q.a.x - canvas.origin.x;
  });
  if (cursorColumn) *cursorColumn = found;
}

void CanvasDrawText(Canvas& canvas, const Rect& rect, const void* text, bool wide, bool centre, int maximum) {
  TextDraw d;
  d.text = text;
  d.wide = wide;
  d.centre = centre;
  d.maximum = maximum;
  CanvasDrawTextEx(canvas, rect, d, nullptr);
}

// Pads by the measured display width, where CanvasDrawText goes by the number of units; the two
// differ for multi-byte characters and hot-key marks.
void CanvasDrawTextWidth(Canvas& canvas, const Rect& rect, const void* text, int maximum, bool wide) {
  TextDraw d;
  d.text = text;
  d.wide = wide;
  d.widthMode = true;
  d.maximum = maximum;
  CanvasDrawTextEx(canvas, rect, d, nullptr);
}

void CanvasDrawTextAll(Canvas& canvas, const Rect& rect, const void* text, bool wide) {
  CanvasDrawTextWidth(canvas, rect, text, -1, wide);
}

}  // namespace zova
