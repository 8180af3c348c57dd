// Moving the cursor between blocks, rows and fields, what of which block
// is on screen, and how the selection follows the cursor.
#include <algorithm>

#include "editor/ui/editor_view.h"
#include "ui/events.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr int32_t kRowCodeBit = 0x20000000;
constexpr int32_t kOffsetCodeBit = 0x40000000;
constexpr int32_t kTopChoose = 0x7FFFFFFF;

bool IsFromEnd(int32_t row) { return row >= 0 && (row & kRowCodeBit) && !(row & kOffsetCodeBit); }
bool IsAtOffset(int32_t row) { return row >= 0 && (row & kOffsetCodeBit); }

int32_t CurrentRows(EditorView* view) { return view->loaded ? view->RowCount(view->currentBlock) : 0; }

// The top offset kept inside what the view can show of a block of n rows.
int32_t ClampTop(EditorView* view, int32_t top, int32_t rows) {
  if (view->recordView) {
    const int32_t step = EditorViewUsableRows(view);
    if (rows < step) return 0;
    return std::clamp(top, step - rows, 0);
  }
  return std::clamp(top, -rows, EditorViewDataRows(view));
}

void AfterScroll(EditorView* view) {
  view->savedCursorLine = -1;
  ViewRedraw(view);
  view->scrollBarPending = true;
  if (view->editMode && view->cursorRow >= 0)
    ViewSetCursor(view, view->cursor.x, EditorViewRowScreenLine(view, view->cursorRow), nullptr);
  ViewNotifyOwner(view, kNoteCursorMoved);
}

// The column of the hardware cursor after a move in edit mode.
int32_t EditColumn(EditorView* view, int32_t fieldArg, bool previousField) {
  int32_t column = (fieldArg != kFieldLastData && (fieldArg & kFieldAtColumn)) ? (fieldArg & 0x7FFF) : view->cursor.x;
  if (view->editValueLength == 0 || EditorFieldIsToggle(view->edit.field)) return column;
  const int32_t first = EditorFieldTextColumn(view->edit.field, 0);
  const int32_t length = view->edit.textLength;
  const int32_t lastChar = first + std::max(length - 1, 0);
  if (previousField)
    column = length < view->edit.field.textWidth ? first + length : lastChar;
  else if (fieldArg == kFieldLastData || column > lastChar)
    column = length > 0 ? lastChar : first;
  return std::max(column, first);
}

bool MoveTo(EditorView* view, View* window, int32_t row, int64_t block, int32_t field, MoveMode mode) {
  if (!EditorViewHasPosition(view)) {
    if (row != kRowAtOffset) {
      row = kRowAtOffset;
      field = 0;
    }
  } else {
    if (!view->loaded && (row == kRowPrevField || row == kRowNextField)) row = view->cursorRow;
    const EditorBlock& cur = view->currentBlock;
    if (row == kRowPrevField) {
      block = cur.number;
      row = view->cursorRow;
      field = view->cursorField;
      if (EditorViewFirstDataField(view, row, 0) < field) {
        field = EditorViewLastDataField(view, row, field - 1);
      } else if (view->continuous || row > 0) {
        if (row != -1) --row;
        EditorViewNormalizeRow(view, block, row, true);
        if (block == cur.number && row >= 0 && row < CurrentRows(view))
          field = EditorViewLastDataField(view, row, -1);
        else if (block < cur.number) {
          row = kRowLast;
          field = 0;
        }
      }
    } else if (row == kRowNextField) {
      block = cur.number;
      row = view->cursorRow;
      field = view->cursorField;
      if (EditorViewLastDataField(view, row, -1) > field) {
        field = EditorViewFirstDataField(view, row, field + 1);
      } else if (view->continuous || row < CurrentRows(view) - 1) {
        ++row;
        EditorViewNormalizeRow(view, block, row, false);
        field = block == cur.number ? EditorViewFirstDataField(view, row, 0) : 0;
      }
    }
    if (block > cur.number && block >= view->BlockCount()) return false;
  }
  if (view->editValueLength && view->edit.modified && window && !view->CommitFieldEdit(window)) return false;
  if (block != view->currentBlock.number && window && !EditorViewMayChange(view, window, kCmdLeaveBlock)) {
    if (mode == MoveMode::kMinimal || mode == MoveMode::kBottom || mode == MoveMode::kCentre)
      EditorViewScrollToCursor(view, mode);
    return false;
  }
  int32_t keepLine = -1;
  if (mode == MoveMode::kKeepLine) {
    keepLine = view->savedCursorLine >= 0 ? view->savedCursorLine : EditorViewRowScreenLine(view, view->cursorRow);
    mode = MoveMode::kMinimal;
  }
  view->editValueLength = 0;
  view->UpdateEditState();
  const EditorBlock& cur = view->currentBlock;
  if (block != cur.number || !view->loaded || !view->reusable || cur.status == kBlockBusy ||
      cur.status == kBlockNotLoaded) {
    if (!EditorViewShowBlock(view, kTopChoose, kReadFull, block)) return false;
  }
  const int64_t current = view->currentBlock.number;
  const int32_t rows = CurrentRows(view);
  int64_t at = current;
  const bool previousField = row == kRowPrevField;
  if (row == kRowLast) {
    row = rows - 1;
    field = kFieldLastData;
    EditorViewNormalizeRow(view, at, row, true);
  } else if (IsAtOffset(row)) {
    const RowField rf = view->FindField(field);
    row = rf.row;
    field = rf.field;
  } else if (IsFromEnd(row)) {
    row = rows - 1 - (row & ~kRowCodeBit);
    EditorViewNormalizeRow(view, at, row, true);
  } else {
    EditorViewNormalizeRow(view, at, row, rows / 2 <= row);
  }
  if (at < current || (at == current && row < 0)) row = 0;
  if (at > current || row >= rows) row = rows - 1;
  const int32_t last = EditorViewLastDataField(view, row, -1);
  const int32_t fieldArg = field;
  if (field == kFieldLastData)
    field = last;
  else if (field & kFieldAtColumn)
    field = view->FieldAtColumn(row, field & 0x7FFF);
  if (field > last) field = last;
  const int32_t first = EditorViewFirstDataField(view, row, 0);
  if (field < first) field = first;
  view->cursorRow = row;
  view->cursorField = field;
  if (keepLine >= 0) {
    EditorViewScrollTo(view, keepLine - view->HeaderRows() - row - 1, current);
    EditorViewScrollToCursor(view, MoveMode::kMinimal);
  } else if (mode != MoveMode::kNoScroll) {
    EditorViewScrollToCursor(view, mode);
  }
  if (view->cursorRow != -1) view->PlaceCursor();
  if (view->editMode) {
    if (view->StartFieldEditor()) view->UpdateEditState();
    const int32_t column = EditColumn(view, fieldArg, previousField);
    ViewSetCursor(view, column, EditorViewRowScreenLine(view, view->cursorRow), nullptr);
  }
  EditorRequestMenuRefresh();
  view->UpdateScrollBar(true);
  return true;
}

void RedrawAfterMove(EditorView* view, bool wasSelected, int32_t oldRow, int64_t oldBlock, int32_t oldTop,
                     const BlockPoint& oldStart, const BlockPoint& oldEnd) {
  const bool selected = !EditorViewSelectionEmpty(view);
  const bool selectionMoved = !(oldStart == view->selectionStart) || !(oldEnd == view->selectionEnd);
  if (view->topOffset != oldTop || ((wasSelected || selected) && selectionMoved) ||
      view->currentBlock.number != oldBlock) {
    ViewRedraw(view);
    return;
  }
  const int32_t row = view->cursorRow;
  if (row == oldRow)
    EditorViewRedrawRows(view, row, row);
  else if (row == oldRow + 1 || row + 1 == oldRow)
    EditorViewRedrawRows(view, std::min(row, oldRow), std::max(row, oldRow));
  else {
    EditorViewRedrawRows(view, oldRow, oldRow);
    EditorViewRedrawRows(view, row, row);
  }
}

}  // namespace

bool EditorViewSelectionEmpty(const EditorView* view) { return view->selectionStart == view->selectionEnd; }

void EditorViewSetPosition(EditorView* view, View* window, int32_t row, int64_t block, int32_t field, MoveMode mode) {
  const int64_t count = view->BlockCount();
  if (block >= count) block = std::max<int64_t>(count - 1, 0);
  const bool wasSelected = !EditorViewSelectionEmpty(view);
  const int32_t oldRow = view->cursorRow;
  const int64_t oldBlock = view->currentBlock.number;
  const int32_t oldTop = view->topOffset;
  const BlockPoint oldStart = view->selectionStart;
  const BlockPoint oldEnd = view->selectionEnd;
  const bool oldExtend = view->extendSelection;
  if (view->blockSelectMode) view->extendSelection = true;
  if (row == kRowAtOffsetKeep && wasSelected) view->extendSelection = true;
  const bool changes = block != oldBlock || row != oldRow || field != view->cursorField;
  if (!view->extendSelection && changes) {
    const BlockPoint at = EditorViewHasPosition(view) ? BlockPoint{oldBlock, view->cursorOffset} : BlockPoint{block, 0};
    view->selAnchor.block = at.block;
    view->selAnchor.offset = at.offset;
    view->selectionStart = view->selectionEnd = at;
  }
  const bool keep = row == kRowAtOffsetKeep;
  if (keep) row = kRowAtOffset;
  if (!MoveTo(view, window, row, block, field, mode)) return;
  if (view->blockSelectMode || keep) view->extendSelection = oldExtend;
  RedrawAfterMove(view, wasSelected, oldRow, oldBlock, oldTop, oldStart, oldEnd);
  ViewNotifyOwner(view, kNoteCursorMoved);
  EditorRequestMenuRefresh();
}

void EditorViewRefreshAtCursor(EditorView* view, bool keepSelection) {
  if (!EditorViewHasPosition(view)) return;
  EditorViewSetPosition(view, nullptr, keepSelection ? kRowAtOffsetKeep : kRowAtOffset, view->currentBlock.number,
                        view->cursorOffset, MoveMode::kKeepLine);
  ViewRedraw(view);
}

void EditorViewResize(EditorView* view, const Rect& bounds) {
  view->savedCursorLine = EditorViewRowScreenLine(view, view->cursorRow);
  view->View::SetBounds(bounds);
}

void EditorView::SetBounds(const Rect& bounds) { EditorViewResize(this, bounds); }

bool EditorViewShowBlock(EditorView* view, int32_t top, ReadOptions flags, int64_t block) {
  if (view->positionLock) return false;
  EditorBlock fresh;
  fresh.number = block;
  view->positionLock = true;
  const bool ok = EditorViewLoadBlockFresh(view, fresh, flags, true);
  view->positionLock = false;
  if (!ok) return false;
  const int32_t newRows = view->RowCount(fresh);
  const int64_t old = view->currentBlock.number;
  int32_t v = newRows;
  if (block != old && view->BlocksArePages()) v = CurrentRows(view);
  view->cursorField = 0;
  view->cursorRow = -1;
  int32_t t = view->topOffset;
  if (top != kTopChoose) {
    t = IsFromEnd(top) ? (top & ~kRowCodeBit) - newRows : top;
  } else if (old == -1) {
    t = 0;
  } else if (block == old) {
    // The block stays where it is on screen.
  } else if (v >= 1 && !view->recordView && block == view->NextBlock(old)) {
    t = view->topOffset + v + 1;
  } else if (!view->recordView && block == view->PreviousBlock(old)) {
    t = view->topOffset - newRows - 1;
  } else if (view->recordView || view->BlocksArePages()) {
    t = 0;
  } else {
    const int64_t k = (int64_t(EditorViewDataRows(view)) + newRows) / (newRows + 1);
    const int64_t d = block - old;
    t = (-2 * k < d && d < 2 * k && v != 0) ? int32_t(view->topOffset + d * (v + 1)) : 0;
  }
  view->topOffset = ClampTop(view, t, newRows);
  view->objectTopLine = EditorView::kUnknownLine;
  EditorViewInstallBlock(view, fresh, flags, true);
  return true;
}

void EditorViewNormalizeRow(EditorView* view, int64_t& block, int32_t& row, bool upward) {
  const int32_t r = CurrentRows(view);
  const int64_t count = view->BlockCount();
  const int64_t current = view->currentBlock.number;
  if (block == current && row >= -1 && row < r) {
    while (row >= 0 && row < r && !view->IsRowSelectable(row)) row += upward ? -1 : 1;
  }
  if (!view->recordView && !view->BlocksArePages()) {
    const int64_t lines = int64_t(r) + 1;
    if (row < -1) {
      const int64_t rp = -int64_t(row) - 1;
      block -= (r + rp) / lines;
      row = int32_t(r - ((rp - 1) % lines) - 1);
    } else {
      block += (int64_t(row) + 1) / lines;
      row = int32_t((int64_t(row) + 1) % lines) - 1;
    }
    if (block >= count) {
      block = std::max<int64_t>(count - 1, 0);
      row = r - 1;
    } else if (block < 0) {
      block = 0;
      row = -1;
    }
  } else if (row < -1) {
    if (block > 0) {
      block = std::max<int64_t>(view->PreviousBlock(block), 0);
      row = kRowCodeBit + (-row - 2);
    } else {
      row = 0;
    }
  } else if (block == current && row >= r) {
    if (view->NextBlock(block) < count) {
      block = view->NextBlock(block);
      row = row - r - 1;
    } else {
      row = r - 1;
    }
  }
  if (row < 0) {
    if (upward && block > 0 && !view->recordView) {
      row = kRowCodeBit;
      block = std::max<int64_t>(view->PreviousBlock(block), 0);
    } else {
      row = 0;
    }
  }
}

RowInBlock EditorViewRowAtScreen(EditorView* view, int32_t line, bool upward) {
  RowInBlock at{view->currentBlock.number, -1};
  if (!EditorViewHasPosition(view)) return at;
  at.row = line - view->topOffset - view->HeaderRows() - 1;
  EditorViewNormalizeRow(view, at.block, at.row, upward);
  return at;
}

void EditorViewScrollToCursor(EditorView* view, MoveMode mode) {
  const int32_t n = EditorViewDataRows(view);
  const int32_t rows = CurrentRows(view);
  const int32_t r = view->cursorRow;
  const int64_t current = view->currentBlock.number;
  auto line = [view](int32_t x) { return EditorViewRowToScreen(view, x); };
  switch (mode) {
    case MoveMode::kCentre: {
      int32_t c = 0;
      if (rows >= n && r >= n / 2) {
        if (r + n / 2 > rows)
          c = rows - n + (n > 2 ? 1 : 0);
        else
          c = n > 2 ? r - n / 2 + 1 : r + (n <= 1 ? 1 : 0);
      }
      EditorViewScrollTo(view, -c, current);
      break;
    }
    case MoveMode::kBottom: EditorViewScrollTo(view, r + 1 < n ? 0 : n - r - 2, current); break;
    case MoveMode::kMinimal:
      if (view->recordView && rows + 1 < n)
        EditorViewScrollTo(view, 0, current);
      else if (line(r) <= 0)
        EditorViewScrollTo(view, -r, current);
      else if (n >= 3 && line(r) + 1 >= n)
        EditorViewScrollBy(view, line(r) + 2 - n);
      else if (line(r) >= n)
        EditorViewScrollBy(view, line(r) + 1 - n);
      else if (current == 0 && line(-1) > 0)
        EditorViewScrollTo(view, 0, 0);
      break;
    default: break;
  }
}

void EditorViewScrollTo(EditorView* view, int32_t top, int64_t block) {
  if (!EditorViewHasPosition(view)) return;
  if (block != view->currentBlock.number) {
    if (EditorViewShowBlock(view, top, kReadScrolledIn, block)) AfterScroll(view);
    return;
  }
  const int32_t rows = CurrentRows(view);
  if (IsFromEnd(top)) top = (top & ~kRowCodeBit) - rows;
  view->topOffset = ClampTop(view, top, rows);
  view->objectTopLine = EditorView::kUnknownLine;
  AfterScroll(view);
}

void EditorViewScrollBy(EditorView* view, int32_t n) {
  if (!EditorViewHasPosition(view)) return;
  const int32_t top = view->topOffset;
  const int32_t rows = CurrentRows(view);
  int64_t block = view->currentBlock.number;
  const int64_t last = view->BlockCount() - 1;
  if (n < 0 && view->objectTopLine != EditorView::kUnknownLine && view->objectTopLine - n >= 1) {
    n = view->objectTopLine;
    if (n == 0) return;
  }
  if (block == 0 && top - n >= 1) n = top;
  if (block == last && top + rows - n < 1) n = rows + top - 1;
  int32_t h = top - n;
  if (h < -rows) {
    if (view->NextBlock(block) > last) {
      h = -rows;
    } else {
      block = view->NextBlock(block);
      h = view->recordView ? 0 : h + rows + 1;
    }
  } else if (h >= EditorViewDataRows(view) || (view->recordView && h >= 1)) {
    if (block == 0) {
      h = 0;
    } else {
      block = std::max<int64_t>(view->PreviousBlock(block), 0);
      h = (h - 1) | kRowCodeBit;
    }
  }
  EditorViewScrollTo(view, h, block);
}

void EditorView::PlaceCursor() {
  const EditorBlock& b = currentBlock;
  int32_t length = 0;
  int32_t offset = FieldExtent(b, cursorRow, cursorField, &length);
  if ((cellsPerRow == 1 && !editMode && cursorField == 0) || length == 0) {
    const RowField extent = EditorViewRowExtent(this, b, cursorRow);
    offset = extent.row;
    length = extent.field;
  }
  cursorOffset = offset;
  positionRef->editorField = offset;
  const BlockPoint at{b.number, offset};
  if (!extendSelection) {
    selAnchor = SelectionAnchor{b.number, offset, length};
    return;
  }
  const bool before = at.block < selAnchor.block || (at.block == selAnchor.block && selAnchor.offset >= offset);
  if (before) {
    selectionStart = at;
    selectionEnd = BlockPoint{selAnchor.block, selAnchor.offset + selAnchor.length};
  } else {
    selectionStart = BlockPoint{selAnchor.block, selAnchor.offset};
    selectionEnd = BlockPoint{b.number, offset + length};
  }
}

void EditorView::OnFocusChange(bool gained) {
  if (!gained) {
    focusLost = true;
  } else if (!positionLock && !EditorViewHasPosition(this) && restoreOnFocus) {
    EditorViewSetPosition(this, EditorViewTopWindow(this), kRowAtOffset, positionRef->editorPosition,
                          positionRef->editorField, MoveMode::kCentre);
  }
  EditorViewRedrawRows(this, cursorRow, cursorRow);
  EditorRequestMenuRefresh();
}

bool EditorViewKeyToPosition(EditorView* view, uint16_t key, MoveTarget& t) {
  const int64_t count = view->BlockCount();
  t.block = view->currentBlock.number;
  t.row = view->cursorRow;
  t.field = view->editMode ? (view->cursor.x | kFieldAtColumn) : view->cursorField;
  const int32_t rows = CurrentRows(view);
  const int32_t step = EditorViewUsableRows(view);
  const bool next = view->NextBlock(t.block) < count;
  const bool cells = view->cellsPerRow >= 2 || view->editMode;
  auto normalized = [&](int32_t row, bool upward) {
    t.row = row;
    EditorViewNormalizeRow(view, t.block, t.row, upward);
    return true;
  };
  switch (key) {
    case 0x0E08: case kKeyShiftTab: t.row = kRowPrevField; t.field = 0; return true;
    case 0x4704: t.block = 0; t.row = 0; t.field = 0; return true;
    case 0x4904: t.block = 0; t.row = 0; return true;
    case 0x4F04: t.block = std::max<int64_t>(count - 1, 0); t.row = kRowLast; return true;
    case 0x5104: t.block = std::max<int64_t>(count - 1, 0); t.row = kRowFromEnd; return true;
    default: break;
  }
  if (key & (kKeyCtrl | kKeyAlt)) return false;
  if (key != kKeyShiftTab) key &= uint16_t(~kKeyShift);
  switch (key) {
    case kKeyTab: case kKeyRight: t.row = kRowNextField; t.field = 0; return true;
    case kKeyLeft: t.row = kRowPrevField; t.field = 0; return true;
    case 0x4700:
      if (cells)
        t.field = EditorViewFirstDataField(view, t.row, 0);
      else
        t.row = t.field = 0;
      return true;
    case 0x4F00:
      if (cells) {
        t.field = EditorViewLastDataField(view, t.row, -1);
        if (t.field == view->cursorField && view->editValueLength)
          t.field = kFieldAtColumn | EditorFieldTextColumn(view->edit.field, view->edit.textLength);
      } else {
        t.row = kRowLast;
        t.field = 0;
      }
      return true;
    case kKeyUp:
      if (t.row == 0 && (t.block == 0 || !view->continuous)) return false;
      return normalized(t.row - 1, true);
    case kKeyDown:
      if (!(view->continuous && next) && t.row >= rows - 1) return false;
      return normalized(t.row + 1, false);
    case 0x4900:
      if ((view->continuous && t.block > 0) || t.row - step >= 1) return normalized(t.row - step, true);
      if (t.row >= 1) return normalized(0, true);
      if (t.block == 0) return false;
      t.block = std::max<int64_t>(view->PreviousBlock(t.block), 0);
      t.row = kRowFromEnd;
      return true;
    case 0x5100:
      if ((view->continuous && next) || t.row + step < rows) return normalized(t.row + step, true);
      if (t.row < rows - 1) return normalized(rows - 1, true);
      if (!next) return false;
      t.block = view->NextBlock(t.block);
      t.row = 0;
      return true;
    default: return false;
  }
}

void EditorViewSelectBlock(EditorView* view, View* window) {
  if (!EditorViewHasPosition(view)) return;
  view->blockSelectMode = !view->blockSelectMode;
  if (view->blockSelectMode) {
    const bool wasSelected = !EditorViewSelectionEmpty(view);
    int32_t length = 0;
    int32_t offset = view->FieldExtent(view->currentBlock, view->cursorRow, view->cursorField, &length);
    if (view->cellsPerRow == 1) {
      const RowField extent = EditorViewRowExtent(view, view->currentBlock, view->cursorRow);
      offset = extent.row;
      length = extent.field;
    }
    view->selAnchor = SelectionAnchor{view->currentBlock.number, offset, length};
    view->selectionStart = view->selectionEnd = BlockPoint{view->selAnchor.block, offset};
    if (wasSelected) ViewRedraw(view);
    EditorViewSetPosition(view, window, view->cursorRow, view->currentBlock.number, view->cursorField,
                          MoveMode::kMinimal);
  }
  EditorRequestMenuRefresh();
}

void EditorViewSelectAll(EditorView* view, View* window) {
  const int64_t last = std::max<int64_t>(view->BlockCount() - 1, 0);
  EditorViewSetPosition(view, window, kRowLast, last, 0, MoveMode::kMinimal);
  view->selAnchor = SelectionAnchor{};
  view->selectionStart = BlockPoint{0, 0};
  view->selectionEnd = BlockPoint{last, int32_t(view->currentBlock.length)};
  ViewRedraw(view);
}

int64_t EditorViewCursorFileOffset(EditorView* view) {
  return FileRefBlockOffset(*view->dataRef, view->cursorOffset, view->currentBlock.number);
}

}  // namespace zova
