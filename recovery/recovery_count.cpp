/*
 * Counts files, directories and bytes ahead of a recovery. RecoverCountTask first takes the
 * volume's quick totals into run.count.quick, then walks the same source for exact figures in
 * run.precount. The source is the panel's items, a single item or a whole walk, and the files
 * found end up in CountFile. The walk shares run.entry, run.walkItem, the relative path and the
 * depth with the recovery walk, so each level entered must be undone when it is left.
 */
#include <vector>

#include "recovery/recovery_actions.h"
#include "recovery/recovery_copy.h"
#include "recovery/recovery_log.h"
#include "recovery/recovery_options.h"
#include "recovery/recovery_paths.h"
#include "recovery/recovery_progress.h"
#include "recovery/recovery_volume.h"
#include "recovery/recovery_walk.h"

namespace zova {
namespace {

constexpr uint32_t kNotToRecover = 0x8000000;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr int32_t kQuickPollEvery = 4096;

bool IsDirectory(const ItemFileRecord& e) { return e.attributes & kAttrDirectory; }

// The volume's recovery mode for the time of a count.
class RecoveryModeOn {
 public:
  // The destructor switches the mode off again, so it ends with the scope however the count is
  // left.
  explicit RecoveryModeOn(RecoveryVolume& volume) : volume_(volume) { volume_.SetRecoveryMode(true); }
  ~RecoveryModeOn() { volume_.SetRecoveryMode(false); }
  RecoveryModeOn(const RecoveryModeOn&) = delete;
  RecoveryModeOn& operator=(const RecoveryModeOn&) = delete;

 private:
  RecoveryVolume& volume_;
};

void CountFile(RecoveryRun& run, VfsItemId parent) {
  RecoveryCountState& c = run.count;
  // Only a change of parent is counted, not distinct parents: files in A, then in its subfolder B,
  // then in A again give 3. firstParent keeps the very first one.
  if (!(parent == c.currentParent)) {
    if (c.parents == 0) c.firstParent = parent;
    ++c.parents;
    c.currentParent = parent;
  }
  run.precount.totalBytes += RecoverClampSize(run.entry.size);
  ++run.precount.files;
  RecoveryLogTimesAndSize(run, true);
  // With a limit of 2 and limitNeedsBytes, two empty files do not stop the count, but a third of
  // 10 bytes does. The stop goes through the ordinary abort, and limitReached tells it from the
  // user's.
  if (c.countLimit > 0 && run.precount.files >= c.countLimit && (!c.limitNeedsBytes || run.precount.totalBytes > 0)) {
    c.limitReached = true;
    RecoveryAbort(run);
  }
}

// A level being counted: the item of the directory's own level and the
// relative path's length before the directory's name.
struct CountFrame {
  RecoveryWalkItem* levelItem = nullptr;
  size_t pathLength = 0;
  VfsItemId parent;
};

void QuickAdd(RecoveryRun& run, VfsItemId id, bool panelScope) {
  RecoveryCountState& c = run.count;
  // The abort is polled on every 4096th call only.
  if (++c.pollStep % kQuickPollEvery == 0 && RecoverPollAbort(run)) RecoveryAbort(run);
  if (run.aborted) return;
  RecoveryQuickCount n;
  if (!run.volume->QuickCount(id, *run.options, panelScope, n)) {
    c.quick = RecoveryQuickCount{};
    return;
  }
  c.quick.files += n.files;
  c.quick.directories += n.directories;
}

}  // namespace

// With top set, just the entry in run.entry is counted, with *top as its parent. With null the
// tree is walked depth first from run.walkItem, using an explicit stack instead of recursion.
void RecoverCountWalk(RecoveryRun& run, const VfsItemId* top) {
  RecoveryOptions& options = *run.options;
  if (top) {
    if (!IsDirectory(run.entry) && !(run.entry.displayFlags & kNotToRecover)) CountFile(run, *top);
    return;
  }
  std::vector<CountFrame> stack;
  RecoveryWalkItem* item = run.walkItem;
  VfsItemId parent = options.sourceItem;
  while (item || !stack.empty()) {
    // A null item means the level below is finished: path, depth and parent go back to those of
    // the directory's own level. This branch skips the entry tests, so the directory is not
    // entered twice and the walk moves on to its sibling.
    if (!item) {
      const CountFrame frame = stack.back();
      stack.pop_back();
      --run.depth;
      RecoverPathRestore(run, frame.pathLength);
      item = frame.levelItem;
      parent = frame.parent;
    } else if (!(run.entry.displayFlags & kNotToRecover)) {
      if (!IsDirectory(run.entry)) {
        bool failed = false;
        VfsItemId id;
        // The null FileRef has the item checked without one to open it into; only the entry is
        // needed here.
        if (run.volume->WalkCheckItem(options, *item, failed, id, nullptr, run.entry)) CountFile(run, parent);
      } else if (options.directoryWalk && RecoverDepthAllowed(run)) {
        ++run.precount.directories;
        const size_t length = RecoverPathPushName(run, run.entry.name);
        RecoveryLogTimesAndSize(run, false);
        RecoverWalkAdvance(run, *item);
        // Children were found, so their level comes next and the directory waits on the stack.
        // Without children its name is taken off the path at once.
        if (run.walkItem) {
          stack.push_back(CountFrame{item, length, parent});
          ++run.depth;
          parent = run.walkItemId;
          item = run.walkItem;
          continue;
        }
        RecoverPathRestore(run, length);
      }
    }
    if (!run.aborted) RecoverWalkProgress(run, true);
    if (!RecoverWalkNextSibling(run, *item)) {
      // The item serves its whole level and is freed when no sibling is left, which is why
      // run.walkItem is cleared at the end.
      RecoverWalkFreeItem(run, item);
      item = nullptr;
    }
  }
  run.walkItem = nullptr;
}

bool RecoverCountPanelItem(VfsItemId id, RecoveryRun& run) {
  if (VfsItemIsNode(id)) return !run.aborted;
  RecoverResetEntry(run);
  if (run.volume->WalkChild(id, *run.options, false, run.entry)) {
    // The parent is built from the node alone, so neighbouring items of one node count as a single
    // parent.
    const VfsItemId parent{id.node, kVfsNodeItem};
    RecoverCountWalk(run, &parent);
  }
  RecoverWalkProgress(run, true);
  return !run.aborted;
}

bool RecoverQuickCountItem(VfsItemId id, RecoveryRun& run) {
  QuickAdd(run, id, true);
  return !run.aborted;
}

void RecoverQuickCountSource(RecoveryRun& run) { QuickAdd(run, run.options->sourceItem, false); }

void RecoverCountSingleItem(RecoveryRun& run) {
  RecoveryOptions& options = *run.options;
  options.streamFormat = 0;
  if (!run.volume->ReadEntry(options.sourceItem, options.openMode, run.entry, options) || RecoverPollAbort(run) ||
      (run.entry.displayFlags & kNotToRecover))
    return;
  if (!IsDirectory(run.entry)) {
    RecoverCountWalk(run, &options.sourceItem);
    return;
  }
  const size_t length = RecoverPathPushName(run, run.entry.name);
  RecoveryLogTimesAndSize(run, false);
  RecoverWalkStart(run);
  if (run.walkItem) RecoverCountWalk(run, nullptr);
  RecoverPathRestore(run, length);
}

int32_t RecoverCountTask(RecoveryRun& run) {
  RecoveryOptions& options = *run.options;
  run.count.quick = RecoveryQuickCount{};
  run.count.pollStep = 0;
  {
    // The inner block ends the recovery mode before the last poll. run.precount is not cleared
    // here, unlike the quick totals.
    RecoveryModeOn mode(*run.volume);
    if (options.scope == kRecoveryScopePanelFiles) {
      run.volume->ForEachPanelItem(options, [&](VfsItemId id) { return RecoverQuickCountItem(id, run); });
      if (!run.aborted)
        run.volume->ForEachPanelItem(options, [&](VfsItemId id) { return RecoverCountPanelItem(id, run); });
    } else if (RecoverSourceFlags(options)) {
      RecoverQuickCountSource(run);
      if (!run.aborted) RecoverCountSingleItem(run);
    } else {
      RecoverQuickCountSource(run);
      if (!run.aborted) {
        RecoverWalkStart(run);
        if (run.walkItem) RecoverCountWalk(run, nullptr);
      }
    }
  }
  RecoverPollAbort(run);
  // Set after an abort as well: it says that the task has ended, not that the totals are complete.
  run.completed = true;
  return 1;
}

}  // namespace zova
