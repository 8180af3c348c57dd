#include <algorithm>

#include "base/format.h"
#include "base/keyboard.h"
#include "base/message_ids.h"
#include "base/path_shorten.h"
#include "base/strings.h"
#include "ui/desktop.h"
#include "ui/list_view.h"
#include "ui/multi_panel.h"
#include "ui/progress.h"
#include "ui/view_draw.h"
#include "volume/display_flags.h"
#include "volume/item_entries.h"
#include "volume/row_compare.h"
#include "volume/row_texts.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_views.h"
#include "volume/ui/file_list_view.h"
#include "volume/ui/file_panel_window.h"

namespace zova {

namespace {

constexpr int32_t kPendingStep = 256;
constexpr int32_t kProgressEvery = 256;
constexpr int32_t kTitleUnits = 260;

VfsEntryRecord* AsRecord(std::vector<uint8_t>& buffer) { return reinterpret_cast<VfsEntryRecord*>(buffer.data()); }

bool IsFoundStructureRow(const VolumePanel& v, VfsItemId item) {
  if (!v.InRange(item.node) || v.Node(item.node).key1 != kVfsKindFragments) return false;
  return VfsItemIsNode(item) ? v.Node(item.node).key2 > 0 : !(v.Flags(item.node) & 0x20000);
}

bool IsRawEntry(const VolumePanel& v, VfsItemId item) {
  return !VfsItemIsNode(item) && v.InRange(item.node) && v.Node(item.node).key1 == kVfsKindRawType;
}

// The position column of a raw found file: its sector, and the bytes into it.
int32_t RawPositionText(const VolumePanel& v, VfsItemId item, char16_t* out, int32_t capacity) {
  if (!VfsEntryInRange(v, item.node, item.entry)) return 0;
  const DeviceScanResults& scan = ScanResults();
  int32_t type = v.Node(item.node).key2;
  int32_t index = v.Row(item.node).entries.At(item.entry).value;
  const int32_t count = scan.FoundCount(v.device, type);
  if (index >= count) {
    type = scan.ChainedType(v.device, type);
    index -= count;
    if (type < 0 || index >= scan.FoundCount(v.device, type)) return 0;
  }
  const int64_t position = scan.FoundPosition(v.device, type, index);
  const int64_t unit = v.device && v.device->blockSize ? v.device->blockSize : 512;
  ArgRecord a;
  a.u64(uint64_t(position / unit));
  if (position % unit == 0) return FormatWide(out, "%~I", a, capacity);
  a.i32(int32_t(position % unit));
  return FormatWide(out, "%~I::%l", a, capacity);
}

}  // namespace

void FilePanelWindow::ResetRows() {
  lastFocusRow = -1;
  rangeMarkMode = 2;
  rangeMarked = false;
  ItemRefListReset(rows, searchMode || rows.listedNode == -1);
}

void FilePanelWindow::NotifyRowsChanged() {
  volume->panelOption = 1;
  notifying = true;
  if (content) content->HandleCommand(kViewRowsChanged, 0);
  notifying = false;
}

bool FilePanelWindow::PositionCursor() {
  if (!listingCursor) return true;
  cursorPositioned = volume->VolumeCursorSeek(*listingCursor, rows.listedNode, false);
  return cursorPositioned;
}

void FilePanelWindow::AddRow(ItemRefLookupRecord& lookup) {
  uint8_t element[kItemRefWideSize];
  ItemRefElement(rows, ItemRefKeyOf(rows, lookup), rows.Wide() ? lookup.wideSlot : lookup.narrowSlot, element);
  rows.rows.SegArrayAppend(element, nullptr, 0);
}

// Sorting once after the rows are in costs n log n; inserting each row at
// its place costs far more on large folders, for the same order.
void FilePanelWindow::FinishOrder(bool sorted) {
  if (sorted && !searchRunning && ItemRefListSort(rows, sortColumn)) return;
  if (rows.rows.Count() > 0) rowsUnsorted = true;
}

// The folder's child nodes, then its entries, in sorted position; the first
// abort gives up sorting, the second stops.
void FilePanelWindow::ListFolder() {
  VolumePanel& v = *volume;
  if (v.entriesUnavailable) return;
  ItemRefIndexBuild(rows, true);
  if (fixedRows > 0) {
    ItemRefLookupNode(rows, upFolder, upLookup);
    if (!upRecordValid || AsRecord(upRecord)->id != VfsItemId{upFolder, kNodeItself})
      upRecordValid = ItemRefFetch(rows, upLookup, ItemRefRequest::CompleteBare, upRecord.data(),
                                   int32_t(upRecord.size()));
  }
  int32_t folder = rows.listedNode;
  if (folder < 0 || !v.InRange(folder)) return;
  if (v.Node(folder).key1 == kVfsKindAlias) folder = VfsResolveAlias(v, folder);
  if (!v.InRange(folder) || !PositionCursor()) return;
  bool sorted = !searchMode;
  Progress* progress = v.progressWindow;
  if (progress) Views().ProgressAllowAbort(progress);
  const int32_t children = v.Row(folder).children.Count();
  const int32_t entries = v.Row(folder).entries.Count();
  const int32_t total = children + entries;
  if (!rows.rows.SegArrayReserve(total, true)) return;
  for (int32_t i = 0; i < total; ++i) {
    ItemRefLookupRecord lookup;
    if (i < children)
      ItemRefLookupNode(rows, v.Row(folder).children.At(i), lookup);
    else
      ItemRefLookupItem(rows, folder, i - children, lookup);
    if (i % kProgressEvery == 0 && progress) {
      ArgRecord a;
      a.i32(total ? int32_t(int64_t(i) * 100 / total) : 100).i32(i);
      Views().ProgressText(progress, TextPtr("%l%%  %l"), &a, -1);
      if (Views().ProgressAbort(progress, true)) {
        if (!sorted) break;
        sorted = false;
        Views().ProgressAllowAbort(progress);
      }
    }
    AddRow(lookup);
  }
  FinishOrder(sorted);
}

void FilePanelWindow::PanelNavigateToItem(VfsItemId target) {
  programmaticFocus = false;
  VolumePanel& v = *volume;
  if (v.entriesUnavailable || !content) return;
  if (!isTree && !VfsNodeHasContent(v, rows.listedNode) && !VolumeOpenNode(v, rows.listedNode, 0)) return;
  if (searchMode && (!host || MultiPanelSlotOf(host, this) != kSlotFiles || !PanelCloseSearch(false))) return;
  content->HandleCommand(kViewClear, 0);
  currentRecordStale = false;
  pending.clear();
  currentState = kPanelNothingCurrent;
  PanelSyncSelection(*this, false);
  ResetRows();
  const bool wasUnsorted = rowsUnsorted;
  if (!isTree) {
    rowsUnsorted = false;
    if (PanelHasCurrentItem()) {
      upFolder = rows.listedNode;
      fixedRows = 1;
      ItemRefLookupNode(rows, upFolder, upLookup);
      if (AsRecord(upRecord)->id != VfsItemId{upFolder, kNodeItself}) upRecordValid = false;
    } else {
      upFolder = 0;
      fixedRows = 0;
      upRecordValid = false;
    }
  }
  UpdateBadge();
  if (VfsSuspendRefresh(v)) {
    if (isTree) {
      auto* tree = static_cast<DirTreeView*>(content);
      tree->focusTarget = VfsItemIsNode(target) && target != VfsItemId{0, -1} ? target.node : 0;
      tree->targetFound = nullptr;
    } else {
      building = true;
      const auto build = [&] {
        ListFolder();
        rows.rows.SegArrayCompact();
        return int32_t(1);
      };
      if (v.device) {
        Progress* quick = nullptr;
        Views().RunGuarded(*v.device, build, v.progressWindow ? &v.progressWindow : &quick);
      } else {
        build();
      }
      ItemRefIndexFree(rows);
      building = false;
    }
    NotifyRowsChanged();
    VfsResumeRefresh(v);
  }
  if (isTree) {
    static_cast<DirTreeView*>(content)->FocusNode(static_cast<DirTreeView*>(content)->focusTarget);
  } else {
    auto* list = static_cast<FileListView*>(content);
    int32_t row = target == VfsItemId{0, -1} ? -1 : FindRow(target);
    programmaticFocus = true;
    ListFocusItem(list, row >= 0 ? row : 0, true);
    programmaticFocus = false;
    if (currentState == kPanelNothingCurrent) PanelFocusChanged();
    if (wasUnsorted != rowsUnsorted || sortChanged)
      ListSetSortMark(list, rowsUnsorted ? -1 : (searchMode && sortColumn > 0 ? sortColumn + 1 : sortColumn),
                      rows.descending);
  }
  lastFocusRow = -1;
  rangeMarkMode = 2;
  rangeMarked = false;
  UpdateBadge();
  VolumeNotifyRootKind(v);
}

void FilePanelWindow::ReinsertRows(const std::vector<uint8_t>& flat, int32_t count) {
  const int32_t size = rows.rows.ElementSize();
  bool sorted = true;
  Progress* progress = volume->progressWindow;
  for (int32_t i = 0; i < count; ++i) {
    if (sorted && progress && i % kProgressEvery == 0 && Views().ProgressAbort(progress, true)) sorted = false;
    rows.rows.SegArrayAppend(flat.data() + size_t(i) * size_t(size), nullptr, 0);
  }
  FinishOrder(sorted);
}

void FilePanelWindow::PanelSortBy(int32_t column, bool descending) {
  if (isTree || searchRunning || column < 0 || column > kRowColumnPosition) return;
  if (!rowsUnsorted && column == sortColumn && descending == rows.descending) return;
  const bool reverseOnly = !rowsUnsorted && column == sortColumn;
  sortColumn = column;
  rows.descending = descending;
  sortChanged = true;
  auto* list = static_cast<FileListView*>(content);
  if (rows.rows.Count() >= 2 && list) {
    const std::vector<uint8_t> flat = rows.rows.SegArrayFlatten(reverseOnly);
    const int32_t count = rows.rows.Count();
    const VfsItemId keep = currentState == kPanelItemCurrent ? currentItem : VfsItemId{0, -1};
    const bool wide = rows.Wide();
    const int32_t listed = rows.listedNode;
    list->HandleCommand(kViewClear, 0);
    ItemRefListReset(rows, wide);
    rows.listedNode = listed;
    rowsUnsorted = false;
    if (VfsSuspendRefresh(*volume)) {
      const auto resort = [&] {
        ItemRefIndexBuild(rows, true);
        if (reverseOnly) {
          for (int32_t i = 0; i < count; ++i)
            rows.rows.SegArrayAppend(flat.data() + size_t(i) * size_t(rows.rows.ElementSize()), nullptr, 0);
        } else {
          ReinsertRows(flat, count);
        }
        rows.rows.SegArrayCompact();
        return int32_t(1);
      };
      if (volume->device) {
        Progress* quick = nullptr;
        Views().RunGuarded(*volume->device, resort, volume->progressWindow ? &volume->progressWindow : &quick);
      } else {
        resort();
      }
      ItemRefIndexFree(rows);
      NotifyRowsChanged();
      VfsResumeRefresh(*volume);
    }
    const int32_t row = keep == VfsItemId{0, -1} ? -1 : FindRow(keep);
    programmaticFocus = true;
    if (row >= 0) ListFocusItem(list, row, true);
    programmaticFocus = false;
    UpdateBadge();
    VolumeNotifyRootKind(*volume);
  }
  if (list)
    ListSetSortMark(list, rowsUnsorted ? -1 : (searchMode && sortColumn > 0 ? sortColumn + 1 : sortColumn),
                    rows.descending);
}

const VfsEntryRecord* FilePanelWindow::Record(int32_t row, std::vector<uint8_t>& buffer, ItemRefRequest request) {
  const VfsItemId item = RowItem(row);
  if (item.node < 0) return nullptr;
  ItemRefLookupRecord lookup;
  if (rows.Wide()) {
    if (!ItemRefLookupWide(rows, item, lookup)) return nullptr;
  } else {
    ItemRefLookupItem(rows, item.node, item.entry, lookup);
  }
  if (!ItemRefFetch(rows, lookup, request, buffer.data(), int32_t(buffer.size()))) return nullptr;
  return AsRecord(buffer);
}

int32_t FilePanelWindow::PanelCellText(int32_t row, int32_t column, char16_t* out, int32_t capacity) {
  if (capacity <= 0) return 0;
  out[0] = 0;
  VolumePanel& v = *volume;
  if (row < 0 || row >= RowCount() || v.entriesUnavailable) return 0;
  const VfsItemId item = RowItem(row);
  if (searchMode) {
    if (column == 1) return VfsItemPath(v, item, out, row == 0, capacity);
    if (column > 1) --column;
  }
  int32_t n = 0;
  if (row < fixedRows) {
    if (column == kColumnName) {
      const int32_t parent = v.InRange(upFolder) ? v.Node(upFolder).parent : -1;
      if (!searchMode && parent == kVfsVolumeNode) return TextCopyWide(out, kMsgUpRowFound, capacity);
      return WStrLCopy(out, u"[..]", capacity);
    }
    if (upRecordValid && !searchMode && !(v.Flags(upFolder) & kVfsVirtual))
      return v.VolumeColumnText(*AsRecord(upRecord), column, out, capacity);
    return 0;
  }
  if (IsFoundStructureRow(v, item) && (column == kColumnSize || column == kColumnId)) return 0;
  if (IsRawEntry(v, item) && column == kColumnId) return RawPositionText(v, item, out, capacity);
  std::vector<uint8_t> temporary;
  std::vector<uint8_t>& buffer = rowRecordBusy || rowRecord.empty() ? temporary : rowRecord;
  if (&buffer == &temporary) temporary.assign(size_t(v.EntryRecordSize()), 0);
  const VfsEntryRecord* record = nullptr;
  if (currentState == kPanelItemCurrent && item == currentItem && !currentRecordStale) {
    buffer = currentRecord;
    record = AsRecord(buffer);
  } else {
    const auto at = std::find_if(pending.begin(), pending.end(), [&](const PendingRow& p) { return p.row == row; });
    if (at != pending.end() && !at->loaded) return 0;
    rowRecordBusy = true;
    record = Record(row, buffer, ItemRefRequest::Plain);
    rowRecordBusy = false;
    if (!record || record->partial) PendingRowAdd(row);
  }
  if (record) {
    if (record->partial && !(VfsItemIsNode(item) && (column == kColumnName || column == kColumnSize))) {
      n = 0;
    } else if (!IsFoundStructureRow(v, item) && !IsRawEntry(v, item) && !(record->displayFlags & kDisplayVirtual)) {
      n = v.VolumeColumnText(*record, column, out, capacity);
    } else if (column == kColumnName) {
      n = ShortenPathText(record->name, -1, out, !(record->attributes & kVfsAttrFolder), capacity);
    } else if (column == kColumnSize && !(record->attributes & kVfsAttrFolder)) {
      ArgRecord a;
      a.u64(uint64_t(record->size));
      n = FormatWide(out, "%I", a, capacity);
    }
  }
  if (column == kColumnName && VfsItemIsNode(item) && row > 0) {
    char16_t title[kTitleUnits];
    const int32_t t = VolumeNodeTitle(v, item.node, title, kTitleUnits - 1);
    if (n == 0 && !record) n = VfsNodeName(v, item.node, out, capacity);
    n += WStrLCopy(out + n, title, std::min(t, capacity - n));
  }
  return n;
}

void FilePanelWindow::PendingRowAdd(int32_t row) {
  for (PendingRow& p : pending)
    if (p.row == row) {
      if (p.loaded) p.requested = p.loaded = false;
      return;
    }
  PrunePending();
  if (pending.capacity() == pending.size()) pending.reserve(pending.size() + kPendingStep);
  pending.push_back(PendingRow{row, false, false});
}

// Rows gone out of sight and the focused row (whose record the panel keeps)
// leave the list.
void FilePanelWindow::PrunePending() {
  auto* list = content ? dynamic_cast<ListView*>(content) : nullptr;
  if (!list) return;
  Rect client;
  list->GetClientRect(client);
  const ListRange visible = ListVisibleRange(list, client);
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [&](const PendingRow& p) {
                                 return p.row == list->focused || p.row < visible.firstRow || p.row >= visible.lastRow;
                               }),
                pending.end());
}

void FilePanelWindow::ReloadCurrentRecord() {
  if (!host || !MultiPanelIsActive(host) || !DesktopPanelsIdleCurrent()) return;
  currentRecordStale = false;
  auto* list = static_cast<FileListView*>(content);
  if (!list || RowItem(list->focused) != currentItem) return;
  if (Record(list->focused, currentRecord, ItemRefRequest::CompleteAlt)) {
    currentState = kPanelItemCurrent;
    currentIsSpecial = false;
    currentIsFolder = AsRecord(currentRecord)->attributes & kVfsAttrFolder;
  } else {
    currentState = kPanelNothingCurrent;
  }
}

bool FilePanelWindow::PanelIdle() {
  bool redraw = false;
  if (buttonsStale) {
    buttonsStale = false;
    UpdateButtonRow();
  }
  if (refreshPending && !isTree && content) {
    refreshPending = false;
    currentRecordStale = false;
    if (VfsSuspendRefresh(*volume)) {
      NotifyRowsChanged();
      VfsResumeRefresh(*volume);
    }
  }
  if (rangeMarked && !(KbdShiftByte & (kShiftLeft | kShiftRight))) {
    rangeMarked = false;
    rangeMarkMode = currentState != kPanelNothingCurrent && VfsItemMarkKind(*volume, currentItem) > 0 ? 1 : 0;
  }
  if (isTree || VfsIsBusy(*volume)) return false;
  if (currentRecordStale) {
    if (!DesktopCurrentIdleCheck()) return false;
    ReloadCurrentRecord();
    redraw = true;
  }
  PrunePending();
  bool more = false;
  for (PendingRow& p : pending) {
    if (p.requested || p.loaded) continue;
    if (!DesktopCurrentIdleCheck()) break;
    const VfsEntryRecord* record = Record(p.row, rowRecord, ItemRefRequest::Complete);
    if (record && !record->partial) {
      p.loaded = true;
      redraw = true;
    }
    p.requested = true;
    if (!DesktopIdleCanContinue()) {
      more = true;
      break;
    }
  }
  if (pending.empty()) pending.shrink_to_fit();
  if (redraw && content) ViewRedraw(content);
  return more;
}

}  // namespace zova
