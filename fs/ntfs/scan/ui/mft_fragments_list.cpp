/*
 * Shows the MFT fragments of a table as rows of a list view. Classifying fills list with
 * references to fragments, and RefAt turns a row into such a reference for texts, marks and
 * states. A header click changes the sort in the table's filter and goes through Refresh, while a
 * mark click changes the table at once and redraws one row. Both ways end in the marksChanged
 * callback, when one is set.
 */
#include "fs/ntfs/scan/ui/mft_fragments_list.h"

#include <algorithm>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"
#include "scan/scan_settings.h"
#include "ui/events.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint16_t kListOptions = kListRowFlow | kListMarkClick;

struct ColumnSpec {
  MftFragColumn column;
  TextArg title;
  int32_t width;
  bool left;
};
const char kIndexTitle[] = "#";
const char kRunEndTitle[] = "Run End";
const char kRecordZeroTitle[] = "MFT#0";
const char kMftClusterTitle[] = "MFT Clus";
// In the order of MftFragColumn.
const ColumnSpec kColumns[kMftFragColumnCount] = {
    {MftFragColumn::kIndex, TextPtr(kIndexTitle), 8, true},
    {MftFragColumn::kNumber, kMsgFragColumnFileNumber, 10, true},
    {MftFragColumn::kLength, kMsgFragColumnLength, 9, true},
    {MftFragColumn::kStart, kMsgFragColumnMftStart, 14, false},
    {MftFragColumn::kRunEnd, TextPtr(kRunEndTitle), 14, false},
    {MftFragColumn::kRecordZero, TextPtr(kRecordZeroTitle), 14, false},
    {MftFragColumn::kMftCluster, TextPtr(kMftClusterTitle), 14, false},
    {MftFragColumn::kCluster, kMsgFragColumnClus, 6, false},
    {MftFragColumn::kFile, kMsgFragColumnFile, 5, false},
    {MftFragColumn::kIndx, kMsgFragColumnIndx, 5, false},
    {MftFragColumn::kMod, kMsgFragColumnMod, 6, false},
    {MftFragColumn::kVolStart, kMsgFragColumnVolStart, 14, false},
    {MftFragColumn::kCheck, kMsgFragColumnCheck, 7, true},
    {MftFragColumn::kVolStarts, kMsgFragColumnVolStart2, 20, true},
};

// Classifying works on the per-volume accumulators: the state's switch
// that drops them is off meanwhile.
class PerVolumeOn {
 public:
  // A list without a state is allowed. The destructor puts the old value back, also when an
  // exception leaves the scope, so a switch that was already off stays off.
  explicit PerVolumeOn(NtfsScanState* s) : s_(s), was_(s && s->noPerVolume) {
    if (s_) s_->noPerVolume = false;
  }
  ~PerVolumeOn() {
    if (s_) s_->noPerVolume = was_;
  }

 private:
  NtfsScanState* s_;
  bool was_;
};

}  // namespace

MftFragmentList::MftFragmentList(View* owner, const Rect& bounds) : ListView(owner, bounds, kListOptions) {}

void MftFragmentList::Setup() {
  ListView::Setup();
  // Taken once at setup and used by the later column mappings, so that cells keep matching the
  // headers created here.
  expert = ScanSettingsInForce().expertMode;
  for (int32_t k = 0; k < MftFragColumnCount(expert); ++k) {
    const ColumnSpec& spec = kColumns[size_t(MftFragDisplayColumn(k, expert))];
    ListColumn c;
    c.id = int32_t(spec.column);
    c.width = spec.width;
    c.title = spec.title;
    c.leftAligned = spec.left ? 1 : 0;
    ListSetColumn(this, k, c, false);
  }
  SetSortMark();
  ListSetItemCount(this, list.Count());
}

MftFragListView MftFragmentList::CellView() const {
  MftFragListView v;
  v.table = table;
  v.candidate = candidate;
  v.bytesPerSector = bytesPerSector;
  v.haveState = state != nullptr;
  v.modeC = state && state->modeC;
  v.expert = expert;
  return v;
}

int32_t MftFragmentList::RefAt(int32_t row) const {
  if (row < 0 || row >= list.Count()) return 0;
  // A reversed display leaves refs as they are and mirrors the row: of 5 rows, row 0 shows
  // refs[4]. The 0 returned for a bad row is also a possible reference, so callers check the row
  // first.
  const bool reverse = table && table->filter.reverse;
  return list.refs[size_t(reverse ? list.Count() - 1 - row : row)];
}

int32_t MftFragmentList::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  if (item < 0 || item >= list.Count()) return 0;
  return MftFragListCellText(CellView(), RefAt(item), MftFragDisplayColumn(column, expert), buffer, max);
}

void MftFragmentList::SetItemMark(int32_t item, int mode) {
  if (!table || item < 0 || item >= list.Count()) return;
  const MftMarkMode m = mode == 0 ? MftMarkMode::kSet : mode == 1 ? MftMarkMode::kClear : MftMarkMode::kToggle;
  if (!MftFragmentsSetMark(*table, RefAt(item), m)) return;
  MakeItemVisible(item, false);
  ListRedrawItem(this, item);
  MarksChanged();
}

void MftFragmentList::MarksChanged() {
  // With unmarked rows hidden, Refresh classifies marked fragments only, so statistics taken then
  // no longer hold once a mark changes.
  if (hideUnmarked) statsValid = false;
  if (marksChanged) marksChanged();
}

int32_t MftFragmentList::GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) {
  if (max <= 0 || item < 0 || item >= list.Count()) return 0;
  buffer[0] = uint8_t(MftFragListMarkPrefix(CellView(), RefAt(item)));
  return 1;
}

uint32_t MftFragmentList::GetItemState(int32_t item) {
  if (item < 0 || item >= list.Count()) return 0;
  return MftFragListMarkPrefix(CellView(), RefAt(item)) == '+' ? kItemMarked : 0;
}

bool MftFragmentList::ContextMenu(const ListContextRequest& request) {
  return ViewMessageOwner(this, kCmdMftMenu, uintptr_t(request.byMouse ? 1 : 0)) != 0;
}

void MftFragmentList::HeaderClicked(int32_t column) {
  const int32_t sort = MftFragSortFromColumn(column, expert);
  // A column without a known sort type leaves the order as it is.
  if (!table || !MftFragSortTypeKnown(sort)) return;
  table->filter.sortType = sort;
  Refresh(false, false, true);
}

void MftFragmentList::SetSortMark() {
  if (!table) return;
  const int32_t sort = table->filter.sortType;
  // The flag is true when just one of the two holds, a descending sort type or a reversed display;
  // a descending type shown reversed gives false.
  ListSetSortMark(this, MftFragColumnFromSort(sort, expert), !MftFragSortAscending(sort) != table->filter.reverse);
}

namespace {

// One pass for the rows and, when the filter's bounds are off, for the
// status line too (it counts what the status bits select, unfiltered).
void ClassifyInto(MftFragmentList& l, bool mark, bool markedOnly) {
  FragIndexList correct;
  MftFragClassifyArgs a;
  a.list = &l.list;
  a.summary = &l.summary;
  a.filter = &l.table->filter;
  a.candidate = l.candidate;
  a.unmark = true;
  a.mark = mark;
  a.markedOnly = markedOnly;
  a.correct = &correct;
  MftFragClassifyAll(*l.table, a);
  // With the filter's bounds on, the summary does not serve for the status line, so no statistics
  // are taken from it.
  l.statsValid = !l.table->filter.enabled;
  if (l.statsValid) l.stats = MftFragStatsOf(*l.table, l.summary, correct, l.table->filter.statusMask);
}

}  // namespace

void MftFragmentList::Classify(bool fromClasses) {
  if (!table) return;
  PerVolumeOn on(state);
  // Exactly one of mark and markedOnly is set. Unlike Refresh, this does not renew the view's row
  // count.
  ClassifyInto(*this, fromClasses, !fromClasses);
}

void MftFragmentList::Refresh(bool reclassify, bool resetMarks, bool resort) {
  // The view holds no rows while the references behind them are rebuilt; the new count is set
  // after that.
  ListSetItemCount(this, 0);
  if (table && (table->Count() > 0 || !table->pseudo.empty())) {
    PerVolumeOn on(state);
    if (reclassify) {
      if (resetMarks) hideUnmarked = false;
      ClassifyInto(*this, resetMarks, hideUnmarked);
    } else if (resort && list.Count() > 0) {
      // A new sort alone keeps the same rows: their references are noted in a bitmap first, since
      // the call below is given list to fill. Negative references have no bit.
      std::vector<uint8_t> bits = ScanBitmapAlloc(*table);
      for (const int32_t r : list.refs)
        if (r >= 0) ScanBitmapSet(bits, r);
      MftFragClassifyMarks(*table, &list, &summary, table->filter, candidate, false, &bits);
    }
  }
  ListSetItemCount(this, list.Count());
  SetSortMark();
  if (marksChanged) marksChanged();
}

}  // namespace zova
