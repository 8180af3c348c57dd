#pragma once
// The Help command: the help pages are HTML files this text-mode program
// does not show, so it tells where help comes from and offers the About box.
#include <cstdint>

#include "base/command_ids.h"

namespace zova {

// The topic selects nothing here; every caller may pass its own.
void ShowHelp(uint16_t topic);
// The contents page the help folder of the language would open, or an
// empty text when the language has no help folder.
int HelpContentsPath(char16_t* destination, int maximum);

// Asks the help question and returns the dialog's ending command; the
// message box unless a test puts its own.
using HelpAskFn = int32_t (*)();
void SetHelpAsk(HelpAskFn ask);

}  // namespace zova
