// The mouse and the keyboard in an editor view.
#include <algorithm>

#include "base/command_ids.h"
#include "editor/ui/editor_view.h"
#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint16_t kKeyAltBackspace = 0x0E08;
constexpr uint16_t kKeyCtrlEnter = 0x1C04;
constexpr uint16_t kKeySpace = 0x3900;
constexpr uint16_t kKeyCtrlIns = 0x5204;
constexpr uint16_t kKeyShiftIns = 0x5203;
constexpr uint8_t kLeftButton = 1;
constexpr uint32_t kErrorBox = kDlgOk | 0x2;
constexpr char kBigEndianText[] = "A big-endian value longer than 8 bytes cannot be edited.";

constexpr uint16_t kMovingKeys[] = {0x4700, 0x4800, 0x4900, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100};
constexpr uint16_t kCtrlMovingKeys[] = {0x4704, 0x4904, 0x4F04, 0x5104};

bool IsNavigationKey(uint16_t key) {
  if (key == kKeyAltBackspace || key == kKeyTab || key == kKeyShiftTab) return true;
  for (uint16_t k : kCtrlMovingKeys)
    if (key == k) return true;
  // These keys match plain or with Shift, while the Ctrl moves are compared whole, so a Ctrl move
  // with Shift added is not a navigation key.
  for (uint16_t k : kMovingKeys)
    if (key == k || key == (k | kKeyShift)) return true;
  return false;
}

bool IsCtrlMovingKey(uint16_t key) {
  return std::find(std::begin(kCtrlMovingKeys), std::end(kCtrlMovingKeys), key) != std::end(kCtrlMovingKeys);
}

bool TargetNamesObject(const EditorView* view) {
  return view->targetObject && FileRefNamesObject(*view->targetObject);
}

bool HeldButton(const UiEvent& e) { return e.buttons() != 0; }

void Mouse(EditorView* view, UiEvent& e) {
  View* window = EditorViewTopWindow(view);
  if (!ViewIsEnabledChain(view)) {
    view->extendSelection = view->dragging = false;
    UiEventClear(e, view);
    return;
  }
  uint32_t kind = e.kind;
  // Only a press starts a drag; moves and releases that come without one are consumed and change
  // nothing.
  if (kind != kEventMouseDown && !view->dragging) {
    UiEventClear(e, view);
    return;
  }
  const Point cell = EditorViewCellAtPoint(view, Point{e.column(), e.row()});
  // A move inside the same cell is treated as an auto event, so it does not set the position
  // again.
  if (kind == kEventMouseMove && cell.x == view->lastMouseCell.x && cell.y == view->lastMouseCell.y)
    kind = kEventMouseAuto;
  bool moved = cell.x != view->lastMouseCell.x || cell.y != view->lastMouseCell.y;
  view->lastMouseCell = cell;
  int64_t block = view->currentBlock.number;
  int32_t row = view->cursorRow;
  // While the pointer rests in one cell during a drag, the cursor keeps its block and row. A row
  // below 0 is raised to 0 and counted as a move.
  if (view->dragging && !moved) {
    if (row < 0) {
      row = 0;
      moved = true;
    }
  } else {
    const RowInBlock at = EditorViewRowAtScreen(view, cell.y, cell.y <= EditorViewDataRows(view) / 2);
    block = at.block;
    row = at.row;
  }
  // The pointer's column is passed in the low 15 bits, marked by kFieldAtColumn, in place of a
  // field number.
  const int32_t field = kFieldAtColumn | (cell.x & 0x7FFF);
  if (view->dragging && (view->focusLost || (!HeldButton(e) && kind != kEventMouseUp))) moved = false;
  // Selecting by drag begins with the first move to another cell while a button is down, or with a
  // release there, and stays on until the drag ends.
  if ((moved || view->extendSelection) && kind != kEventMouseDown && view->dragging &&
      !(view->extendSelection && view->focusLost) && (HeldButton(e) || kind == kEventMouseUp)) {
    view->extendSelection = true;
    view->focusLost = false;
  } else {
    view->extendSelection = false;
  }
  const int64_t oldBlock = view->currentBlock.number;
  const int32_t oldRow = view->cursorRow;
  const int32_t oldField = view->cursorField;
  if (kind == kEventMouseUp || (kind == kEventMouseMove && HeldButton(e))) {
    EditorViewSetPosition(view, window, row, block, field, MoveMode::kMinimal);
    // A release toggles only when the pointer is on the line of the cursor's row after the
    // position is set.
    if (kind == kEventMouseUp && cell.y == EditorViewRowScreenLine(view, view->cursorRow))
      EditorViewToggleAtCursor(view, window);
  } else if (kind == kEventMouseDown) {
    EditorViewSetPosition(view, window, row, block, field, MoveMode::kNoScroll);
  }
  uint8_t doubleClick = e.doubleClick();
  // A double click counts only if this press left the cursor where it already was.
  if (view->currentBlock.number != oldBlock || view->cursorRow != oldRow || view->cursorField != oldField)
    doubleClick = 0;
  if (kind == kEventMouseDown) {
    view->dragging = true;
    view->focusLost = false;
  }
  if (doubleClick && e.buttons() == kLeftButton) {
    if (TargetNamesObject(view) || view->EnterOnField(window, e.ctrl() != 0)) UiEventClear(e, view);
    return;
  }
  if (!HeldButton(e) || view->focusLost || kind == kEventMouseUp) view->extendSelection = view->dragging = false;
  UiEventClear(e, view);
}

bool BigEndianUnderCursor(EditorView* view) {
  EditorField desc;
  return view->GetFieldDesc(view->cursorRow, view->currentBlock, view->cursorField, desc) &&
         EditorFieldBigEndianTooLong(desc, int32_t(view->currentBlock.length));
}

void Keys(EditorView* view, UiEvent& e) {
  View* window = EditorViewTopWindow(view);
  if (!ViewIsEnabledChain(view)) return;
  const uint16_t key = e.keyWord();
  if (key == kKeyEnter || key == kKeyCtrlEnter) {
    if (TargetNamesObject(view) || view->EnterOnField(window, key == kKeyCtrlEnter)) UiEventClear(e, view);
    return;
  }
  if (key == kKeySpace) {
    if (EditorViewToggleAtCursor(view, window)) UiEventClear(e, view);
    return;
  }
  if (key == kKeyCtrlIns || key == kKeyShiftIns) {
    view->HandleCommand(key == kKeyCtrlIns ? kCmdCopy : kCmdPaste, 0);
    UiEventClear(e, view);
    return;
  }
  const KeyChar ch{key, e.charIsWide(), e.character()};
  // A value already being typed gets its keys in OnEvent, before this point. Here the first
  // character is refused with a message if the field is too long a big-endian value; otherwise the
  // event is left uncleared.
  if (view->editMode && KeyEventIsText(ch, false)) {
    if (view->editValueLength == 0 && BigEndianUnderCursor(view)) {
      MsgBoxId(window, TextPtr(kBigEndianText), kErrorBox);
      UiEventClear(e, view);
    }
    return;
  }
  if ((key == kKeyTab || key == kKeyShiftTab) && ViewMessageOwner(view, kCmdOwnerKey, key) != 0) return;
  if (!IsNavigationKey(key)) return;
  const bool modified = key & (kKeyCtrl | kKeyAlt);
  // Alt+Backspace passes only while a value is being typed; other Ctrl or Alt combinations are
  // left alone unless listed as Ctrl moves.
  if (modified && !IsCtrlMovingKey(key) && !(key == kKeyAltBackspace && view->editValueLength)) return;
  MoveTarget t;
  if (EditorViewKeyToPosition(view, key, t)) {
    // extendSelection is set only for the call to EditorViewSetPosition and then dropped. Shift
    // extends the selection except in Shift+Tab, where it just belongs to the key.
    view->extendSelection = view->blockSelectMode || ((key & kKeyShift) && key != kKeyShiftTab);
    EditorViewSetPosition(view, window, t.row, t.block, t.field, MoveMode::kMinimal);
    view->extendSelection = false;
  }
  UiEventClear(e, view);
}

}  // namespace

void EditorView::OnEvent(UiEvent& e) {
  if (e.kind == kEventBroadcast) {
    HandleBroadcast(e.code());
    return;
  }
  Scroller::OnEvent(e);
  if (e.kind == kEventNone) return;
  // The edit in progress sees the key first. If it clears the event, Keys does not run; otherwise
  // the same key can still move the cursor.
  if (e.kind == kEventKeyDown && editValueLength) EditorFieldEditKey(this, e);
  if (e.kind == kEventNone || !EditorViewHasPosition(this)) return;
  if (IsMouseKind(e.kind)) {
    Mouse(this, e);
  } else if (e.kind == kEventKeyDown) {
    Keys(this, e);
  } else {
    UiEventClear(e, this);
  }
}

bool EditorViewToggleAtCursor(EditorView* view, View* window) {
  int32_t row = view->cursorRow;
  // The cursor goes to the row ToggleField returns, keeping its column, and the whole view is
  // redrawn. On false nothing moves, and Keys leaves the event uncleared.
  if (!view->ToggleField(view->cursorRow, &row)) return false;
  EditorViewSetPosition(view, window, row, view->currentBlock.number, kFieldAtColumn | view->cursor.x,
                        MoveMode::kMinimal);
  ViewRedraw(view);
  return true;
}

Point EditorViewCellAtPoint(EditorView* view, Point screen) {
  Point local;
  ViewMakeLocal(view, screen, local);
  return local;
}

}  // namespace zova
