/*
 * Keeps one process-wide settings record, which the registered key changes and a second callback
 * puts back to its defaults.
 */
#include "fs/fat/scan/fat_scan_settings.h"

#include "base/settings_keys.h"

namespace zova {

FatScanSettings& FatScanSettingsInForce() {
  static FatScanSettings settings;
  return settings;
}

void RegisterFatScanSettings() {
  RegisterSettings("fat_scan",
                   {
                       NumberKey("fatmaxvolumes=%l",
                                 [](int32_t v) {
                                   // Zero and negative values are ignored, so the earlier value
                                   // stays.
                                   if (v > 0) FatScanSettingsInForce().maxVolumes = v;
                                 }),
                   },
                   [] { FatScanSettingsInForce() = FatScanSettings(); });
}

}  // namespace zova
