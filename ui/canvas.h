#pragma once
// The drawing context every view's Draw receives. It knows the drawing
// view's screen origin, the clip, the screen pieces left visible after the
// views in front were taken out, the shadows to keep dark and where the
// cursor should go. Every operation writes only into the visible pieces of
// the screen's draw buffer and re-darkens the shadows it painted over.
// Opening the outermost canvas starts a screen update; closing it flushes.
#include <cstdint>

#include "base/text_layout.h"
#include "ui/rect.h"

namespace zova {

constexpr int kCanvasMaxCovered = 2048;
constexpr int kCanvasMaxPieces = 256;
constexpr int kCanvasMaxShadows = 128;
constexpr uint8_t kShadowAttr = 0x08;
constexpr uint8_t kEmptyCellChar = 0x09;  // shown as a space
constexpr uint32_t kDefaultUiAttr = 0x07;
constexpr char16_t kCentreMark = 3;  // a text starting with it is centred

class Canvas {
 public:
  uint32_t attribute = kDefaultUiAttr;  // low byte; kAttrKeepBackground keeps cell backgrounds
  uint8_t hotKeyAttr = 0;
  Point origin;
  Rect clip;  // screen coordinates

  // The clip in the drawing view's coordinates.
  Rect LocalClip() const;
  bool HasPieces() const { return pieceCount_ > 0; }
  int PieceCount() const { return pieceCount_; }
  const Rect& Piece(int i) const { return pieces_[i]; }
  int CoveredCount() const { return coveredCount_; }
  void SetCoveredCount(int n) { coveredCount_ = n; }
  int ShadowCount() const { return shadowCount_; }
  const Rect& Shadow(int i) const { return shadows_[i]; }
  void SetShadowCount(int n) { shadowCount_ = n; }
  // False when the list is full (the shadow is dropped).
  bool AddShadow(const Rect& screenRect);
  void MarkCursorSet() { cursorSet_ = true; }

 private:
  friend Canvas* CanvasBegin(const Rect& rect, bool noDefer);
  friend void CanvasEnd(Canvas* canvas);
  friend void CanvasExcludeRect(Canvas& canvas, const Rect& rect, int first);
  friend void CanvasUncoverRect(Canvas& canvas, const Rect& rect, int first);
  friend void CanvasFinishClip(Canvas& canvas);
  friend void CanvasDrawShadows(Canvas& canvas);
  friend void CanvasSetCursor(Canvas& canvas, Point point);
  friend void CanvasNoteWritten(Canvas& canvas, const Rect& r);
  void Reset(const Rect& rect);
  bool AppendCovered(const Rect& r);

  Rect covered_[kCanvasMaxCovered];
  int coveredCount_ = 0;
  Rect pieces_[kCanvasMaxPieces];
  int pieceCount_ = 0;
  Rect shadows_[kCanvasMaxShadows];
  int shadowCount_ = 0;
  Point cursor_;
  bool cursorSet_ = false;
  bool cursorHandled_ = false;
  bool paintPending_ = false;
  bool nested_ = false;
  bool saturated_ = false;  // the covered list overflowed: nothing more is painted
  bool wroteCursorCell_ = false;  // a drawing covered the requested cursor
  Rect opened_;
};

// Fills a caller's cell buffer.
inline void CellFill(Cell* cells, int count, uint8_t ch, uint32_t attr) { CellBufFillChar(cells, ch, attr, count); }

// Canvas life.
Canvas* CanvasBegin(const Rect& rect, bool noDefer);
void CanvasEnd(Canvas* canvas);
void CanvasFlushAll();
void CanvasIdleFlush();
int CanvasNesting();
// A paint message is queued.
bool PaintPending();

// Records a written screen rect (for the requested cursor).
void CanvasNoteWritten(Canvas& canvas, const Rect& r);

// Clip and origin.
void CanvasGetClip(const Canvas& canvas, Rect& out);
void CanvasSetClip(Canvas& canvas, const Rect& local);
void CanvasExcludeRect(Canvas& canvas, const Rect& rect, int first);
void CanvasUncoverRect(Canvas& canvas, const Rect& rect, int first);
void CanvasFinishClip(Canvas& canvas);
void CanvasDrawShadows(Canvas& canvas);
void CanvasSetCursor(Canvas& canvas, Point point);

// Drawing, in the drawing view's coordinates.
void CanvasFillRect(Canvas& canvas, const Rect& rect, uint8_t ch, uint32_t attr);
void CanvasSetAttr(Canvas& canvas, const Rect& rect, uint8_t attr);
void CanvasClearRect(Canvas& canvas, const Rect& rect, uint32_t background);
void CanvasClearXY(Canvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t background);
void CanvasScrollRect(Canvas& canvas, int32_t fromX, int32_t fromY, const Rect& rect);
void CanvasDrawCells(Canvas& canvas, int32_t x, int32_t y, int32_t width, int32_t rows, const Cell* cells);
void CanvasRepeatCells(Canvas& canvas, int32_t x, int32_t y, int32_t width, int32_t rows, const Cell* cells);

struct TextDraw {
  const void* text = nullptr;
  bool wide = false;
  bool centre = false;
  bool widthMode = false;  // measure by display width
  int skip = 0;            // columns laid out but not drawn
  int maximum = -1;        // units of the text; below 1 the whole text
  bool hotKeys = true;     // "&" marks the hot-key letter
};
// One line; returns the cursor column (relative to the origin) when asked
// through cursorColumn (in: a unit index), kCursorNotFound otherwise.
void CanvasDrawTextEx(Canvas& canvas, Rect rect, const TextDraw& text, int* cursorColumn);
void CanvasDrawText(Canvas& canvas, const Rect& rect, const void* text, bool wide, bool centre, int maximum);
void CanvasDrawTextWidth(Canvas& canvas, const Rect& rect, const void* text, int maximum, bool wide);
void CanvasDrawTextAll(Canvas& canvas, const Rect& rect, const void* text, bool wide);

}  // namespace zova
