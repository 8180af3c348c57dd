#pragma once
// The Recover command between the volume's request and the summary: the
// Recover dialog (through the front-end hooks), the pre-count, the
// destination's choice and checks, the report, the guarded run of the walk
// and the summary box.
#include <cstdint>

#include "recovery/recovery_front_hooks.h"
#include "recovery/recovery_run.h"

namespace zova {

// The values the Recover dialog offers again at the next command, kept
// while the program runs.
struct RecoveryRemembered {
  bool createReport = false;
  bool substituteNames = false;
  bool utf8Names = true;
  bool splitOn = false;
  int64_t splitSize = 0;
  bool calcInAdvance = true;
  int32_t efsMode = 1;  // portable (Backup) format
};
RecoveryRemembered& RecoveryRememberedInForce();

// The command on the volume's request; false in every case (nothing is
// left for the caller).
bool RecoverFilesCommand(RecoveryOptions& options);

// Counts (or, with fileList, lists) the selection; countLimit 0 counts it
// all, n stops at the n-th file. True when the walk ran to its end or its
// limit and the user did not abort.
bool RecoverPrecount(RecoveryRun& run, bool fileList, bool showSummary, int32_t countLimit);
// A single file is its own count: the pre-count set from its size; false
// for any other source.
bool RecoverSingleFilePrecount(RecoveryRun& run);
// The Recover button: counts what is needed, and refuses a selection with
// nothing to recover. True when the dialog may end.
bool RecoverDialogAccept(RecoveryRun& run);
// The walk of the selection (the operation of the guarded run).
int32_t RecoveryRunBody(RecoveryRun& run);

RecoverySummary RecoverySummaryOf(const RecoveryRun& run, bool recovered, TextArg status);
RecoverySummary RecoverPrecountSummaryOf(const RecoveryRun& run);

}  // namespace zova
