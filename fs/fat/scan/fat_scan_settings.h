#pragma once
// The settings of the FAT scanner, filled from the settings file through
// the keys it registers.
#include <cstdint>

namespace zova {

struct FatScanSettings {
  int32_t maxVolumes = 1024;  // "fatmaxvolumes="
};

FatScanSettings& FatScanSettingsInForce();

// Registers the keys of this record (base/settings_registry.h).
void RegisterFatScanSettings();

}  // namespace zova
