#include "recovery/recovery_settings.h"

#include "base/settings_keys.h"

namespace zova {

RecoverySettings& RecoverySettingsInForce() {
  static RecoverySettings settings;
  return settings;
}

void RegisterRecoverySettings() {
  RecoverySettings& s = RecoverySettingsInForce();
  RegisterSettings("recovery",
                   {
                       FlagKey("substnamesutf8=%l", s.substNamesUtf8),
                       LongKey("splitfilesize=%I", [](int64_t v) { RecoverySettingsInForce().splitFileSize = v; }),
                       NumberKey("maxrecoverdepth=%l",
                                 [](int32_t v) {
                                   if (v > 0) RecoverySettingsInForce().maxFolderDepth = v;
                                 }),
                       FlagKey("recovermaybreakblock=%l", s.mayBreakBlock),
                       NumberKey("maxdirrenames=%l", [](int32_t v) { RecoverySettingsInForce().maxDirRenames = v; }),
                       NumberKey("maxfilerenames=%l", [](int32_t v) { RecoverySettingsInForce().maxFileRenames = v; }),
                   },
                   [] { RecoverySettingsInForce() = RecoverySettings(); });
}

}  // namespace zova
