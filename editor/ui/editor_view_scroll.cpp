// The vertical scroll bar and the mouse wheel: parts become moves, and the
// bar shows where in the object the screen is.
#include <algorithm>

#include "base/bits.h"
#include "editor/ui/editor_view.h"
#include "ui/scroll_bar.h"

namespace zova {
namespace {

// This is -536870912. ScrollVertical negates the row it gets, so EditorViewScrollTo receives
// +536870912 as its top offset when the bar stands at its end.
constexpr int32_t kRowFromEndLast = int32_t(0xE0000000);

int32_t CurrentRows(EditorView* view) { return view->loaded ? view->RowCount(view->currentBlock) : 0; }

// The bytes the bar spans: the object's size less one screenful of lines, so that the bar's end
// means a full last screen. With 10000 bytes, 16 per line and 20 usable rows it is 10000 - 320 =
// 9680. An object smaller than the screen gives 0, not a negative total.
int64_t ScrollTotal(EditorView* view) {
  int64_t total = FileRefGetSize(*view->dataRef, false);
  if (view->bytesPerLine > 0) total -= int64_t(EditorViewUsableRows(view)) * view->bytesPerLine;
  return std::max<int64_t>(total, 0);
}

void ToBlockZero(EditorView* view) {
  EditorViewSetPosition(view, EditorViewTopWindow(view), 0, 0, view->cursorField, MoveMode::kMinimal);
}

bool BlockZeroShown(EditorView* view) {
  return view->objectTopLine != EditorView::kUnknownLine && view->objectTopLine >= 0;
}

// Where records are shorter than the page, a page is a whole record and the top offset is kept. In
// longer records a top of -5 with a step of 20 stops at row 0 of the same record first, so its
// beginning is not skipped.
void PageUp(EditorView* view, int32_t step, int32_t rows) {
  const int32_t top = view->topOffset;
  const int64_t block = view->currentBlock.number;
  if (BlockZeroShown(view)) {
    ToBlockZero(view);
  } else if (view->recordView && rows < step) {
    if (block == 0 || (block == 1 && top <= 0))
      EditorViewScrollTo(view, 0, 0);
    else
      EditorViewScrollTo(view, top, std::max<int64_t>(view->PreviousBlock(block), 0));
  } else if (view->recordView && -step < top && top < 0) {
    EditorViewScrollTo(view, 0, block);
  } else {
    EditorViewScrollBy(view, -step);
  }
}

// The last row is already on screen when step - top >= rows: with 30 rows, a step of 20 and a top
// of -10, 20 + 10 reaches 30 and the next record opens at its top. On the last record next is
// false, and the view just scrolls by the step.
void PageDown(EditorView* view, int32_t step, int32_t rows) {
  const int32_t top = view->topOffset;
  const int64_t block = view->currentBlock.number;
  const int64_t after = view->NextBlock(block);
  const bool next = after < view->BlockCount();
  if (view->recordView && rows < step && next)
    EditorViewScrollTo(view, top, after);
  else if (view->recordView && step - top >= rows && next)
    EditorViewScrollTo(view, 0, after);
  else
    EditorViewScrollBy(view, step);
}

// The cursor back on screen once the bar is let go.
void CursorOntoScreen(EditorView* view, int32_t step) {
  int64_t block = view->currentBlock.number;
  int32_t row = view->cursorRow;
  const int32_t line = EditorViewRowToScreen(view, row);
  if (line <= 0) {
    row = row - line + 1;
    EditorViewNormalizeRow(view, block, row, false);
  } else if (line >= step) {
    row = row - (line - step);
    EditorViewNormalizeRow(view, block, row, true);
  } else {
    EditorViewNormalizeRow(view, block, row, line >= EditorViewDataRows(view) / 2);
  }
  EditorViewSetPosition(view, EditorViewTopWindow(view), row, block, view->cursorField, MoveMode::kMinimal);
}

}  // namespace

void EditorView::ScrollVertical(int part, int32_t value) {
  if (!EditorViewHasPosition(this)) return;
  const int32_t step = EditorViewUsableRows(this);
  const int32_t rows = CurrentRows(this);
  switch (part) {
    case kBarStepBack:
      if (BlockZeroShown(this))
        ToBlockZero(this);
      else if (!(recordView && topOffset + 1 > 0))
        EditorViewScrollBy(this, -1);
      break;
    case kBarStepForward:
      // At least one row of the record stays in view: with 4 rows the lowest top offset is -3,
      // since -3 - 1 <= -4 stops the step.
      if (!(recordView && topOffset - 1 <= -rows)) EditorViewScrollBy(this, 1);
      break;
    case kBarPageBack: PageUp(this, step, rows); break;
    case kBarPageForward: PageDown(this, step, rows); break;
    case kBarThumbReleased: case kBarThumbDragged: {
      const int32_t maximum = ScrollerGetBarMax(this, true);
      if (maximum > 1) {
        const RowInBlock at = ScrollValueToPosition(value, maximum);
        EditorViewScrollTo(this, -at.row, at.block);
      }
      break;
    }
    case kBarToStart: ToBlockZero(this); break;
    case kBarToEnd:
      EditorViewSetPosition(this, EditorViewTopWindow(this), kRowFromEnd, BlockCount() - 1, cursorField,
                            MoveMode::kMinimal);
      break;
    case kBarMouseDone: CursorOntoScreen(this, step); break;
    default: break;
  }
  // During a drag the thumb is left where the user holds it; a value computed back from the
  // position can differ from it by rounding.
  if (part != kBarThumbDragged) UpdateScrollBar(true);
}

void EditorView::UpdateScrollBar(bool force) {
  if (!force) return;
  scrollBarPending = false;
  const int32_t maximum = ScrollerGetBarMax(this, true);
  if (maximum <= 1 || !EditorViewHasPosition(this)) return;
  // Value 0 is kept for the exact start, since with several blocks PositionToScrollValue gives at
  // least maximum / 100 + 1, which is 11 for a maximum of 1000.
  const int32_t value =
      currentBlock.number == 0 && topOffset == 0 ? 0 : PositionToScrollValue(-topOffset, maximum);
  ScrollerSetBarValue(this, true, value);
}

int32_t EditorView::PositionToScrollValue(int32_t firstRow, int32_t maximum) {
  if (!EditorViewHasPosition(this)) return 0;
  const int32_t rows = CurrentRows(this);
  const int32_t step = EditorViewUsableRows(this);
  int64_t extra = 0;
  if (firstRow < -1 && BlockCount() > 1) {
    // Lines above row 0 count as bytes before the block, except for the nearest one: firstRow -4
    // with 16 bytes per line gives -48.
    if (bytesPerLine > 0) extra = (int64_t(firstRow) + 1) * bytesPerLine;
    firstRow = 0;
  } else if (firstRow < 0) {
    firstRow = 0;
  }
  if (BlockCount() <= 1) return step >= rows ? 0 : ScaleToRange32(firstRow, rows - step + 1, maximum);
  const int64_t total = ScrollTotal(this);
  int64_t position = 0;
  int64_t rowEnd = 0;
  if (loaded) {
    // Here extent.row serves as the byte offset of the row in its block and extent.field as the
    // row's length in bytes.
    const RowField extent = EditorViewRowExtent(this, currentBlock, firstRow);
    position = std::max<int64_t>(FileRefBlockOffset(*dataRef, extent.row, currentBlock.number) + extra, 0);
    rowEnd = position + extent.field;
  } else {
    position = std::max<int64_t>(FileRefBlockOffset(*dataRef, 0, currentBlock.number), 0);
    rowEnd = position + 1;
  }
  int32_t value = std::max(ScaleToRange64(maximum, uint64_t(position), uint64_t(total)), maximum / 100 + 1);
  // The maximum itself means the end to ScrollValueToPosition, so a row that ends before the total
  // is held one below it.
  if (value == maximum && maximum > 2 && rowEnd < total) value = maximum - 1;
  return value;
}

RowInBlock EditorView::ScrollValueToPosition(int32_t value, int32_t maximum) {
  const int32_t rows = CurrentRows(this);
  const int32_t step = EditorViewUsableRows(this);
  const int64_t count = BlockCount();
  // With a single block the bar counts rows, not bytes: 100 rows on a screen of 20 give 81
  // possible first rows, 0 to 80.
  if (count <= 1) return RowInBlock{0, rows <= step ? 0 : ScaleFromRange32(value, maximum, rows - step + 1)};
  if (value >= maximum) {
    RowInBlock at{count - 1, 0};
    if (recordView || BlocksArePages())
      at.row = kRowFromEndLast;
    else
      at.row = std::max(rows - step, 0);
    return at;
  }
  const uint64_t offset = ScaleFromRange64(value, maximum, uint64_t(ScrollTotal(this)));
  const BlockPosition p = FileRefSplitOffset(*dataRef, int64_t(offset));
  return RowInBlock{std::max<int64_t>(p.block, 0), bytesPerLine > 0 ? p.remainder / bytesPerLine : 0};
}

}  // namespace zova
