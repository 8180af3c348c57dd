/*
 * Shows the volumes an NTFS search finds and drives that search from buttons, menu and modal loop.
 * The window and its list share one scan state through Bind and do not own it. Between commands
 * LoopStep advances the search, and a timer turns the flags it leaves (refreshRequest,
 * listChanged, selectedChanged) into redraws. A command that reads the results or opens another
 * dialog pauses the search first, then either resumes it or stops it for good. One window is made
 * on demand and kept until NtfsScanDone.
 */
#include "fs/ntfs/scan/ui/ntfs_search_window.h"

#include <algorithm>
#include <new>

#include "base/command_ids.h"
#include "base/console_events.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/display_name.h"
#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "fs/ntfs/scan/ntfs_mft_window.h"
#include "fs/ntfs/scan/ntfs_scan_classify.h"
#include "fs/ntfs/scan/ntfs_search_view.h"
#include "fs/ntfs/scan/ui/mft_fragments_window.h"
#include "scan/cell_writer.h"
#include "scan/ui/scan_params_dialog.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/int_helpers.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"
#include "ui/static_text.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int32_t kWidth = 78, kHeight = 22;
constexpr int32_t kButtonWidth = 14, kButtonRows = 2;
constexpr int32_t kListNarrower = 16;
constexpr int32_t kChangedUnits = 32;
constexpr uint32_t kInfoBox = 2;
constexpr uint32_t kYesNoBox = 0x300;
constexpr uint16_t kHelpList = 15, kHelpStatus = 9, kHelpButtons = 6;
constexpr uint32_t kSelectedMask = 0x2C;  // Correct, Related, Unknown
constexpr uint32_t kTotalsMask = 0x2E;    // and Extraneous
constexpr int32_t kSortModes = 3;

// The one window, reached through NtfsSearchWindowOf. Its destructor clears this, so the next
// Ensure builds a new one.
NtfsSearchWindow* g_window = nullptr;

// titleField picks one title out of a message that holds several. The position of an entry in
// kColumns is its column id, so the table must stay in the order of the kNtfsCol values that the
// cell text switches on.
struct ColumnSpec {
  TextArg title;
  int32_t titleField;
  int32_t width;
};
// "&Vol#" and "Min. Size" are the scan list's; the rest are not translated.
const ColumnSpec kColumns[kNtfsSearchColumns] = {
    {kMsgScanColumnTitles, 0, 6}, {TextPtr("Chec&k"), 0, 6}, {TextPtr("&Start LBA"), 0, 14},
    {kMsgScanColumnTitles, 1, 11}, {TextPtr("CLUS"), 0, 6},  {TextPtr("FILE"), 0, 5},
    {TextPtr("INDX"), 0, 5},       {TextPtr("Mod"), 0, 6},
};

// Rounds towards minus infinity, where plain division rounds towards zero: -100 / 512 gives -1
// here, not 0. With the non-negative remainder the cell text computes, unit and rest then add up
// to the byte position again. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A percentage that shows 1 rather than 0 when anything counts.
int32_t AtLeastOne(int32_t part, int32_t whole) {
  // An empty whole answers 0 here, so it is never used as a divisor.
  if (whole <= 0) return 0;
  const int32_t p = Percent32(uint32_t(std::max(part, 0)), uint32_t(whole));
  // 1 of 1000 comes out as 0 percent and is shown as 1; 0 of 1000 stays 0.
  return p == 0 && part > 0 ? 1 : p;
}

// Turns a list row into an index in volumes.vols, or -1 outside the list. With a display order of
// {2, 0, 1}, row 0 is volume 2. While no order has been built the row is the index itself.
int32_t RecordAt(const NtfsScanState& s, int32_t row) {
  const std::vector<int32_t>& d = s.volumes.display;
  if (d.empty()) return row >= 0 && row < s.volumes.Count() ? row : -1;
  return row >= 0 && row < int32_t(d.size()) ? d[size_t(row)] : -1;
}

// Counts the rows of the display order, not the volumes: a volume found since the last RefreshList
// has no row until that appends it.
int32_t RowCount(const NtfsScanState& s) {
  return s.volumes.display.empty() ? 0 : int32_t(s.volumes.display.size());
}

void Append(CellWriter& w, const char16_t* text) { w.AddWide(text, int32_t(std::char_traits<char16_t>::length(text))); }

}  // namespace

// Fills one cell and returns its length. number is the index of the volume, not its row, so a
// volume keeps its number however the list is sorted. unit is the sector size that byte positions
// are divided by; 0 counts as 512.
int32_t NtfsSearchCellText(const NtfsVolCandidate& c, int32_t number, int32_t column, uint32_t unit, char16_t* buffer,
                           int32_t max) {
  CellWriter w(buffer, max);
  const int64_t u = unit ? unit : 512;
  switch (column) {
    case kNtfsColNumber: w.Add("%4l", ArgRecord().i32(number)); break;
    case kNtfsColCheck: w.Add("%l", ArgRecord().i32(c.quality)); break;
    case kNtfsColStart:
      // -1 marks a start not yet known. Other starts are bytes, shown as a bare sector number when
      // they fall on a sector boundary.
      if (c.start == -1) {
        w.Add("?");
      } else if (c.start % u == 0) {
        w.Add("%~I", ArgRecord().u64(uint64_t(FloorDiv(c.start, u))));
      } else {
        // Off a boundary the cell reads sector:bytes. Start 1000 with 512-byte sectors gives
        // 1:488; start -100 gives sector -1 and rest 412, as -512 + 412 is -100. Adding u keeps
        // the rest from going negative.
        const int64_t rest = ((c.start % u) + u) % u;
        w.Add("%I:%u", ArgRecord().u64(uint64_t(FloorDiv(c.start, u))).u32(uint32_t(rest)));
      }
      break;
    case kNtfsColSize: w.Add("%I", ArgRecord().u64(uint64_t(FloorDiv(NtfsVolSize(c), u)))); break;
    case kNtfsColCluster: w.Add("%l", ArgRecord().u32(c.clusterSize)); break;
    case kNtfsColFile: w.Add("%l", ArgRecord().u32(c.fileSize)); break;
    case kNtfsColIndex: w.Add("%l", ArgRecord().u32(c.indexSize)); break;
    case kNtfsColMod:
      if (c.coffs == -1)
        w.Add("?");
      else
        w.Add("%l", ArgRecord().i32(c.coffs));
      break;
    default: break;
  }
  return w.Length();
}

// ---- the list ----------------------------------------------------------

NtfsVolList::NtfsVolList(View* owner, const Rect& bounds) : ListView(owner, bounds, 0x100) {}

void NtfsVolList::Setup() {
  ListView::Setup();
  for (int32_t k = 0; k < kNtfsSearchColumns; ++k) {
    ListColumn c;
    c.id = k;
    c.width = kColumns[k].width;
    c.title = kColumns[k].title;
    c.titleField = kColumns[k].titleField;
    c.leftAligned = k == kNtfsColNumber ? 1 : 0;
    ListSetColumn(this, k, c, false);
  }
}

// The buffer is emptied before the first check that can fail, so a row without a volume draws
// blank. The index is checked against Count again because RecordAt does not check what it reads
// from the display order.
int32_t NtfsVolList::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  if (max <= 0) return 0;
  buffer[0] = 0;
  if (!state) return 0;
  const int32_t n = RecordAt(*state, item);
  if (n < 0 || n >= state->volumes.Count()) return 0;
  return NtfsSearchCellText(state->volumes.vols[size_t(n)], n, column, unit, buffer, max);
}

// The list opens nothing itself: it sends its owner the command of the Open button, so both take
// the same path through Command.
bool NtfsVolList::ItemActivated(bool, bool, bool) {
  ViewMessageOwner(this, kCmdNtfsSearchOpen, 0);
  return true;
}

bool NtfsVolList::ContextMenu(const ListContextRequest&) {
  ViewMessageOwner(this, kCmdNtfsSearchMenu, 0);
  return true;
}

void NtfsVolList::HeaderClicked(int32_t column) {
  // The sortable columns: number, check, start.
  if (column == kNtfsColNumber) SetSort(kNtfsSortByNumber);
  if (column == kNtfsColCheck) SetSort(kNtfsSortByQuality);
  if (column == kNtfsColStart) SetSort(kNtfsSortByStart);
}

// Stores the mode in the state, so it stays with the results rather than the window. The sort can
// move the selected volume to another row, so the focus is set again from selectedRow afterwards.
// Header clicks and the menu's sort commands both end here.
void NtfsVolList::SetSort(int32_t mode) {
  if (!state || mode < 0 || mode >= kSortModes) return;
  state->volumes.displaySort = mode;
  NtfsVolSortView(*state, true);
  if (state->volumes.selectedRow != -1) ListFocusItem(this, state->volumes.selectedRow, true);
  ViewRedraw(this);
  MarkSortColumn();
}

void NtfsVolList::MarkSortColumn() {
  if (!state) return;
  const int32_t mode = state->volumes.displaySort;
  const int32_t column = mode == kNtfsSortByQuality ? kNtfsColCheck : mode == kNtfsSortByStart ? kNtfsColStart
                                                                                             : kNtfsColNumber;
  // By quality the best come first.
  ListSetSortMark(this, column, mode == kNtfsSortByQuality);
}

// ---- the window --------------------------------------------------------

NtfsSearchWindow::NtfsSearchWindow() : Dialog(MakeRect(0, 0, kWidth, kHeight), kMsgNtfsSearchTitle, 0) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  // With 78 by 22 cells x1 is 76 and y1 is 20. The list covers columns 1 to 60 and rows 1 to 13,
  // and the text lines start at row 13 and take six rows.
  const int32_t x1 = kWidth - 2, y1 = kHeight - 2;
  helpId = kHelpList;
  list = static_cast<NtfsVolList*>(
      DialogInsertControl(this, new NtfsVolList(this, MakeRect(1, 1, x1 - kListNarrower, y1 - 7))));
  helpId = kHelpStatus;
  int32_t y = y1 - 7;
  // Each line is given one of the window's own text buffers. The Show functions rewrite the buffer
  // and then only redraw the view, so the buffers must live as long as the controls.
  const auto line = [&](char16_t* text, int32_t rows) {
    StaticText* t = DlgAddStaticTextW(this, MakeRect(1, y, x1 - 1, y + rows), text);
    y += rows;
    return t;
  };
  selectedLine = line(selectedText, 1);
  filesLine = line(filesText, 1);
  totalsLine = line(totalsText, 2);
  rangeLine = line(rangeText, 1);
  scannedLine = line(scannedText, 1);
  helpId = kHelpButtons;
  // The buttons end above the lines, which take the whole width.
  const int32_t x = x1 - kButtonWidth;
  // Buttons count their rows from the top again. Four take rows 0 to 8, one row stays free, Open
  // Volume and Close end at 13, just where the lines begin.
  y = 0;
  const auto button = [&](TextArg text, uint16_t command) {
    Button* b = DlgAddButton(this, MakeRect(x, y, x + kButtonWidth, y + kButtonRows), text, 0, command);
    y += kButtonRows;
    return b;
  };
  button(kMsgMenuButton, kCmdNtfsSearchMenu);
  button(kMsgLoadButton, kCmdNtfsSearchLoad);
  button(kMsgSaveButton, kCmdNtfsSearchSave);
  startStop = button(kMsgStartStopButton, kCmdNtfsSearchStartStop);
  ++y;
  DlgAddButtonDefault(this, MakeRect(x, y, x + kButtonWidth, y + kButtonRows), kMsgOpenVolumeButton,
                      kCmdNtfsSearchOpen);
  y += kButtonRows;
  button(kMsgClose, kCmdCancel);
}

// A device that closes first unbinds the window, so a state still set here is alive and may have a
// search to end.
NtfsSearchWindow::~NtfsSearchWindow() {
  if (g_window == this) g_window = nullptr;
  // The device's state, when still bound, ends its search here.
  if (state) NtfsSearchStop(*state, *this);
}

// Must be called again whenever the device gets another state, since window and list each keep the
// bare pointer. Null detaches both. The unit falls back to 512 when the device gives no sector
// size.
void NtfsSearchWindow::Bind(NtfsScanState* s) {
  state = s;
  list->state = s;
  list->unit = s && s->device && s->device->geometry.bytesPerSector ? s->device->geometry.bytesPerSector : 512;
}

// ---- the host of the search ----------------------------------------------

bool NtfsSearchWindow::EventWaiting() { return EventPending(); }

// refreshPending is raised by the first request only; repeats change nothing until ShowTotals has
// cleared refreshRequest.
void NtfsSearchWindow::RequestRefresh() {
  if (!refreshRequest) refreshPending = true;
  refreshRequest = true;
}

void NtfsSearchWindow::RedrawTotalsIfRequested() {
  if (refreshRequest) ShowTotals();
}

void NtfsSearchWindow::SetLoopFlag(bool on) { DialogSetLoopFlag(this, on); }

// The old timer is killed first, so switching on twice still leaves a single one. 0 stands for no
// timer.
void NtfsSearchWindow::SetRefreshTimer(bool on) {
  if (timer) UiTimerKill(this, timer);
  timer = on ? UiTimerSet(this, kNtfsSearchTimerId, kNtfsSearchTimerMs) : 0;
}

void NtfsSearchWindow::FocusList() { DialogSetInitialFocus(this, list); }

// Redraws what the flags ask for. The timer passes false; true redraws totals and list regardless,
// as after opening the window or loading a log. The selected volume's lines follow their own flag
// in both cases.
void NtfsSearchWindow::RefreshLists(bool force) {
  if (!state) return;
  refreshPending = false;
  if (force || refreshRequest) ShowTotals();
  if (force || state->listChanged) RefreshList();
  if (state->selectedChanged) {
    state->selectedChanged = false;
    ShowSelected();
  }
}

// ---- the lines -------------------------------------------------------------

void NtfsSearchWindow::RefreshList() {
  // RefreshLists has already checked that a state is bound.
  NtfsScanState& s = *state;
  s.listChanged = false;
  std::vector<int32_t>& d = s.volumes.display;
  // Gives each volume found since the last call a row at the end: with 3 rows and 5 volumes, 3 and
  // 4 are appended. The sort below then puts them in place.
  for (int32_t n = int32_t(d.size()); n < s.volumes.Count(); ++n) d.push_back(n);
  const bool moved = NtfsVolSortView(s, false);
  ListSetItemCountEx(list, RowCount(s), true);
  if (moved && s.volumes.selectedRow != -1) ListFocusItem(list, s.volumes.selectedRow, true);
  // After a move any row may show another volume, so all are redrawn. Otherwise only volumes
  // marked changed are, and the mark is cleared with the redraw.
  for (int32_t r = 0; r < RowCount(s); ++r) {
    NtfsVolCandidate& c = s.volumes.vols[size_t(d[size_t(r)])];
    if (!moved && !c.changed) continue;
    c.changed = false;
    ListRedrawItem(list, r);
  }
}

// Both texts are emptied first, so the lines go blank when nothing is selected.
void NtfsSearchWindow::ShowSelected() {
  selectedText[0] = filesText[0] = 0;
  const int32_t n = state ? state->volumes.selected : -1;
  if (n >= 0 && n < state->volumes.Count()) {
    const NtfsVolCandidate& c = state->volumes.vols[size_t(n)];
    // Passing the candidate limits the figures to fragments counted for this volume; ShowTotals
    // passes null for the whole table.
    const MftFragStats st = MftFragStatsFor(state->table, kSelectedMask, &c, false);
    ArgRecord files;
    files.i32(st.covered).i32(st.acceptedRecords).i32(st.correctEnd).i32(st.correctCount).i32(st.acceptedCount);
    TextFormatIdWide(filesText, kMsgMftFragmentsStatus, files, kNtfsLineUnits - 1);
    CellWriter w(selectedText, kNtfsSelectedUnits);
    char16_t part[kNtfsSelectedUnits] = {};
    TextFormatIdWide(part, kMsgNtfsVolumeMinSize, ArgRecord().u64(uint64_t(NtfsVolSize(c))), kNtfsSelectedUnits - 1);
    Append(w, part);
    if (c.start != -1) {
      w.Add("  ");
      TextFormatIdWide(part, kMsgNtfsStartAt, ArgRecord().u64(uint64_t(c.start)), kNtfsSelectedUnits - 1);
      Append(w, part);
    }
    // The first percentage is covered records against correctEnd, the second positive votes
    // against weighted votes. Through AtLeastOne, 0% here means that nothing counted.
    w.Add("  %l%%:%l%%", ArgRecord()
                             .i32(AtLeastOne(st.covered, st.correctEnd))
                             .i32(AtLeastOne(st.positiveVotes, st.weightedVotes)));
  }
  ViewRedraw(selectedLine);
  ViewRedraw(filesLine);
}

// The request is dropped even when nothing is drawn, as it is while the modal loop is not running.
// The progress line is redrawn along with the totals.
void NtfsSearchWindow::ShowTotals() {
  refreshRequest = false;
  if (!loopRunning || !state) return;
  const MftFragStats st = MftFragStatsFor(state->table, kTotalsMask, nullptr, false);
  const IndxCount indx = IndxRecCountInRange(state->indx, state->rangeStartByte, state->rangeEndByte);
  ArgRecord a;
  a.i32(st.covered).i32(st.acceptedRecords).i32(st.correctEnd).i32(state->table.Count()).i32(st.acceptedCount);
  a.i32(indx.groups).i32(indx.records);
  TextFormatIdWide(totalsText, kMsgNtfsSearchTotals, a, kNtfsLineUnits - 1);
  ViewRedraw(totalsLine);
  ShowScanned();
}

// The LBA line mixes units: start and end are sectors from the search grid, while the size is in
// bytes. The notice for a log of another device goes in front.
void NtfsSearchWindow::ShowRange() {
  CellWriter w(rangeText, kNtfsSelectedUnits);
  if (state) {
    if (state->otherDevice) {
      char16_t changed[kChangedUnits + 1] = {};
      TextCopyWide(changed, kMsgScanChanged, kChangedUnits);
      Append(w, changed);
    }
    const BisectCursor& g = state->search.grid;
    char16_t lba[kNtfsSelectedUnits] = {};
    ArgRecord args;
    args.u64(uint64_t(g.rangeStart)).u64(uint64_t(g.rangeEnd));
    args.u64(uint64_t(state->rangeEndByte - state->rangeStartByte));
    TextFormatIdWide(lba, kMsgScanLbaLine, args, kNtfsSelectedUnits - 1);
    Append(w, lba);
    char16_t name[kNtfsSelectedUnits] = {};
    const int n = DevDisplayName(state->device, nullptr, name, kNtfsSelectedUnits, false, true);
    w.AddWide(name, std::max(n, 0));
  }
  ViewRedraw(rangeLine);
}

void NtfsSearchWindow::ShowScanned() {
  CellWriter w(scannedText, kNtfsLineUnits);
  if (state) {
    w.AddText(kMsgScannedStatus);
    const BisectCursor& g = state->search.grid;
    // rangeEnd is the last sector and belongs to the range, hence the + 1. Sectors 0 to 999 make
    // 1000, and 250 scanned show as 25%. An empty range shows 0% without dividing.
    const int64_t total = g.rangeEnd + 1 - g.rangeStart;
    const int64_t percent = total <= 0 ? 0 : Percent64(uint64_t(std::max<int64_t>(g.scanned, 0)), uint64_t(total));
    char16_t figures[kNtfsLineUnits] = {};
    FormatWide(figures, "~%~I (%l%%)", ArgRecord().u64(uint64_t(g.scanned)).i32(int32_t(percent)),
               kNtfsLineUnits - 1);
    Append(w, figures);
  }
  ViewRedraw(scannedLine);
}

// ---- the run -----------------------------------------------------------------

void NtfsSearchWindow::BindData(void* record, uint32_t size) {
  Dialog::BindData(record, size);
  refreshRequest = refreshPending = false;
  DialogApplyPlacement(this);
  if (state) {
    // The count goes in before the focus, so the list already has the row to be focused.
    ListSetItemCount(list, RowCount(*state));
    if (state->volumes.selectedRow >= 0 && state->volumes.selectedRow < RowCount(*state))
      ListFocusItem(list, state->volumes.selectedRow, true);
  }
  list->MarkSortColumn();
  const bool running = state && state->search.phase == NtfsSearchPhase::kRunning;
  DialogSetInitialFocus(this, running ? static_cast<View*>(list) : static_cast<View*>(startStop));
  // Must be set before RefreshLists, because ShowTotals draws nothing while it is false.
  loopRunning = true;
  ShowRange();
  ShowScanned();
  ShowSelected();
  RefreshLists(true);
  DialogSetLoopFlag(this, true);
}

// One slice of the search per turn of the modal loop. The state can be gone if the device was
// closed, and then the steps just end.
void NtfsSearchWindow::LoopStep() {
  if (!state) {
    DialogSetLoopFlag(this, false);
    return;
  }
  NtfsSearchLoopStep(*state, *this);
  // An idle search needs no more steps until it is started.
  if (state->search.phase != NtfsSearchPhase::kRunning && !state->search.resumePending)
    DialogSetLoopFlag(this, false);
}

void NtfsSearchWindow::OnTimer(uint32_t id) {
  if (id == kNtfsSearchTimerId)
    RefreshLists(false);
  else
    Dialog::OnTimer(id);
}

// Takes the focused row over as the selected volume. Also called by CheckOpen, so that opening
// goes by the row in focus.
void NtfsSearchWindow::FocusChanged() {
  if (!state) return;
  const int32_t row = list->focused;
  const int32_t r = row < 0 ? -1 : RecordAt(*state, row);
  NtfsVolTable& v = state->volumes;
  // The same volume on another row, as after a sort: only the row is noted, and the search is not
  // interrupted.
  if (r == v.selected) {
    v.selectedRow = row;
    return;
  }
  // If the pause is refused the old selection stays. The summary below reads the fragment table,
  // which the search must not be changing meanwhile.
  if (!NtfsSearchPause(*state, *this, false)) return;
  v.selectedRow = row;
  v.selected = r;
  if (r != -1) NtfsVolRefreshSummary(v.vols[size_t(r)], state->table);
  // The lines are drawn right here, so the flag is cleared to keep RefreshLists from drawing them
  // again.
  state->selectedChanged = false;
  ShowSelected();
  RefreshLists(false);
  NtfsSearchResume(*state, *this);
}

// Decides whether the selected volume may be opened, telling the user or asking where needed. It
// expects the search to be paused by Open.
bool NtfsSearchWindow::CheckOpen() {
  if (!state || state->volumes.Count() == 0) {
    MsgBoxId(this, kMsgNoVolumesFound, kInfoBox);
    return false;
  }
  FocusChanged();
  const int32_t n = state->volumes.selected;
  if (n < 0 || n >= state->volumes.Count()) {
    MsgBoxId(this, kMsgSelectVolumeInList, kInfoBox);
    return false;
  }
  const NtfsVolCandidate& c = state->volumes.vols[size_t(n)];
  // Without a file record size the answer is no, and no message is shown.
  if (c.fileSize == 0) return false;
  const BisectCursor& g = state->search.grid;
  // The start is unknown and part of the range is still unscanned. Only No goes on to open; Yes or
  // a dismissed box returns to the search, which Open then resumes.
  if (c.start == -1 && g.scanned < g.rangeEnd - g.rangeStart + 1) {
    const int32_t answer = MsgBoxId(this, kMsgParamsNotDetected, kYesNoBox);
    if (answer == kCmdYes || answer != kCmdNo) return false;
  }
  return NtfsSearchAskSaveLog(*this);
}

// The search is paused for the questions, resumed if the answer is no, and stopped only once the
// volume will be opened.
void NtfsSearchWindow::Open(bool withParams) {
  if (!state || !NtfsSearchPause(*state, *this, true)) return;
  if (!CheckOpen()) {
    NtfsSearchResume(*state, *this);
    return;
  }
  NtfsSearchStop(*state, *this);
  openWithParams = withParams;
  // Calls the base class directly: this class's EndModal would pause, offer the log and stop
  // again, all of which has been done by now.
  Dialog::EndModal(kCmdOk);
  loopRunning = false;
}

void NtfsSearchWindow::Fragments(bool ofVolume) {
  if (!state || !NtfsSearchPause(*state, *this, true)) return;
  MftFragmentsWindowData data;
  const int32_t n = state->volumes.selected;
  // Points into the volumes vector, where an added volume could move the elements. The search
  // therefore stays paused until the fragments window returns.
  if (ofVolume && n >= 0 && n < state->volumes.Count()) data.candidate = &state->volumes.vols[size_t(n)];
  data.device = state->device;
  data.bytesPerSector = list->unit;
  data.state = state;
  data.table = &state->table;
  data.reclassify = true;
  ShowMftFragments(this, data);
  NtfsSearchResume(*state, *this);
}

// Works on copies of the range, so cancelling leaves the search as it was and resumes it. Once
// accepted, the running search is stopped before its range is replaced, then started anew.
void NtfsSearchWindow::SelectRange() {
  if (!state || !state->device || !NtfsSearchPause(*state, *this, true)) return;
  int64_t first = state->search.grid.rangeStart, last = state->search.grid.rangeEnd;
  bool loaded = false;
  if (!ScanParamsRunModal(this, *state->device, nullptr, loaded, first, last, 1)) {
    NtfsSearchResume(*state, *this);
    return;
  }
  NtfsSearchStop(*state, *this);
  NtfsSearchSetRange(*state, first, last);
  ShowRange();
  NtfsSearchStart(*state, *this);
}

void NtfsSearchWindow::OpenMenu() {
  Menu* menu = MenuNew();
  if (!menu) return;
  MenuAddItem(menu, kMsgOpenVolumeButton, int16_t(kCmdNtfsSearchOpen));
  MenuMarkCommand(menu, int16_t(kCmdNtfsSearchOpen));
  MenuAddItem(menu, kMsgOpenVolumeParams, int16_t(kCmdNtfsSearchOpenParams));
  MenuAddItem(menu, kMsgVolumeMftFragments, int16_t(kCmdNtfsSearchVolumeFragments));
  if (list->focused < 0) MenuEnableCommand(menu, int16_t(kCmdNtfsSearchVolumeFragments), false);
  MenuAddItem(menu, kMsgAllMftFragments, int16_t(kCmdNtfsSearchAllFragments));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgLoadScanLog, int16_t(kCmdNtfsSearchLoad));
  MenuAddItem(menu, kMsgSaveScanLogItem, int16_t(kCmdNtfsSearchSave));
  MenuAddSeparator(menu);
  // The command number carries the sort mode as an offset from SortFirst; Command subtracts it
  // again for SetSort.
  MenuAddItem(menu, kMsgSortByNumber, int16_t(kCmdNtfsSearchSortFirst + kNtfsSortByNumber));
  MenuAddItem(menu, kMsgSortByChecks, int16_t(kCmdNtfsSearchSortFirst + kNtfsSortByQuality));
  MenuAddItem(menu, kMsgSortByStart, int16_t(kCmdNtfsSearchSortFirst + kNtfsSortByStart));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgSelectScanRange, int16_t(kCmdNtfsSearchRange));
  MenuAddItem(menu, kMsgStartStopButton, int16_t(kCmdNtfsSearchStartStop));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgHelp, int16_t(kCmdHelp));
  // Opens the menu beside the focused row. With row 12 in focus, 5 rows scrolled away and 1 header
  // row it lands on list row 8. Without a focus it opens just below the header.
  Point at;
  ViewMakeGlobal(list, Point{1, std::max(0, list->focused - list->delta.y) + list->headerRows}, at);
  PopupMenuRun(this, at, menu, 0, uintptr_t(std::max(list->focused, 0)));
}

void NtfsSearchWindow::Command(uint16_t command) {
  switch (command) {
    case kCmdNtfsSearchRange: SelectRange(); return;
    case kCmdNtfsSearchOpen: Open(false); return;
    case kCmdNtfsSearchOpenParams: Open(true); return;
    case kCmdNtfsSearchAllFragments: Fragments(false); return;
    case kCmdNtfsSearchVolumeFragments: Fragments(true); return;
    case kCmdNtfsSearchSave:
      // Paused so that the results do not change while they are written.
      if (!state || !NtfsSearchPause(*state, *this, true)) return;
      NtfsSearchSaveLogDialog(*this);
      NtfsSearchResume(*state, *this);
      return;
    case kCmdNtfsSearchLoad: {
      if (!state || !state->device || !NtfsSearchPause(*state, *this, true)) return;
      // Loading replaces the device's state and binds the window to the new one, which destroys
      // the old. This pointer is only compared: the search is resumed if the load failed and the
      // same state is still bound.
      NtfsScanState* before = state;
      if (!NtfsSearchLoadLogDialog(this, *state->device)) {
        if (state == before) NtfsSearchResume(*state, *this);
        return;
      }
      // The loaded state starts idle.
      NtfsSearchStop(*state, *this);
      // From here state is the loaded one, so count, sort mark and lines are all set again.
      ListSetItemCount(list, RowCount(*state));
      list->MarkSortColumn();
      ShowRange();
      ShowSelected();
      RefreshLists(true);
      return;
    }
    case kCmdNtfsSearchStartStop:
      if (!state) return;
      // A paused search counts as running, so the button stops it rather than starting another.
      if (state->search.phase == NtfsSearchPhase::kRunning || state->search.phase == NtfsSearchPhase::kPaused) {
        NtfsSearchStop(*state, *this);
        return;
      }
      // No range was ever set, so the user is asked for one; SelectRange then starts the search
      // itself.
      if (state->search.grid.rangeEnd <= 0 && state->rangeEndByte == 0) return SelectRange();
      if (!NtfsSearchStart(*state, *this)) MsgBoxId(this, kMsgOutOfMemory, kInfoBox);
      return;
    case kCmdNtfsSearchMenu: OpenMenu(); return;
    default:
      if (command >= kCmdNtfsSearchSortFirst && command <= kCmdNtfsSearchSortLast)
        list->SetSort(command - kCmdNtfsSearchSortFirst);
      return;
  }
}

void NtfsSearchWindow::OnEvent(UiEvent& event) {
  const bool command = event.kind == kEventCommand || event.kind == kEventMessage;
  if (command && event.code() == kCmdHelp) {
    // Help over a running search: paused while it is shown.
    const bool granted = state && NtfsSearchPause(*state, *this, false);
    // If the pause is refused, Help is not shown, but the event is still cleared.
    if (granted || !state) Dialog::OnEvent(event);
    if (granted) NtfsSearchResume(*state, *this);
    UiEventClear(event, this);
    return;
  }
  if (command) {
    const uint16_t code = event.code();
    if (code == kCmdListFocusChanged && NoticeSender(event) == list) {
      UiEventClear(event, this);
      FocusChanged();
      return;
    }
    // Relies on the search commands being numbered without foreign ids between Range and SortLast.
    if (code >= kCmdNtfsSearchRange && code <= kCmdNtfsSearchSortLast) {
      UiEventClear(event, this);
      Command(code);
      return;
    }
  }
  Dialog::OnEvent(event);
}

// Closing by any command but Open comes through here. Each early return leaves the window open.
void NtfsSearchWindow::EndModal(uint16_t command) {
  if (!state) {
    loopRunning = false;
    Dialog::EndModal(command);
    return;
  }
  // While a step is in progress the window must not end under it, so the request is dropped.
  if (state->search.inStep || !NtfsSearchPause(*state, *this, true)) return;
  // The log is offered first; Cancel keeps the window open.
  if (!NtfsSearchAskSaveLog(*this)) {
    NtfsSearchResume(*state, *this);
    return;
  }
  NtfsSearchStop(*state, *this);
  // Stays open unless the search has really come to rest.
  if (state->search.phase != NtfsSearchPhase::kIdle) return;
  loopRunning = false;
  Dialog::EndModal(command);
}

// Stops search and timer without asking; the offer to save belongs to EndModal and CheckOpen.
void NtfsSearchWindow::BeforeClose() {
  if (state) NtfsSearchStop(*state, *this);
  SetRefreshTimer(false);
  loopRunning = false;
  Dialog::BeforeClose();
}

NtfsSearchWindow* NtfsSearchWindowOf() { return g_window; }

// Null when memory runs out, so callers must check.
NtfsSearchWindow* NtfsSearchWindowEnsure() {
  if (!g_window) g_window = new (std::nothrow) NtfsSearchWindow();
  return g_window;
}

// The pointer is cleared before the window is destroyed, so NtfsSearchWindowOf already answers
// null during the teardown.
void NtfsScanDone() {
  MftFragmentsWindowDone();
  if (!g_window) return;
  NtfsSearchWindow* w = g_window;
  g_window = nullptr;
  ViewDestroy(w);
}

}  // namespace zova
