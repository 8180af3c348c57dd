/*
 * Carries out a file panel's commands: opening and going up, sorting, marking, and the life of a
 * search result list. HandleCommand decides who takes a command and passes the panel's own to
 * RunCommand or OpenItem once the desktop check allows it. The marking methods change the volume
 * first, then note the change and refresh the listing; VolumeNotice is the way back, bringing the
 * panel's view up to date with the volume. Search results reuse the same panel, with searchMode
 * selecting the behaviour.
 */
#include <algorithm>

#include "base/command_ids.h"
#include "base/console_events.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "ui/app_commands.h"
#include "ui/desktop.h"
#include "ui/events.h"
#include "ui/input_box.h"
#include "ui/multi_panel.h"
#include "ui/view_draw.h"
#include "volume/display_flags.h"
#include "volume/file_ref.h"
#include "volume/folder_search.h"
#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"
#include "volume/volume_settings.h"
#include "volume/volume_views.h"
#include "volume/ui/file_list_view.h"
#include "volume/ui/file_panel_window.h"

namespace zova {

namespace {

constexpr int32_t kLevelDigits = 5;
constexpr int32_t kNoticeRebuild = 535;

// Relies on the open commands having consecutive ids, as do the range tests for sorting and the
// other panel commands.
bool IsOpenCommand(uint16_t command) { return command >= kCmdPanelOpen && command <= kCmdPanelOpenEntry; }

VfsMarkMode MarkMode(int mode) { return mode == 0 ? VfsMarkMode::Mark : mode == 1 ? VfsMarkMode::Unmark : VfsMarkMode::Toggle; }

}  // namespace

void ToggleRemovedLast() { VolSettings().removedItemsLast = !VolSettings().removedItemsLast; }

intptr_t FilePanelWindow::HandleCommand(uint16_t command, uintptr_t info) {
  VolumePanel& v = *volume;
  const bool filtered = v.entriesUnavailable;
  switch (command) {
    case kCmdActivate:
      UpdateBadge();
      buttonsStale = true;
      if (!isTree) refreshPending = true;
      return ViewPanelWindow::HandleCommand(command, info);
    case kCmdHelp:
      AppSendMessage(kCmdHelpMessage, uintptr_t(kPanelKindFileList));
      return 1;
    case kCmdListFocusChanged:
      PanelFocusChanged();
      return 1;
    case kCmdStopQueryA:
    case kCmdStopQueryB:
      // Without a running search here, the command falls through to the general dispatch below.
      if (!searchMode || !searchRunning) break;
      return SearchStopPrompt(v.search, this, true) ? 0 : 1;
    case kCmdInvokeRow:
      if (auto* list = dynamic_cast<ListView*>(content)) ListInvokeFocusedItem(list);
      return 1;
    case kCmdVolumeNotice: return VolumeNotice(int32_t(info)) ? 1 : 0;
    case kCmdPanelVfsOptions: AppPostCommand(kCmdAllFound); return 0;
    case kCmdPanelDeviceChanged:
      if (DesktopCurrentIdleOrDefer(this, command, info)) v.VolumeDeviceChanged(this);
      return ViewPanelWindow::HandleCommand(command, info);
    case kCmdRedrawView:
      if (content && !isTree) ViewRedraw(content);
      return 0;
    default: break;
  }
  if (IsOpenCommand(command)) {
    // While entries are unavailable the open commands are swallowed, except that showing a folder
    // still runs the node's own volume command.
    if (filtered) {
      if (command == kCmdPanelShowFolder && currentState == kPanelItemCurrent && VfsItemIsNode(currentItem))
        v.VolumeVirtualNodeCommand(currentItem.node);
      return 1;
    }
    if (currentState == kPanelNothingCurrent) return 0;
    if (DesktopCurrentIdleOrDefer(this, command, info)) OpenItem(command);
    return 1;
  }
  const bool sort = command >= kCmdPanelSortFirst && command <= kCmdPanelRemovedLast;
  // Going up and sorting are swallowed as well in that state; the marking and branch commands
  // still go through.
  if (filtered && (command == kCmdPanelUp || sort)) return 1;
  if (command >= kCmdPanelUp && command <= kCmdPanelRemovedLast) {
    if (DesktopCurrentIdleOrDefer(this, command, info)) RunCommand(command, info);
    return 1;
  }
  // Called twice on purpose: with false it tells whether the volume takes the command, and with
  // true it runs it, which happens only if the desktop check passes.
  if (v.VolumePanelCommand(this, false, command, this, nullptr)) {
    if (DesktopCurrentIdleOrDefer(this, command, info)) v.VolumePanelCommand(this, true, command, this, nullptr);
    return 1;
  }
  return ViewPanelWindow::HandleCommand(command, info);
}

bool FilePanelWindow::RunCommand(uint16_t command, uintptr_t) {
  VolumePanel& v = *volume;
  switch (command) {
    case kCmdPanelUp: GoUp(); return true;
    case kCmdPanelMarkRow:
      if (content) content->HandleCommand(kViewToggleMark, 0);
      return true;
    case kCmdPanelExpandBranch:
    case kCmdPanelExpandLevels:
    case kCmdPanelCollapseBranch:
      // Branch commands need the tree and a folder node; elsewhere, and on the two result nodes,
      // they count as handled and do nothing.
      if (!isTree || !content || !VfsItemIsNode(currentItem) || currentItem.node == kVfsOtherResultsNode ||
          currentItem.node == kVfsAllFoundNode)
        return true;
      if (command == kCmdPanelCollapseBranch) {
        VfsMarkSubtree(v, currentItem.node, false);
        content->HandleCommand(kViewCollapse, 0);
        // The volume's root is opened again at once, so collapsing it doesn't leave the tree with
        // a single closed row.
        if (currentItem.node == kVfsVolumeNode) content->HandleCommand(kViewExpand, 0);
      } else {
        ExpandBranch(command == kCmdPanelExpandLevels);
      }
      return true;
    case kCmdPanelMarkAll:
    case kCmdPanelUnmarkAll:
      if (VolumeSearchAllowed(v)) {
        VfsSelectRoots(v, command == kCmdPanelMarkAll ? VfsMarkMode::Mark : VfsMarkMode::Unmark);
        VfsNoteChange(v, kVfsVolumeNode, 0, true, false, true);
        VolumeRefreshListing(v);
      }
      return true;
    case kCmdPanelMarkFiles: MarkFilesOnly(); return true;
    case kCmdPanelRemovedLast:
      ToggleRemovedLast();
      rowsUnsorted = true;  // the same order, sorted again
      PanelSortBy(sortColumn, rows.descending);
      return true;
    default: {
      const int32_t column = command - kCmdPanelSortFirst;
      // Choosing the current column again reverses the order, and a new column keeps the
      // direction. With descending false, the same column gives true and another gives false; with
      // descending true, another column stays true. Unsorted rows count as a new column, so their
      // first sort doesn't flip.
      const bool same = !rowsUnsorted && column == sortColumn;
      PanelSortBy(column, same != rows.descending);
      return true;
    }
  }
}

// The whole branch, or as many levels as the user asks for.
void FilePanelWindow::ExpandBranch(bool askLevels) {
  auto* tree = dynamic_cast<DirTreeView*>(content);
  if (!tree) return;
  int32_t levels = 0;
  if (askLevels) {
    levels = 1;
    if (!InputItemDialog(this, 0, kMsgExpandLevelsTitle, kItemNoLabel, reinterpret_cast<intptr_t>("%l"),
                         kLevelDigits, sizeof levels, 0, &levels, 0))
      return;
    // A typed 0 must stop here, because ExpandLevels takes 0 as the whole branch.
    if (levels <= 0) return;
  }
  tree->ExpandLevels(levels);
}

// The volume's notices: what changed, and what the panel redraws or rebuilds.
bool FilePanelWindow::VolumeNotice(int32_t code) {
  VolumePanel& v = *volume;
  if (v.entriesUnavailable && (code == kNoticeRebuild || code == kViewRowsChanged)) return true;
  if (searchMode && (code == kNoticeStructure || code == kNoticeBoth)) {
    // Both summaries take the root's mark kind, with everything above 1 held to 2.
    // SearchPanelMarkAll reads any nonzero value as a reason for its toggle to unmark.
    const int32_t level = VfsNodeMarkKind(v, kVfsVolumeNode);
    foundMarkSummary = fileMarkSummary = level == 0 ? 0 : level == 1 ? 1 : 2;
  }
  buttonsStale = true;  // the bar's panel may be replaced, not inside a broadcast
  if (!content) {
    UpdateBadge();
    return true;
  }
  switch (code) {
    case kNoticeRebuild:
      PanelNavigateToItem({0, -1});
      break;
    case kViewRowsChanged:
      content->HandleCommand(kViewRowsChanged, 0);
      break;
    case kNoticeListing:
      if (!isTree) ViewRedraw(content);
      return true;
    case kNoticeViewsClosed:
    case kNoticeViewsReset:
      // A list is emptied for both notices, a tree only when the views close. The list's rows are
      // then dropped too and a start folder is chosen again.
      if (!isTree || code == kNoticeViewsClosed) content->HandleCommand(kViewClear, 0);
      if (!isTree) {
        ResetRows();
        SelectStartNode();
      }
      break;
    default:
      // Codes without a case above reach the view as commands of the same number.
      content->HandleCommand(uint16_t(code), 0);
      break;
  }
  UpdateBadge();
  return true;
}

void FilePanelWindow::OpenItem(uint16_t command) {
  VolumePanel& v = *volume;
  if (!DesktopPanelsIdleCurrent()) return;
  const auto openInEditor = [&](VfsItemId item, intptr_t context) {
    // Mode 1 stands for opening the entry itself. The editor file is read after the run succeeds,
    // and is passed on only if it has a handle and a view mode.
    const int32_t mode = command == kCmdPanelOpenEntry ? 1 : 0;
    if (!VolumeRunItemOnDevice(v, context, item, mode)) return;
    FileRef* file = v.editorFile;
    if (file && file->handle && file->viewMode) AppSendCommand<kCmdOpenPanelObject>(file);
  };
  if (currentState == kPanelUpRowCurrent) {
    // On the up row, opening the entry means the listed folder itself. In search mode each open
    // command goes up instead, which closes the search.
    if (command == kCmdPanelOpenEntry && !searchMode)
      openInEditor({rows.listedNode, kNodeItself}, 0);
    else
      GoUp();
    return;
  }
  const VfsItemId item = currentItem;
  const bool folderCommand = command == kCmdPanelOpenFolder || command == kCmdPanelShowFolder;
  if ((command == kCmdPanelOpen && currentIsFolder) || folderCommand) {
    // The two folder commands do nothing on a file; a plain open of a file goes on to the editor
    // below.
    if (!currentIsFolder) return;
    if (VfsItemIsNode(item) && !v.VolumeVirtualNodeCommand(item.node)) return;
    if (command == kCmdPanelShowFolder) {
      // Showing a folder moves the tree to it first and gives up if no tree panel is found; the
      // file list is brought up afterwards in either case.
      FilePanel* tree = Views().FindPanel(v, this, kPanelKindDirTree, false, true);
      if (!tree) return;
      tree->PanelGotoItem(item);
    }
    Views().ShowIn(v, this, kPanelKindFileList);
    return;
  }
  openInEditor(item, reinterpret_cast<intptr_t>(PanelRefreshCurrentNode(*this)));
}

void FilePanelWindow::GoUp() {
  if (searchMode) {
    PanelCloseSearch(false);
    return;
  }
  VolumePanel& v = *volume;
  const int32_t left = rows.listedNode;
  int32_t parent = v.InRange(left) ? v.Node(left).parent : -1;
  // A node without a parent, or one that is its own parent, leads to the volume's root, so going
  // up from the top stays there.
  if (parent == -1 || parent == left) parent = kVfsVolumeNode;
  VfsItemId focus{left, kNodeItself};
  // An alias is not listed itself: the step goes past it and the focus lands on the alias. Leaving
  // node 40 whose parent 12 is an alias under 5 lists 5 with 12 focused.
  if (v.InRange(parent) && v.Node(parent).key1 == kVfsKindAlias) {
    focus = {parent, kNodeItself};
    parent = v.Node(parent).parent;
    if (!v.InRange(parent)) parent = kVfsVolumeNode;
  }
  rows.listedNode = parent;
  upFolder = parent;
  PanelNavigateToItem(focus);
}

void FilePanelWindow::PanelMarkRow(int32_t row, int mode) {
  VolumePanel& v = *volume;
  // Row 0 of a result list is the fixed up row, so marking it applies to all results.
  if (searchMode && row == 0) {
    if (VolumeSearchAllowed(v)) SearchPanelMarkAll(mode, false);
    return;
  }
  const VfsItemId item = RowItem(row);
  if (item.node < 0) return;
  VolumeSelectSearchScope(v, this, item, int32_t(MarkMode(mode)));
  VfsNoteChange(v, item.node, 0, false, false, true);
  VolumeRefreshListing(v);
  UpdateBadge();
}

void FilePanelWindow::SearchPanelMarkAll(int mode, bool filesOnly) {
  VolumePanel& v = *volume;
  if (!content || !searchMode || v.search.running) return;
  // A toggle is settled once from the summary, so that all results get the same mode instead of
  // each flipping by itself.
  if (mode == 2) mode = (filesOnly ? fileMarkSummary : foundMarkSummary) != 0 ? 1 : 0;
  v.lastSearchPanel = this;
  // This clears marks across the volume, including those outside the results, before the files are
  // marked.
  if (filesOnly) VfsSelectRoots(v, VfsMarkMode::Unmark);
  for (int32_t r = 0; r < rows.rows.Count(); ++r) {
    const VfsItemId item = ItemRefListGet(rows, r);
    // Folders and linked entries are passed over. The range check has to come before the entry is
    // read, as a row may name an entry that is out of range.
    if (filesOnly && (VfsItemIsNode(item) || !VfsEntryInRange(v, item.node, item.entry) ||
                      (v.Row(item.node).entries.At(item.entry).word & kVfsEntryLinked)))
      continue;
    VfsSelectItem(v, item, MarkMode(mode));
  }
  VfsNoteChange(v, kVfsVolumeNode, 0, true, false, true);
  VolumeRefreshListing(v);
  const int32_t state = mode == 0 ? kMarkSummaryAll : kMarkSummaryNone;
  // Set after the change is noted, because VolumeNotice can overwrite both summaries from the
  // root's mark kind. After marking files only, with 2 files among 3 results, the files count as
  // all marked and the results as some.
  fileMarkSummary = state;
  foundMarkSummary = filesOnly && !allResultsFiles ? kMarkSummarySome : state;
  UpdateBadge();
}

void FilePanelWindow::MarkFilesOnly() {
  VolumePanel& v = *volume;
  if (isTree || !content || !VolumeSearchAllowed(v)) return;
  if (searchMode) {
    SearchPanelMarkAll(0, true);
    return;
  }
  if (v.search.running) return;
  v.lastSearchPanel = this;
  // Earlier marks anywhere in the volume are dropped first, so only the files listed here end up
  // marked.
  VfsSelectItem(v, {kVfsVolumeNode, kNodeItself}, VfsMarkMode::Unmark);
  for (int32_t r = 0; r < rows.rows.Count(); ++r) {
    const VfsItemId item = ItemRefListGet(rows, r);
    if (VfsItemIsNode(item) || !VfsEntryInRange(v, item.node, item.entry)) continue;
    if (!(v.Row(item.node).entries.At(item.entry).word & kVfsEntryLinked)) VfsSelectItem(v, item, VfsMarkMode::Mark);
  }
  VfsNoteChange(v, kVfsVolumeNode, 0, true, false, true);
  VolumeRefreshListing(v);
  UpdateBadge();
}

void FilePanelWindow::PanelShowSearchResults(int32_t node, RecoveryOptions& o) {
  VolumePanel& v = *volume;
  if (node < 0) return;
  node = VfsResolveAlias(v, node);
  o.resultPanel = this;
  // Must be set before CreateContent, since the new list picks its columns, Path among them, by
  // this flag.
  searchMode = true;
  foundMarkSummary = fileMarkSummary = kMarkSummaryNone;
  allResultsFiles = false;
  windowKind = uint32_t(kPanelKindSearchResults);
  kind = kPanelKindSearchResults;
  WStrLCopy(searchText, o.nameMasks[0] ? o.nameMasks : u"*.*;", 259);
  PanelSyncSelection(*this, false);
  rows.listedNode = node;
  upFolder = node;
  fixedRows = 1;
  // The cached record of the up row is kept only if it already belongs to this folder.
  if (reinterpret_cast<const VfsEntryRecord*>(upRecord.data())->id != VfsItemId{upFolder, kNodeItself})
    upRecordValid = false;
  ResetRows();
  // Assigned again after the reset, so the folder holds whatever ResetRows does to it;
  // PanelCloseSearch does the same.
  rows.listedNode = node;
  CreateContent();
  ViewPanelShowContent(this);
  NotifyRowsChanged();
  UpdateBadge();
  // The search starts once the view and its empty rows are in place to receive results.
  FolderSearchStart(v.search, node, o);
  searchRunning = true;
  VolumeNotifyRootKind(v);
}

bool FilePanelWindow::PanelCloseSearch(bool ask) {
  if (!searchMode) return true;
  // The results can be closed only while the panel sits in its host's files slot; false means they
  // stay open, true also covers having no search to close.
  if (!host || MultiPanelSlotOf(host, this) != kSlotFiles) return false;
  if (ask && Views().Ask(this, kMsgCloseSearch, kAskYesNo) != kAnswerYes) return false;
  VolumePanel& v = *volume;
  // Only a search that reports to this panel is stopped; one running for another panel is left
  // alone.
  if (v.search.running && v.search.panel == this) SearchStopPrompt(v.search, this, false);
  windowKind = uint32_t(kPanelKindFileList);
  kind = kPanelKindFileList;
  searchMode = false;
  searchRunning = false;
  searchText[0] = 0;
  rows.listedNode = upFolder;
  ResetRows();
  rows.listedNode = upFolder;
  CreateContent();
  ViewPanelShowContent(this);
  PanelNavigateToItem({0, -1});
  return true;
}

// Adds the item as a new result row and returns false outside search mode. The list's count is
// left alone here; PanelRefreshAfterScan raises it in batches.
bool FilePanelWindow::PanelFindNode(VfsItemId item) {
  if (!searchMode) return false;
  uint8_t element[kItemRefWideSize];
  ItemRefElement(rows, item, 0, element);
  return rows.rows.SegArrayAppend(element, nullptr, 0);
}

bool FilePanelWindow::PanelRefreshAfterScan(bool active) {
  FolderSearch& s = volume->search;
  allResultsFiles = s.found == s.filesFound;
  if (s.summaryChanged) {
    s.summaryChanged = false;
    foundMarkSummary = s.foundMarkSummary;
    fileMarkSummary = s.fileMarkSummary;
    UpdateBadge();
  }
  // While the search is active, new rows wait until a refresh is due; once it has ended, the
  // remainder is shown at once.
  if (s.resultsAdded && (s.refreshDue || !active)) {
    s.resultsAdded = false;
    s.refreshDue = false;
    s.refreshStamp = ClockMs();
    if (auto* list = dynamic_cast<ListView*>(content)) {
      ListSetItemCountEx(list, RowCount(), true);
      ViewRedraw(list);
    }
  }
  // With active false the block above has already cleared resultsAdded, so the running state ends
  // in this same call.
  if (!active && !s.resultsAdded) searchRunning = false;
  return active;
}

}  // namespace zova
