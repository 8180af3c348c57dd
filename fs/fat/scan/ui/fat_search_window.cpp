/*
 * Searches a device for FAT volumes in small steps inside a dialog's own loop and lists the
 * candidates as they turn up. FatSearchRun settles the range or a loaded log and leaves a start
 * pending; FatSearchPickVolume then shows the window, where LoopStep does one search step per
 * pass. The steps work on the shared scan state, and Idle carries its changes to the list and the
 * status lines. Start opens a device operation that Stop closes through that state, so Stop has to
 * run before the window lets go of it. One window is kept and rebound until FatScanDone.
 */
#include "fs/fat/scan/ui/fat_search_window.h"

#include <algorithm>
#include <new>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/display_name.h"
#include "device/run_guarded.h"
#include "fs/fat/scan/fat_scan_search.h"
#include "scan/cell_writer.h"
#include "scan/ui/scan_params_dialog.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"
#include "ui/static_text.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int32_t kWidth = 78, kHeight = 21;
constexpr int32_t kButtonColumn = 16;  // cells from the right edge
constexpr int32_t kButtonWidth = 15;
constexpr int32_t kButtonRows = 2;
constexpr int32_t kChangedUnits = 32;
constexpr int32_t kLbaUnits = 95;
constexpr int32_t kScannedTextUnits = 95;
constexpr uint32_t kInfoBox = 2;
constexpr uint16_t kHelpList = 15, kHelpStatus = 9, kHelpButtons = 6;
constexpr int32_t kSortModes = 3;  // by number, hits, start

FatSearchWindow* g_window = nullptr;
// Decides what Start may do: while false a start is only left pending, and Idle returns without
// touching the list.
bool g_shown = false;

struct ColumnSpec {
  uint16_t title;
  int32_t width;
  bool left;
};
// The position in this table becomes the column id in Setup, and for the first three columns it is
// also the sort mode that a header click asks for. Moving an entry changes both.
constexpr ColumnSpec kColumns[kFatSearchColumns] = {
    {kMsgFatSearchColumns, 7, true},     {kMsgFatSearchFoundColumn, 6, true}, {kMsgFatSearchStartColumn, 11, false},
    {kMsgFatSearchClustColumn, 6, false}, {kMsgFatSearchFsColumn, 6, true},   {kMsgFatSearchBootColumn, 7, true},
    {kMsgFatSearchFat1Column, 7, true},  {kMsgFatSearchFat2Column, 4, true}, {kMsgFatSearchRootColumn, 5, true},
};

bool Known(int64_t v) { return v != kFatScanUnknown; }

void SetShown(FatSearchWindow& w, bool on) {
  g_shown = on;
  if (w.state) w.state->windowShown = on;
}

}  // namespace

// Writes one cell for candidate c and returns its length. The table columns show distances in
// sectors rather than absolute positions, so that only the start column holds a device sector
// number.
int32_t FatSearchCellText(const FatScanCandidate& c, int32_t number, int32_t column, uint32_t unit, char16_t* buffer,
                          int32_t max) {
  CellWriter w(buffer, max);
  const bool anyFat = c.Fat1Found || c.Fat2Found;
  // Where the table area ends: the root directory of a resolved FAT12/16,
  // else the data.
  const int64_t end = c.Kind < kFatKind32 && c.Resolved && Known(c.RootStart) ? c.RootStart : c.DataStart;
  // Boot sector distances are measured from the first FAT; with neither FAT found, from the end of
  // the table area.
  const int64_t ref = anyFat ? c.FatStart : end;
  switch (column) {
    case kFatColNumber: w.Add("%4l:", ArgRecord().i32(number)); break;
    case kFatColFound: w.Add("%l", ArgRecord().u32(c.Hits)); break;
    case kFatColStart: w.Add("%I", ArgRecord().u64(uint64_t(c.DataStart))); break;
    // Shown in bytes: 8 sectors of 512 bytes give 4096.
    case kFatColCluster: w.Add("%l", ArgRecord().u32(c.ClusterSectors * unit)); break;
    case kFatColFs: {
      const FatScanType type = FatScanTypeOf(c);
      if (type != FatScanType::kUnknown) w.Add(FatScanTypeName(type));
      break;
    }
    // Distance back to the boot sector, with parentheses when only the backup is known. With the
    // FAT at 95, a boot sector at 63 shows 32, while a lone backup at 69 shows (26).
    case kFatColBoot:
      if (!Known(c.BootSector) && !Known(c.BackupBoot))
        w.Add("-");
      else if (!Known(c.BootSector))
        w.Add("(%l)", ArgRecord().i32(int32_t(ref - c.BackupBoot)));
      else
        w.Add("%l", ArgRecord().i32(int32_t(ref - c.BootSector)));
      break;
    // The size of one FAT, taken from the space up to the end of the table area. With both found,
    // a FAT start of 95 and an end of 2143 give 2048 / 2 = 1024; with one found, the whole 2048 is
    // shown.
    case kFatColFat1:
      if (!anyFat)
        w.Add("-");
      else
        w.Add("%l", ArgRecord().i32(int32_t(c.Fat1Found && c.Fat2Found ? (end - c.FatStart) / 2 : end - c.FatStart)));
      break;
    case kFatColFat2: w.Add(c.Fat1Found && c.Fat2Found ? "+" : "-"); break;
    // FAT32 and unresolved candidates only show whether a root cluster is known. A resolved
    // FAT12/16 shows the length of its root directory in sectors: a root at 468 and data at 500
    // give 32.
    case kFatColRoot:
      if (c.Kind == kFatKind32 || !c.Resolved)
        w.Add(Known(c.RootCluster) ? "+" : "-");
      else if (!Known(c.RootStart))
        w.Add("-");
      else
        w.Add("%l", ArgRecord().i32(int32_t(c.DataStart - c.RootStart)));
      break;
    default: break;
  }
  return w.Length();
}

// ---- the list ----------------------------------------------------------

FatSearchList::FatSearchList(View* owner, const Rect& bounds) : ListView(owner, bounds, 0) {}

void FatSearchList::Setup() {
  ListView::Setup();
  for (int32_t k = 0; k < kFatSearchColumns; ++k) {
    ListColumn c;
    c.id = k;
    c.width = kColumns[k].width;
    c.title = kColumns[k].title;
    c.leftAligned = kColumns[k].left ? 1 : 0;
    ListSetColumn(this, k, c, false);
  }
}

int32_t FatSearchList::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  if (max <= 0) return 0;
  buffer[0] = 0;
  if (!state || item < 0 || item >= state->CandidateCount()) return 0;
  // Rows follow sortIndex, while the number shown stays the candidate's own. An empty index means
  // unsorted order; a row past a filled index becomes -1 and leaves the cell blank.
  const int32_t n = state->sortIndex.empty() ? item
                    : item < int32_t(state->sortIndex.size()) ? state->sortIndex[size_t(item)]
                                                               : -1;
  if (n < 0 || n >= state->CandidateCount()) return 0;
  return FatSearchCellText(state->candidates[size_t(n)], n, column, unit, buffer, max);
}

bool FatSearchList::ItemActivated(bool, bool, bool) {
  ViewMessageOwner(this, kCmdFatSearchOpen, 0);
  return true;
}

bool FatSearchList::ContextMenu(const ListContextRequest&) {
  ViewMessageOwner(this, kCmdFatSearchMenu, 0);
  return true;
}

void FatSearchList::HeaderClicked(int32_t column) { SetSort(column); }

// Header clicks pass the column number straight in, so a click on any column after the third ends
// at the range check and keeps the current order.
void FatSearchList::SetSort(int32_t mode) {
  if (!state || mode < 0 || mode >= kSortModes) return;
  state->SortMode = mode;
  FatScanSortIndex(*state, true);
  // Sorting can move the selected volume to another row, so the focus is set again from the state.
  if (state->SelectedRow != -1) ListFocusItem(this, state->SelectedRow, true);
  ViewRedraw(this);
  MarkSortColumn();
}

void FatSearchList::MarkSortColumn() {
  if (!state) return;
  // By hits the most come first.
  ListSetSortMark(this, state->SortMode, state->SortMode == 1);
}

// ---- the window --------------------------------------------------------

FatSearchWindow::FatSearchWindow(FatScanState* s) : Dialog(MakeRect(0, 0, kWidth, kHeight), kMsgFatSearchTitle, 0) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  const int32_t x1 = kWidth - 2, y1 = kHeight - 2;
  helpId = kHelpList;
  list = static_cast<FatSearchList*>(
      DialogInsertControl(this, new FatSearchList(this, MakeRect(1, 1, x1 - kButtonColumn - 1, y1 - 5))));
  helpId = kHelpStatus;
  rangeLine = DlgAddStaticTextW(this, MakeRect(1, y1 - 3, x1 - 1, y1 - 2), rangeText);
  scannedLine = DlgAddStaticTextW(this, MakeRect(1, y1 - 2, 65, y1 - 1), scannedText);
  helpId = kHelpButtons;
  const int32_t x = x1 - kButtonColumn;
  int32_t y = 1;
  // Stacks the buttons downwards by advancing y on each call: the first five start at rows 1, 3,
  // 5, 7 and 9. The extra row added afterwards puts the default button at 12 and the last one at
  // 14.
  const auto button = [&](uint16_t text, uint16_t command) {
    Button* b = DlgAddButton(this, MakeRect(x, y, x + kButtonWidth, y + kButtonRows), text, 0, command);
    y += kButtonRows;
    return b;
  };
  button(kMsgMenuButton, kCmdFatSearchMenu);
  button(kMsgLoadButton, kCmdFatSearchLoad);
  button(kMsgSaveButton, kCmdFatSearchSave);
  button(kMsgRangeButton, kCmdFatSearchRange);
  startStop = button(kMsgStartStopButton, kCmdFatSearchStartStop);
  ++y;
  DlgAddButtonDefault(this, MakeRect(x, y, x + kButtonWidth, y + kButtonRows), kMsgOpenVolumeButton,
                      kCmdFatSearchOpen);
  y += kButtonRows;
  button(kMsgClose, kCmdCancel);
  // Has to come after the list is created, because Bind writes through it.
  Bind(s);
}

FatSearchWindow::~FatSearchWindow() {
  if (g_window == this) g_window = nullptr;
  // Stop needs the state to free the buffer and end the device operation, so it precedes the
  // unbinding. Bind(nullptr) then clears onGone, which would otherwise call into a destroyed
  // window.
  if (running || startPending) Stop();
  Bind(nullptr);
}

void FatSearchWindow::Bind(FatScanState* s) {
  if (state && state != s) state->onGone = nullptr;
  state = s;
  list->state = s;
  // The device or a full scan's FAT module owns the state and may free it
  // (a log loaded, the scan released): the window stops and shows none.
  if (s) s->onGone = [this] { StateGone(); };
  // Used to turn cluster sizes into bytes; 512 stands in when there is no device or it reports a
  // sector size of zero.
  list->unit = s && s->Device && s->Device->geometry.bytesPerSector ? s->Device->geometry.bytesPerSector : 512;
}

void FatSearchWindow::StateGone() {
  Stop();
  Bind(nullptr);
  ListSetItemCount(list, 0);
}

void FatSearchWindow::BindData(void* record, uint32_t size) {
  Dialog::BindData(record, size);
  statusRequest = false;
  DialogApplyPlacement(this);
  if (state) {
    ListSetItemCount(list, int32_t(state->sortIndex.size()));
    if (state->SelectedRow >= 0 && state->SelectedRow < int32_t(state->sortIndex.size()))
      ListFocusItem(list, state->SelectedRow, true);
  }
  list->MarkSortColumn();
  ShowStatus();
  DialogSetInitialFocus(this, running ? static_cast<View*>(list) : static_cast<View*>(startStop));
  SetShown(*this, true);
  // Forces the Idle below to rebuild the list, which also picks up candidates found or loaded
  // while the window was hidden. Idle does nothing until SetShown has run, hence the order.
  if (state) state->Changed = true;
  Idle();
  DialogSetLoopFlag(this, true);
  if (state)
    for (FatScanCandidate& c : state->candidates) c.RowChanged = false;
}

// One pass of the dialog loop. It turns a pending start into a running one, does a single search
// step and lets Idle show the result, so input is handled between steps. Without a search it
// clears the loop flag, and Start sets it again.
void FatSearchWindow::LoopStep() {
  if (startPending) {
    startPending = false;
    // Set before TimerArm, which does nothing unless a search is running.
    running = true;
    TimerArm();
  }
  if (!running) {
    Idle();
    DialogSetLoopFlag(this, false);
    return;
  }
  if (!state || state->ReadBuffer.empty()) {
    Stop();
    DialogSetLoopFlag(this, false);
    return;
  }
  FatSearchStep(state);
  statusRequest = true;
  Idle();
}

// Returns true when a search is running or pending, including one begun earlier. With no range set
// it opens the range dialog, which calls Start again once a range is confirmed; the result then
// comes from the flags that inner call left.
bool FatSearchWindow::Start() {
  if (running || startPending) return true;
  if (!state || !state->Device) return false;
  if (state->RangeEnd == 0) {
    // Nothing to search yet: the range first.
    RangeDialog(0, state->DeviceSectors() - 1);
    return running || startPending;
  }
  if (state->ReadBuffer.empty()) {
    try {
      FatSearchAllocateBuffer(*state);
    } catch (const std::bad_alloc&) {
      // Brings a failed allocation to the same empty-buffer test as below, so the message is shown
      // from one place and no device operation has been begun yet.
      state->ReadBuffer.clear();
    }
    if (state->ReadBuffer.empty()) {
      MsgBoxId(this, kMsgOutOfMemory, kInfoBox);
      return false;
    }
  }
  DialogSetInitialFocus(this, list);
  // Paired with DevOpEnd in Stop. The running and startPending flags record that the end is still
  // owed, so one of them has to be set from here on.
  DevOpBegin(*state->Device);
  if (g_shown)
    running = true;
  else
    startPending = true;
  if (running) {
    TimerArm();
    DialogSetLoopFlag(this, true);
  }
  return true;
}

// Can be called repeatedly: the flags are cleared last, so a second call finds both false and does
// not end the device operation twice. Idle runs first to list what the last steps found.
void FatSearchWindow::Stop() {
  TimerHold();
  Idle();
  if (state) FatScanFreeBuffer(state);
  // A start still waiting for the window holds the device operation too.
  if ((running || startPending) && state && state->Device) DevOpEnd(*state->Device);
  running = startPending = false;
}

void FatSearchWindow::Idle() {
  if (!g_shown || !state) return;
  // New candidates are listed even when no old one changed.
  if (state->Changed || int32_t(state->sortIndex.size()) < state->CandidateCount()) RefreshList();
  if (statusRequest) {
    statusRequest = false;
    ShowScanned();
  }
}

void FatSearchWindow::OnTimer(uint32_t id) {
  if (id == kFatSearchTimerId)
    Idle();
  else
    Dialog::OnTimer(id);
}

// Brings the list in line with the candidates. New ones are appended to sortIndex under their own
// numbers before sorting: with 3 indexed and 5 present, 3 and 4 are added.
void FatSearchWindow::RefreshList() {
  FatScanState& s = *state;
  s.Changed = false;
  for (int32_t n = int32_t(s.sortIndex.size()); n < s.CandidateCount(); ++n) s.sortIndex.push_back(n);
  const bool reordered = FatScanSortIndex(s, false);
  ListSetItemCountEx(list, int32_t(s.sortIndex.size()), true);
  if (reordered && s.SelectedRow != -1) ListFocusItem(list, s.SelectedRow, true);
  for (int32_t r = 0; r < int32_t(s.sortIndex.size()); ++r) {
    const int32_t n = s.sortIndex[size_t(r)];
    if (n < 0 || n >= s.CandidateCount()) continue;
    FatScanCandidate& c = s.candidates[size_t(n)];
    // After a reorder each row may hold another volume, so all are redrawn; otherwise only the
    // rows marked as changed.
    if (!reordered && !c.RowChanged) continue;
    c.RowChanged = false;
    ListRedrawItem(list, r);
  }
}

void FatSearchWindow::ShowRange() {
  CellWriter w(rangeText, kFatSearchRangeUnits);
  if (state) {
    if (state->OtherDevice) {
      char16_t changed[kChangedUnits + 1] = {};
      TextCopyWide(changed, kMsgScanChanged, kChangedUnits);
      w.AddWide(changed, int32_t(std::char_traits<char16_t>::length(changed)));
    }
    // RangeEnd is inclusive, hence the + 1: sectors 0 to 2047 of 512 bytes make 1048576 bytes.
    const int64_t bytes = (state->RangeEnd + 1 - state->RangeStart) * int64_t(state->bytesPerSector);
    char16_t lba[kLbaUnits + 1] = {};
    ArgRecord args;
    args.u64(uint64_t(state->RangeStart)).u64(uint64_t(state->RangeEnd)).u64(uint64_t(bytes));
    TextFormatIdWide(lba, kMsgScanLbaLine, args, kLbaUnits);
    w.AddWide(lba, int32_t(std::char_traits<char16_t>::length(lba)));
    char16_t name[kFatSearchRangeUnits] = {};
    const int n = DevDisplayName(state->Device, nullptr, name, kFatSearchRangeUnits, false, true);
    w.AddWide(name, std::max(n, 0));
  }
  ViewRedraw(rangeLine);
}

void FatSearchWindow::ShowScanned() {
  CellWriter w(scannedText, kFatSearchScannedUnits);
  if (state) {
    w.AddText(kMsgScannedStatus);
    const int64_t total = state->RangeEnd + 1 - state->RangeStart;
    // An empty range counts as finished, which also avoids dividing by zero. Otherwise 512 of 2048
    // sectors give 25, and the clamp keeps the figure within 0 to 100.
    const int32_t percent = total <= 0 ? 100 : int32_t(std::clamp<int64_t>(state->Scanned * 100 / total, 0, 100));
    char16_t figures[kScannedTextUnits + 1] = {};
    FormatWide(figures, "~%~I (%l%%)", ArgRecord().u64(uint64_t(state->Scanned)).i32(percent), kScannedTextUnits);
    w.AddWide(figures, int32_t(std::char_traits<char16_t>::length(figures)));
  }
  ViewRedraw(scannedLine);
}

void FatSearchWindow::ShowStatus() {
  ShowRange();
  ShowScanned();
}

void FatSearchWindow::TimerHold() {
  if (timer == 0) return;
  UiTimerKill(this, timer);
  timer = 0;
}

// Drops the old timer first, so at most one is set. As it does nothing without a running search,
// commands can hold the timer around a dialog and call this afterwards without checking.
void FatSearchWindow::TimerArm() {
  if (!running) return;
  TimerHold();
  timer = UiTimerSet(this, kFatSearchTimerId, kFatSearchTimerMs);
}

void FatSearchWindow::RangeDialog(int64_t start, int64_t end) {
  if (!state || !state->Device) return;
  bool loaded = false;
  int64_t first = start, last = end;
  if (!ScanParamsRunModal(this, *state->Device, nullptr, loaded, first, last, 1)) return;
  FatSearchSetRange(*state, first, last);
  ShowStatus();
  Start();
}

void FatSearchWindow::FocusChanged() {
  if (!state) return;
  const int32_t row = list->focused;
  state->SelectedRow = row;
  // SelectedRow is a place in the list and Selected a candidate number. With a sortIndex of 2, 0,
  // 1, focusing row 0 selects candidate 2; a row outside the index selects -1.
  state->Selected = row < 0 || row >= int32_t(state->sortIndex.size()) ? -1 : state->sortIndex[size_t(row)];
}

void FatSearchWindow::OpenVolume(bool withParams) {
  TimerHold();
  if (!state || state->CandidateCount() == 0) {
    MsgBoxId(this, kMsgNoVolumesFound, kInfoBox);
    TimerArm();
    return;
  }
  FocusChanged();
  if (state->Selected < 0) {
    MsgBoxId(this, kMsgSelectVolumeInList, kInfoBox);
    TimerArm();
    return;
  }
  // Asked before Stop, so that Cancel leaves a running search going.
  if (!FatSearchAskSaveLog(*this)) {
    TimerArm();
    return;
  }
  Stop();
  // Stored for FatSearchPickVolume, which reads it after the dialog has ended.
  openWithParams = withParams;
  EndModal(kCmdOk);
}

void FatSearchWindow::OpenMenu() {
  Menu* menu = MenuNew();
  if (!menu) return;
  MenuAddItem(menu, kMsgOpenVolumeButton, int16_t(kCmdFatSearchOpen));
  MenuMarkCommand(menu, int16_t(kCmdFatSearchOpen));
  MenuAddItem(menu, kMsgOpenVolumeParams, int16_t(kCmdFatSearchOpenParams));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgLoadScanLog, int16_t(kCmdFatSearchLoad));
  MenuAddItem(menu, kMsgSaveScanLogItem, int16_t(kCmdFatSearchSave));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgSortByNumber, int16_t(kCmdFatSearchSortFirst));
  MenuAddItem(menu, kMsgSortByChecks, int16_t(kCmdFatSearchSortFirst + 1));
  MenuAddItem(menu, kMsgSortByStart, int16_t(kCmdFatSearchSortFirst + 2));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgSelectScanRange, int16_t(kCmdFatSearchRange));
  MenuAddItem(menu, kMsgStartStopButton, int16_t(kCmdFatSearchStartStop));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgHelp, int16_t(kCmdHelp));
  Point at;
  // Places the menu by the focused row, allowing for scrolling and the header: row 12 with the
  // list scrolled by 10 and one header row gives 3. A row scrolled off the top counts as 0.
  ViewMakeGlobal(list, Point{1, std::max(0, list->focused - list->delta.y) + list->headerRows}, at);
  PopupMenuRun(this, at, menu, 0, uintptr_t(std::max(list->focused, 0)));
}

void FatSearchWindow::Command(uint16_t command, uintptr_t) {
  switch (command) {
    case kCmdFatSearchRange:
      TimerHold();
      if (state) RangeDialog(state->RangeStart, state->RangeEnd);
      TimerArm();
      return;
    case kCmdFatSearchOpen: OpenVolume(false); return;
    case kCmdFatSearchOpenParams: OpenVolume(true); return;
    case kCmdFatSearchSave:
      TimerHold();
      FatSearchSaveLogDialog(*this);
      TimerArm();
      return;
    case kCmdFatSearchLoad:
      TimerHold();
      if (!state || !state->Device || !FatSearchLoadLogDialog(this, *state->Device)) {
        TimerArm();
        return;
      }
      // The list now shows the loaded log, so a search still running is ended before the status
      // and rows are refreshed.
      if (running) Stop();
      ShowStatus();
      state->Changed = true;
      Idle();
      return;
    case kCmdFatSearchStartStop:
      TimerHold();
      if (running || startPending) {
        Stop();
      } else {
        Start();
        TimerArm();
      }
      return;
    case kCmdFatSearchMenu: OpenMenu(); return;
    default:
      // The sort commands are consecutive, so the offset from the first one is the sort mode.
      if (command >= kCmdFatSearchSortFirst && command <= kCmdFatSearchSortLast)
        list->SetSort(command - kCmdFatSearchSortFirst);
      return;
  }
}

void FatSearchWindow::OnEvent(UiEvent& event) {
  if ((event.kind == kEventCommand || event.kind == kEventMessage) && event.code() == kCmdHelp) {
    TimerHold();
    Dialog::OnEvent(event);
    TimerArm();
    return;
  }
  if (event.kind == kEventCommand || event.kind == kEventMessage) {
    const uint16_t code = event.code();
    if (code == kCmdListFocusChanged && NoticeSender(event) == list) {
      UiEventClear(event, this);
      FocusChanged();
      return;
    }
    if (code >= kCmdFatSearchRange && code <= kCmdFatSearchSortLast) {
      // Read before the event is cleared, since Command still needs it afterwards.
      const uintptr_t info = event.info();
      UiEventClear(event, this);
      Command(code, info);
      return;
    }
  }
  Dialog::OnEvent(event);
}

void FatSearchWindow::EndModal(uint16_t command) {
  // The log is offered first; Cancel keeps the window open.
  if (!FatSearchAskSaveLog(*this)) return;
  SetShown(*this, false);
  Dialog::EndModal(command);
}

void FatSearchWindow::BeforeClose() {
  Stop();
  SetShown(*this, false);
  Dialog::BeforeClose();
}

// ---- entry -----------------------------------------------------------------

FatSearchWindow* FatSearchWindowOf() { return g_window; }

// Prepares the state and the window without showing the list. A start of -1 accepts whatever range
// the state already has. True means there is something to show: earlier results, a loaded log or a
// search that has been started.
bool FatSearchRun(View* owner, DeviceObject& device, int64_t start, int64_t end) {
  FatScanState* s = FatScanStateOf(&device);
  if (!FatScanEnsureState(&device, nullptr, s) || !s) return false;
  if (!g_window) g_window = new (std::nothrow) FatSearchWindow(s);
  if (!g_window) return false;
  g_window->Bind(s);
  const bool sameRange = start == -1 || (start == s->RangeStart && end == s->RangeEnd);
  // The same range was set before, so its volumes are kept and no dialog appears.
  if (sameRange && s->RangeEnd != 0) return true;
  int64_t first = sameRange ? 0 : start, last = sameRange ? s->DeviceSectors() - 1 : end;
  bool loaded = false;
  if (!ScanParamsRunModal(owner, device, FatSearchLoadLogDialog, loaded, first, last,
                          !sameRange && s->RangeEnd != 0 ? 1 : 0))
    return false;
  // A log loaded from the dialog replaced the state's contents.
  FatScanState* current = FatScanStateOf(&device);
  if (!current) return false;
  // Setting a range and starting a search are skipped, leaving the volumes from the log to be
  // listed.
  if (loaded) return true;
  FatSearchSetRange(*current, first, last);
  return g_window->Start();
}

bool FatSearchPickVolume(View* owner, DeviceObject& device, bool& openWithParams) {
  FatScanState* s = FatScanStateOf(&device);
  if (!s || !g_window) return false;
  g_window->Bind(s);
  // The window is reused, so the choice from an earlier showing must not carry over.
  g_window->openWithParams = false;
  const int32_t result = DialogExecute(owner, g_window, nullptr, 0);
  g_window->Stop();
  openWithParams = g_window->openWithParams;
  return result == kCmdOk;
}

void FatScanDone() {
  if (!g_window) return;
  FatSearchWindow* w = g_window;
  // Cleared before the window is destroyed, so FatSearchWindowOf no longer hands it out during the
  // teardown.
  g_window = nullptr;
  ViewDestroy(w);
}

}  // namespace zova
