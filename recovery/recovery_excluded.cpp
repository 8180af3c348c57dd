/*
 * Sorts an item first by directory or file, then by whether it failed to open. The read counters
 * are parts of the dirs and files counters, not additions to them, and without a volume an item
 * counts as a file.
 */
#include "recovery/recovery_excluded.h"

#include "volume/fs_volume.h"
#include "volume/vfs_marks.h"

namespace zova {
namespace {

// A node, or a listing entry standing for a linked folder.
bool IsDirectoryItem(const FsVolume& volume, VfsItemId item) {
  if (VfsItemIsNode(item)) return true;
  if (!volume.InRange(item.node)) return false;
  const VfsEntryList& entries = volume.Row(item.node).entries;
  // An entry number past the end of the list makes the item a plain file.
  return item.entry < entries.Count() && (entries.At(item.entry).word & kVfsEntryLinked);
}

}  // namespace

void ExcludedItemHook(RecoveryOptions& options, VfsItemId item, bool failedToOpen, bool wasRead) {
  if (!failedToOpen && options.clearExcludedMarks && options.volume)
    VfsSelectItem(*options.volume, item, VfsMarkMode::Unmark);
  ExcludedCounters& x = options.excluded;
  if (options.volume && IsDirectoryItem(*options.volume, item)) {
    if (failedToOpen) {
      ++x.dirsFailed;
    } else {
      ++x.dirs;
      if (wasRead) ++x.dirsRead;
    }
  } else if (failedToOpen) {
    ++x.filesFailed;
  } else {
    ++x.files;
    if (wasRead) ++x.filesRead;
  }
}

}  // namespace zova
