/*
 * Walks the selected part of the volume depth first and hands each file to the copying code. A
 * single item starts in RecoverSingleItem, which for a directory calls RecoverWalkStart to get the
 * first child and then RecoverWalkLevel for the rest; panel files come one at a time through
 * RecoverPanelItem. The steps share the run: its entry, walk item, id and flags describe the
 * current position and are overwritten by each advance, so a directory's own values are kept in a
 * DirectoryFrame. Entering a directory lengthens the run's paths, and leaving it must shorten them
 * again before its sibling is read.
 */
#include "recovery/recovery_walk.h"

#include <vector>

#include "recovery/lrename_bat.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_output.h"
#include "recovery/recovery_paths.h"
#include "recovery/recovery_progress.h"
#include "recovery/recovery_settings.h"
#include "recovery/recovery_volume.h"

namespace zova {
namespace {

// Tested against displayFlags. An item with this bit is passed over without a log row or a change
// to the totals, and a directory with it is not descended into.
constexpr uint32_t kNotToRecover = 0x8000000;
constexpr uint32_t kAttrDirectory = 0x10;

bool IsDirectory(const ItemFileRecord& e) { return e.attributes & kAttrDirectory; }

void LogDirectory(RecoveryRun& run, LogKind kind, int32_t status) {
  RecoveryLogWriteAction(run, false, kind, nullptr, 0, 0, 0, status);
}

// A directory being walked: its parent level's item, its entry and what
// entering it did.
struct DirectoryFrame {
  // The frame holds this item while the level below is walked. Afterwards the walk asks it for the
  // next sibling, and frees it when there is none.
  RecoveryWalkItem* levelItem = nullptr;  // the item of the level the directory belongs to
  // A copy, because the children overwrite run.entry before the directory's attributes are set.
  ItemFileRecord kept;
  VfsItemId id;
  // Copied from run.walkFlags, which the next advance resets.
  RecoveryWalkFlags flags;
  // Set by RecoverEnterDirectory; without it LeaveDirectory sets no attributes.
  bool created = false;
};

// Below an abandoned directory: nothing is made or read any more, yet every
// file and folder left out is named and counted.
bool Abandoned(const RecoveryRun& run) { return run.dirAbortLevel != 0 && !run.aborted; }

void SkipAbandonedFile(RecoveryRun& run) {
  RecoverLogSkippedRow(run);
  ++run.totals.filesSkipped;
  ++run.totals.filesProcessed;
}

// A directory left while its recovery is abandoned (the abandoned one
// included, its separator still on the path) was not recovered.
void CountAbandonedDirectory(RecoveryRun& run) {
  // Has to run before LeaveDirectory drops the separator. With a dirAbortLevel of 4 the path
  // "a\b\" has 4 units and counts, while "a\b" would have only 3 and the abandoned directory
  // itself would be missed.
  if (Abandoned(run) && run.wide.rel.size() >= size_t(run.dirAbortLevel)) ++run.totals.directoriesSkipped;
}

void RecoverFile(RecoveryRun& run, RecoveryWalkItem& item) {
  if (Abandoned(run)) return SkipAbandonedFile(run);
  run.inFile = true;
  run.stopItem = false;
  // Set before the item is opened, since RecoverItemDone adds it to the bytes done even when
  // opening fails.
  run.entrySize = RecoverClampSize(run.entry.size);
  // The mark is toggled only after both opening and recovery succeeded, so a file that failed
  // keeps its mark for another run.
  if (RecoverOpenWalkItem(run, item) && RecoverItem(run) && run.markedOnly)
    run.volume->SelectItem(run.walkItemId, kRecoverySelectToggle);
  RecoverItemDone(run);
  run.inFile = false;
}

// Steps after a directory's contents (or instead of them): its separator
// removed, its attributes and rename entry, the paths back at the parent.
void LeaveDirectory(RecoveryRun& run, const DirectoryFrame& frame) {
  RecoverPathPopChar(run);
  uint32_t attributes = 0;
  // The attributes come from the kept copy; after a walk run.entry describes something from below
  // this directory.
  if (frame.created) {
    RecoverSetDirAttributes(run, frame.kept.attributes);
    attributes = frame.kept.attributes;
  }
  // A directory nothing was written into was never made: the rename batch
  // file must not name it.
  if (frame.created || run.narrow.created >= run.narrow.rel.size()) RecoverLrenameDirEntry(run, attributes);
}

void BackToParent(RecoveryRun& run) {
  RecoverPathToParent(run);
  // The abandonment ends once the path is shorter than its level: at level 4, going back to a path
  // of 2 units clears it, so the siblings of the abandoned directory are recovered normally.
  if (size_t(run.dirAbortLevel) > run.wide.rel.size()) run.dirAbortLevel = 0;
  // The created lengths tell how much of each path exists at the destination. Left longer than the
  // path, they would make the next sibling look as if it had already been made.
  run.narrow.created = std::min(run.narrow.created, run.narrow.rel.size());
  run.wide.created = std::min(run.wide.created, run.wide.rel.size());
}

// What the walk reported about a directory whose contents were walked.
void AfterContents(RecoveryRun& run, const RecoveryWalkFlags& flags) {
  if (run.dirAbortLevel != 0 || run.aborted || !flags.incomplete) return;
  LogDirectory(run, LogKind::kDirectoryAborted, 0);
  ++run.totals.incompleteDirectories;
}

// A directory without a first child.
void EmptyDirectory(RecoveryRun& run, const DirectoryFrame& frame) {
  // Here the missing child comes from an abort, which says nothing about the directory being
  // empty.
  if (run.walkDone) return;
  // An unreadable directory returns early and keeps its mark; an incomplete one is counted and
  // still reaches the mark step below.
  if (frame.flags.unreadable) {
    LogDirectory(run, LogKind::kDirectoryAborted, 0);
    ++run.options->excluded.dirsFailed;
    return;
  }
  if (frame.flags.incomplete) {
    LogDirectory(run, LogKind::kDirectoryAborted, 0);
    ++run.totals.incompleteDirectories;
  }
  if (run.options->clearExcludedMarks || (run.options->dirsWithoutFiles && run.markedOnly))
    run.volume->SelectItem(frame.id, kRecoverySelectToggle);
}

// Steps a to e of a directory: its name on the paths and entered. False
// when its contents are not to be walked; frame.levelItem is null when
// the paths were not extended at all.
enum class Entered : uint8_t { kNotAppended, kNotEntered, kLeaveOnly, kWalk };

// The result tells the caller how much to undo: nothing for kNotAppended, BackToParent for
// kNotEntered, and LeaveDirectory followed by BackToParent for kLeaveOnly and kWalk.
Entered EnterDirectory(RecoveryRun& run, DirectoryFrame& frame) {
  LogDirectory(run, LogKind::kDirectoryStart, 0);
  RecoverAppendName(run, nullptr, true);
  if (!run.pathValid) {
    ++run.totals.directoriesSkipped;
    return Entered::kNotAppended;
  }
  RecoverPathPushSeparator(run);
  if (!run.pathValid) {
    LogDirectory(run, LogKind::kPathTooLong, 1);
    ++run.totals.directoriesSkipped;
    return Entered::kNotEntered;
  }
  // In an abandoned branch the directory is not made, but the walk still goes through it so that
  // its contents are counted as skipped.
  if (!Abandoned(run) && !RecoverEnterDirectory(run, frame.created)) {
    // Removed here because LeaveDirectory, which otherwise drops the separator, does not run for
    // kNotEntered.
    RecoverPathPopChar(run);
    ++run.totals.directoriesSkipped;
    return Entered::kNotEntered;
  }
  frame.kept = run.entry;
  // At the limit the directory itself is still finished by LeaveDirectory; its contents are not
  // visited.
  if (!RecoverDepthAllowed(run)) {
    LogDirectory(run, LogKind::kPathTooLong, 1);
    ++run.totals.directoriesSkipped;
    return Entered::kLeaveOnly;
  }
  return Entered::kWalk;
}

}  // namespace

// The depth grows by one for each directory descended into. With a limit of 3, a directory met at
// depth 2 is walked and one met at depth 3 is not.
bool RecoverDepthAllowed(const RecoveryRun& run) { return run.depth < RecoverySettingsInForce().maxFolderDepth; }

void RecoverWalkFreeItem(RecoveryRun& run, RecoveryWalkItem* item) {
  if (item) run.volume->FreeWalkItem(item);
}

void RecoverWalkStart(RecoveryRun& run) {
  run.walkFlags = RecoveryWalkFlags{};
  RecoveryWalkItem* item = run.volume->WalkEntry(*run.options, run.entry, run.walkFlags);
  if (run.walkFlags.abortRequested && run.progress) run.progress->RequestAbort();
  run.walkDone = RecoverPollAbort(run) || run.aborted;
  // An item received together with an abort is not going to be walked, so it is freed here and
  // counted as a skipped directory.
  if (run.walkDone && item) {
    ++run.totals.directoriesSkipped;
    RecoverWalkFreeItem(run, item);
    item = nullptr;
  }
  run.walkItem = item;
  if (item) run.count.currentParent = run.options->sourceItem;
}

void RecoverWalkAdvance(RecoveryRun& run, RecoveryWalkItem& item) {
  // Cleared first, so that the early return leaves no old item that the caller would take for a
  // child.
  run.walkItem = nullptr;
  if (run.aborted) {
    run.walkDone = true;
    return;
  }
  RecoverWalkProgress(run, false);
  run.walkFlags = RecoveryWalkFlags{};
  VfsItemId id;
  // Fills run.entry with the first child, so callers copy the directory's entry beforehand.
  RecoveryWalkItem* child = run.volume->WalkNext(item, run.entry, run.walkFlags, id);
  if (run.walkFlags.abortRequested && run.progress) run.progress->RequestAbort();
  run.walkDone = RecoverPollAbort(run) || run.aborted;
  if (run.walkDone && child) {
    ++run.totals.directoriesSkipped;
    RecoverWalkFreeItem(run, child);
    child = nullptr;
  }
  run.walkItem = child;
  run.walkItemId = id;
}

bool RecoverWalkNextSibling(RecoveryRun& run, RecoveryWalkItem& item) {
  // Returning false on an abort makes RecoverWalkLevel end level after level, which frees the held
  // items and restores the paths.
  if (run.aborted) return false;
  return run.volume->NextItem(item, run.entry);
}

// Needs run.walkItem and run.entry set to the level's first item, and takes over that item. For a
// directory A holding file f, followed by file g: A is pushed, f is recovered, the level ends, A
// is popped and left, and its item then moves on to g.
void RecoverWalkLevel(RecoveryRun& run) {
  std::vector<DirectoryFrame> stack;
  RecoveryWalkItem* item = run.walkItem;
  run.inFile = false;
  while (item || !stack.empty()) {
    if (!item) {
      // A level ended: back in the directory that held it.
      DirectoryFrame frame = std::move(stack.back());
      stack.pop_back();
      AfterContents(run, frame.flags);
      --run.depth;
      CountAbandonedDirectory(run);
      LeaveDirectory(run, frame);
      BackToParent(run);
      ++run.totals.directoriesDone;
      // The directory is finished, so control falls through to the sibling step and does not enter
      // it again.
      item = frame.levelItem;
    } else if (!(run.entry.displayFlags & kNotToRecover)) {
      if (!IsDirectory(run.entry)) {
        RecoverFile(run, *item);
      } else if (run.options->directoryWalk) {
        DirectoryFrame frame;
        frame.levelItem = item;
        const Entered entered = EnterDirectory(run, frame);
        if (entered == Entered::kWalk) {
          RecoverWalkAdvance(run, *item);
          frame.flags = run.walkFlags;
          frame.id = run.walkItemId;
          // With a child, the sibling step is bypassed by the continue, because run.entry already
          // holds the child to be handled next.
          if (run.walkItem) {
            ++run.depth;
            stack.push_back(frame);
            item = run.walkItem;
            continue;
          }
          // No frame was pushed and the depth is unchanged, so the directory is finished in place.
          EmptyDirectory(run, frame);
        }
        if (entered == Entered::kWalk || entered == Entered::kLeaveOnly) {
          CountAbandonedDirectory(run);
          LeaveDirectory(run, frame);
        }
        if (entered != Entered::kNotAppended) BackToParent(run);
        ++run.totals.directoriesDone;
      }
    }
    if (!run.aborted) RecoverWalkProgress(run, false);
    if (!RecoverWalkNextSibling(run, *item)) {
      RecoverWalkFreeItem(run, item);
      item = nullptr;
    }
  }
  run.walkItem = nullptr;
}

void RecoverSingleItem(RecoveryRun& run) {
  RecoveryOptions& options = *run.options;
  options.streamFormat = 0;
  run.entry = options.sourceEntry;
  if (!IsDirectory(run.entry)) {
    run.inFile = true;
    run.stopItem = false;
    run.entrySize = RecoverClampSize(run.entry.size);
    for (;;) {
      // A failed read, an entry that turns out to be a directory and a failed size check all lead
      // to the same question; only a retry repeats the loop.
      if (run.volume->ReadEntry(options.sourceItem, options.openMode, run.entry, options) && !IsDirectory(run.entry) &&
          RecoverItemSize(run, true))
        break;
      if (RecoverReadErrorEvent(run, 0, 0, kFsNotMapped, -1) != RecoveryAction::kRetry) return;
    }
    if (RecoverItem(run) && run.markedOnly) run.volume->SelectItem(options.sourceItem, kRecoverySelectToggle);
    RecoverItemDone(run);
    run.inFile = false;
    return;
  }
  if (run.entry.displayFlags & kNotToRecover) return;
  // Put back at the end, so that the lengths are as they were before this directory whatever was
  // made below it.
  const size_t narrowCreated = run.narrow.created, wideCreated = run.wide.created;
  DirectoryFrame frame;
  LogDirectory(run, LogKind::kDirectoryStart, 0);
  RecoverAppendName(run, nullptr, true);
  if (!run.pathValid) {
    ++run.totals.directoriesSkipped;
    ++run.totals.directoriesDone;
    return;
  }
  RecoverPathPushSeparator(run);
  bool entered = run.pathValid;
  if (!entered) LogDirectory(run, LogKind::kPathTooLong, 1);
  if (entered && !RecoverEnterDirectory(run, frame.created)) {
    RecoverPathPopChar(run);
    entered = false;
  }
  if (entered) {
    frame.kept = run.entry;
    RecoverWalkStart(run);
    // Copied now, because advances within RecoverWalkLevel reset the run's flags.
    frame.flags = run.walkFlags;
    frame.id = options.sourceItem;
    if (run.walkItem) {
      RecoverWalkLevel(run);
      // This directory is not on the level's stack, so what the walk reported about it is handled
      // here.
      AfterContents(run, frame.flags);
    } else {
      EmptyDirectory(run, frame);
    }
    CountAbandonedDirectory(run);
    LeaveDirectory(run, frame);
  } else {
    ++run.totals.directoriesSkipped;
  }
  BackToParent(run);
  run.narrow.created = narrowCreated;
  run.wide.created = wideCreated;
  ++run.totals.directoriesDone;
}

// Node ids, directories and excluded items are passed over and still return true, so that the
// panel goes on; only an abort stops it.
bool RecoverPanelItem(VfsItemId id, RecoveryRun& run) {
  if (VfsItemIsNode(id)) return !run.aborted;
  RecoverResetEntry(run);
  run.inFile = true;
  run.stopItem = false;
  // The entry is read without opening the data, so an item that fails the checks is not opened.
  if (run.volume->WalkChild(id, *run.options, false, run.entry) && !IsDirectory(run.entry) &&
      !(run.entry.displayFlags & kNotToRecover)) {
    RecoverWalkProgress(run, true);
    run.entrySize = RecoverClampSize(run.entry.size);
    if (RecoverOpenItemById(run, id) && RecoverItem(run) && run.markedOnly)
      run.volume->SelectItem(id, kRecoverySelectToggle);
    RecoverItemDone(run);
  }
  run.inFile = false;
  return !run.aborted;
}

void RecoverReportUnread(RecoveryRun& run) {
  if (run.aborted) return;
  for (const UnreadItem& item : run.volume->UnreadItems()) {
    // One list element can stand for several records, so the total adds its count and not 1.
    run.totals.unreadRecords += item.count;
    RecoveryLogUnreadItem(run, item);
  }
}

}  // namespace zova
