#pragma once
// The settings of the NTFS module, filled by the settings loader at start.
#include <cstdint>

namespace zova {

struct NtfsSettings {
  int32_t restoredRunLength = 4;  // "ntfsrestrunlen="
  int32_t debugMainAddMulti = 0;  // "dbg_fsmain_addmulti="
};

NtfsSettings& NtfsSettingsInForce();

}  // namespace zova
