#pragma once
// The debug switches of the ext and Btrfs modules, filled from the settings
// file through the keys the modules register.
#include <cstdint>

namespace zova {

struct ExtSettings {
  int32_t debugNonameAddMulti = 0;  // "dbg_fsnoname_addmulti="
  int32_t debugMainAddMulti = 0;    // "dbg_fsmain_addmulti="
};

ExtSettings& ExtSettingsInForce();

// Registers the keys of this record (base/settings_registry.h).
void RegisterExtSettings();

}  // namespace zova
