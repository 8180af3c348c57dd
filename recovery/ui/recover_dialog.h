#pragma once
// The Recover dialog: the scope and source (with "Change..." for the other
// scopes), the file categories, the size of the selection once counted, the
// destination, the filters, and the switches of the run (report, name
// substitution, splitting, encrypted files, counting in advance) with the
// device's I/O parameters and the event handler. "List, Size..." counts or
// lists what the choices shown select, or ends with the sector list; the
// Recover button works from the first page. Ctrl+S skips the destination
// check; editing the destination brings the check back.
#include <string>

namespace zova {

struct RecoveryRun;

// The ending command (kRecoverDialogRecover or kRecoverDialogCancel); the
// run's options take the choices when it ends with Recover.
int32_t RecoverDialogRun(RecoveryRun& run, std::u16string& destination);

}  // namespace zova
