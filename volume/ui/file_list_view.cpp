/*
 * Presents a file panel's rows as a list with columns while keeping no row data of its own.
 * Counts, cell texts, glyphs and mark states are asked of the panel by row index, and clicks and
 * keys go back to it as mark changes or commands. The panel announces changed rows through
 * HandleCommand, which brings the list's count back in step.
 */
#include "volume/ui/file_list_view.h"

#include <algorithm>

#include "ui/events.h"
#include "ui/view_draw.h"
#include "volume/display_flags.h"
#include "volume/row_texts.h"
#include "volume/ui/file_panel_window.h"

namespace zova {

namespace {

constexpr uint16_t kFileListFlags = kListRowFlow | kListVBar | kListHBar;

}  // namespace

FileListView::FileListView(FilePanelWindow* owner)
    : ListView(owner, MakeRect(0, 0, 0, 0), kFileListFlags), panel(owner) {
  anchor = kAnchorFill;
  options2 |= kOpt2Selectable;
  focused = -1;
  // The columns depend on panel->searchMode, so the panel must have set its mode before it creates
  // this view.
  SetupColumns();
}

void FileListView::Setup() {
  ListView::Setup();
  SetupColumns();
  ListSetItemCount(this, panel->RowCount());
}

void FileListView::SetupColumns() {
  while (columnCount > 0) ListDeleteColumn(this, columnCount - 1);
  // k counts the columns really added, so leaving out Path makes no gap in the positions.
  int32_t k = 0;
  for (const VolumeColumnSpec& column : kVolumeColumns) {
    if (column.id == kColumnPath && !panel->searchMode) continue;
    ListColumn c;
    c.id = column.id;
    c.width = column.width;
    c.title = column.title;
    c.leftAligned = column.leftAligned;
    c.ellipsis = column.ellipsis;
    c.reserved = column.reserved;
    ListSetColumn(this, k++, c, false);
  }
  headerRows = 1;
}

intptr_t FileListView::HandleCommand(uint16_t command, uintptr_t info) {
  switch (command) {
    case kViewRowsChanged:
      ListSetItemCountEx(this, panel->RowCount(), panel->searchRunning);
      ViewRedraw(this);
      return 1;
    case kViewClear:
      // Only the view's count drops to zero; the panel's rows are the panel's to reset.
      ListSetItemCount(this, 0);
      return 1;
    case 523:
    case 524:
    case 525:
      ViewRedraw(this);
      return 1;
    case kViewToggleMark:
      if (focused >= 0) SetItemMark(focused, kMarkToggle);
      return 1;
    default: return ListView::HandleCommand(command, info);
  }
}

// Ctrl+click toggles the row's mark; Shift+click gives it the range's mode,
// so the row clicked closes the range the focus change marked.
bool FileListView::ItemReleased(int32_t item, bool onItem, bool ctrl, bool shift) {
  if (item < 0 || !onItem || !(ctrl || shift)) return false;
  if (ctrl) {
    SetItemMark(item, kMarkToggle);
    return true;
  }
  // A range mode of 1 unmarks the row and any other value marks it.
  SetItemMark(item, panel->rangeMarkMode == 1 ? 1 : 0);
  panel->rangeMarked = true;
  return true;
}

bool FileListView::ItemDoubleClicked(bool, bool ctrl, bool shift) {
  if (focused < 0) return false;
  if (ctrl) {
    SetItemMark(focused, kMarkToggle);
    ViewPostCommand(panel, kCmdPanelOpenEntry, uintptr_t(focused));
  } else if (shift) {
    SetItemMark(focused, panel->rangeMarkMode == 1 ? 1 : 0);
  } else {
    ViewPostCommand(panel, kCmdPanelOpen, uintptr_t(focused));
  }
  return true;
}

bool FileListView::EnterItem() {
  // The row number goes along, but the panel's OpenItem acts on its own current item and does not
  // read it.
  ViewMessageOwner(this, kCmdPanelOpen, uintptr_t(focused));
  return true;
}

bool FileListView::CtrlEnterItem() {
  ViewMessageOwner(this, kCmdPanelOpenEntry, uintptr_t(focused));
  return true;
}

// Mode 0 marks, 1 unmarks and other values toggle, as the panel's PanelMarkRow translates them.
void FileListView::SetItemMark(int32_t item, int mode) {
  panel->PanelMarkRow(item, mode);
  ListRedrawItem(this, item);
}

bool FileListView::MarkCellsClicked(int32_t item) {
  SetItemMark(item, kMarkToggle);
  return true;
}

// The row's state glyph stands in the mark cells.
int32_t FileListView::GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) {
  const int32_t glyph = panel->RowGlyph(item);
  if (glyph < 0) return 0;
  const char16_t* cells = RowGlyph(glyph);
  const int32_t n = std::min(max, kGlyphChars);
  // Each cell is cut to its low byte, so only glyph codes below 256 come through unchanged.
  for (int32_t i = 0; i < n; ++i) buffer[i] = uint8_t(cells[i]);
  return n;
}

uint32_t FileListView::GetItemState(int32_t item) {
  const int32_t k = panel->PanelItemKind(item);
  if (k == 1 || k == 4) return kItemMarked | kItemMarkCellsLit;
  if (k == 2 || k == 3) return kItemMarkCellsLit;
  return 0;
}

int32_t FileListView::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  if (max <= 0) return 0;
  // Terminated before the row check, so a negative row yields an empty string.
  buffer[0] = 0;
  if (item < 0) return 0;
  return panel->PanelCellText(item, column, buffer, max);
}

bool FileListView::ContextMenu(const ListContextRequest& request) {
  panel->PanelContextMenu(request.hasItem, Point{request.x, request.y}, !request.byMouse);
  return true;
}

void FileListView::HeaderClicked(int32_t column) {
  if (panel->searchMode) {
    // Sort commands are numbered as if Path were absent. In search mode it takes position 1, which
    // doesn't sort, and later columns move down by one: column 3 sends kCmdPanelSortFirst + 2.
    if (column == 1) return;
    if (column > 1) --column;
  }
  ViewPostCommand(panel, uint16_t(kCmdPanelSortFirst + column), 0);
}

}  // namespace zova
