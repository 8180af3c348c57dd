#pragma once
// The options of Search for Files: what a search in folders does with the
// items it finds, and the name masks they must match.
#include "base/msgtext.h"

namespace zova {

class FilePanel;
struct RecoveryOptions;

// True when the user confirmed; the options record takes the choices.
bool RecoverOptionsDialogRun(FilePanel* panel, TextArg title, RecoveryOptions& options);

}  // namespace zova
