/*
 * Shows a modal dialog over a caller's fragment table, in which the user filters, sorts and marks
 * fragments and starts the file tools. ShowMftFragmentsWindow reuses one window: Bind points it at
 * the data, the dialog runs, and Unbind drops the list's index. While it runs, OnEvent turns box
 * changes and menu commands into edits of the table's filter or the fragments' marks, followed by
 * a list refresh. The filter belongs to the table and not to the window, so code that replaces it
 * must also call SetBoxes. The status line is counted from the same table and cached only in part.
 */
#include "fs/ntfs/scan/ui/mft_fragments_window.h"

#include <memory>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/strings.h"
#include "fs/ntfs/scan/ntfs_mft_runs_file.h"
#include "fs/ntfs/scan/ui/mft_tools_ui.h"
#include "fs/ntfs/scan/ui/trace_progress_ui.h"
#include "scan/ui/fs_fragments_dialog.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/input_box.h"
#include "ui/item_dialog.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"
#include "ui/static_text.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int32_t kWidth = 78, kHeight = 22;
constexpr int32_t kBoxStep = 16;
// The cap on the label keeps room for the parameters behind it: 481 - 1 - 31 leaves them at least
// 449 units.
constexpr int32_t kVolumeLabelUnits = 31;
constexpr uint32_t kStrangeQuestion = kDlgYes | kDlgNo | kDlgNegativeDefault | 1;
constexpr uint32_t kNotice = kDlgOk | 1;

// The boxes' status bits, in the order of the controls.
constexpr uint32_t kBoxBits[kMftStatusBoxes] = {kNtfsFragCorrect,    kNtfsFragRelated, kNtfsFragUnknown,
                                                kNtfsFragExtraneous, kNtfsFragSmall,   kNtfsFragDisabled};
// Runs parallel to kBoxBits: entry b is the title of the box that switches bit entry b, so the two
// arrays must change together.
constexpr TextArg kBoxTitles[kMftStatusBoxes] = {kMsgFragClassCorrect,    kMsgFragClassRelated, kMsgFragClassUnknown,
                                                 kMsgFragClassExtraneous, kMsgFragClassSmall,   kMsgFragClassDisabled};

// The expert tools' texts are not translated.
const char kMoreMenu[] = "More...";

// Created at the first showing and kept for later ones. Without the reset in
// MftFragmentsWindowDone the view would be destroyed only during static destruction.
std::unique_ptr<MftFragmentsWindow, void (*)(View*)> g_window(nullptr, ViewDestroy);

// An exact match of these five fields; other differences between the candidates do not count.
// LoadRuns asks the user before it takes a file that fails this test.
bool SameParameters(const NtfsVolCandidate& a, const NtfsVolCandidate& b) {
  return a.fileSize == b.fileSize && a.clusterSize == b.clusterSize && a.indexSize == b.indexSize &&
         a.coffs == b.coffs && a.start == b.start;
}

// Rounds towards minus infinity where C++ division rounds towards zero: for -1 and 512 the
// quotient 0 is corrected to -1. The divisor must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// Inside the frame w is 76 and h is 20: the list takes rows 1 to 14, the status line row 15, the
// boxes rows 16 and 17, and the buttons row 19. A row added below the list has to be taken from
// the list's height.
MftFragmentsWindow::MftFragmentsWindow() : Dialog(MakeRect(0, 0, kWidth, kHeight), kMsgMftFragments, 0) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  const int32_t w = kWidth - 2, h = kHeight - 2;
  // The text controls are given the window's own buffers; VolumeText and UpdateStatus later change
  // the shown text by writing into them.
  volumeLine = DlgAddStaticTextW(this, MakeRect(0, 0, w, 1), volumeText);
  list = static_cast<MftFragmentList*>(DialogInsertControl(this, new MftFragmentList(this, MakeRect(0, 1, w, h - 5))));
  // Lets the list ask for a new status line without knowing this window class. The callback holds
  // the window's address, so the list must not outlive the window.
  list->marksChanged = [this] { UpdateStatus(); };
  status = DlgAddStaticTextW(this, MakeRect(0, h - 5, w, h - 4), statusText);
  for (int32_t b = 0; b < kMftStatusBoxes; ++b) {
    // Disabled stands below Correct.
    const int32_t x = b < kMftStatusBoxes - 1 ? b * kBoxStep : 0, y = b < kMftStatusBoxes - 1 ? h - 4 : h - 3;
    boxes[size_t(b)] = DlgAddCluster(this, MakeRect(x, y, x + kBoxStep - 1, y + 1), kClusterCheckBoxes, 1, kBoxTitles[b]);
  }
  DlgAddButton(this, MakeRect(0, h - 1, 12, h), kMsgFragMenu, 0, kCmdMftMenu);
  DlgAddButton(this, MakeRect(15, h - 1, 27, h), kMsgFragDefault, 0, kCmdMftDefault);
  filter = DlgAddCluster(this, MakeRect(31, h - 1, 45, h), kClusterCheckBoxes, 1, kMsgFragFilter);
  close = DlgAddButtonDefault(this, MakeRect(w - 12, h - 1, w, h), kMsgOk, kCmdOk);
}

// Sets every list field a showing depends on, since the window still holds values from the one
// before. The table, candidate, volume and device are borrowed: they must live until the dialog
// ends, and changed marks and filters land in the caller's table. A null table gives an empty
// list.
void MftFragmentsWindow::Bind(MftFragmentsWindowData& d) {
  MftFragmentList& l = *list;
  l.candidate = d.candidate;
  l.volume = d.volume;
  // VolumeText divides by the sector size, so zero must not get through.
  l.bytesPerSector = d.bytesPerSector ? d.bytesPerSector : 512;
  l.device = d.device;
  l.state = d.state;
  l.table = d.table;
  l.list = d.table ? FragIndexListAlloc(*d.table) : FragIndexList{};
  l.hideUnmarked = false;
  if (d.table) {
    // With a candidate and no wish to reclassify, the marks already in the table decide the rows
    // and unmarked fragments are hidden. Otherwise the classes decide and the marks hide nothing.
    const bool fromClasses = d.reclassify || !d.candidate;
    l.hideUnmarked = !fromClasses;
    l.Classify(fromClasses);
  }
  ListSetItemCount(&l, l.list.Count());
  l.SetSortMark();
  SetBoxes();
  VolumeText();
  // Only the caption differs; the button sends kCmdOk either way, so Close also makes
  // ShowMftFragmentsWindow return true.
  close->SetText(d.volume ? kMsgOk : kMsgClose, false);
  UpdateStatus();
  loadOnOpen = d.loadOnOpen;
  // Posted and not called, because the dialog is not running yet: the load opens a file dialog
  // over this window and ends the modal run when it fails.
  if (loadOnOpen) ViewPostCommand(this, kCmdMftLoad, 0);
}

// The index list refers to entries of the caller's table and is dropped with the showing. The
// borrowed pointers stay as they are until the next Bind, so nothing may use them in between.
void MftFragmentsWindow::Unbind() {
  list->list = FragIndexList{};
  Dialog::Unbind();
}

void MftFragmentsWindow::VolumeText() {
  int32_t n = TextFormatIdWide(volumeText, kMsgMftVolumeLabel, ArgRecord(), kVolumeLabelUnits);
  const NtfsVolCandidate* c = list->candidate;
  if (!c) {
    FormatWide(volumeText + n, "N/A", ArgRecord(), kMftVolumeTextUnits - 1 - n);
    return;
  }
  // With 512-byte sectors a start of 1048576 is shown as sector 2048, while 1048577 is no whole
  // sector and is shown as it is.
  const int64_t unit = list->bytesPerSector;
  // The start as a sector, or in bytes when it is not a whole sector.
  const int64_t start = c->start >= 0 && c->start % unit == 0 ? FloorDiv(c->start, unit) : c->start;
  ArgRecord a;
  a.u32(c->clusterSize).u32(c->fileSize).u32(c->indexSize).i32(c->coffs).u64(uint64_t(start));
  TextFormatIdWide(volumeText + n, kMsgMftVolumeParams, a, kMftVolumeTextUnits - 1 - n);
}

// Carries the filter into the boxes; BoxChanged and FilterToggled carry it the other way. Without
// a table all boxes are cleared.
void MftFragmentsWindow::SetBoxes() {
  const MftFragTable* t = list->table;
  const uint32_t mask = t ? t->filter.statusMask : 0;
  for (int32_t b = 0; b < kMftStatusBoxes; ++b) ClusterSetValue(boxes[size_t(b)], (mask & kBoxBits[b]) ? 1 : 0);
  ClusterSetValue(filter, t && t->filter.enabled ? 1 : 0);
}

void MftFragmentsWindow::UpdateStatus() {
  statusText[0] = 0;
  if (MftFragTable* t = list->table) {
    if (!list->statsValid) {
      NtfsScanState* s = list->state;
      const bool was = s && s->noPerVolume;
      // The count is made with noPerVolume off, and the state gets its own setting back below. A
      // return added in between would leave the scan state changed.
      if (s) s->noPerVolume = false;
      list->stats = MftFragStatsFor(*t, t->filter.statusMask, list->candidate, list->hideUnmarked);
      // With the filter on or unmarked rows hidden the flag stays false, so each call counts
      // again; otherwise the figures are kept until the list drops the flag.
      list->statsValid = !t->filter.enabled && !list->hideUnmarked;
      if (s) s->noPerVolume = was;
    }
    MftFragmentsStatusText(list->stats, statusText, kMftStatusUnits);
  }
  ViewRedraw(status);
}

void MftFragmentsWindow::BoxChanged(const View* from) {
  MftFragTable* t = list->table;
  if (!t) return;
  for (int32_t b = 0; b < kMftStatusBoxes; ++b) {
    if (from != boxes[size_t(b)]) continue;
    if (ClusterGetValue(boxes[size_t(b)]) & 1)
      t->filter.statusMask |= kBoxBits[b];
    else
      t->filter.statusMask &= ~kBoxBits[b];
    // A list built from the marks would not follow the status bits, so it goes back to the
    // classes. The second argument is false, which keeps the user's marks.
    list->hideUnmarked = false;
    list->Refresh(true, false, false);
    return;
  }
}

// The dialog edits a copy, and the filter takes the values over only when it is accepted. The
// table must not be null; both callers check that first.
bool MftFragmentsWindow::BoundsDialog() {
  MftFragFilter& f = list->table->filter;
  FsFragmentCriteria c;
  c.minLength = f.minLength;
  c.maxLength = f.maxLength;
  c.minPosition = f.minPosition;
  c.maxPosition = f.maxPosition;
  c.lowNumber = f.lowNumber;
  c.highNumber = f.highNumber;
  c.clusterSize = f.clusterSize;
  bool checked = true;
  if (!FsFragmentFilterDialog(this, c, kMsgFragFilter, list->bytesPerSector, checked, true)) return false;
  f.minLength = c.minLength;
  f.maxLength = c.maxLength;
  f.minPosition = c.minPosition;
  f.maxPosition = c.maxPosition;
  f.lowNumber = c.lowNumber;
  f.highNumber = c.highNumber;
  f.clusterSize = c.clusterSize;
  return true;
}

void MftFragmentsWindow::FilterToggled() {
  MftFragTable* t = list->table;
  if (!t) return;
  t->filter.enabled = ClusterGetValue(filter) & 1;
  // Cancelling here leaves the filter on with the bounds it had before, and the list is still
  // refreshed below.
  if (t->filter.enabled) BoundsDialog();
  list->hideUnmarked = false;
  list->Refresh(true, false, false);
}

// Items that need an opened volume or a candidate are added only when the list has one, and the
// commands check again when they run.
void MftFragmentsWindow::OpenMenu() {
  Menu* menu = MenuNew();
  if (!menu) return;
  MenuAddItem(menu, kMsgFragDefaultChoice, int16_t(kCmdMftDefault));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgFragUnmarkDuplicates, int16_t(kCmdMftUnmarkDuplicates));
  MenuAddItem(menu, kMsgFragUnmarkIntersections, int16_t(kCmdMftUnmarkIntersections));
  if (list->volume) MenuAddItem(menu, kMsgFragUnmarkBaseMft, int16_t(kCmdMftUnmarkBaseMft));
  MenuAddItem(menu, kMsgFragMarkAll, int16_t(kCmdMftMarkAll));
  MenuAddItem(menu, kMsgFragUnmarkAll, int16_t(kCmdMftUnmarkAll));
  MenuAddSeparator(menu);
  MenuAddItem(menu, kMsgFragHideUnmarked, int16_t(kCmdMftHideUnmarked));
  MenuAddItem(menu, kMsgFragShowUnmarked, int16_t(kCmdMftShowUnmarked));
  MenuAddItem(menu, kMsgFragFilterMenu, int16_t(kCmdMftFilter));
  MenuAddSeparator(menu);
  // The command number is the base plus the sort type; Command subtracts the base to get the type
  // back.
  MenuAddItem(menu, kMsgFragSortFileNumber, int16_t(kCmdMftSortFirst + kFragSortNumber));
  MenuAddItem(menu, kMsgFragSortLength, int16_t(kCmdMftSortFirst + kFragSortLength));
  MenuAddItem(menu, kMsgFragSortPosition, int16_t(kCmdMftSortFirst + kFragSortPosition));
  MenuAddItem(menu, kMsgFragSortVolumePosition, int16_t(kCmdMftSortFirst + kFragSortVolumePosition));
  MenuAddItem(menu, kMsgFragSortQuality, int16_t(kCmdMftSortFirst + kFragSortQuality));
  if (list->volume || list->candidate) MenuAddSeparator(menu);
  if (list->volume) MenuAddItem(menu, kMsgFragLoad, int16_t(kCmdMftLoad));
  if (list->candidate) MenuAddItem(menu, kMsgFragSave, int16_t(kCmdMftSave));
  if (list->expert) {
    // The separator is added only once the submenu exists, so a failed allocation leaves no stray
    // line at the menu's end.
    if (Menu* more = MenuNew()) {
      if (list->candidate) MenuAddItem(more, TextPtr(kMftDataAttrItem), int16_t(kCmdMftDataAttr));
      MenuAddItem(more, TextPtr(kMftDumpPositionItem), int16_t(kCmdMftDumpByPosition));
      MenuAddItem(more, TextPtr(kMftDumpNumbersItem), int16_t(kCmdMftDumpByNumbers));
      MenuAddItem(more, TextPtr(kMftDumpPseudoItem), int16_t(kCmdMftDumpPseudo));
      MenuAddSeparator(menu);
      MenuAddSubmenu(menu, more, TextPtr(kMoreMenu));
    }
  }
  Point at;
  // The menu opens beside the focused row: focus 12 in a list scrolled by 10 gives row 2, plus the
  // header rows. A focus above the visible part, or none, counts as row 0.
  ViewMakeGlobal(list, Point{1, std::max(0, list->focused - list->delta.y) + list->headerRows}, at);
  PopupMenuRun(this, at, menu, 0, uintptr_t(std::max(list->focused, 0)));
}

void MftFragmentsWindow::SaveRuns() {
  const NtfsVolCandidate* c = list->candidate;
  if (!c || !list->device || !list->table) return;
  MftToolSaveRuns(this, list->device, *list->table, *c);
}

// Returns true only when the table was replaced. Each failure or refusal comes before the move, so
// the old fragments, marks and filter are then untouched.
bool MftFragmentsWindow::LoadRuns() {
  MftFragTable* t = list->table;
  // A load overwrites the whole table, so it is refused for the table that belongs to the running
  // scan state.
  if (!t || (list->state && t == &list->state->table)) return false;
  char16_t* runsPath = MftRunsPath();
  char16_t path[kMftRunsPathUnits] = {};
  WStrLCopy(path, runsPath[0] ? runsPath : kMftRunsDefaultName, kMftRunsPathUnits - 1);
  if (!FileDialogRun(this, path, "*.ini", kMsgLoadMftRuns, 0)) return false;
  MftRunsFileResult result = MftRunsFileResult::kDone;
  MftRunsLoad load = MftRunsLoadFile(path, list->bytesPerSector, list->device, result);
  if (result == MftRunsFileResult::kNotOpened) {
    MftFileMessage(this, kMsgCouldNotOpen, path);
    return false;
  }
  if (!load.section.state) {
    MftFileMessage(this, kMsgErrorReadingFile, path);
    return false;
  }
  // The path is remembered even if the user turns the file down at the question below.
  if (load.mftRunsSection) WStrLCopy(runsPath, path, kMftRunsPathUnits - 1);
  if (load.otherDevice) MsgBoxId(this, kMsgLogOtherDevice, kNotice);
  const NtfsVolCandidate* c = list->candidate;
  const bool given = load.section.haveCandidate;
  // The question comes only when both the file and the window have a candidate and the two differ;
  // any answer but Yes keeps the present table.
  if (given && c && !SameParameters(load.section.candidate, *c) &&
      MsgBoxId(this, kMsgMftRunsStrange, kStrangeQuestion) != kCmdYes)
    return false;
  // The loaded fragments replace the window's table, the volume's own.
  *t = std::move(load.section.state->table);
  // The old index list was made for the replaced fragments, so it is allocated anew before
  // anything classifies or draws.
  list->list = FragIndexListAlloc(*t);
  // The file's marks are worth keeping only when it was saved for a candidate and the window has
  // one too. Otherwise the filter starts from its defaults and the classes choose the rows.
  const bool fromClasses = !given || !c;
  if (fromClasses) ScanRecordInit(t->filter);
  list->hideUnmarked = !fromClasses;
  list->Classify(fromClasses);
  SetBoxes();
  list->Refresh(false, false, false);
  return true;
}

void MftFragmentsWindow::RebuildDataAttr() {
  const NtfsVolCandidate* c = list->candidate;
  if (!c || !list->table) return;
  MftToolRebuildDataAttr(this, *c, *list->table, list->list);
}

// The dump changes what the user sees: the sort type and onlyCorrect stay set in the filter
// afterwards, and a dump by numbers can also clear marks.
void MftFragmentsWindow::Dump(uint16_t command) {
  MftFragTable* t = list->table;
  if (!list->device || !t) return;
  const bool byNumbers = command == kCmdMftDumpByNumbers;
  t->filter.sortType = byNumbers ? kFragSortNumber : kFragSortPosition;
  t->filter.onlyCorrect = false;
  if (byNumbers) MftFragUnmarkIntersections(list->list, *t, true);
  // The dump is handed the index list, so the list must be in the new order before the call.
  list->Refresh(false, false, true);
  MftToolDump(this, list->device, *t, list->list, command == kCmdMftDumpPseudo, byNumbers);
}

// The arguments of Refresh follow the kind of change: all false after marks alone, the first true
// when the filter or the hiding changed, the first two true to set the marks from the classes, and
// the last true for a new order.
void MftFragmentsWindow::Command(uint16_t command) {
  MftFragmentList& l = *list;
  MftFragTable* t = l.table;
  // The menu opens even without a table; the other commands are then ignored.
  if (command == kCmdMftMenu) return OpenMenu();
  if (!t) return;
  switch (command) {
    case kCmdMftUnmarkDuplicates:
    case kCmdMftUnmarkIntersections:
      if (command == kCmdMftUnmarkDuplicates)
        MftFragUnmarkDuplicates(l.list, *t, true);
      else
        MftFragUnmarkIntersections(l.list, *t, true);
      l.MarksChanged();
      l.Refresh(false, false, false);
      return;
    case kCmdMftUnmarkBaseMft:
      if (l.volume) MftFragBuildRuns(*t, *l.volume, false, nullptr, 0, 0);
      l.MarksChanged();
      l.Refresh(false, false, false);
      return;
    case kCmdMftDefault:
      // Brings back the default filter, and the refresh below lets the marks follow the classes,
      // so marks set by hand are lost.
      ScanRecordInit(t->filter);
      SetBoxes();
      l.hideUnmarked = false;
      l.Refresh(true, true, false);
      return;
    case kCmdMftHideUnmarked:
    case kCmdMftShowUnmarked:
      l.hideUnmarked = command == kCmdMftHideUnmarked;
      l.Refresh(true, false, false);
      return;
    case kCmdMftMarkAll:
    case kCmdMftUnmarkAll:
      MftFragListMarkAll(*t, l.list, command == kCmdMftMarkAll);
      l.MarksChanged();
      l.Refresh(false, false, false);
      return;
    case kCmdMftFilter:
      t->filter.enabled = true;
      BoundsDialog();
      // Here the menu switched the filter on, so its box must be brought into line; in
      // FilterToggled the box was the source.
      SetBoxes();
      l.hideUnmarked = false;
      l.Refresh(true, false, false);
      return;
    case kCmdMftSave: return SaveRuns();
    case kCmdMftLoad: {
      const bool onOpen = loadOnOpen;
      // The flag serves one load only. Were it left set, cancelling a later load from the menu
      // would close the window.
      loadOnOpen = false;
      if (!LoadRuns() && onOpen) EndModal(kCmdCancel);
      return;
    }
    case kCmdMftDataAttr: return RebuildDataAttr();
    case kCmdMftDumpPseudo:
    case kCmdMftDumpByPosition:
    case kCmdMftDumpByNumbers: return Dump(command);
    default: break;
  }
  // A number inside the range may still stand for no sort type, so it is checked before it enters
  // the filter.
  if (command >= kCmdMftSortFirst && command <= kCmdMftSortLast && MftFragSortTypeKnown(command - kCmdMftSortFirst)) {
    t->filter.sortType = command - kCmdMftSortFirst;
    l.Refresh(false, false, true);
  }
}

// Notices from the window's own boxes and the listed command ranges are cleared and handled here.
// The rest, including value changes of other controls, goes on to Dialog. A new command must fall
// into one of these ranges to reach Command.
void MftFragmentsWindow::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand || event.kind == kEventMessage) {
    const uint16_t code = event.code();
    if (code == kCmdValueChanged) {
      const View* from = NoticeSender(event);
      if (from == filter) {
        UiEventClear(event, this);
        FilterToggled();
        return;
      }
      if (std::find(boxes.begin(), boxes.end(), from) != boxes.end()) {
        UiEventClear(event, this);
        BoxChanged(from);
        return;
      }
    } else if ((code >= kCmdMftMenu && code <= kCmdMftFilter) || (code >= kCmdMftSortFirst && code <= kCmdMftSortLast) ||
               code == kCmdMftSave || code == kCmdMftLoad || (code >= kCmdMftDataAttr && code <= kCmdMftDumpByNumbers)) {
      UiEventClear(event, this);
      Command(code);
      return;
    }
  }
  Dialog::OnEvent(event);
}

// There is one window, so a second showing must not start while the first runs: it would bind the
// same list to other data. A failed load on opening ends with kCmdCancel and so returns false.
bool ShowMftFragmentsWindow(View* owner, MftFragmentsWindowData& data) {
  if (!g_window) g_window.reset(new MftFragmentsWindow());
  g_window->Bind(data);
  const int32_t result = DialogExecute(owner, g_window.get(), nullptr, 0);
  g_window->Unbind();
  return result == kCmdOk;
}

void MftFragmentsWindowDone() { g_window.reset(); }

// Engine code reaches the window and the tools through these hooks and needs no link to the UI
// code.
void InstallMftFragmentsUi() {
  SetMftFragmentsWindowHook(ShowMftFragmentsWindow);
  SetMftToolHook(RunMftToolUi);
  InstallNtfsTraceProgressUi();
}

}  // namespace zova
