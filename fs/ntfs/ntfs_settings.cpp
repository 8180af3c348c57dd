#include "fs/ntfs/ntfs_settings.h"

#include "base/settings_keys.h"

namespace zova {

NtfsSettings& NtfsSettingsInForce() {
  static NtfsSettings settings;
  return settings;
}

void RegisterNtfsSettings() {
  RegisterSettings(
      "fs_ntfs",
      {
          NumberKey("dbg_fsmain_addmulti=", [](int32_t v) { NtfsSettingsInForce().debugMainAddMulti = v; }),
          NumberKey("ntfsrestrunlen=%l", [](int32_t v) { NtfsSettingsInForce().restoredRunLength = v; }),
      },
      [] { NtfsSettingsInForce() = NtfsSettings(); });
}

}  // namespace zova
