/*
 * Keeps the search's settings in one function-local static; the key handlers write into that
 * record, and the reset handler replaces it with a default one.
 */
#include "scan/raw/raw_scan_settings.h"

#include "base/settings_keys.h"

namespace zova {

RawScanSettings& RawScanSettingsInForce() {
  static RawScanSettings settings;
  return settings;
}

void RegisterRawScanSettings() {
  RegisterSettings("scan_raw",
                   {
                       NumberKey("master=", [](int32_t v) { RawScanSettingsInForce().expertMode = v != 0; }),
                       NumberKey("volumeseachblock=%l",
                                 [](int32_t v) {
                                   // Zero or a negative number leaves the step as it was.
                                   if (v > 0) RawScanSettingsInForce().recalcStep = RecalcStepFromSetting(v);
                                 }),
                   },
                   [] { RawScanSettingsInForce() = RawScanSettings(); });
}

}  // namespace zova
