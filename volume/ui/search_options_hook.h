#pragma once
// The recovery and search options dialog, which the recovery subsystem's
// user interface provides and the shell hands in at start. Without one no
// search in folders can be set up.
#include "base/msgtext.h"

namespace zova {

class FilePanel;
struct RecoveryOptions;

using SearchOptionsDialogFn = bool (*)(FilePanel* panel, TextArg title, RecoveryOptions& options);
void SetSearchOptionsDialog(SearchOptionsDialogFn dialog);
// False without a dialog, or when the user cancelled.
bool RunSearchOptionsDialog(FilePanel* panel, TextArg title, RecoveryOptions& options);

}  // namespace zova
