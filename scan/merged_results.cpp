#include "scan/merged_results.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "base/mem.h"
#include "scan/scan_settings.h"

namespace zova {
namespace {

// Rows a module may need beyond its items: a header and a separator per page.
constexpr int64_t kHeaderRowsPerModule = 2 * kScanResultPages;
constexpr int32_t kGroupCount = kScanModuleSlots * kScanResultPages;

int Cmp(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Half-percent steps of a per-mille value.
int64_t Bucket(uint16_t quality) { return (int64_t(quality) + 4) / 5; }

int64_t EndOf(const ScanResultItem& item) {
  int64_t end = 0;
  return __builtin_add_overflow(item.start, item.size, &end) ? (item.size < 0 ? INT64_MIN : INT64_MAX) : end;
}

enum class Key { kFiles, kChecks, kBucket1, kBucket3, kQuality1, kQuality3 };

int64_t KeyValue(const ScanResultItem& item, Key key) {
  switch (key) {
    case Key::kFiles: return item.files;
    case Key::kChecks: return item.checks;
    case Key::kBucket1: return Bucket(item.quality[0]);
    case Key::kBucket3: return Bucket(item.quality[2]);
    case Key::kQuality1: return item.quality[0];
    case Key::kQuality3: return item.quality[2];
  }
  return 0;
}

// The keys of modes 2 to 5, each larger value first.
constexpr Key kModeKeys[4][6] = {
    {Key::kFiles, Key::kBucket1, Key::kBucket3, Key::kQuality1, Key::kQuality3, Key::kChecks},
    {Key::kBucket1, Key::kBucket3, Key::kQuality1, Key::kQuality3, Key::kFiles, Key::kChecks},
    {Key::kChecks, Key::kBucket3, Key::kBucket1, Key::kQuality3, Key::kQuality1, Key::kFiles},
    {Key::kBucket3, Key::kBucket1, Key::kQuality3, Key::kQuality1, Key::kChecks, Key::kFiles},
};

int CompareByKeys(const ScanResultItem& a, const ScanResultItem& b, int32_t mode) {
  for (Key key : kModeKeys[mode - kSortByFiles])
    if (int r = Cmp(KeyValue(b, key), KeyValue(a, key)); r != 0) return r;
  return 0;
}

ScanModuleBase* SlotModule(const DeviceScanState& state, int32_t slot) {
  return slot >= 0 && slot < kScanModuleSlots ? state.modules.moduleSlots[size_t(slot)] : nullptr;
}

ScanResultItem* RecordOf(const DeviceScanState& state, const ScanResultRow& row) {
  ScanModuleBase* m = SlotModule(state, row.slot);
  if (!m || !m->displayItems || row.item < -kScanHeaderRecords || row.item >= m->displayCount) return nullptr;
  return &m->displayItems[row.item + kScanHeaderRecords];
}

int32_t RowPage(const DeviceScanState& state, const ScanResultRow& row) {
  if (row.item < 0 || !SlotModule(state, row.slot)) return -1 - row.item;
  const ScanResultItem* record = RecordOf(state, row);
  return record ? record->page : kScanPageHidden;
}

int32_t PageItems(const ScanModuleBase& m, int32_t page) {
  return m.displayItems[kScanHeaderRecords - 1 - page].pageCount;
}

// A module (not the raw one) whose only results are rest results shows them
// without the detailed view.
bool OnlyRestResults(const ScanModuleBase& m) {
  return m.kind != kScanKindRaw && PageItems(m, 0) == 0 && PageItems(m, 1) == 0 && PageItems(m, 2) > 0;
}

bool RowShows(const DeviceScanState& state, const ScanResultRow& row) {
  const ScanModuleBase* m = SlotModule(state, row.slot);
  const ScanResultItem* record = RecordOf(state, row);
  if (!m || !record) return false;
  const bool header = row.item < 0;
  const int32_t page = header ? -1 - row.item : record->page;
  if (page < 0 || page >= kScanResultPages) return false;
  if (!header && !(m->openPages & (1u << page))) return false;
  if (page >= 2 && !state.results.detailedView && !OnlyRestResults(*m)) return false;
  if (header && (record->start == 0 || (record->pageCount == 0 && page != 0))) return false;
  return true;
}

struct RowLess {
  const DeviceScanState& state;
  bool operator()(const ScanResultRow& a, const ScanResultRow& b) const { return ScanRowCompare(a, b, state) < 0; }
};

int32_t GroupOf(const DeviceScanState& state, const ScanResultRow& row) {
  return row.slot * kScanResultPages + RowPage(state, row);
}

int32_t GroupLimit() {
  const int32_t shown = ScanSettingsInForce().volumesShown;
  return shown > 0 ? shown : 0;
}

// The row array holds what every module may show.
void EnsureRowCapacity(DeviceScanState& state) {
  const int64_t limit = GroupLimit();
  int64_t need = 0;
  for (int32_t slot = 0; slot < state.modules.moduleSlotCount; ++slot) {
    const ScanModuleBase* m = SlotModule(state, slot);
    if (!m) continue;
    if (!m->displayItems) {
      ++need;
      continue;
    }
    int64_t items = m->displayCount;
    if (limit > 0) items = std::min(items, limit * kScanResultPages);
    need += items + kHeaderRowsPerModule;
  }
  if (need <= state.results.resultRowCapacity) return;
  const int64_t rounded = (need + kScanResultStep - 1) / kScanResultStep * kScanResultStep;
  void* block = state.results.resultRows;
  if (rounded > INT32_MAX || !MemRealloc(block, size_t(rounded) * sizeof(ScanResultRow))) {
    // Retried at the next rebuild; the rows shown stay.
    state.modules.memoryShort = true;
    state.results.rowsStructureChanged = true;
    return;
  }
  state.results.resultRows = static_cast<ScanResultRow*>(block);
  state.results.resultRowCapacity = int32_t(rounded);
}

// Counts each page's items into its header and clears the listed marks.
void CountPages(DeviceScanState& state) {
  for (int32_t slot = 0; slot < state.modules.moduleSlotCount; ++slot) {
    ScanModuleBase* m = SlotModule(state, slot);
    if (!m || !m->displayItems) continue;
    int32_t counts[kScanResultPages] = {};
    for (int32_t n = 0; n < m->displayCount; ++n) {
      ScanResultItem& item = m->displayItems[n + kScanHeaderRecords];
      item.listed = false;
      if (item.page >= 0 && item.page < kScanResultPages) ++counts[item.page];
    }
    for (int32_t page = 0; page < kScanResultPages; ++page) {
      ScanResultItem& header = m->displayItems[kScanHeaderRecords - 1 - page];
      header.listed = false;
      if (header.pageCount != counts[page]) header.changed = true;
      header.pageCount = counts[page];
    }
  }
}

// Merges rows sorted by the list's order into the sorted rows, each after
// the rows equal to it: a binary search per row, the rest block copies.
std::vector<ScanResultRow> MergeRows(const DeviceScanState& state, const ScanResultRow* rows, int32_t n,
                                     const std::vector<ScanResultRow>& sorted) {
  std::vector<ScanResultRow> out;
  out.reserve(size_t(n) + sorted.size());
  const RowLess less{state};
  const ScanResultRow* from = rows;
  const ScanResultRow* end = rows + n;
  for (const ScanResultRow& row : sorted) {
    const ScanResultRow* at = std::upper_bound(from, end, row, less);
    out.insert(out.end(), from, at);
    out.push_back(row);
    from = at;
  }
  out.insert(out.end(), from, end);
  return out;
}

// Re-places the rows of changed records; the others keep the order of the
// last rebuild, which sorted them.
void MoveChangedRows(DeviceScanState& state) {
  ScanResultRow* rows = state.results.resultRows;
  std::vector<ScanResultRow> changed;
  int32_t kept = 0;
  for (int32_t r = 0; r < state.results.resultRowCount; ++r) {
    if (RecordOf(state, rows[r])->changed) {
      changed.push_back(rows[r]);
    } else {
      rows[kept++] = rows[r];
    }
  }
  if (changed.empty()) return;
  std::stable_sort(changed.begin(), changed.end(), RowLess{state});
  const std::vector<ScanResultRow> merged = MergeRows(state, rows, kept, changed);
  std::copy(merged.begin(), merged.end(), rows);
}

void KeepRows(DeviceScanState& state, bool full) {
  ScanResultRow* rows = state.results.resultRows;
  int32_t kept = 0;
  for (int32_t r = 0; r < state.results.resultRowCount; ++r)
    if (RowShows(state, rows[r])) rows[kept++] = rows[r];
  state.results.resultRowCount = kept;
  if (full) {
    std::stable_sort(rows, rows + kept, RowLess{state});
  } else {
    MoveChangedRows(state);
  }
  for (int32_t r = 0; r < kept; ++r) RecordOf(state, rows[r])->listed = true;
}

bool InsertRow(DeviceScanState& state, const ScanResultRow& row) {
  if (state.results.resultRowCount >= state.results.resultRowCapacity) return false;
  ScanResultRow* rows = state.results.resultRows;
  const int32_t n = state.results.resultRowCount;
  const RowLess less{state};
  int32_t pos = n;
  if (n > 0 && less(row, rows[n - 1])) pos = int32_t(std::upper_bound(rows, rows + n, row, less) - rows);
  std::move_backward(rows + pos, rows + n, rows + n + 1);
  rows[pos] = row;
  ++state.results.resultRowCount;
  RecordOf(state, row)->listed = true;
  return true;
}

// Every group but the first of the list gets an empty row before its header.
void InsertHeaders(DeviceScanState& state) {
  for (int32_t page = 0; page < kScanResultPages; ++page) {
    for (int32_t slot = 0; slot < state.modules.moduleSlotCount; ++slot) {
      const ScanResultRow row{int16_t(slot), -1 - page};
      const ScanResultItem* header = RecordOf(state, row);
      if (!header || header->listed || !RowShows(state, row)) continue;
      const bool separated = state.results.resultRowCount > 0;
      if (InsertRow(state, row) && separated) InsertRow(state, row);
    }
  }
}

// The items not listed yet, in slot and item order; without a group limit
// no more than the free rows.
std::vector<ScanResultRow> FreshItems(const DeviceScanState& state, bool limited) {
  std::vector<ScanResultRow> fresh;
  const size_t room = size_t(state.results.resultRowCapacity - state.results.resultRowCount);
  for (int32_t slot = 0; slot < state.modules.moduleSlotCount; ++slot) {
    const ScanModuleBase* m = SlotModule(state, slot);
    if (!m || !m->displayItems) continue;
    for (int32_t n = 0; n < m->displayCount; ++n) {
      if (!limited && fresh.size() >= room) return fresh;
      const ScanResultRow row{int16_t(slot), n};
      if (!RecordOf(state, row)->listed && RowShows(state, row)) fresh.push_back(row);
    }
  }
  return fresh;
}

// The rows of each group in the list and the position of its last one.
struct GroupRows {
  int64_t count[kGroupCount] = {};
  int32_t last[kGroupCount] = {};
};

GroupRows CountGroups(const DeviceScanState& state) {
  GroupRows groups;
  for (int32_t r = 0; r < state.results.resultRowCount; ++r) {
    const int32_t g = GroupOf(state, state.results.resultRows[r]);
    ++groups.count[g];
    groups.last[g] = r;
  }
  return groups;
}

// New items that cannot beat the last row of their full group stay out
// without being sorted.
void DropHopeless(const DeviceScanState& state, const GroupRows& groups, int64_t rowsMax,
                  std::vector<ScanResultRow>& fresh) {
  std::erase_if(fresh, [&](const ScanResultRow& row) {
    const int32_t g = GroupOf(state, row);
    if (groups.count[g] < rowsMax) return false;
    const ScanResultRow& last = state.results.resultRows[groups.last[g]];
    if (last.item < 0) return false;
    return ScanItemCompare(*RecordOf(state, row), *RecordOf(state, last), state) >= 0;
  });
}

// A group shows at most rowsMax rows, the best ones: what the new items
// push out of a full group loses its row.
void TrimGroups(const DeviceScanState& state, const GroupRows& before, int64_t rowsMax,
                std::vector<ScanResultRow>& merged) {
  int64_t added[kGroupCount] = {}, keep[kGroupCount], shown[kGroupCount] = {};
  for (const ScanResultRow& row : merged)
    if (!RecordOf(state, row)->listed) ++added[GroupOf(state, row)];
  for (int32_t g = 0; g < kGroupCount; ++g)
    keep[g] = before.count[g] >= rowsMax ? before.count[g] : std::min(before.count[g] + added[g], rowsMax);
  std::erase_if(merged, [&](const ScanResultRow& row) {
    const int32_t g = GroupOf(state, row);
    if (shown[g] < keep[g]) {
      ++shown[g];
      return false;
    }
    RecordOf(state, row)->listed = false;
    return true;
  });
}

// Merges the items not listed yet into the rows, within the group limit
// and the capacity.
void InsertItems(DeviceScanState& state) {
  const int32_t limit = GroupLimit();
  std::vector<ScanResultRow> fresh = FreshItems(state, limit > 0);
  if (fresh.empty()) return;
  const int64_t rowsMax = int64_t(limit) + 1;
  GroupRows groups;
  if (limit > 0) {
    groups = CountGroups(state);
    DropHopeless(state, groups, rowsMax, fresh);
  }
  std::stable_sort(fresh.begin(), fresh.end(), RowLess{state});
  std::vector<ScanResultRow> merged = MergeRows(state, state.results.resultRows, state.results.resultRowCount, fresh);
  if (limit > 0) TrimGroups(state, groups, rowsMax, merged);
  // Out of room (a failed growth): the last new rows wait for the next one.
  for (size_t r = merged.size(); r-- > 0 && merged.size() > size_t(state.results.resultRowCapacity);)
    if (!RecordOf(state, merged[r])->listed) merged.erase(merged.begin() + std::ptrdiff_t(r));
  for (const ScanResultRow& row : merged) RecordOf(state, row)->listed = true;
  std::copy(merged.begin(), merged.end(), state.results.resultRows);
  state.results.resultRowCount = int32_t(merged.size());
}

int32_t FindRow(const DeviceScanState& state, const ScanResultRow& key) {
  // The header of a separator pair is its second row.
  for (int32_t r = state.results.resultRowCount - 1; r >= 0; --r)
    if (state.results.resultRows[r] == key) return r;
  return -1;
}

}  // namespace

int ScanItemCompare(const ScanResultItem& a, const ScanResultItem& b, const DeviceScanState& state) {
  const bool reverse = state.results.sortDescending;
  const bool knownA = a.start != -1, knownB = b.start != -1;
  int r = 0;
  switch (state.results.sortMode) {
    case kSortByNumber: return reverse ? Cmp(b.itemNumber, a.itemNumber) : Cmp(a.itemNumber, b.itemNumber);
    case kSortBySize:
      r = Cmp(b.size, a.size);
      if (reverse) r = -r;
      break;
    case kSortByStart:
      if (knownA != knownB) return knownA ? -1 : 1;
      r = reverse ? Cmp(b.start, a.start) : Cmp(a.start, b.start);
      break;
    case kSortByLastSector:
      if (knownA != knownB) return knownA ? -1 : 1;
      r = knownA ? Cmp(EndOf(a), EndOf(b)) : Cmp(a.size, b.size);
      if (reverse) r = -r;
      break;
    case kSortByFiles:
    case kSortByChecks:
    case kSortByQuality3: r = CompareByKeys(a, b, state.results.sortMode); break;
    default: r = CompareByKeys(a, b, kSortByQuality); break;
  }
  return r != 0 ? r : Cmp(a.itemNumber, b.itemNumber);
}

int ScanRowCompare(const ScanResultRow& a, const ScanResultRow& b, const DeviceScanState& state) {
  if (int r = Cmp(RowPage(state, a), RowPage(state, b)); r != 0) return r;
  if (a.slot != b.slot) return Cmp(a.slot, b.slot);
  const bool headerA = a.item < 0, headerB = b.item < 0;
  if (headerA || headerB) return headerA == headerB ? 0 : headerA ? -1 : 1;
  const ScanResultItem* recordA = RecordOf(state, a);
  const ScanResultItem* recordB = RecordOf(state, b);
  if (!recordA || !recordB) return Cmp(a.item, b.item);
  return ScanItemCompare(*recordA, *recordB, state);
}

bool ScanRowsRebuild(DeviceScanState& state, bool full) {
  const std::vector<ScanResultRow> before(state.results.resultRows,
                                          state.results.resultRows + state.results.resultRowCount);
  const ScanResultRow focusKey{state.results.focusSlot, state.results.focusItem};
  const bool focusListed = state.results.focusSlot >= 0 && FindRow(state, focusKey) >= 0;
  if (state.results.resultRowCount == 0) full = true;
  if (state.results.rowsStructureChanged || full) {
    state.results.rowsStructureChanged = false;
    EnsureRowCapacity(state);
  }
  CountPages(state);
  KeepRows(state, full);
  InsertHeaders(state);
  InsertItems(state);

  state.results.focusRow = state.results.focusSlot >= 0 ? FindRow(state, focusKey) : -1;
  // A focused result that lost its row loses the focus; one never listed
  // (a loaded log's) keeps it until its row appears.
  if (state.results.focusRow < 0 && focusListed) state.results.focusSlot = -1;
  return !std::equal(before.begin(), before.end(), state.results.resultRows,
                     state.results.resultRows + state.results.resultRowCount);
}

bool ScanSortChoose(DeviceScanState& state, int32_t mode) {
  if (mode < 0 || mode >= kScanSortModes) return false;
  bool descending = state.results.sortDescending;
  if (mode >= kSortBySize && mode <= kSortByQuality3) {
    descending = false;
  } else if (mode == state.results.sortMode) {
    descending = !descending;
  }
  if (mode == state.results.sortMode && descending == state.results.sortDescending) return false;
  state.results.sortMode = mode;
  state.results.sortDescending = descending;
  return true;
}

ScanResultItem* ScanRowItem(const DeviceScanState& state, int32_t row) {
  if (row < 0 || row >= state.results.resultRowCount) return nullptr;
  const ScanResultRow& r = state.results.resultRows[row];
  if (r.item < 0 && row + 1 < state.results.resultRowCount && state.results.resultRows[row + 1] == r) return nullptr;
  return RecordOf(state, r);
}

bool ScanRowIsHeader(const DeviceScanState& state, int32_t row) {
  const ScanResultItem* item = ScanRowItem(state, row);
  return item && item->header;
}

bool ScanRowIsGroup(const DeviceScanState& state, int32_t row) {
  return ScanRowIsHeader(state, row) && ScanRowItem(state, row)->pageCount > 0;
}

int32_t ScanRowHeaderOf(const DeviceScanState& state, int32_t row) {
  const ScanResultItem* item = ScanRowItem(state, row);
  if (!item || item->header) return -1;
  const int16_t slot = state.results.resultRows[row].slot;
  const ScanResultRow header{slot, -1 - item->page};
  for (int32_t r = row - 1; r >= 0; --r) {
    const ScanResultRow& above = state.results.resultRows[r];
    if (above == header) return r;
    if (above.slot != slot || above.item < 0) return -1;
  }
  return -1;
}

bool ScanGroupFlip(ScanResultItem& header, bool force, ScanGroupMode mode) {
  if (!header.header || !header.owner || header.pageCount == 0) return false;
  if (header.page < 0 || header.page >= kScanResultPages) return false;
  const uint16_t bit = uint16_t(1u << header.page);
  const bool open = (header.owner->openPages & bit) != 0;
  if (!force && mode == ScanGroupMode::kOpen && open) return false;
  if (!force && mode == ScanGroupMode::kClose && !open) return false;
  header.owner->openPages ^= bit;
  return true;
}

int32_t DevScanModuleItemText(const DeviceObject* device, int32_t item, int64_t key, int32_t kind, char16_t* text,
                              int32_t length) {
  if (length <= 0 || !text) return 0;
  text[0] = 0;
  const DeviceScanState* state = device ? DeviceScanStateOf(*device) : nullptr;
  ScanModuleBase* m = ScanStateFindModule(state, kind);
  if (!m) return 0;
  if (item < 0) item = m->FindItemByKey(key);
  if (item < 0) return 0;
  return m->FormatItemName(item, text, true, length);
}

}  // namespace zova
