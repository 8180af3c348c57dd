#pragma once
// The recovery's walk over the volume's selection: one item, a marked or
// whole directory tree, or the files of a panel; the counting walk that
// estimates the selection first; the depth limit; abandoned and incomplete
// directories; and the progress texts. The walk keeps its own stack, so
// that no depth of a damaged tree can exhaust the program's.
#include <cstdint>

#include "recovery/recovery_run.h"

namespace zova {

// Recovery.
void RecoverWalkStart(RecoveryRun& run);
// The items of the level at the run's walk item, and everything below.
void RecoverWalkLevel(RecoveryRun& run);
// Moves the walk into the current directory (the run's walk item becomes
// its first child, or null).
void RecoverWalkAdvance(RecoveryRun& run, RecoveryWalkItem& item);
bool RecoverWalkNextSibling(RecoveryRun& run, RecoveryWalkItem& item);
void RecoverWalkFreeItem(RecoveryRun& run, RecoveryWalkItem* item);
bool RecoverDepthAllowed(const RecoveryRun& run);
void RecoverSingleItem(RecoveryRun& run);
// One item of the panel; false stops the panel's walk.
bool RecoverPanelItem(VfsItemId id, RecoveryRun& run);
// The records the volume could not read, counted and named in the report:
// whatever they held is in no folder the walk visits.
void RecoverReportUnread(RecoveryRun& run);

// Counting.
int32_t RecoverCountTask(RecoveryRun& run);
// The level at the run's walk item, or the single top-level item.
void RecoverCountWalk(RecoveryRun& run, const VfsItemId* top);
bool RecoverCountPanelItem(VfsItemId id, RecoveryRun& run);
bool RecoverQuickCountItem(VfsItemId id, RecoveryRun& run);
void RecoverCountSingleItem(RecoveryRun& run);
void RecoverQuickCountSource(RecoveryRun& run);

// Progress.
void RecoverCopyProgress(RecoveryRun& run, bool written, int64_t size, int64_t position);
void RecoverWalkProgress(RecoveryRun& run, bool showName);
// Shows the directory and, when directories without files are wanted,
// makes it now; false when that failed.
bool RecoverEnterDirectory(RecoveryRun& run, bool& created);
void RecoverItemDone(RecoveryRun& run);
int32_t RecoverOverallPercent(const RecoveryRun& run, int64_t size, int64_t position);

}  // namespace zova
