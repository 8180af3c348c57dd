/*
 * Walks a folder tree in slices, tests items against the volume's search options, and lists the
 * hits in a result panel or marks them in the tree. VolumeStartFolderSearch chooses the panel and
 * the start node; after that FolderSearchIdleStep has to be called repeatedly. Each step takes one
 * item from the top of a stack of levels, pushes a level to go into a folder and pops levels that
 * are used up. The search is active while a start node waits or a level is open, but running can
 * stay on longer, until the panel's last results are dealt with.
 */
#include "volume/folder_search.h"

#include <algorithm>

#include "base/console_events.h"
#include "base/message_ids.h"
#include "device/error_questions.h"
#include "volume/display_flags.h"
#include "volume/fs_volume.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/panel_commands.h"
#include "volume/vfs_content.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

constexpr uint32_t kStatusIntervalMs = 200;
constexpr uint32_t kFoundMarkBit = 0x80000000;

// Answers true when the interval has passed and then restarts it: with a stamp of 1000 and 200 ms,
// 1150 gives false and 1200 gives true. A clock below the stamp, as after a 32-bit wrap, counts as
// elapsed, so the timer cannot get stuck.
bool Elapsed(uint32_t& stamp, uint32_t ms) {
  const uint32_t now = ClockMs();
  if (now >= stamp && now - stamp < ms) return false;
  stamp = now;
  return true;
}

// The first delivered item sets the summary; later ones make it mixed.
void Summarize(int32_t& summary, bool first, bool marked, bool& changed) {
  // The mixed state is final: marked, marked, unmarked gives All, All, Some. The changed flag is
  // only raised here, never lowered, so both summaries can share it.
  const int32_t before = summary;
  if (first)
    summary = marked ? kMarkSummaryAll : kMarkSummaryNone;
  else if ((summary == kMarkSummaryNone && marked) || (summary == kMarkSummaryAll && !marked))
    summary = kMarkSummarySome;
  if (summary != before) changed = true;
}

void AppendPath(FolderSearch& s, const char16_t* text, int32_t length) {
  // Copies what still fits and cuts off the rest; a negative length adds nothing. The terminator
  // can land at index kFolderSearchPathUnits, so the buffer needs one unit more than that.
  const int32_t take = std::min(length, kFolderSearchPathUnits - s.pathLength);
  std::copy_n(text, std::max(0, take), s.path + s.pathLength);
  s.pathLength += std::max(0, take);
  s.path[s.pathLength] = 0;
}

// Goes through the normal pop so that each level releases its cursor and the last one posts the
// closing status text. A waiting start node is not touched.
void CloseAll(FolderSearch& s, bool aborted) {
  while (FolderSearchPopLevel(s, aborted)) {
  }
}

void NoteMarks(VolumePanel& volume) { VfsNoteChange(volume, kVfsVolumeNode, 0, true, false, true); }

// Leaves busy mode, the deep-read option and the ignore scope on every way
// out of a slice.
class SliceScope {
 public:
  explicit SliceScope(VolumePanel& volume) : volume_(volume), entered_(VfsSetBusyMode(volume, true)) {
    if (!entered_) return;
    volume_.VfsSetDeepRead(1);
    if (volume_.device) DevIgnoreScope(*volume_.device, true);
  }
  ~SliceScope() {
    // If busy mode was not entered it belongs to some other operation, and undoing anything here
    // would end that operation's state.
    if (!entered_) return;
    if (volume_.device) DevIgnoreScope(*volume_.device, false);
    volume_.VfsSetDeepRead(0);
    VfsSetBusyMode(volume_, false);
  }
  SliceScope(const SliceScope&) = delete;
  SliceScope& operator=(const SliceScope&) = delete;
  bool entered() const { return entered_; }

 private:
  VolumePanel& volume_;
  bool entered_;
};

FilePanel* CandidateResultPanel(VolumePanel& volume, FilePanel* panel) {
  if (FilePanel* search = Views().FindPanel(volume, panel, kPanelKindSearchResults, false, false)) return search;
  FilePanel* list = Views().FindPanel(volume, panel, kPanelKindFileList, false, false);
  // A file list qualifies only if a tree panel is found as well. With null, StartInPanel falls
  // back to the starting panel or creates a new one.
  if (list && Views().FindPanel(volume, panel, kPanelKindDirTree, false, true)) return list;
  return nullptr;
}

FilePanel* StartingPanel(VolumePanel& volume, FilePanel* candidate) {
  if (candidate) return candidate;
  if (FilePanel* p = Views().FindPanel(volume, nullptr, 0, false, false)) return p;
  if (FilePanel* p = Views().DesktopFindPanel(volume, kPanelKindFileList)) return p;
  return Views().DesktopFindPanel(volume, kPanelKindDirTree);
}

bool StartInPanel(VolumePanel& volume, FilePanel* r, FilePanel* p, int32_t start) {
  if (!r && p && !p->isTree) r = p;
  // Refusing to close the old results does not cancel the new search: it moves to a new panel if
  // the tab bar has room, and fails only when that gives no panel either.
  if (r && r->searchMode && Views().Ask(nullptr, kMsgCloseSearch, kAskYesNo) != kAnswerYes) r = nullptr;
  if (!r && Views().TabBarRoom()) r = Views().CreateFilePanel(volume, nullptr, kPanelKindSearchResults);
  if (!r) return false;
  if (r->kind != kPanelKindSearchResults) {
    r->kind = kPanelKindSearchResults;
    r->kindChanged = true;
  }
  // Has to be set before the options are handed on, because FolderSearchStart takes the panel from
  // them.
  volume.options.resultPanel = r;
  r->Raise();
  r->PanelShowSearchResults(start, volume.options);
  return true;
}

}  // namespace

// Puts the search into the idle state only; the counters and mark summaries get their values in
// FolderSearchStart.
void FolderSearchInit(FolderSearch& search) {
  search.volume = nullptr;
  search.panel = nullptr;
  search.options = nullptr;
  search.running = false;
  search.startNode = -1;
  search.depth = 0;
  search.pathLength = 0;
  search.path[0] = 0;
  search.abortRequested = false;
  search.resultsAdded = false;
  search.refreshDue = false;
}

bool VolumeStartFolderSearch(VolumePanel& volume, void* owner, FilePanel* panel) {
  if (VfsIsBusy(volume)) return false;
  FolderSearch& s = volume.search;
  // There is one search per volume, so a second request never starts another. It brings the
  // running search's panel forward, or offers to stop the search if that panel is already in the
  // active window or there is none.
  if (s.running) {
    if (s.panel && !Views().InActiveWindow(*s.panel))
      s.panel->Raise();
    else
      SearchStopPrompt(s, owner, true);
    return false;
  }
  FilePanel* r = CandidateResultPanel(volume, panel);
  if (!panel) {
    panel = StartingPanel(volume, r);
    if (panel) panel->Raise();
  }
  if (!VolumePrepareSearch(volume, panel) || !volume.VolumeSearchForFiles(panel, volume.options)) return false;
  // The search begins at a folder node, so a source item that is an entry is refused.
  if (!VfsItemIsNode(volume.options.sourceItem)) return false;
  const int32_t start = volume.options.sourceItem.node;
  volume.searchStamp = ClockMs();
  volume.searchDone = 0;
  // Without a result list the hits are marked in the tree, and the search is started directly with
  // no panel. Otherwise the panel receives the start node and the options.
  if (!volume.options.listOnPanel) {
    if (FilePanel* tree = Views().FindFilePanel(volume, true)) tree->Raise();
    volume.options.resultPanel = nullptr;
    FolderSearchStart(s, start, volume.options);
  } else if (!StartInPanel(volume, r, panel, start)) {
    return false;
  }
  NoteMarks(volume);
  volume.searchDone = 1;
  return true;
}

void FolderSearchStart(FolderSearch& s, int32_t startNode, RecoveryOptions& options) {
  s.volume = options.volume;
  s.panel = options.resultPanel;
  s.found = s.filesFound = s.examined = 0;
  s.depth = 0;
  s.pathLength = 0;
  s.path[0] = 0;
  s.foundMarkSummary = s.fileMarkSummary = kMarkSummaryNone;
  s.summaryChanged = s.abortRequested = s.resultsAdded = s.refreshDue = s.answersHeld = false;
  s.levels[0].cursor = nullptr;
  s.levels[0].pathLength = 0;
  s.resultsInPanel = options.listOnPanel != 0;
  s.markMode = options.unmark;
  // Kept as a pointer and read on each step, so the options must outlive the search and changes to
  // them take effect while it runs.
  s.options = &options;
  s.startNode = startNode;
  // Without a volume the search never becomes active, which lets the steps use the volume
  // unchecked.
  s.running = s.volume != nullptr;
  if (s.volume) VolumeNotifyRootKind(*s.volume);
}

bool FolderSearchActive(const FolderSearch& s) { return s.running && (s.startNode >= 0 || s.depth > 0); }

bool FolderSearchIdleStep(FolderSearch& s) {
  FolderSearchRun(s);
  if (s.panel) s.panel->PanelRefreshAfterScan(FolderSearchActive(s));
  // With a panel, running stays on while resultsAdded is set, so the hits of the last slice are
  // not lost. Nothing in this function clears that flag directly; SearchStopPrompt does so when it
  // has to force the end.
  if (s.running && !FolderSearchActive(s) && (!s.panel || !s.resultsAdded)) {
    if (s.volume) {
      NoteMarks(*s.volume);
      s.volume->searchDone = 1;
    }
    s.running = false;
  }
  return s.running;
}

void FolderSearchRun(FolderSearch& s) {
  if (!FolderSearchActive(s) || !s.volume) return;
  SliceScope slice(*s.volume);
  if (!slice.entered()) return;
  DeviceObject* device = s.volume->device;
  // The ignore-all answers are saved at the end of a slice and put back at the start of the next,
  // inside the new ignore scope. A choice made during one slice thus holds for the rest of the
  // search; the first slice has nothing to restore.
  if (s.answersHeld && device) DevSetIgnoreAll(*device, s.savedAnswers);
  s.answersHeld = false;
  while (FolderSearchActive(s)) {
    // The step comes before the exit test, so each slice makes progress even if messages are
    // waiting. All positions live in s, and the next slice goes on from there.
    FolderSearchStep(s, false);
    if (s.refreshDue || Views().DispatchMessages()) break;
  }
  if (device) {
    s.savedAnswers = DevGetIgnoreAll(*device);
    s.answersHeld = true;
  }
}

void FolderSearchStep(FolderSearch& s, bool inlineCall) {
  VolumePanel& volume = *s.volume;
  if (s.startNode >= 0) {
    const int32_t node = s.startNode;
    // Cleared before the folder is tried, so a start node that is refused or cannot be opened ends
    // the search instead of being tried again.
    s.startNode = -1;
    if (FolderSearchEnter(s, node)) FolderSearchPushLevel(s, node, inlineCall);
    return;
  }
  if (s.depth <= 0) return;
  if (!s.options || s.abortRequested) {
    CloseAll(s, true);
    return;
  }
  if (Elapsed(s.statusStamp, kStatusIntervalMs)) {
    ArgRecord a;
    a.i32(s.found).i32(s.examined).ptr(s.path);
    Views().StatusText(kMsgSearchProgress, a);
  }
  if (!s.refreshDue && Elapsed(s.refreshStamp, kFolderSearchRefreshMs)) s.refreshDue = true;
  FolderSearchLevel& level = s.levels[size_t(s.depth - 1)];
  const VfsItemId item = VfsIterNext(volume, level.iterator);
  const bool markedOnly = level.stateMask & kStateMaskMarkedOnly;
  if (level.iterator.phase == VfsIterPhase::Children) {
    // A node out of range is treated as detached, so the skip test rejects it and its row is never
    // read.
    const uint32_t flags = volume.InRange(item.node) ? volume.Flags(item.node) : kVfsDetached;
    const bool skip = (markedOnly && !(flags & kVfsMarkBits)) || (flags & kVfsDetached);
    if (!skip) {
      if (s.options->includeDirNames && !FolderSearchItemFound(s, item)) {
        CloseAll(s, false);
        return;
      }
      // After a push the next step reads from the new level. If the folder is refused or cannot be
      // opened, control falls through, so that levels with nothing left are still popped.
      if (FolderSearchEnter(s, item.node) && FolderSearchPushLevel(s, item.node, inlineCall)) return;
    }
  } else if (VfsEntryInRange(volume, item.node, item.entry)) {
    const uint32_t w = volume.Row(item.node).entries.At(item.entry).word;
    const bool skip = (markedOnly && !(w & kVfsEntryMarked)) || (w & kVfsEntryInvalid) ||
                      (!s.options->directoryWalk && (w & kVfsEntryLinked));
    if (!skip && !FolderSearchItemFound(s, item)) {
      CloseAll(s, false);
      return;
    }
  }
  while (s.depth > 0 && !VfsIterCount(volume, s.levels[size_t(s.depth - 1)].iterator)) FolderSearchPopLevel(s, false);
}

bool FolderSearchEnter(FolderSearch& s, int32_t node) {
  // FolderSearchPushLevel writes levels[depth] without a bounds check of its own, so each push
  // must follow this test. A folder at the limit can still be found by name, but its content is
  // not searched.
  if (s.depth >= kFolderSearchMaxDepth || !s.options) return false;
  // The parent level's mask is used rather than the original selection, because a marked or
  // removed parent may have widened it.
  const uint32_t mask = s.depth > 0 ? s.levels[size_t(s.depth - 1)].stateMask : s.options->selection;
  return VolumeItemPassesFilter(*s.volume, {node, kNodeItself}, -1, mask, s.options->includeDirNames, false, 0).passes;
}

bool FolderSearchPushLevel(FolderSearch& s, int32_t node, bool inlineCall) {
  VolumePanel& volume = *s.volume;
  // Content is loaded on demand. If loading is aborted, only a flag is set here, and the next step
  // closes the levels already open.
  if (!VfsNodeHasContent(volume, node)) {
    bool aborted = false;
    volume.FsViewExpandNode(node, 0, aborted, false, inlineCall);
    if (aborted) {
      s.abortRequested = true;
      return false;
    }
    if (!VfsNodeHasContent(volume, node)) return false;
  }
  // The new level does not count until depth is raised at the end. All failing returns come before
  // that and before the path changes, so the parent remains intact on top.
  FolderSearchLevel& level = s.levels[size_t(s.depth)];
  const bool descend = s.options->directoryWalk;
  if (!VfsIterInit(volume, node, descend, level.iterator)) return false;
  level.cursor = nullptr;
  level.owned.reset();
  // With directoryWalk off, the panel's own cursor is borrowed, and only for the start folder it
  // already lists. For another folder the cursor stays null, as it does when no cursor can be
  // created, so code using a level must allow for null.
  if (!descend && s.panel) {
    if (s.depth == 0 && s.panel->PanelCurrentItem() == node) {
      if (!PanelSyncSelection(*s.panel, true)) return false;
      level.cursor = PanelRefreshCurrentNode(*s.panel);
    }
  } else if ((level.owned = volume.VolumeCursorCreate())) {
    if (!volume.VolumeCursorSeek(*level.owned, node, false)) {
      level.owned.reset();
      return false;
    }
    level.cursor = level.owned.get();
  }
  if (s.depth == 0) {
    s.pathLength = 0;
    s.path[0] = 0;
    s.found = s.filesFound = s.examined = 0;
    s.statusStamp = s.refreshStamp = ClockMs();
  } else {
    // The start folder adds nothing, so the path is relative to it: entering A and then B gives
    // \A\B.
    if (s.pathLength < kFolderSearchPathUnits) AppendPath(s, u"\\", 1);
    char16_t name[kVfsEntryNameMax + 1];
    AppendPath(s, name, VfsNodeName(volume, node, name, kVfsEntryNameMax));
  }
  // Kept so that popping a child level can cut the path back to this folder.
  level.pathLength = s.pathLength;
  uint32_t mask = s.depth > 0 ? s.levels[size_t(s.depth - 1)].stateMask : s.options->selection;
  // Inside a wholly marked folder items need no mark of their own. Lower levels inherit this mask,
  // so it holds for the whole subtree.
  if (VfsNodeMarkKind(volume, node) == kVfsWhollyMarked) mask &= ~kStateMaskMarkedOnly;
  if (volume.removedInherits && VfsNodeIsRemoved(volume, node)) {
    // Content of a removed folder counts as removed too: a search that asks for removed items must
    // also accept items shown there as normal.
    if (mask & kDisplayRemovedGroup) mask |= kDisplayNormal;
    if (mask & kDisplayFoundRemovedGroup) mask |= kDisplayFoundGroup;
  }
  level.stateMask = mask;
  ++s.depth;
  return true;
}

// False means that the search must stop, not that the item did not match; an item that fails the
// filter answers true.
bool FolderSearchItemFound(FolderSearch& s, VfsItemId item) {
  ++s.examined;
  if (!s.options || s.depth == 0) return false;
  if (VfsItemIsNode(item) && !s.options->includeDirNames) return true;
  VolumePanel& volume = *s.volume;
  // The cursor of the top level travels as an integer. It stays valid only while that level is
  // open, so it must not be kept beyond this call.
  const intptr_t context = reinterpret_cast<intptr_t>(s.levels[size_t(s.depth - 1)].cursor);
  ItemFileRecord record;
  if (!VolumeRecoverItemFilter(volume, item, context, true, record, *s.options, s.options->includeDirNames, false))
    return true;
  if (s.resultsInPanel) {
    if (!(s.options->selection & kStateMaskVerdictFilter) &&
        !(record.displayFlags & (kDisplayRawClassMask | kDisplayVerdictMask)))
      VolumeRawVerdict(volume, item, volume.rawVerdictMask, VerdictRecords{nullptr, &record, nullptr}, context,
                       s.options->readMode);
    // A missing panel ends the search just as a refusal does.
    if (!s.panel || !s.panel->PanelFindNode(item)) return false;
    s.resultsAdded = true;
  } else {
    VfsSelectItem(volume, item, VfsMarkMode(s.markMode));
  }
  const bool marked = record.displayFlags & kFoundMarkBit;
  // Must run before the count goes up, because a count of 0 identifies the first hit. Folders
  // enter only the first summary; the file summary and filesFound leave them out.
  Summarize(s.foundMarkSummary, s.found == 0, marked, s.summaryChanged);
  ++s.found;
  if (record.attributes & kVfsAttrFolder) return true;
  Summarize(s.fileMarkSummary, s.filesFound == 0, marked, s.summaryChanged);
  ++s.filesFound;
  return true;
}

bool FolderSearchPopLevel(FolderSearch& s, bool aborted) {
  if (s.depth <= 0) return false;
  --s.depth;
  FolderSearchLevel& level = s.levels[size_t(s.depth)];
  // An owned cursor is released from its folder before it is destroyed. A borrowed one belongs to
  // the panel and is merely forgotten below.
  if (level.owned && s.volume) s.volume->VolumeCursorSeek(*level.owned, -1, false);
  level.owned.reset();
  level.cursor = nullptr;
  if (s.depth > 0) {
    // Cuts the path back to the parent: with a stored length of 2, \A\B becomes \A.
    s.pathLength = s.levels[size_t(s.depth - 1)].pathLength;
    s.path[s.pathLength] = 0;
    return true;
  }
  // Reached only when the last level is popped, so the closing text is posted once per search that
  // opened a level.
  s.pathLength = 0;
  s.path[0] = 0;
  ArgRecord a;
  a.i32(s.found);
  Views().StatusText(aborted ? kMsgSearchAborted : kMsgSearchCompleted, a);
  s.refreshDue = true;
  return true;
}

bool SearchStopPrompt(FolderSearch& s, void* owner, bool ask) {
  if (ask && s.running && Views().Ask(owner, kMsgStopSearch, kAskYesNo) != kAnswerYes) return false;
  s.abortRequested = true;
  // A slice that cannot enter busy mode makes no progress: its levels are
  // closed here, and a panel gets one pass to take the last results.
  for (int32_t pass = 0; s.running; ++pass) {
    if (s.volume && VfsIsBusy(*s.volume)) {
      // The start node has to go as well; otherwise the search would stay active with no slice
      // able to use it up.
      s.startNode = -1;
      CloseAll(s, true);
    }
    FolderSearchIdleStep(s);
    // If a panel has left resultsAdded set after its pass, running would never go off and this
    // loop would not end. Clearing the flag lets the next idle step finish the search.
    if (pass > 0 && s.running && !FolderSearchActive(s)) {
      s.resultsAdded = false;
      FolderSearchIdleStep(s);
    }
  }
  if (ask && s.volume) VolumeRefreshListing(*s.volume);
  return true;
}

void SearchStop(FolderSearch& s) {
  FilePanel* panel = s.panel;
  // With the panel detached first, the closing steps neither call it nor wait for it to take
  // results. It therefore does not hear of the end, and its searchRunning flag is reset here by
  // hand.
  s.panel = nullptr;
  SearchStopPrompt(s, nullptr, false);
  if (panel) panel->searchRunning = false;
}

}  // namespace zova
