#pragma once
// The settings of the FAT and exFAT modules, filled by the settings loader.
#include <cstdint>

namespace zova {

struct FatSettings {
  int32_t dirEntryAccept = 1;      // "fatdirentryaccept=": which directory entries are taken
  bool invalidDirsToTree = false;  // "fatinvdirtotree="
  bool foundToRoot = true;         // "fatfoundtoroot="
};

FatSettings& FatSettingsInForce();

}  // namespace zova
