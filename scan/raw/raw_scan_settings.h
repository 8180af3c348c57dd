#pragma once
// The settings of the raw signature search, filled by the settings loader.
#include <cstdint>

#include "scan/scan_settings.h"

namespace zova {

struct RawScanSettings {
  int32_t recalcStep = kDefaultRecalcStep;  // "volumeseachblock="
  bool expertMode = false;                  // "master="
};

RawScanSettings& RawScanSettingsInForce();

}  // namespace zova
