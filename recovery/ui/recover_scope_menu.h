#pragma once
// The Recover dialog's "Change..." menu: the scopes the volume offers for
// the request (the whole tree, the focused folder or item, the current
// folder, the panel's files), each with the source it leads to, and the
// switch to the one chosen.
#include <cstdint>

#include "base/command_ids.h"

namespace zova {

class View;
struct RecoveryOptions;

constexpr int32_t kRecoveryScopeModes = 5;

// Opens the menu below `below`; the choice comes back to owner as
// kCmdRecoverScopeMode + mode.
void RecoverScopeMenu(View* owner, const RecoveryOptions& options, View* below);
// Takes the scope mode and reopens the source with its categories; false
// when it is the scope already or the volume refuses it.
bool RecoverScopeSet(RecoveryOptions& options, int32_t mode);
// The source of the scope in force opened anew (after "marked only"
// changed); false when the volume refuses it.
bool RecoverSourceRefresh(RecoveryOptions& options);

}  // namespace zova
