/*
 * Lists the rows of a fragment selection, lets the user mark and sort them, and turns a class
 * box's new value into changed criteria. Rebuild collects the rows from the criteria, so changed
 * criteria show only after a rebuild; SortBy makes its own. Marks are not kept in the rows but set
 * through the scan table, and texts and states are looked up when the list asks, so marking needs
 * a redraw but no new collection. Displayed columns and the data columns of the criteria are
 * numbered differently, and two methods convert between them.
 */
#include "scan/ui/fs_fragments_list.h"

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "scan/scan_module.h"
#include "scan/scan_table.h"
#include "ui/events.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint16_t kListOptions = kListRowFlow | kListMarkClick;
constexpr int32_t kSubRowIndent = 2;

struct ColumnSpec {
  int32_t data;
  TextArg title;
  int32_t width;
  bool flag;
};
constexpr ColumnSpec kGenericColumns[] = {
    {kFsColumnPosition, kMsgFragColumnLba, 18, false},
    {kFsColumnParameter, kMsgFragColumnParam, 5, false},
    {kFsColumnCluster, kMsgFragColumnClus, 6, false},
    {kFsColumnNumber, kMsgFragColumnFileNumber, 9, false},  // the flag: the scanner's
    {kFsColumnLength, kMsgFragColumnLength, 8, false},
    {kFsColumnMaxFiles, kMsgFragColumnMaxFiles, 9, false},
    {kFsColumnMaxCluster, kMsgFragColumnMaxClust, 10, false},
    {kFsColumnReferences, kMsgFragColumnReferences, 9, false},
    {kFsColumnVolumeStart, kMsgFragColumnVolStart, 14, false},
    {kFsColumnCheck, kMsgFragColumnCheck, 7, false},
    {kFsColumnCheck + 1, kMsgFragColumnVolStart2, 32, true},
};
const char kRecordTitle[] = "#";

FsFragmentCollect CollectFor(FsFragmentList& list, bool reset, uint32_t unmark) {
  ScanFragmentSelection& s = list.selection;
  FsFragmentCollect k;
  k.scanner = s.scanner;
  k.table = s.table;
  k.candidate = s.candidate;
  k.candidateIndex = s.candidateIndex;
  k.criteria = &s.criteria;
  k.resetMarks = reset;
  k.onlyMarked = list.hideUnmarked;
  k.flatList = s.flatList;
  k.unmarkClasses = unmark;
  return k;
}

}  // namespace

uint32_t FsFragmentsDialogClassState(const FsFragmentCriteria& c, uint32_t bit) {
  if (c.markedClasses & bit) return kFsBoxMarked;
  if (c.shownClasses & bit) return kFsBoxShown;
  return 0;
}

// Provided it held before the call, the correct class is never shown or marked without the best
// one: turning the correct class on turns the best on too, and turning the best off turns the
// correct off. Marking kFsClassCorrect thus sets both bits in both masks, while unmarking a marked
// kFsClassBest returns both bits in unmark.
FsClassBoxChange FsFragmentClassBoxChanged(FsFragmentCriteria& c, uint32_t e, uint32_t v, bool& hideUnmarked) {
  FsClassBoxChange out;
  if (v == kFsBoxMarked) {
    if (e == kFsClassCorrect) e |= kFsClassBest;
    c.shownClasses |= e;
    c.markedClasses |= e;
    out.reset = true;
  } else if (v & kFsBoxShownFlag) {
    // The shown value is reached from two sides: a marked class loses its marks and stays shown, a
    // hidden one becomes shown with nothing to unmark.
    if (c.markedClasses & e) {
      if (e == kFsClassBest) e |= kFsClassCorrect;
      c.markedClasses &= ~e;
      out.unmark = e;
    } else {
      if (e == kFsClassCorrect) e |= kFsClassBest;
      c.shownClasses |= e;
    }
  } else {
    if (e == kFsClassBest) e |= kFsClassCorrect;
    c.markedClasses &= ~e;
    c.shownClasses &= ~e;
    out.unmark = e;
  }
  // Hiding unmarked rows outlives only a change that took marks away and left no shown class
  // unmarked. Showing a hidden class leaves unmark at 0, so the hiding ends and its rows can
  // appear.
  if (!(out.unmark != 0 && (c.shownClasses & ~c.markedClasses) == 0)) hideUnmarked = false;
  return out;
}

FsFragmentList::FsFragmentList(View* owner, const Rect& bounds) : ListView(owner, bounds, kListOptions) {}

void FsFragmentList::Setup() {
  ListView::Setup();
  int32_t own = 0;
  if (selection.scanner) selection.scanner->FragmentListRowCount(this, own);
  // Display column 0 comes first, then the scanner's own columns, then the generic ones: with
  // three of its own the generic ones start at 4. DisplayColumn relies on this value, so it is set
  // before the sort mark is placed.
  firstGeneric = 1 + own;
  ListColumn first;
  first.id = kFsColumnRecord;
  first.width = 6;
  first.title = TextPtr(kRecordTitle);
  first.leftAligned = 1;
  ListSetColumn(this, 0, first, false);
  int32_t k = firstGeneric;
  for (const ColumnSpec& spec : kGenericColumns) {
    ListColumn c;
    c.id = spec.data;
    c.width = spec.width;
    c.title = spec.title;
    c.leftAligned = (spec.flag || (spec.data == kFsColumnNumber && ntfsColumns)) ? 1 : 0;
    ListSetColumn(this, k++, c, false);
  }
  // The dialog is set up when it opens, after the selection was bound: the
  // bound rows stay listed.
  ListSetSortMark(this, DisplayColumn(selection.criteria.sortColumn), selection.criteria.descending);
  ListSetItemCount(this, int32_t(selection.rows.size()));
}

int32_t FsFragmentList::DataColumn(int32_t display) const {
  return display < firstGeneric ? display : display - firstGeneric + 1;
}

// Moves data columns from 1 up past the scanner's own: with firstGeneric 4, data column 1 is
// displayed at 4 and 3 at 6. Zero and negative values pass unchanged.
int32_t FsFragmentList::DisplayColumn(int32_t data) const { return data <= 0 ? data : data + firstGeneric - 1; }

FsFragmentItem FsFragmentList::Item(int32_t row) const {
  if (row < 0 || row >= int32_t(selection.rows.size())) return {};
  return FsFragmentItemLookup(selection, selection.rows[size_t(row)]);
}

int32_t FsFragmentList::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  return FsFragmentRowCellText(selection, item, DataColumn(column), buffer, max);
}

void FsFragmentList::SetItemMark(int32_t item, int mode) {
  if (!selection.table || item < 0 || item >= int32_t(selection.rows.size())) return;
  // Whether the mode took a mark away is judged by its effect: only a drop in the table's count
  // sets markRemoved.
  const int32_t before = selection.table->markedCount;
  if (!FsFragmentRowSetMark(*selection.table, selection.candidate, selection.rows[size_t(item)], mode)) return;
  if (selection.table->markedCount < before) markRemoved = true;
  MakeItemVisible(item, false);
  ListRedrawItem(this, item);
  ViewNotifyOwner(this, kCmdFragStatus);
}

int32_t FsFragmentList::GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) {
  if (max <= 0 || item < 0 || item >= int32_t(selection.rows.size())) return 0;
  const FsFragmentItem found = Item(item);
  const bool hasWord = selection.table && found.record >= 0 && found.record < selection.table->itemCount;
  // Plus stands for a marked row, minus for an unmarked one whose record number lies outside the
  // table, a blank for the others. The result is the number of characters written, 2 when a
  // sub-row adds its tab.
  buffer[0] = found.marked ? '+' : !hasWord ? '-' : ' ';
  const FsFragmentListRow& row = selection.rows[size_t(item)];
  if (row.subIndex != kFsRowRecord && row.subIndex > 0 && max > 1) {
    buffer[1] = '\t';
    return kSubRowIndent;
  }
  return 1;
}

uint32_t FsFragmentList::GetItemState(int32_t item) { return Item(item).marked ? kItemMarked : 0; }

bool FsFragmentList::ContextMenu(const ListContextRequest& request) {
  return ViewMessageOwner(this, kCmdFragMenu, uintptr_t(request.byMouse ? 1 : 0)) != 0;
}

void FsFragmentList::HeaderClicked(int32_t column) { SortBy(DataColumn(column)); }

void FsFragmentList::Rebuild(bool resetMarks, uint32_t unmarkClasses) {
  // The count drops to zero before the rows are cleared, so that the list holds no item numbers
  // beyond the rows while they are collected.
  ListSetItemCount(this, 0);
  selection.rows.clear();
  if ((selection.criteria.shownClasses & kFsClassSmall) && selection.smallPending && selection.scanner) {
    // Small records are left out until shown; the scanner adds them now.
    ScanLinkRecord link;
    selection.scanner->GetResultLink(-1, kScanNoKey, 0, true, link);
    selection.smallPending = false;
  }
  FsFragmentSelectionCollect(CollectFor(*this, resetMarks, unmarkClasses), selection.rows);
  markRemoved = false;
  ListSetSortMark(this, DisplayColumn(selection.criteria.sortColumn), selection.criteria.descending);
  ListSetItemCount(this, int32_t(selection.rows.size()));
}

void FsFragmentList::SortBy(int32_t c) {
  if (c < kFsColumnNone || c > kFsColumnLast) return;
  FsFragmentCriteria& k = selection.criteria;
  if (c != k.sortColumn) {
    k.sortColumn = c;
    k.descending = false;
  } else if (!k.descending) {
    k.descending = true;
  } else {
    k.sortColumn = kFsColumnNone;
    k.descending = false;
  }
  Rebuild(false, 0);
}

int32_t FsFragmentList::MarkSpecified(const FsFragmentCriteria& bounds, bool mark) {
  ScanTable* table = selection.table;
  if (!table) return 0;
  int32_t changed = 0;
  for (const FsFragmentListRow& row : selection.rows) {
    const int32_t r = FsFragmentRowRecord(*table, selection.candidate, row);
    // The bounds are tested on the record, so a row without one in the table is skipped. Rows left
    // out of the list are not touched, even if their records would pass.
    if (r < 0 || r >= table->itemCount || !FsFragmentRecordPassesFilter(bounds, *table, r)) continue;
    if (FsFragmentRowSetMark(*table, selection.candidate, row, mark ? 0 : 1)) ++changed;
  }
  ViewRedraw(this);
  return changed;
}

void FsFragmentList::MarkAll(bool mark) {
  if (!selection.table) return;
  for (const FsFragmentListRow& row : selection.rows)
    FsFragmentRowSetMark(*selection.table, selection.candidate, row, mark ? 0 : 1);
  ViewRedraw(this);
}

}  // namespace zova
