/*
 * Runs the drawing session from opening a canvas to flushing the screen, and works out which parts
 * of the screen may be painted. The outermost canvas reuses one object, nested ones are allocated
 * and deleted, and g_nesting tells them apart. Covered rects are collected first, then
 * CanvasFinishClip turns the rest of the clip into the pieces that drawing and CanvasDrawShadows
 * need. The requested cursor outlives the canvases in g_cursor and reaches the screen through
 * CursorSync.
 */
#include "ui/canvas.h"

#include <new>

#include "ui/events.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/screen_access.h"
#include "base/video.h"
#include "base/screen.h"

namespace zova {
namespace {

struct RequestedCursor {
  bool set = false;
  Point at;
};

int g_nesting = 0;
Canvas* g_topCanvas = nullptr;
RequestedCursor g_cursor;

void CursorSync(bool force) {
  // Showing and hiding do nothing when the cursor already is so.
  if (g_cursor.set) {
    CursorMoveTo(g_cursor.at.x, g_cursor.at.y);
    // Hiding first makes the show below take effect even if the cursor is already visible.
    if (force) CursorHide();
    CursorShow();
  } else {
    CursorHide();
  }
}

}  // namespace

Rect Canvas::LocalClip() const {
  if (RectIsEmpty(clip)) return Rect{};
  return Moved(clip, -origin.x, -origin.y);
}

bool Canvas::AddShadow(const Rect& r) {
  if (shadowCount_ >= kCanvasMaxShadows) return false;
  shadows_[shadowCount_++] = r;
  return true;
}

void Canvas::Reset(const Rect& rect) {
  attribute = kDefaultUiAttr;
  hotKeyAttr = 0;
  origin = {};
  clip = rect;
  coveredCount_ = pieceCount_ = shadowCount_ = 0;
  cursor_ = {};
  cursorSet_ = cursorHandled_ = paintPending_ = saturated_ = wroteCursorCell_ = false;
  // Kept apart from clip, which later narrows, because CanvasEnd tests the cursor against the
  // whole opened area.
  opened_ = rect;
}

bool Canvas::AppendCovered(const Rect& r) {
  if (coveredCount_ >= kCanvasMaxCovered) {
    // Nothing behind the overflow may be painted over.
    saturated_ = true;
    return false;
  }
  covered_[coveredCount_++] = r;
  return true;
}

Canvas* CanvasBegin(const Rect& rect, bool noDefer) {
  if (RectIsEmpty(rect)) {
    CanvasIdleFlush();
    return nullptr;
  }
  Canvas* c;
  if (g_nesting > 0) {
    c = new (std::nothrow) Canvas;
    if (!c) return nullptr;
    c->Reset(rect);
    c->nested_ = true;
  } else {
    ScreenUpdateFlushAll(false);
    if (!g_topCanvas) g_topCanvas = new (std::nothrow) Canvas;
    if (!g_topCanvas) return nullptr;
    c = g_topCanvas;
    c->Reset(rect);
    c->paintPending_ = !noDefer && PaintPending();
    ScreenUpdateBegin(rect);
  }
  ++g_nesting;
  return c;
}

void CanvasEnd(Canvas* c) {
  if (!c) return;
  if (!c->cursorHandled_) {
    c->cursorHandled_ = true;
    // The canvas's own cursor wins; only without one does overwriting the requested cell withdraw
    // the request.
    if (c->cursorSet_ && RectContainsPoint(c->opened_, c->cursor_))
      g_cursor = {true, c->cursor_};
    else if (c->wroteCursorCell_)
      g_cursor.set = false;
  }
  // Copied first because a nested canvas is deleted below. When it is set, the flush and the
  // cursor are left to a later call such as CanvasIdleFlush.
  const bool paintPending = c->paintPending_;
  if (g_nesting > 0) --g_nesting;
  if (c->nested_) delete c;
  if (g_nesting > 0) return;
  if (paintPending) {
    ScreenUpdateEnd(false);
  } else {
    ScreenUpdateEnd(true);
    ScreenUpdateFlushAll(true);
    CursorSync(false);
  }
}

void CanvasFlushAll() {
  if (g_nesting == 0) return;
  g_nesting = 0;
  ScreenUpdateFlushAll(true);
  g_cursor.set = false;
  CursorSync(true);
  ViewRedraw(ScreenRoot());
}

void CanvasIdleFlush() {
  if (g_nesting > 0 || PaintPending()) return;
  ScreenUpdateFlushAll(true);
  CursorSync(false);
}

int CanvasNesting() { return g_nesting; }

void CanvasNoteWritten(Canvas& canvas, const Rect& r) {
  if (g_cursor.set && RectContainsPoint(r, g_cursor.at)) canvas.wroteCursorCell_ = true;
}

bool PaintPending() { return UiQueueHas(kEventMessage, kViewMsgPaint, kViewMsgPaint); }

// ---- clip

void CanvasGetClip(const Canvas& canvas, Rect& out) { out = canvas.LocalClip(); }

void CanvasSetClip(Canvas& canvas, const Rect& local) {
  RectIntersect(canvas.clip, Moved(local, canvas.origin.x, canvas.origin.y));
}

void CanvasExcludeRect(Canvas& canvas, const Rect& rect, int first) {
  const Rect r = Intersection(rect, canvas.clip);
  if (RectIsEmpty(r)) return;
  for (int i = first; i < canvas.coveredCount_; ++i) {
    Rect& covered = canvas.covered_[i];
    if (covered == r) return;
    if (RectInside(covered, r)) {
      covered = r;
      return;
    }
  }
  canvas.AppendCovered(r);
}

void CanvasUncoverRect(Canvas& canvas, const Rect& rect, int first) {
  for (int i = first; i < canvas.coveredCount_;) {
    const Rect c = canvas.covered_[i];
    if (!RectIntersects(c, rect)) {
      ++i;
      continue;
    }
    // The last entry moves into the freed place and i does not advance, so that entry is examined
    // next.
    canvas.covered_[i] = canvas.covered_[--canvas.coveredCount_];
    // What remains of c above, below, left and right of rect: taking (2,3)-(5,6) out of
    // (0,0)-(10,10) leaves rows 0 to 3 and 6 to 10 in full width, and columns 0 to 2 and 5 to 10
    // between them.
    const Rect parts[] = {
        MakeRect(c.a.x, c.a.y, c.b.x, rect.a.y),
        MakeRect(c.a.x, rect.b.y, c.b.x, c.b.y),
        MakeRect(c.a.x, std::max(c.a.y, rect.a.y), rect.a.x, std::min(c.b.y, rect.b.y)),
        MakeRect(rect.b.x, std::max(c.a.y, rect.a.y), c.b.x, std::min(c.b.y, rect.b.y)),
    };
    for (const Rect& p : parts)
      if (!RectIsEmpty(p)) canvas.AppendCovered(p);
  }
}

// Cuts the uncovered part of the clip into disjoint pieces by taking the leftmost free run of a
// row and extending it down while the whole run stays free. A 10 by 4 clip whose top left 4 by 2
// cells are covered gives (4,0)-(10,4), then (0,2)-(4,4). Past kCanvasMaxPieces the rest goes
// unpainted.
void CanvasFinishClip(Canvas& c) {
  c.pieceCount_ = 0;
  const Rect clip = c.clip;
  if (RectIsEmpty(clip) || c.saturated_) {
    c.clip = Rect{};
    return;
  }
  const int savedCovered = c.coveredCount_;
  const int32_t width = RectWidth(clip);
  // Indexed from the clip's left edge, so the clip may be at most kLineMaxCells wide.
  uint8_t columns[kLineMaxCells];
  // Marks the covered columns of one row of the clip.
  auto mapRow = [&](int32_t y) {
    for (int32_t x = 0; x < width; ++x) columns[x] = 0;
    for (int i = 0; i < c.coveredCount_; ++i) {
      const Rect& r = c.covered_[i];
      if (y < r.a.y || y >= r.b.y) continue;
      for (int32_t x = std::max(r.a.x, clip.a.x); x < std::min(r.b.x, clip.b.x); ++x) columns[x - clip.a.x] = 1;
    }
  };
  Rect bounds;
  for (int32_t y = clip.a.y; y < clip.b.y && c.pieceCount_ < kCanvasMaxPieces;) {
    mapRow(y);
    int32_t x0 = 0;
    while (x0 < width && columns[x0]) ++x0;
    if (x0 == width) {
      ++y;
      continue;
    }
    int32_t x1 = x0;
    while (x1 < width && !columns[x1]) ++x1;
    int32_t y1 = y + 1;
    for (; y1 < clip.b.y; ++y1) {
      mapRow(y1);
      bool free = true;
      for (int32_t x = x0; x < x1 && free; ++x) free = !columns[x];
      if (!free) break;
    }
    const Rect piece = MakeRect(clip.a.x + x0, y, clip.a.x + x1, y1);
    c.pieces_[c.pieceCount_++] = piece;
    RectUnion(bounds, piece);
    // The piece counts as covered for the scans that follow. If it cannot be added the loop must
    // end, or it would find the same piece again.
    if (!c.AppendCovered(piece)) break;
  }
  // Takes the temporary piece entries off again. An overflow flagged in the loop came from them
  // alone, so that flag is cleared too.
  c.coveredCount_ = savedCovered;
  c.saturated_ = false;
  c.clip = bounds;
}

void CanvasDrawShadows(Canvas& c) {
  for (int s = 0; s < c.shadowCount_; ++s) {
    const Rect shadow = Intersection(c.shadows_[s], c.clip);
    if (RectIsEmpty(shadow)) continue;
    for (int i = 0; i < c.pieceCount_; ++i) {
      const Rect r = Intersection(shadow, c.pieces_[i]);
      if (!RectIsEmpty(r)) ScreenSetRectAttr(r, kShadowAttr);
    }
  }
}

void CanvasSetCursor(Canvas& canvas, Point point) {
  // Kept in screen coordinates; CanvasEnd ignores it unless MarkCursorSet was called.
  canvas.cursor_ = {point.x + canvas.origin.x, point.y + canvas.origin.y};
}

}  // namespace zova
