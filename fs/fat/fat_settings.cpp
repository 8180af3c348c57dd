/*
 * Keeps one settings record for the whole process and binds the settings file keys to it.
 */
#include "fs/fat/fat_settings.h"

#include "base/settings_keys.h"

namespace zova {

FatSettings& FatSettingsInForce() {
  static FatSettings settings;
  return settings;
}

void RegisterFatSettings() {
  // The reset below assigns defaults into this same static record, so references to its fields
  // stay valid.
  FatSettings& s = FatSettingsInForce();
  RegisterSettings("fs_fat",
                   {
                       NumberKey("fatdirentryaccept=%l", [](int32_t v) { FatSettingsInForce().dirEntryAccept = v; }),
                       FlagKey("fatinvdirtotree=%l", s.invalidDirsToTree),
                       FlagKey("fatfoundtoroot=%l", s.foundToRoot),
                   },
                   [] { FatSettingsInForce() = FatSettings(); });
}

}  // namespace zova
