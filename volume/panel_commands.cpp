/*
 * Answers the panel's commands for a volume and keeps its windows in step with its tree.
 * VolumePanelCommand both tells whether a command applies and, with execute set, carries it out,
 * asking the user before a reassembly replaces the view. VolumeIdle advances a running folder
 * search and publishes collected changes through VolumeRefreshListing. The reset functions share
 * VolumeCloseViews, which stops the search before the views close, and then set the volume's flags
 * that later decide which buttons and commands are offered.
 */
#include "volume/panel_commands.h"

#include "base/console_events.h"
#include "base/message_ids.h"
#include "device/change_questions.h"
#include "volume/cluster_map_dump.h"
#include "volume/file_ref.h"
#include "volume/item_entries.h"
#include "volume/raw_folder.h"
#include "volume/reader.h"
#include "volume/scan_results.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

constexpr uint32_t kSearchPanelRefreshMs = 1000;

bool SomethingMarked(const VolumePanel& volume) { return VfsNodeMarkKind(volume, kVfsVolumeNode) > 0; }

// The assembly commands and the mode flags each asks for.
bool AssemblyFlags(uint16_t command, uint32_t& flags) {
  switch (command) {
    case kCmdUpdateResultsNeeded: flags = kAssembleUpdate; return true;
    case kCmdUpdateResults: flags = kAssembleUpdate | kAssembleOutdated; return true;
    case kCmdQuickVolumeScan: flags = kAssembleQuickScan; return true;
    case kCmdAllFound: flags = kAssembleAllFound; return true;
    // Zero is a valid set of flags here, so the returned bool, not the flags, tells whether the
    // command is an assembly command.
    case kCmdScanSettings: flags = 0; return true;
    default: return false;
  }
}

bool ShowPanelCommand(VolumePanel& volume, bool execute, uint16_t command, FilePanel* panel) {
  // True means that the command belongs here, not that something was done: a busy volume accepts
  // it and does nothing.
  if (VfsIsBusy(volume)) return true;
  if (panel) {
    if (!panel->searchMode) return false;
    if (execute) Views().ShowIn(volume, panel, command);
    return true;
  }
  if (!execute) return true;
  FilePanel* target = Views().FindFilePanel(volume, command == kPanelKindDirTree);
  if (!target) return true;
  if (!target->searchMode) {
    if (target->isTree)
      target->PanelGotoItem({kVfsVolumeNode, kNodeItself});
    else
      target->PanelItemRef(false, {kVfsVolumeNode, kNodeItself});
  }
  target->Raise();
  return true;
}

// The panel's current item opened into the volume's editor file for the
// dump, and the file closed again.
void DumpPanelItem(VolumePanel& volume, void* owner, const FilePanel& panel, bool hole) {
  if (!volume.editorFile || panel.currentItem == kNoItem) return;
  // The dump works on the volume's editor file, so the item must be opened into it first; if that
  // fails, nothing is dumped and there is nothing to close.
  if (!VolumeRunItemOnDevice(volume, 0, panel.currentItem, 0)) return;
  FsViewDumpToVirtualRaid(volume, owner, hole);
  FileRefClose(*volume.editorFile);
}

}  // namespace

bool VolumePanel::VolumePanelCommand(View* owner, bool execute, uint16_t command, FilePanel* panel,
                                     RecoveryOptions*) {
  uint32_t flags = 0;
  if (AssemblyFlags(command, flags)) {
    if (panel) return false;
    if (!execute) return true;
    // Both questions come before any state changes. A refusal still returns true, as the command
    // was handled, and leaves the volume as it was.
    if (device && !AskPendingChanges(*device, true, true)) return true;
    if (!VolumeCloseAllPrompt(*this, owner, false)) return true;
    // A volume reset for a scan reads its entries again from here on, also
    // when its file system's assembly does not reset the view itself.
    entriesUnavailable = 0;
    return VolumeAssembleVfs(owner, flags);
  }
  switch (command) {
    case kPanelKindDirTree:
    case kPanelKindFileList: return ShowPanelCommand(*this, execute, command, panel);
    case kCmdFullScan:
      if (execute) VolumeAskFullScan(*this, owner);
      return true;
    case kCmdDumpExtentsToRaid:
    case kCmdHoleInVirtualRaid:
      if (execute && panel && !VfsIsBusy(*this)) DumpPanelItem(*this, owner, *panel, command == kCmdHoleInVirtualRaid);
      return true;
    case kCmdSearchInFolders:
      if (execute && !VfsIsBusy(*this)) VolumeStartFolderSearch(*this, owner, panel);
      return true;
    case kCmdFilterRawResults:
      if (execute) VolumeRawFilterRun(*this, owner, true);
      return true;
    case kCmdStopFileSearch:
      // Unlike its neighbours, this command is reported as not applicable when no search is
      // running, even if execute is false.
      if (!search.running) return false;
      if (execute) SearchStopPrompt(search, owner, true);
      return true;
    default: return false;
  }
}

bool VolumeRunCommand(VolumePanel& volume, View* owner, uint16_t command) {
  return Views().IdleAllowed() && volume.VolumePanelCommand(owner, true, command, nullptr, nullptr);
}

void VolumeAskFullScan(VolumePanel& volume, void* owner) {
  VfsAssemblyOptions assembly;
  volume.VolumeGetVfsOptions(assembly);
  const int32_t kind = assembly.scanKind;
  ScanModule* module = ScanResults().FindModule(volume.device, kind);
  const ScanCoverage coverage = VolumeRangeScanCoverage(volume, module);
  ScanRequest request;
  request.device = volume.device;
  // The mask holds one bit for the scan kind, so kind 3 gives 8; the kind must lie between 0 and
  // 31 for the shift to be defined.
  request.kindMask = 1u << kind;
  if (coverage.wholeDevice) {
    if (Views().Ask(owner, kMsgScanWholeDevice, kAskYesNo) != kAnswerYes) return;
    request.kind = coverage.deviceCovered ? kScanRequestCoveredDevice : kScanRequestOtherResults;
    request.start = coverage.start;
    request.end = coverage.end;
  } else {
    const ByteSpan extent = VfsReaderVolumeExtent(volume, false);
    request.volume = &volume;
    request.kind = kScanRequestVolume;
    request.start = extent.start;
    // The end is exclusive: a volume starting at 2048 with 1000 bytes gives the range 2048 to
    // 3048.
    request.end = extent.start + extent.size;
  }
  ScanResults().PostOpenObject(request);
}

bool VolumePanel::VolumeIdle(void* window) {
  if (!VolumeSearchRunsIn(*this, window)) {
    VolumeRefreshListing(*this);
    return false;
  }
  if (!Views().IdleAllowed()) return true;
  const bool running = FolderSearchIdleStep(search);
  // A finished change is shown at once, whereas a search still running refreshes at most once per
  // interval. With searchStamp at 5000, a call at 5600 leaves the listing alone and one at 6000
  // refreshes it.
  if (searchDone) {
    searchDone = 0;
    searchStamp = ClockMs();
    VolumeRefreshListing(*this);
  } else if (!running || ClockMs() - searchStamp >= kSearchPanelRefreshMs) {
    searchStamp = ClockMs();
    VolumeRefreshListing(*this);
  }
  return running;
}

void VolumeRefreshListing(VolumePanel& volume) {
  ItemCache& cache = volume.Cache();
  // A refusal in the cache is lifted only once nothing suspends the cache any more; the listing is
  // then reported as changed so that the items are asked for again.
  if (cache.refused && cache.suspendCount == 0) {
    cache.refused = false;
    volume.VfsListingChanged();
  }
  const VfsChanges changes = VfsTakeChanges(volume);
  if (!changes.content && !changes.marks) return;
  Views().SendCommand(kCmdRootKindChanged, SomethingMarked(volume) ? 1 : 0);
  // The first test catches both changes together; after it, marks alone are told apart from a
  // change of structure.
  const int32_t code = changes.content && changes.marks ? kNoticeBoth : changes.marks ? kNoticeMarks : kNoticeStructure;
  Views().Broadcast(volume, code);
}

bool VolumeCloseAllPrompt(VolumePanel& volume, void* owner, bool assembledException) {
  const ScanSummary s = ScanResults().Summary(volume.device);
  if (s.present && s.ownVolume == &volume && !ScanResults().AskSaveScanLog(owner, volume.device)) return false;
  // No question is needed if nothing visible would be lost: no cluster map, no search panel and at
  // most one window bound to the volume. With assembledException set, an assembled volume is
  // always asked about.
  const bool quiet = (!assembledException || !volume.vfsAssembled) && !volume.FsViewHasClusterMap() &&
                     !Views().SearchPanelShows(volume) && Views().WindowsBoundTo(volume) <= 1;
  return quiet || Views().Ask(owner, kMsgCloseAll, kAskOkCancel) == kAnswerOk;
}

void VolumeCloseViews(VolumePanel& volume, bool closing, bool silent, bool freeMap) {
  SearchStop(volume.search);
  if (freeMap) FsViewFreeClusterMap(volume);
  volume.rawVerdicts.clear();
  Views().CloseViews(volume, closing, silent);
}

void VolumeStopSearch(VolumePanel& volume, bool silent, bool freeMap) {
  VolumeCloseViews(volume, true, silent, freeMap);
}

void VolumeStopSearchIfRunning(VolumePanel& volume) {
  if (volume.search.running) SearchStop(volume.search);
}

// Marks the entries as unavailable until an assembly command or VolumeResetView clears the flag.
// Until then VolumePanelMenu leaves out search and recovery, and VolumeSearchAllowed refuses a new
// search.
void VolumeFullScanReset(VolumePanel& volume) {
  VolumeCloseViews(volume, false, false, true);
  volume.entriesUnavailable = 1;
  volume.hasWalkResults = 0;
  volume.hasScanResults = 0;
  volume.changeMarkA = 0;
  volume.changeMarkB = 0;
  volume.rawVerdictMask = 0;
  volume.rawCoverageKnown = 0;
}

void VolumeResetView(VolumePanel& volume, uint8_t loadOption, const VfsAssemblyOptions& assembly) {
  volume.entriesUnavailable = 0;
  VolumeCloseViews(volume, true, false, true);
  volume.vfsAssembled = 1;
  volume.assemblyOption = assembly.quickAssembly;
  volume.loadOption = loadOption;
  // The fragments the open question just chose are read into the new tree.
  FragmentSelectionSlot chosen;
  // The selection may live in the volume itself, so it is moved out before the tree is cleared and
  // put back afterwards. It must be back before the item count is read below, because
  // assembly.selection still points at the volume's slot.
  if (assembly.selection == &volume.fragments) chosen = std::move(volume.fragments);
  volume.VfsClearTree();
  volume.ownerIndex = -1;
  volume.VolumeBuildVirtualFolders();
  if (chosen) volume.fragments = std::move(chosen);
  volume.hasWalkResults = 0;
  volume.hasScanResults = 0;
  volume.reassemblyHint = 0;
  // Records which state of the scan this view is built from; ScanViewOf compares it with the
  // current generation to detect outdated results.
  volume.scanStamp = assembly.scanModule ? ScanResults().Summary(volume.device).generation : 0;
  volume.hasScanLink = assembly.scanModule != nullptr;
  volume.changeMarkA = 0;
  volume.changeMarkB = 0;
  if (!assembly.scanModule || !assembly.state) return;
  const bool selected = assembly.selection && *assembly.selection && (*assembly.selection)->ItemCount() > 0;
  volume.changeMarkA = assembly.state->chosenMode != 0 && selected;
  volume.reassemblyHint = assembly.state->chosenMode != int32_t(VfsOpenMode::Default);
}

bool VolumeSearchRunsIn(VolumePanel& volume, void* window) {
  const FolderSearch& s = volume.search;
  if (!s.running) return false;
  // A search tied to a panel belongs to that panel's window alone; without a panel, any window
  // showing the volume counts.
  if (s.panel) return s.panel->HostWindow() == window;
  return Views().WindowShowsVolume(volume, window);
}

// During a search a selection is allowed only if the search has its own panel; otherwise it
// depends on the entries being available.
bool VolumeSearchAllowed(const VolumePanel& volume) {
  if (!volume.search.running) return !volume.entriesUnavailable;
  return volume.search.panel != nullptr;
}

void VolumeSelectSearchScope(VolumePanel& volume, FilePanel* panel, VfsItemId item, int32_t mode) {
  if (!VolumeSearchAllowed(volume)) return;
  if (item == kNoItem)
    VfsSelectRoots(volume, VfsMarkMode(mode));
  else
    VfsSelectItem(volume, item, VfsMarkMode(mode));
  // Makes the next VolumeIdle in the search's window refresh at once instead of waiting for the
  // interval to pass.
  volume.searchDone = 1;
  volume.lastSearchPanel = panel;
}

}  // namespace zova
