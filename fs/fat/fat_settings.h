#pragma once
// The settings of the FAT and exFAT modules, filled from the settings file
// through the keys the modules register.
#include <cstdint>

namespace zova {

struct FatSettings {
  int32_t dirEntryAccept = 1;      // "fatdirentryaccept=": which directory entries are taken
  bool invalidDirsToTree = false;  // "fatinvdirtotree="
  bool foundToRoot = true;         // "fatfoundtoroot="
};

FatSettings& FatSettingsInForce();

// Registers the keys of this record (base/settings_registry.h).
void RegisterFatSettings();

}  // namespace zova
