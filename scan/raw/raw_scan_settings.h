#pragma once
// The settings of the raw signature search, filled from the settings file
// through the keys the search registers.
#include <cstdint>

#include "scan/scan_settings.h"

namespace zova {

struct RawScanSettings {
  int32_t recalcStep = kDefaultRecalcStep;  // "volumeseachblock="
  bool expertMode = false;                  // "master="
};

RawScanSettings& RawScanSettingsInForce();

// Registers the keys of this record (base/settings_registry.h).
void RegisterRawScanSettings();

}  // namespace zova
