#pragma once
// The action menu behind the progress window's "Action..." button and the
// engine's error questions: abort the run, abandon the directory, skip the
// file, edit the event handler or the device's I/O parameters, or continue
// at another destination.
#include <cstdint>

#include "recovery/recovery_log.h"
#include "recovery/recovery_run.h"

namespace zova {

struct ActionMenuRequest {
  bool allowDirectoryAbort = false;
  bool allowStopItem = false;  // "Skip the file only"
  int32_t stopFlagValue = -1;  // stored in stopItemBad when the item stops; -1 none
  bool ioRequest = false;
  bool offerChangeDestination = false;
  int64_t position = 0;
  LogKind logKind = LogKind::kNone;  // kNone: kind 20
  bool logAsDirectory = false;
};

// True when the caller must stop the current item.
bool RecoveryActionMenu(RecoveryRun& run, const ActionMenuRequest& request);
// The run is abandoned; excluded items are no longer counted.
void RecoveryAbort(RecoveryRun& run);
// The progress window's abort: the menu with the file-level choices while a
// file is copied. True when the menu took an action.
bool RecoverAbortConfirm(RecoveryRun& run);

}  // namespace zova
