#pragma once
// The settings of the NTFS module, filled from the settings file through the
// keys the module registers.
#include <cstdint>

namespace zova {

struct NtfsSettings {
  int32_t restoredRunLength = 4;  // "ntfsrestrunlen="
  int32_t debugMainAddMulti = 0;  // "dbg_fsmain_addmulti="
};

NtfsSettings& NtfsSettingsInForce();

// Registers the keys of this record (base/settings_registry.h).
void RegisterNtfsSettings();

}  // namespace zova
