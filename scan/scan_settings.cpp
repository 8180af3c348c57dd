#include "scan/scan_settings.h"

#include "base/settings_keys.h"
#include "base/settings_values.h"

namespace zova {

ScanSettings& ScanSettingsInForce() {
  static ScanSettings settings;
  return settings;
}

namespace {

constexpr int32_t kMinRecalcStep = 4096;

}  // namespace

int32_t RecalcStepFromSetting(int32_t value) {
  return value < kMinRecalcStep ? kMinRecalcStep : FloorPowerOfTwo(value);
}

void RegisterScanSettings() {
  RegisterSettings("scan",
                   {
                       NumberKey("master=", [](int32_t v) { ScanSettingsInForce().expertMode = v != 0; }),
                       LongKey("devscan_except_at=", [](int64_t v) { ScanSettingsInForce().exceptionPosition = v; }),
                       NumberKey("devscan_logcompat=",
                                 [](int32_t v) {
                                   ScanSettingsInForce().logCompat = v != 0;
                                   ScanSettingsInForce().logCompatSecond = v == 2;
                                 }),
                       NumberKey("volumeseachblock=%l",
                                 [](int32_t v) {
                                   if (v > 0) ScanSettingsInForce().recalcStep = RecalcStepFromSetting(v);
                                 }),
                       NumberKey("showvolumesnum=%l", [](int32_t v) { ScanSettingsInForce().volumesShown = v; }),
                       NumberKey("scanthreads=", [](int32_t v) { ScanSettingsInForce().scanThreads = v; }),
                   },
                   [] { ScanSettingsInForce() = ScanSettings(); });
}

}  // namespace zova
