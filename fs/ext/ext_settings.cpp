#include "fs/ext/ext_settings.h"

#include "base/settings_keys.h"

namespace zova {

ExtSettings& ExtSettingsInForce() {
  static ExtSettings settings;
  return settings;
}

void RegisterExtSettings() {
  RegisterSettings(
      "fs_ext",
      {
          NumberKey("dbg_fsnoname_addmulti=", [](int32_t v) { ExtSettingsInForce().debugNonameAddMulti = v; }),
          NumberKey("dbg_fsmain_addmulti=", [](int32_t v) { ExtSettingsInForce().debugMainAddMulti = v; }),
      },
      [] { ExtSettingsInForce() = ExtSettings(); });
}

}  // namespace zova
