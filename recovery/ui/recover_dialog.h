#pragma once
// The Recover dialog: the scope and source, the file categories, the
// destination, and the switches of the run (report, name substitution,
// splitting, counting in advance). Ctrl+S skips the destination check;
// editing the destination brings the check back.
#include <string>

namespace zova {

struct RecoveryRun;

// The ending command (kRecoverDialogRecover or kRecoverDialogCancel); the
// run's options take the choices when it ends with Recover.
int32_t RecoverDialogRun(RecoveryRun& run, std::u16string& destination);

}  // namespace zova
