/*
 * Runs a device scan from a dialog's loop, one step per turn, and fits the user's commands in
 * between the steps. FullScanStart requests a run, FullScanContinue sets it running, FullScanPause
 * takes it back to requested and FullScanStopped makes it idle. Commands that work on the scan
 * pause it first, then continue or stop it. A pause asked for inside a step is refused, and its
 * command is recorded in the scan state for LoopStep to run after the step. The window only points
 * to that state, which loading a log or applying parameters can replace.
 */
#include "scan/ui/full_scan_window.h"

#include <algorithm>

#include "base/answers.h"
#include "base/command_ids.h"
#include "base/console_events.h"
#include "base/mem.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/display_name.h"
#include "device/run_guarded.h"
#include "device/transfer_size.h"
#include "scan/cell_writer.h"
#include "scan/merged_results.h"
#include "scan/scan_controller.h"
#include "scan/scan_entry.h"
#include "scan/scan_log.h"
#include "scan/scan_log_load.h"
#include "scan/scan_module.h"
#include "scan/ui/fs_fragments_dialog.h"
#include "scan/ui/scan_results_list.h"
#include "scan/ui/scan_window_record.h"
#include "ui/app_commands.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"
#include "ui/progress.h"
#include "ui/progress_bar.h"
#include "ui/screen_view.h"
#include "ui/static_text.h"
#include "ui/status_line.h"
#include "ui/view_draw.h"
#include "volume/fs_module.h"

namespace zova {
namespace {

constexpr int32_t kListWidth = 80, kListHeight = 18;
constexpr int32_t kCompactWidth = 10, kCompactHeight = 4;
constexpr int32_t kTopLevelExtraRows = 3;
constexpr int32_t kTallScreenRows = 26, kWideScreenColumns = 82;
constexpr uint32_t kDialogFlags = 16, kEmbeddedDialogFlags = 18;
constexpr uint16_t kHelpList = 15, kHelpCompact = 7;
constexpr int32_t kButtonGap = 2;
constexpr int32_t kMinProgressCells = 11;
constexpr int32_t kPercentAll = 100;
constexpr uint32_t kInfoChangedUnits = 32;
constexpr uint16_t kLastSortCommand = kCmdScanSortFirst + kScanSortModes + 2;
// A private end code: the result was opened out of a paused scan. EndModal turns it into a
// different posted command in a panel, and into kCmdOk for a window of its own.
constexpr uint16_t kEndOpenedPaused = 4;
constexpr uint32_t kYesNoQuestion = kDlgYes | kDlgNo | 0x1;

bool Running(const DeviceScanState& s) { return s.run.runState == ScanRunState::kRunning; }

// A button as wide as its caption (without the hot-key mark) and its
// brackets; "&Start" and "&Stop" share one button.
int32_t ButtonCells(TextArg caption) {
  constexpr int32_t kBrackets = 4, kMinCaption = 6;
  char16_t text[kFullScanTextUnits] = {};
  const int32_t n = TextCopyWide(text, caption, kFullScanTextUnits - 1);
  // Hot-key marks take no cell. "&Start" has 6 units less 1, is raised to the minimum of 6 and
  // gets 4 for the brackets, 10 cells; "&Stop" comes to 10 as well, so either caption fits the
  // shared button.
  const int32_t marks = int32_t(std::count(text, text + n, u'&'));
  return std::max(n - marks, kMinCaption) + kBrackets;
}

DeviceObject* DeviceOf(const FullScanWindow& w) { return w.scanState ? w.scanState->scanDevice : nullptr; }

bool RaidMode(const FullScanWindow& w) { return w.scanState && ScanStateIsRaidCalc(*w.scanState); }

void Notify(FullScanWindow& w) {
  if (w.embedded && w.owner) ViewMessageOwner(&w, kCmdCloseViaOwner, 0);
}

void KillTimer(FullScanWindow& w) {
  if (w.stepTimer) UiTimerKill(&w, w.stepTimer);
  w.stepTimer = 0;
}

bool IsComplete(const DeviceScanState& s) { return ScanStateIsComplete(s); }

void UpdateButtons(FullScanWindow& w) {
  if (!w.scanState) return;
  const DeviceScanState& s = *w.scanState;
  // A pause that LoopStep will end by itself, marked by either flag, still counts as running. The
  // button keeps its stop caption and the continue button stays hidden during such a short break.
  const bool running = s.run.runState == ScanRunState::kRunning || (s.run.runState == ScanRunState::kStartRequested &&
                                                                    (w.resumeAfterCommand || w.finishAfterCommand));
  if (w.startStop) w.startStop->SetText(running ? kMsgScanStop : kMsgScanStart, false);
  if (w.continueButton) ViewSetVisible(w.continueButton, !running && !IsComplete(s));
}

// The enabled modules' names joined by "+".
void AddModuleNames(const DeviceScanState& s, CellWriter& out) {
  bool firstName = true;
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i) {
    const ScanModuleBase* m = s.modules.moduleSlots[size_t(i)];
    if (!m || !m->active) continue;
    char16_t name[kFullScanTextUnits] = {};
    const int32_t n = m->GetName(name, kFullScanTextUnits);
    if (n <= 0) continue;
    if (!firstName) out.Add("+");
    out.AddWide(name, n);
    firstName = false;
  }
}

// The one-row strip has no info line: its status line says what is
// scanned and how far.
void AddStripLead(const DeviceScanState& s, CellWriter& out) {
  const bool volume = s.currentVolumeList != nullptr;
  if (volume) out.Add("Volume Scan (");
  AddModuleNames(s, out);
  if (volume) out.Add(")");
  out.Add(" %l%% ", ArgRecord().i32(FullScanPercent(s)));
}

void WriteStatus(FullScanWindow& w) {
  if (!w.scanState) return;
  DeviceScanState& s = *w.scanState;
  CellWriter first(w.statusText, kFullScanTextUnits);
  if (w.embedded && !w.list && !w.infoLine) AddStripLead(s, first);
  bool firstPart = true;
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i) {
    ScanModuleBase* m = s.modules.moduleSlots[size_t(i)];
    if (!m || !m->active) continue;
    // A module's progress is begun only with at least 11 cells left, so the later modules are
    // dropped from a full line rather than shown as a stub.
    if (first.Room() < kMinProgressCells) break;
    char16_t part[kFullScanTextUnits] = {};
    const int32_t n = m->FormatProgress(-1, 0, part, kFullScanTextUnits);
    if (n <= 0) continue;
    if (!firstPart) first.Add(",\\$");
    firstPart = false;
    first.AddWide(part, n);
  }
  int64_t memory = 0;
  // Memory is summed over all filled slots, inactive modules included, unlike the progress above.
  // The sum is rounded up to whole units of 1 << 20 bytes: 1 byte shows as 1M, 1048577 bytes as
  // 2M.
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]) memory += m->MemoryUsage(true);
  if (memory > 0) first.Add(";\\$%lM", ArgRecord().i32(int32_t((memory + (1 << 20) - 1) >> 20)));
  if (w.statusLine) w.statusLine->SetText(TextPtr(w.statusText), true);
  if (!w.bound) return;
  FullScanStatusText(s, w.secondStatusText, kFullScanTextUnits);
  if (w.secondStatusLine)
    w.secondStatusLine->SetText(TextPtr(w.secondStatusText), true);
  else
    StatusSetTextEx(w.secondStatusText, true);
  if (w.progressBar) {
    const int32_t percent = FullScanPercent(s);
    // The bar shows at least 1 as soon as anything was scanned or the scan runs, so a large range
    // does not look untouched while its percentage is still 0.
    w.progressBar->value = std::max(percent, (s.run.scannedSectors > 0 || Running(s)) ? 1 : 0);
    w.progressBar->indeterminate = false;
    ViewRedraw(w.progressBar);
  }
}

void CollectModules(DeviceScanState& s) {
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]; m && m->active) m->ClearChanged();
}

// A step inside a frame that always lets go of the device.
void GuardedStep(FullScanWindow& w, DeviceScanState& s) {
  DeviceObject* device = s.scanDevice;
  s.run.stepActive = true;
  if (device) device->busy = 1;
  try {
    FullScanStep(s);
  } catch (...) {
    // Both flags are cleared before the exception goes on: LoopStep makes no step while the device
    // is busy or a step is active, and FullScanPause refuses every running scan while stepActive
    // is set.
    if (device) device->busy = 0;
    s.run.stepActive = false;
    throw;
  }
  if (device) device->busy = 0;
  s.run.stepActive = false;
  (void)w;
}

// The scan finished a range or stopped on its own.
bool FinishCheck(FullScanWindow& w) {
  DeviceScanState& s = *w.scanState;
  // Only a run that a step has left in the stop-pending state is wound up here. The pause brings
  // the modules and results up to date, with closing set so that the module refresh is told the
  // run is ending, and FullScanStopped then makes the state idle.
  if (s.run.runState != ScanRunState::kStopPending || s.run.holdStep) return false;
  w.pausesPending = 0;
  w.closing = true;
  const bool paused = FullScanPause(w, 0);
  w.closing = false;
  if (paused) FullScanStopped(w);
  if (s.run.readEnabled) AskSaveScanLog(&w, s, false, true);
  // A stop caused by the memory limit is turned into a new start command, unless another command
  // already waits. FullScanStart then puts the memory question to the user. The result is false,
  // so LoopStep does not report the scan as finished.
  if (s.modules.memoryStopDone && s.window.windowCommand == 0 && ScanMemoryLimit() != 0 &&
      s.modules.measuredMemory >= ScanMemoryLimit()) {
    s.modules.memoryStopDone = false;
    s.window.windowCommand = kCmdScanStart;
    return false;
  }
  return true;
}

bool MemoryQuestion(FullScanWindow& w) {
  DeviceScanState& s = *w.scanState;
  const int64_t limit = ScanMemoryLimit();
  if (limit == 0 || s.modules.measuredMemory < limit) return true;
  if (MsgBoxId(&w, kMsgScanMemoryShort, kYesNoQuestion) != kAnswerYes) return false;
  if (!AskSaveScanLog(&w, s, true, true)) return false;
  // One more step of the same size: the question comes again when the
  // scan grows past it, never lifting the limit altogether.
  ScanMemoryLimit() = std::max(limit, s.modules.measuredMemory) + kScanMemoryLimit;
  return true;
}

bool Allocate(DeviceScanState& s) {
  if (s.run.scanBuffer) return true;
  const uint32_t chunk = s.scanDevice && s.scanDevice->blockSize
                             ? DevTransferChunkBytes(*s.scanDevice, s.sectorBytes)
                             : kScanBufferMinBytes;
  // The second buffer holds at least one device transfer and at least as much as the scan buffer,
  // whichever is larger. Without a known block size the minimum buffer size stands in for the
  // transfer.
  const uint32_t aux = std::max(chunk, s.run.scanBufferSize);
  s.run.scanBuffer = static_cast<uint8_t*>(MemAllocPages(s.run.scanBufferSize));
  s.run.auxBuffer = static_cast<uint8_t*>(MemAlloc(aux));
  // One failed allocation gives up both buffers. A scan buffer left alone would satisfy the first
  // test of the next call, which would then report success without the second buffer.
  if (!s.run.scanBuffer || !s.run.auxBuffer) {
    ScanStateFreeBuffers(s);
    return false;
  }
  s.run.auxBufferSize = aux;
  s.run.bufferFilled = 0;
  s.run.bufferSkippedTail = 0;
  return true;
}

void FillTrackStart(DeviceScanState& s) {
  // The start values are taken once: a track that came from a loaded log, or one whose
  // startPartVersion is already set, keeps its own, so resuming with other flags or another range
  // does not rewrite how the scan began.
  if ((s.pendingTrackFlags & kTrackLoaded) || (s.track.accumulatedFlags & kTrackLoaded) || s.track.startPartVersion)
    return;
  s.pendingTrackFlags = 0;
  DeviceScanTrack& t = s.track;
  t.startPartVersion = t.secondVersion;
  t.startPartWord = s.buildStamp;
  t.startSelection = s.modules.selectedModules;
  t.startFlags = s.run.scanFlags;
  t.startRangeStart = s.run.rangeStartByte;
  t.startRangeEnd = s.run.rangeEndByte;
  t.startBlock = int64_t(s.run.blockSectors) * s.sectorBytes;
}

// Closing, opening and loading need the device to themselves.
bool HandOver(FullScanWindow& w, uint16_t command) {
  DeviceScanState& s = *w.scanState;
  // A window of its own, or one not bound yet, leaves the command in the scan state for a later
  // LoopStep and, if bound, ends. The caller gets false and must not go on with the command. A
  // bound panel window stays open, asks the application to release the device and reports whether
  // that worked.
  if (!w.embedded || !w.bound) {
    s.window.windowCommand = command;
    if (w.bound) w.EndModal(kCmdOk);
    return false;
  }
  DeviceObject* device = DeviceOf(w);
  if (!device) return false;
  AppSendMessage(kCmdPrepareScanDevice, uintptr_t(device));
  // Loading a log needs only that no objects are open on the device; the other commands need the
  // full DeviceScanBusy test to come out false.
  return command == kCmdScanLoadLog ? !DeviceHasOpenObjects(*device) : !DeviceScanBusy(device);
}

// The FS Fragments of the focused result, or of all the focused scanner's
// results; a page header names no result.
void ShowFocusedFragments(FullScanWindow& w, bool all) {
  const DeviceScanState& s = *w.scanState;
  if (s.results.focusSlot < 0 || s.results.focusSlot >= kScanModuleSlots) return;
  ScanModuleBase* module = s.modules.moduleSlots[size_t(s.results.focusSlot)];
  if (!module || (!all && s.results.focusItem < 0)) return;
  ScanLinkRecord record;
  if (!module->GetResultLink(all ? -1 : s.results.focusItem, kScanNoKey, 0, false, record) || !record.table) return;
  ShowFsFragmentsForLink(&w, FsFragmentLinkOf(record));
}

void RunModuleCommand(FullScanWindow& w, uint16_t command) {
  DeviceScanState& s = *w.scanState;
  // A refused pause means that a step is active. The command is recorded by then and LoopStep
  // brings it back here after the step, so nothing may be done now.
  if (!FullScanPause(w, command)) return;
  if (command == kCmdScanVolumeFragments || command == kCmdScanAllFragments) {
    ShowFocusedFragments(w, command == kCmdScanAllFragments);
    FullScanContinue(w);
    return;
  }
  // A calculation is not made here but left in pendingCommand for the scan's steps. If no paused
  // scan was there to resume, a run without reading is started, because otherwise no step would
  // come to take the command up.
  if (command <= kCmdScanCalcLast) {
    s.run.pendingCommand = command;
    FullScanContinue(w);
    if (s.run.runState != ScanRunState::kRunning && s.run.runState != ScanRunState::kStartRequested)
      FullScanStart(w, false);
    return;
  }
  // Each module kind owns four consecutive commands, so the division gives the kind: offsets 0 to
  // 3 belong to kind 0, and offset 5 gives 5 / 4 = 1. Active modules of that kind get the command
  // unchanged.
  const int32_t kind = (command - kCmdScanModuleFirst) / 4;
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]; m && m->active && m->kind == kind)
      m->HandleCommand(0, command, false);
  FullScanContinue(w);
}

void SaveLog(FullScanWindow& w, uint16_t command) {
  DeviceScanState& s = *w.scanState;
  // Saving by kCmdSaveScan while the scan is already paused leaves the pause alone. Going through
  // FullScanPause would return true for it, and the FullScanContinue below would then resume a
  // scan that someone else had paused.
  const bool skipPause = command == kCmdSaveScan && s.run.runState == ScanRunState::kStartRequested;
  const bool paused = !skipPause && FullScanPause(w, command);
  SaveScanLogDialog(&w, s, command == kCmdScanSaveCompatibleLog, true);
  if (paused) FullScanContinue(w);
}

void LoadLog(FullScanWindow& w) {
  DeviceObject* device = DeviceOf(w);
  if (!device || !w.list || RaidMode(w)) return;
  if (DeviceHasOpenObjects(*device) && !HandOver(w, kCmdScanLoadLog)) return;
  if (!FullScanPause(w, kCmdScanLoadLog)) return;
  if (!AskSaveScanLog(&w, *w.scanState, true, true)) {
    FullScanContinue(w);
    return;
  }
  FullScanStopped(w);
  if (FullScanLoadLogDialog(&w, *device, &w)) {
    // The state is fetched from the device again, since loading may have put another in place of
    // the one the window pointed to. The recalculation then works on the loaded results.
    w.scanState = DeviceScanStateOf(*device);
    if (w.scanState) RunModuleCommand(w, kCmdScanRecalcRequest);
  }
}

void OpenMenu(FullScanWindow& w, const ListContextRequest* request) {
  if (!w.list) return;
  Menu* menu = ScanResultsMenu(*w.list, request != nullptr);
  if (!menu) return;
  Point at = {request ? request->x : w.list->origin.x, request ? request->y : w.list->origin.y};
  PopupMenuRun(&w, at, menu, 0, 0);
}

void RunCommand(FullScanWindow& w, uint16_t command, uintptr_t info) {
  DeviceScanState& s = *w.scanState;
  switch (command) {
    case kCmdScanStartStop:
      if (s.run.runState == ScanRunState::kIdle || s.run.runState == ScanRunState::kStopPending)
        FullScanStart(w, true);
      else if (Running(s) && FullScanPause(w, kCmdScanStop))
        FullScanStopped(w);
      return;
    case kCmdScanContinueButton:
    case kCmdScanStart:
      if (!Running(s) && s.run.runState != ScanRunState::kStartRequested) FullScanStart(w, true);
      return;
    case kCmdScanStop:
    case kCmdScanPause:
      if ((command == kCmdScanPause && s.run.runState == ScanRunState::kStartRequested) || FullScanPause(w, command))
        FullScanStopped(w);
      return;
    case kCmdScanSaveCompatibleLog:
    case kCmdScanSaveLog:
    case kCmdSaveScan:
      SaveLog(w, command);
      return;
    case kCmdScanLoadLog:
      LoadLog(w);
      return;
    case kCmdScanResultsMenu:
      OpenMenu(w, PayloadOf<kCmdScanResultsMenu>(info));
      return;
    case kCmdScanDetailedView:
      s.results.detailedView = !s.results.detailedView;
      if (w.list) {
        ScanRowsRefresh(*w.list, true, true, false);
        ScanResultsRebuildColumns(*w.list);
        ViewRedraw(w.list);
      }
      return;
    case kCmdScanAbortCalculation:
      s.run.calcAbortRequest = true;
      return;
    case kCmdScanNextCalculation:
      s.run.calcNextFragment = true;
      return;
    case kCmdScanParameters:
    case kCmdScanParamsOnOpen:
      FullScanParameters(w, command);
      return;
    case kCmdScanOpenFocused:
    case kCmdScanOpenFocusedParams:
    case kCmdScanOpenRawOnly:
      FullScanOpenResult(w, command);
      return;
    case kCmdScanBack:
      DialogSetLoopFlag(&w, false);
      w.EndModal(kCmdScanBack);
      return;
    case kCmdMayClose:
      // Read by BeforeClose: with this set, a panel that closes during a scan leaves it paused
      // instead of stopping it.
      if (w.embedded) w.keepRunningOnClose = true;
      return;
    default:
      break;
  }
  if (command >= kCmdScanSortFirst && command <= kLastSortCommand) {
    if (w.list) ScanRowsSetSort(*w.list, command - kCmdScanSortFirst);
    return;
  }
  if ((command >= kCmdScanCalcFirst && command <= kCmdScanCalcLast) || (command >= kCmdScanModuleFirst && command <= kCmdScanModuleLast)) {
    if (w.list || command == kCmdScanRecalcRequest) RunModuleCommand(w, command);
    return;
  }
  if (command == kCmdCloseQuery || command == kCmdCloseQueryAll) {
    if (!w.embedded) return;
    // A close query pauses the scan and asks about the unsaved log. If the user agrees,
    // finishAfterCommand leaves the decision to LoopStep, which resumes the scan when the device
    // is still free and stops it when something has been opened meanwhile. If the user declines,
    // the scan goes on at once.
    const bool paused = s.run.runState == ScanRunState::kStartRequested || FullScanPause(w, command);
    if (!Running(s) && AskSaveScanLog(&w, s, true, true)) {
      FullScanUpdateResults(w, false, false, true);
      if (paused) w.finishAfterCommand = true;
    } else if (paused) {
      FullScanContinue(w);
    }
  }
}

bool IsWindowCommand(uint16_t c) {
  return (c >= kCmdScanCalcFirst && c <= kCmdScanCalcLast) || (c >= kCmdScanModuleFirst && c <= kCmdScanModuleLast) ||
         (c >= kCmdScanParameters && c <= kLastSortCommand) || c == kCmdScanParamsOnOpen || c == kCmdSaveScan ||
         c == kCmdScanPause || c == kCmdMayClose || c == kCmdCloseQuery || c == kCmdCloseQueryAll;
}

}  // namespace

FullScanWindow::FullScanWindow(DeviceScanState& state, bool inPanel, bool withList)
    : Dialog(MakeRect(0, 0, withList ? kListWidth : kCompactWidth, withList ? kListHeight : kCompactHeight),
             ScanStateIsRaidCalc(state) ? kMsgRaidCalcTitle : kMsgFullScanTitle,
             inPanel ? kEmbeddedDialogFlags : kDialogFlags),
      embedded(inPanel),
      scanState(&state) {
  int32_t width = withList ? kListWidth : kCompactWidth;
  int32_t height = (withList ? kListHeight : kCompactHeight) + (inPanel ? 0 : kTopLevelExtraRows);
  Rect screen;
  if (View* root = ScreenRoot()) root->GetClientRect(screen);
  // A screen below 26 rows or 82 columns leaves that dimension at its default. With a list, 25
  // rows give a height of 18 + 3 = 21, while 26 rows give 26 - 3 = 23. In a panel the screen size
  // plays no part.
  if (!inPanel && RectHeight(screen) >= kTallScreenRows) height = RectHeight(screen) - 3;
  if (!inPanel && RectWidth(screen) >= kWideScreenColumns) width = RectWidth(screen) - 2;
  SetBounds(MakeRect(0, 0, width, height));
  options2 |= kOpt2CentreX | kOpt2CentreY;
  const int32_t w = width - 2, h = height - 2;
  // Top to bottom: the list (or the progress bar), the info line, the
  // status lines, the open buttons and the row of commands; everything but
  // the list keeps its place at the bottom when the window grows.
  const int32_t lines = inPanel ? 2 : 3;
  const int32_t buttonRows = withList ? 2 : 0;
  int32_t y = h - lines - buttonRows;
  if (withList) {
    helpId = kHelpList;
    list = static_cast<ScanResultsList*>(
        DialogInsertControl(this, new ScanResultsList(this, DialogClientToOwn(this, MakeRect(0, 0, w, y)), false)));
    list->grow = kGrowKeepLeft | kGrowKeepTop | kGrowRight | kGrowBottom;
  } else if (inPanel) {
    // The panel's strip is one row: the bar, then the status line to the
    // right edge; both keep to the top row when the panel is lower.
    helpId = kHelpCompact;
    progressBar = DlgAddProgressBar(this, MakeRect(0, 0, w, 1));
    progressBar->grow = kGrowKeepLeft | kGrowKeepTop;
    statusLine = DlgAddStaticTextW(this, MakeRect(w + 1, 0, width, 1), statusText);
    statusLine->grow = kGrowKeepLeft | kGrowKeepTop | kGrowRight;
    // The strip ends here without a list, an info line or a second status line. WriteStatus
    // therefore starts the status line with the scanned modules and the percentage, and sends the
    // second text to the application's status line.
    return;
  } else {
    helpId = kHelpCompact;
    y = 0;
    progressBar = DlgAddProgressBar(this, MakeRect(0, y, w, y + 1));
    ++y;
  }
  auto line = [&](char16_t* text) {
    StaticText* t = DlgAddStaticTextW(this, MakeRect(0, y, w, y + 1), text);
    t->grow = kGrowKeepLeft | kGrowRight;
    ++y;
    return t;
  };
  infoLine = line(infoText);
  statusLine = line(statusText);
  if (!inPanel) secondStatusLine = line(secondStatusText);
  if (!withList) return;
  int32_t x = 0;
  auto button = [&](TextArg caption, uint16_t command) {
    const int32_t cells = ButtonCells(caption);
    Button* b = DlgAddButton(this, MakeRect(x, y, x + cells, y + 1), caption, 0, command);
    b->grow = kGrowKeepLeft;
    x += cells + kButtonGap;
    return b;
  };
  if (inPanel) button(kMsgPanelButtonsBack, kCmdScanBack);
  button(RaidMode(*this) ? kMsgOpenRaid : kMsgOpenVolumeButton, kCmdScanOpenFocused);
  continueButton = button(kMsgContinueButton, kCmdScanContinueButton);
  ++y;
  x = 0;
  button(kMsgMenuButton, kCmdScanResultsMenu);
  if (!RaidMode(*this)) button(kMsgLoadButton, kCmdScanLoadLog);
  button(kMsgSaveButton, kCmdScanSaveLog);
  button(kMsgScanParameters, kCmdScanParameters);
  startStop = button(kMsgScanStart, kCmdScanStartStop);
  if (!inPanel) button(kMsgClose, kCmdCancel);
}

namespace {

void DetachCalcProgress(FullScanWindow& w, DeviceScanState& s) {
  ScanWindowRecord* r = ScanWindowFind(s);
  if (!r || !ProgressIsSubOf(r->calcProgress, w.statusLine)) return;
  // The progress object can outlive the window, so its link to the status line is cut before that
  // control goes away. Setting the text again replaces whatever the progress had written there.
  static_cast<ProgressSub*>(r->calcProgress)->target = nullptr;
  if (w.statusLine) w.statusLine->SetText(TextPtr(w.statusText), true);
}

}  // namespace

FullScanWindow::~FullScanWindow() {
  SetFullScanWindowHooks(nullptr);
  if (!scanState) return;
  DetachCalcProgress(*this, *scanState);
  // The record is cleared only if it still names this window; another window may have been entered
  // for the same state since, and its entry must stay.
  if (ScanWindowRecord* r = ScanWindowFind(*scanState); r && r->scanWindow == this) r->scanWindow = nullptr;
}

bool FullScanWindow::EventWaiting() { return EventPending(); }

void FullScanWindow::Refresh(DeviceScanState&) {}

void FullScanWindow::ResultsChanged(DeviceScanState&) {}

void FullScanWindow::ShowProgress(DeviceScanState& state, ScanModuleBase& module) {
  Progress* shown = ScanProgressWindow(state);
  if (!shown) return;
  ArgRecord args;
  // Room for the module's prepared arguments is made first, because the copy writes straight into
  // the record's storage.
  args.pad(module.progressText.size());
  std::copy(module.progressText.begin(), module.progressText.end(), args.data());
  ProgressSetTextFmt(shown, module.progressPhase, args, module.progressValue);
  if (module.progressPhase == 0) ProgressPump(shown, true);
}

void FullScanTakeCalcProgress(FullScanWindow& w, DeviceScanState& s) {
  ScanWindowRecord& r = ScanWindowOf(s);
  // A progress left from an earlier window is pointed at the new status line instead of being
  // replaced, so a calculation under way goes on reporting through the same object. One that is
  // not a sub-progress is left as it is.
  if (r.calcProgress && r.calcProgress->isSub)
    static_cast<ProgressSub*>(r.calcProgress)->target = w.statusLine;
  else if (!r.calcProgress)
    r.calcProgress = ProgressSubNew(w.statusLine);
  r.progressWindow = r.calcProgress;
}

void FullScanLetGoCalcProgress(FullScanWindow& w, DeviceScanState& s) {
  ScanWindowRecord* r = ScanWindowFind(s);
  if (!r || !r->calcProgress) return;
  DetachCalcProgress(w, s);
  // The progress is freed only when nothing can still report to it. With a scan running, about to
  // stop or inside a step it stays, already cut off from this window's status line.
  if (s.run.runState == ScanRunState::kRunning || s.run.runState == ScanRunState::kStopPending || s.run.stepActive)
    return;
  if (r->progressWindow == r->calcProgress) r->progressWindow = nullptr;
  ScanFreeCalcProgress(r->calcProgress);
}

void FullScanWindow::BindData(void* record, uint32_t size) {
  Dialog::BindData(record, size);
  if (!scanState) return;
  DeviceScanState& s = *scanState;
  ScanWindowOf(s).scanWindow = this;
  s.run.holdStep = false;
  s.window.progressDirty = true;
  SetFullScanWindowHooks(this);
  FullScanTakeCalcProgress(*this, s);
  if (list) {
    list->Bind(&s);
    ListSetItemCount(list, s.results.resultRowCount);
    if (s.results.focusRow >= 0 && s.results.focusRow < s.results.resultRowCount)
      ListSetFocused(list, s.results.focusRow, true);
    ScanRowsShowSortColumn(*list);
  }
  // This must come before the two calls below: while bound is false, WriteStatus leaves out the
  // second status text and the bar, and FullScanUpdateResults writes no status at all.
  bound = true;
  FullScanUpdateResults(*this, false, true, true);
  FullScanInfoUpdate(*this);
}

void FullScanBindState(FullScanWindow& window, DeviceScanState& state) {
  window.scanState = &state;
  ScanWindowOf(state).scanWindow = &window;
  if (window.list) window.list->Bind(&state);
  if (window.bound) FullScanInfoUpdate(window);
}

int32_t FullScanPercent(const DeviceScanState& s) {
  const int64_t range = (s.run.rangeEndSector - s.run.rangeFirstSector) * int64_t(s.sectorBytes);
  if (range <= 0) return 0;
  int32_t percent = int32_t(std::min<int64_t>(s.run.scannedBytes * kPercentAll / range, kPercentAll));
  // 100 is kept for a complete scan. With 1000 sectors of 512 bytes the range is 512000 bytes;
  // 256000 scanned bytes give 50, and all 512000 give 100, which becomes 99 while
  // ScanStateIsComplete is still false. An empty or negative range gave 0 before the division.
  if (percent == kPercentAll && !ScanStateIsComplete(s)) percent = kPercentAll - 1;
  return percent;
}

int32_t FullScanInfoText(const DeviceScanState& s, char16_t* buffer, int32_t capacity) {
  CellWriter out(buffer, capacity);
  AddModuleNames(s, out);
  if (!(s.run.scanFlags & kScanFlagLinear)) out.Add(" (J)");
  out.Add(" ");
  const bool changed = ((s.track.accumulatedFlags | s.pendingTrackFlags) & kTrackOtherDevice) != 0;
  if (changed) {
    char16_t text[kInfoChangedUnits + 1] = {};
    TextCopyWide(text, kMsgScanChanged, kInfoChangedUnits);
    out.AddWide(text, int32_t(std::char_traits<char16_t>::length(text)));
    out.Add("~");
  }
  const DeviceObject* d = s.scanDevice;
  // The range is written out only when it differs from the whole device or the device has changed.
  // The state's end sector is exclusive and the text's last sector inclusive: a range from 0 to
  // 1000 is shown as 0 to 999.
  const bool whole = d && s.run.rangeFirstSector == 0 && s.run.rangeEndSector == ScanDeviceSectors(s);
  if (!whole || changed) {
    char16_t text[kFullScanTextUnits] = {};
    const int64_t bytes = (s.run.rangeEndSector - s.run.rangeFirstSector) * int64_t(s.sectorBytes);
    TextFormatIdWide(
        text, kMsgScanLbaLine,
        ArgRecord().u64(uint64_t(s.run.rangeFirstSector)).u64(uint64_t(s.run.rangeEndSector - 1)).u64(uint64_t(bytes)),
        kFullScanTextUnits - 1);
    out.AddWide(text, int32_t(std::char_traits<char16_t>::length(text)));
    out.Add("~");
  }
  if (d) {
    char16_t name[kFullScanTextUnits] = {};
    const int n = DevDisplayName(d, nullptr, name, kFullScanTextUnits, false, true);
    if (n > 0) {
      out.Add("\\$- ");
      out.AddWide(name, n);
    }
  }
  return out.Length();
}

int32_t FullScanStatusText(const DeviceScanState& s, char16_t* buffer, int32_t capacity) {
  CellWriter out(buffer, capacity);
  out.AddText(Running(s) ? kMsgScanningStatus : kMsgScannedStatus);
  out.Add("~%~I (%l%%)", ArgRecord().u64(uint64_t(s.run.scannedSectors)).i32(FullScanPercent(s)));
  return out.Length();
}

void FullScanInfoUpdate(FullScanWindow& w) {
  if (!w.scanState) return;
  FullScanInfoText(*w.scanState, w.infoText, kFullScanTextUnits);
  if (w.infoLine) w.infoLine->SetText(TextPtr(w.infoText), true);
  WriteStatus(w);
  UpdateButtons(w);
}

void FullScanWindow::GetTitle(char16_t* buffer, int maxChars) {
  CellWriter out(buffer, maxChars);
  out.AddText(scanState && ScanStateIsRaidCalc(*scanState) ? kMsgRaidCalcTitle : kMsgFullScanTitle);
  if (scanState && infoText[0]) {
    out.Add(" - ");
    out.AddWide(infoText, int32_t(std::char_traits<char16_t>::length(infoText)));
  }
}

bool DeviceScanBusy(DeviceObject* device) {
  return device && (DeviceHasOpenObjects(*device) || DevChangeLevelQuery(*device, 0));
}

void FullScanUpdateResults(FullScanWindow& w, bool /*focusUpdate*/, bool full, bool collect) {
  if (!w.scanState) return;
  DeviceScanState& s = *w.scanState;
  s.window.progressRefreshed = false;
  if (collect || s.results.resultsChanged) CollectModules(s);
  if (w.bound && (collect || s.window.progressDirty)) {
    s.window.progressDirty = false;
    WriteStatus(w);
  }
  if (w.list && s.results.resultPageModules) ScanRowsRedrawHeaders(*w.list, s.results.resultPageModules, 0);
  s.results.resultPageModules = 0;
  // Collecting alone refreshes the status but not the rows. The timer asks for that at each tick,
  // so the list is rebuilt only when the scan has flagged changed results or a changed row
  // structure.
  if (!full && !s.results.resultsChanged && !s.results.rowsStructureChanged) return;
  if (full || collect || s.results.resultsChanged) ScanStatePublishResults(s);
  if (full || s.results.rowsStructureChanged || s.results.resultsChanged) {
    // A window without a list still rebuilds the rows in the scan state, from which BindData takes
    // the row count and the focused row when a window with a list is opened.
    if (w.list)
      ScanRowsRefresh(*w.list, full, full && w.bound, w.bound);
    else
      ScanRowsRebuild(s, full);
  }
}

bool FullScanStart(FullScanWindow& w, bool read) {
  if (!w.scanState) return false;
  DeviceScanState& s = *w.scanState;
  // A start that comes before the window is bound is not lost: it waits in the scan state, and
  // LoopStep runs it.
  if (!w.bound) {
    s.window.windowCommand = kCmdScanStart;
    return false;
  }
  DeviceObject* device = s.scanDevice;
  if (read && !device) return false;
  if (w.bound && DeviceScanBusy(device) && !HandOver(w, kCmdScanStart)) return false;
  if (s.run.runState == ScanRunState::kRunning || s.run.runState == ScanRunState::kStartRequested) {
    UpdateButtons(w);
    ++s.resumeCount;
    return true;
  }
  if (!MemoryQuestion(w)) return false;
  if (!Allocate(s)) return false;
  if (read && w.list) DialogFocusControl(&w, w.list);
  // The start values are recorded after the memory question and the allocation, so a start that
  // fails or is refused leaves the track as it was.
  FillTrackStart(s);
  s.run.runState = ScanRunState::kStartRequested;
  s.run.readEnabled = read;
  w.pausesPending = 1;
  FullScanContinue(w);
  FullScanInfoUpdate(w);
  return true;
}

void FullScanContinue(FullScanWindow& w) {
  if (!w.scanState) return;
  DeviceScanState& s = *w.scanState;
  if (s.run.holdStep) return;
  DeviceObject* device = s.scanDevice;
  // Other users of the device end the run instead of letting it resume. A running scan is paused
  // first, so that its results are brought up to date before it stops.
  if (DeviceScanBusy(device) && s.run.runState != ScanRunState::kIdle) {
    if (Running(s)) FullScanPause(w, kCmdScanStart);
    FullScanStopped(w);
    return;
  }
  s.stepCommand = 0;
  // The scan resumes when the count reaches 0. FullScanStart and FullScanPause both set it to 1,
  // so one call after either of them is enough.
  if (w.pausesPending > 0 && --w.pausesPending > 0) return;
  if (s.run.runState == ScanRunState::kStartRequested) {
    s.run.runState = ScanRunState::kRunning;
    // A run that only calculates neither counts as resumed nor marks the log as unsaved. A reading
    // run marks it only while something remains to be scanned.
    if (s.run.readEnabled) {
      ++s.resumeCount;
      if (!ScanStateIsComplete(s)) s.save.changedSinceSave = true;
    }
    if (device) DevOpBegin(*device);
  }
  DialogSetLoopFlag(&w, true);
  if (!w.stepTimer) w.stepTimer = UiTimerSet(&w, kFullScanTimerId, kFullScanTimerMs);
  Notify(w);
  WriteStatus(w);
  UpdateButtons(w);
}

// Returns true when the caller may work on the scan, which then must be continued or stopped by
// the caller, and false when it must return and wait. A running scan makes one last step, gives up
// its device operation and becomes start-requested; the modules and results are then brought up to
// date and the step timer ends. An idle scan also gives true.
bool FullScanPause(FullScanWindow& w, uint16_t command) {
  if (!w.scanState) return true;
  DeviceScanState& s = *w.scanState;
  if (s.run.runState == ScanRunState::kStartRequested) {
    // Already paused: the new command takes over the decision when the scan goes on, so the
    // automatic resumption of an earlier one is dropped.
    w.resumeAfterCommand = false;
    return true;
  }
  if (s.run.stepActive) {
    // Asked from inside a step: the command waits for the step's end.
    s.stepCommand = command;
    w.keyWaiting = false;
    return false;
  }
  // Called again during the last step of a pause, or after one, this only reports whether the scan
  // has left the running state, without a second step or refresh.
  if (s.run.holdStep || w.pausesPending > 0) return s.run.runState != ScanRunState::kRunning;
  if (s.run.runState == ScanRunState::kRunning) {
    // While holdStep is set FullScanContinue returns at once, so nothing reached from this last
    // step can resume the scan in the middle of its pause.
    s.run.holdStep = true;
    FullScanStep(s);
    s.run.holdStep = false;
    // The last step may itself have ended the run. Its state is then kept, since turning it into
    // start-requested would let a finished run resume.
    s.run.runState = s.run.runState == ScanRunState::kRunning ? ScanRunState::kStartRequested : s.run.runState;
    if (s.run.runState != ScanRunState::kIdle && s.scanDevice) DevOpEnd(*s.scanDevice);
    if (command == kCmdScanResultsMenu) w.resumeAfterCommand = true;
    // After a busy query the scan does not simply resume: finishAfterCommand makes LoopStep look
    // at the device again first. It replaces the plain resumption used after the results menu.
    if (command == kCmdBusyQuery) {
      w.finishAfterCommand = true;
      w.resumeAfterCommand = false;
    }
    w.pausesPending = 1;
  }
  if (s.run.runState != ScanRunState::kIdle) {
    FullScanRefreshModules(s, w.closing, ScanCalcProgress(s));
    FullScanUpdateResults(w, false, false, true);
    Notify(w);
  }
  KillTimer(w);
  return true;
}

void FullScanStopped(FullScanWindow& w) {
  if (!w.scanState) return;
  DeviceScanState& s = *w.scanState;
  s.stepCommand = 0;
  w.resumeAfterCommand = false;
  w.finishAfterCommand = false;
  const bool wasRunning = s.run.runState == ScanRunState::kRunning;
  // A paused scan already gave up its device operation in FullScanPause, so only one that is still
  // running ends it here; ending it for both would count it twice.
  if (wasRunning && s.scanDevice) DevOpEnd(*s.scanDevice);
  s.run.runState = ScanRunState::kIdle;
  w.pausesPending = 0;
  KillTimer(w);
  ScanStateFreeBuffers(s);
  if (w.bound) {
    FullScanInfoUpdate(w);
    Notify(w);
  }
}

void FullScanWindow::LoopStep() {
  if (!scanState) {
    DialogStopLoop(this);
    return;
  }
  DeviceScanState& s = *scanState;
  s.run.holdStep = false;
  // This flag goes before the plain resumption because it checks the device: if objects were
  // opened during the pause the scan stops, otherwise it continues.
  if (finishAfterCommand) {
    finishAfterCommand = false;
    resumeAfterCommand = false;
    if (s.run.runState == ScanRunState::kStartRequested) {
      if (DeviceScanBusy(s.scanDevice))
        FullScanStopped(*this);
      else
        FullScanContinue(*this);
    }
  } else if (resumeAfterCommand) {
    resumeAfterCommand = false;
    if (s.run.runState == ScanRunState::kStartRequested) FullScanContinue(*this);
  }
  if (const int32_t waiting = s.window.windowCommand; waiting != 0) {
    // Cleared before the command runs, so that a command stored by the run itself, such as one
    // left by HandOver, is not wiped out afterwards.
    s.window.windowCommand = 0;
    RunCommand(*this, uint16_t(waiting), 0);
    if (!scanState) return;
  }
  uint16_t recorded = 0;
  if (!s.run.stepActive) {
    // Emptied before the step, so that whatever is found in it afterwards was asked for during
    // this step.
    s.stepCommand = 0;
    DeviceObject* device = s.scanDevice;
    if (Running(s) && !(device && device->busy)) {
      GuardedStep(*this, s);
      recorded = s.stepCommand;
    }
  }
  if (recorded != 0) {
    // A query refused during the step has already gone back to its sender, so the scan is stopped
    // in its place. Other commands are run again as they are, and the pause they ask for can now
    // succeed.
    const bool stopLike = recorded == kCmdBusyQuery || recorded == kCmdCloseQuery || recorded == kCmdCloseQueryAll;
    RunCommand(*this, stopLike ? kCmdScanStop : recorded, 0);
  }
  if (!Running(s)) DialogStopLoop(this);
  // Posted only when the run ended by itself and the scan is complete; a run that ended early is
  // wound up without the message.
  if (FinishCheck(*this) && ScanStateIsComplete(s)) AppPostCommandArg(kCmdScanFinished, uintptr_t(s.scanDevice));
}

void FullScanWindow::OnTimer(uint32_t id) {
  if (id != kFullScanTimerId) {
    Dialog::OnTimer(id);
    return;
  }
  tickArrived = true;
  // The refresh below may let another tick in. Such a tick is only noted in tickArrived, so two
  // refreshes never overlap.
  if (inTimer || !scanState) return;
  inTimer = true;
  DeviceScanState& s = *scanState;
  ProgressRefreshNow(ScanCalcProgress(s));
  // While one of these commands is in hand its dialog may be open, so the results are not
  // published anew beneath it.
  const bool dialogOpen = handling == kCmdScanLoadLog || handling == kCmdScanParameters ||
                          handling == kCmdScanParamsOnOpen || handling == kCmdScanVolumeFragments ||
                          handling == kCmdScanAllFragments;
  if (!dialogOpen && (Running(s) || s.run.runState == ScanRunState::kStartRequested) && !s.run.holdStep)
    FullScanUpdateResults(*this, false, false, true);
  inTimer = false;
}

void FullScanParameters(FullScanWindow& w, uint16_t command) {
  DeviceScanState* s = w.scanState;
  if (!s || !s->scanDevice) return;
  // A request stored further down was already confirmed, and its log question answered, before the
  // earlier window closed. It is taken up without a pause or a second question; paused stays
  // false, so cancelling does not resume anything.
  const bool fromStore = command == kCmdScanParamsOnOpen && s->storedParamsValid && !Running(*s);
  bool paused = false;
  if (!fromStore) {
    if (!FullScanPause(w, kCmdScanParameters)) return;
    paused = true;
    if (!AskSaveScanLog(&w, *s, true, true)) {
      s->storedParamsValid = false;
      FullScanContinue(w);
      FullScanStopped(w);
      return;
    }
  }
  FullScanRequest request;
  if (s->storedParamsValid) {
    s->storedParamsValid = false;
    request = std::move(s->storedScanParams);
  } else {
    request.firstSector = s->run.rangeFirstSector;
    // The state's range end is exclusive and the request's last sector inclusive, hence the 1: an
    // end of 1000 becomes a last sector of 999.
    request.lastSector = s->run.rangeEndSector - 1;
    request.scanFlags = s->run.scanFlags;
    request.selectedModules = s->modules.selectedModules;
    request.moduleFlags = s->modules.moduleFlags;
  }
  request.offerLoad = w.list != nullptr && !RaidMode(w);
  DeviceObject& device = *s->scanDevice;
  for (;;) {
    if (!ScanControllerUiInstalled().ParamsDialog(&w, *s, &w, request)) {
      ScanRequestDiscardBlocks(*s, request);
      if (paused) FullScanContinue(w);
      return;
    }
    s = DeviceScanStateOf(device);
    if (!s) return;
    w.scanState = s;
    if (request.logLoaded) {
      RunModuleCommand(w, kCmdScanRecalcRequest);
      return;
    }
    // On a busy device HandOver frees it, ends this window or fails. If the window has ended, the
    // accepted request is kept in the scan state and kCmdScanParamsOnOpen, left as the waiting
    // command, brings it back. If the window still runs, the dialog is shown again with the same
    // request.
    if (!DeviceScanBusy(&device) || HandOver(w, kCmdScanParamsOnOpen)) break;
    if (!DialogIsRunning(&w)) {
      s->storedScanParams = std::move(request);
      s->storedParamsValid = true;
      s->storedParamsFromWindow = true;
      FullScanStopped(w);
      return;
    }
  }
  s->storedParamsValid = false;
  FullScanStopped(w);
  w.SetEnabled(false);
  DeviceScanState* applied = s;
  DevScanApplyParams(applied, request);
  w.SetEnabled(true);
  // Applying the parameters may leave a different state in use. The window and its list are bound
  // to it before the start, which works on the window's state.
  if (applied != w.scanState) FullScanBindState(w, *applied);
  FullScanInfoUpdate(w);
  FullScanStart(w, true);
}

namespace {

// The first volume group among the other kinds' rows before the pages the
// raw results would be looked for in; -1 when none.
int32_t FirstVolumeGroup(const DeviceScanState& s, bool incomplete) {
  for (int32_t r = 0; r < s.results.resultRowCount; ++r) {
    const ScanResultItem* at = ScanRowItem(s, r);
    if (!at || !at->owner || at->owner->kind == kScanKindRaw) continue;
    // The search ends at the first row below a header that lies on page 1 or later while the scan
    // is incomplete, and on page 2 or later once it is complete.
    if (!at->header && at->page >= (incomplete ? 1 : 2)) break;
    if (at->header && ScanRowIsGroup(s, r)) return r;
  }
  return -1;
}

// Volumes found, or a scan not finished, come before raw results: the user
// is told, and a volume group is opened and focused. True when told.
bool AdviseVolumesFirst(FullScanWindow& w, const DeviceScanState& s, bool incomplete) {
  const int32_t group = FirstVolumeGroup(s, incomplete);
  if (group < 0 && !incomplete) return false;
  MsgBoxFmt2(&w, kMsgRawResultsAdvice, 0, kMsgRawOnlyHint, 0, 0);
  FullScanContinue(w);
  if (group >= 0) {
    ScanRowSetGroupOpen(*w.list, group, ScanGroupMode::kOpen);
    // The row after the group's header is its first entry, which can be focused only once the
    // group is open.
    ListSetFocused(w.list, group + 1, true);
    DialogFocusControl(&w, w.list);
  }
  return true;
}

// Raw results open by the open and the raw-only command, other kinds not by
// the raw-only one; false when the scan goes on instead.
bool ResultKindOpens(FullScanWindow& w, const DeviceScanState& s, const ScanModuleBase& module, uint16_t command,
                     bool complete) {
  const bool raw = module.kind == kScanKindRaw;
  if (raw ? command == kCmdScanOpenFocusedParams : command == kCmdScanOpenRawOnly) {
    FullScanContinue(w);
    return false;
  }
  if (!raw) return true;
  const bool incomplete = !ScanStateIsStopped(s) || !complete;
  if (command != kCmdScanOpenRawOnly && AdviseVolumesFirst(w, s, incomplete)) return false;
  if (incomplete && !(s.run.scanFlags & kScanFlagLinear)) MsgBoxId(&w, kMsgRawSizesPending, 0);
  return true;
}

// The module readies its result; when it cannot, the user is told why and
// the scan goes on.
bool ResultPrepared(FullScanWindow& w, const DeviceScanState& s, ScanModuleBase& module, int32_t itemNumber,
                    bool header, bool complete, bool& handled) {
  w.SetEnabled(false);
  const bool prepared = module.OpenResult(itemNumber, header, handled);
  w.SetEnabled(true);
  if (prepared) return true;
  if (!RaidMode(w))
    MsgBoxId(&w, module.resultCount == 0 && ScanStateIsStopped(s) && complete ? kMsgNoVolumesFound
                                                                               : kMsgSelectVolumeInList,
             0);
  FullScanContinue(w);
  return false;
}

// The module wants parameters the unfinished scan has not found yet: the
// user may let the scan run on.
void OfferScanForParams(FullScanWindow& w, const DeviceScanState& s) {
  const bool scan = MsgBoxId(&w, kMsgParamsNotDetected, kYesNoQuestion) == kAnswerYes;
  FullScanContinue(w);
  if (scan && !Running(s)) FullScanStart(w, true);
}

// A RAID configuration has no file-system module: the shell builds it
// into a virtual RAID. Raw results have none either: they open as the
// device's raw pseudo-volume. Others open through their file system.
bool ResultVolumeOpens(DeviceObject& device, ScanModuleBase& module, int32_t itemNumber, bool header,
                       uint16_t command, bool& changed) {
  if (module.kind == kScanKindRaid || module.kind == kScanKindRaw) return true;
  FsModule* fs = FsModuleOf(FsTypeCode(module.fsType));
  return fs && FsModuleOpenScanResult(*fs, device, &module, header, itemNumber, command == kCmdScanOpenFocusedParams,
                                      changed);
}

// The window ends for the shell to open the result.
void EndWithResult(FullScanWindow& w, DeviceScanState& s, uint16_t command, bool changed) {
  // Read before FullScanStopped makes the state idle, because afterwards a scan that was
  // interrupted looks the same as one that had already ended.
  const bool paused = s.run.runState == ScanRunState::kStartRequested;
  FullScanStopped(w);
  s.openParamsOnly = command == kCmdScanOpenFocusedParams;
  s.openVolumeMode = changed ? 1 : 0;
  DialogSetLoopFlag(&w, false);
  w.EndModal(paused ? kEndOpenedPaused : kCmdOk);
}

}  // namespace

void FullScanOpenResult(FullScanWindow& w, uint16_t command) {
  DeviceScanState& s = *w.scanState;
  DeviceObject* device = s.scanDevice;
  if (!w.list || !device) return;
  if (!FullScanPause(w, command)) {
    // FullScanPause has recorded the command and cleared keyWaiting, so the focused slot and item
    // are noted after it and not before.
    w.waitingKey = {s.results.focusSlot, s.results.focusItem};
    w.keyWaiting = true;
    return;
  }
  const int32_t row = w.list->focused;
  ScanResultItem* item = ScanRowItem(s, row);
  ScanModuleBase* module = item ? item->owner : nullptr;
  if (!module) {
    if (!RaidMode(w)) MsgBoxId(&w, kMsgSelectVolumeInList, 0);
    FullScanContinue(w);
    return;
  }
  const bool header = item->header;
  if (header && ScanRowIsGroup(s, row)) {
    // For a group header the command only opens or closes the group; nothing is opened, and the
    // scan goes on.
    ScanRowSetGroupOpen(*w.list, row, ScanGroupMode::kToggle);
    FullScanContinue(w);
    return;
  }
  const bool complete = ScanStateIsComplete(s);
  if (!ResultKindOpens(w, s, *module, command, complete)) return;
  bool handled = false;
  if (!ResultPrepared(w, s, *module, item->itemNumber, header, complete, handled)) return;
  if (handled && !complete) {
    OfferScanForParams(w, s);
    return;
  }
  // A No given since the last change stands: the results are kept.
  if (!AskSaveScanLog(&w, s, true, false)) {
    FullScanContinue(w);
    return;
  }
  bool changed = false;
  if (!ResultVolumeOpens(*device, *module, item->itemNumber, header, command, changed)) {
    FullScanContinue(w);
    return;
  }
  EndWithResult(w, s, command, changed);
}

void FullScanWindow::EndModal(uint16_t command) {
  if (embedded && command == kCmdCancel) return;
  if (scanState) {
    DeviceScanState& s = *scanState;
    if (s.run.runState != ScanRunState::kIdle) {
      // FullScanPause passes this on to the module refresh. It is set for this one call, so that
      // later pauses are not taken for a closing window.
      closing = true;
      const bool paused = FullScanPause(*this, command);
      closing = false;
      if (!paused) return;
    }
    if (s.run.stepActive) {
      FullScanContinue(*this);
      return;
    }
    // The two excepted codes need no question here: EndWithResult follows one already put to the
    // user, and HandOver only moves a command to a later turn. For other codes a refusal keeps the
    // window and lets the scan continue.
    if (command != kCmdOk && command != kEndOpenedPaused && !AskSaveScanLog(this, s, true, true)) {
      FullScanContinue(*this);
      return;
    }
    if (s.run.runState != ScanRunState::kIdle) FullScanStopped(*this);
  }
  if (embedded) {
    // A panel window is not closed here; it posts what should follow and stays bound. Going back,
    // for example, posts kCmdBackToSelectDisk for a RAID calculation and kCmdPartitions otherwise,
    // and a code without a command posts nothing.
    const uint16_t post = command == kEndOpenedPaused ? kCmdScanReopenResult
                          : command == kCmdOk         ? kCmdScanOpenResult
                          : command == kCmdScanBack   ? (RaidMode(*this) ? kCmdBackToSelectDisk : kCmdPartitions)
                                                      : 0;
    if (post) AppPostCommandArg(post, uintptr_t(DeviceOf(*this)));
    return;
  }
  bound = false;
  Dialog::EndModal(command == kEndOpenedPaused ? kCmdOk : command);
}

void FullScanWindow::BeforeClose() {
  bound = false;
  if (scanState) {
    DeviceScanState& s = *scanState;
    if (embedded && Running(s)) {
      // The pause ends the device operation but keeps the run start-requested with its buffers.
      // FullScanStopped would free them, so it is skipped when the scan is meant to go on after
      // the panel closes.
      FullScanPause(*this, kCmdBusyQuery);
      if (!keepRunningOnClose) FullScanStopped(*this);
    } else if (!embedded && s.run.runState != ScanRunState::kIdle) {
      FullScanStopped(*this);
    }
    FullScanLetGoCalcProgress(*this, s);
    if (ScanWindowRecord* r = ScanWindowFind(s); r && r->scanWindow == this) r->scanWindow = nullptr;
  }
  KillTimer(*this);
  SetFullScanWindowHooks(nullptr);
  Dialog::BeforeClose();
}

intptr_t FullScanWindow::HandleCommand(uint16_t command, uintptr_t info) {
  // Only pausing and saving can be asked for by a direct call, and only while no other command is
  // in hand; the rest takes the dialog's usual way.
  if ((command != kCmdScanPause && command != kCmdSaveScan) || !scanState || handling != 0)
    return Dialog::HandleCommand(command, info);
  handling = command;
  RunCommand(*this, command, info);
  handling = 0;
  return 1;
}

void FullScanWindow::OnEvent(UiEvent& event) {
  if (event.kind != kEventCommand || !scanState) {
    Dialog::OnEvent(event);
    return;
  }
  const uint16_t command = event.code();
  if (command == kCmdRedraw) {
    if (list) ViewRedraw(list);
    Dialog::OnEvent(event);
    return;
  }
  if (command == kCmdListFocusChanged) {
    UiEventClear(event, this);
    return;
  }
  if (command == kCmdBusyQuery) {
    // A panel whose scan cannot pause yet keeps the query to itself; it was recorded and becomes a
    // stop after the step. Once paused, the query goes on to the dialog. A window of its own keeps
    // the query without touching the scan.
    if (embedded && Running(*scanState) && !FullScanPause(*this, kCmdBusyQuery)) {
      UiEventClear(event, this);
      return;
    }
    if (!embedded) {
      UiEventClear(event, this);
      return;
    }
    Dialog::OnEvent(event);
    return;
  }
  // With a command in hand a further one is not started inside it but left to the dialog, since
  // both would pause and continue the same scan.
  if (handling != 0 || !IsWindowCommand(command)) {
    Dialog::OnEvent(event);
    return;
  }
  const uintptr_t info = event.info();
  UiEventClear(event, this);
  handling = command;
  RunCommand(*this, command, info);
  handling = 0;
}

}  // namespace zova
