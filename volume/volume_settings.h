#pragma once
// The settings of the volume core, filled from the settings file through the
// keys the core registers.
#include <cstdint>

namespace zova {

constexpr uint32_t kPanelSortFlagsMask = 0x40;  // the only bit "panelsortflags=" sets

struct VolumeSettings {
  bool filesFirst = true;                        // "enumfilesfirst="
  int32_t fileCacheSize = 2048;                  // "filecachesize=", above 2
  uint32_t panelSortFlags = kPanelSortFlagsMask;  // "panelsortflags="
  int32_t debugMainAddMulti = 0;                 // "dbg_fsmain_addmulti="
  bool expertMode = false;                       // "master="
  // The file panels' option "Removed Items to End of List" (not a key).
  bool removedItemsLast = false;
};

VolumeSettings& VolSettings();

// Registers the keys of this record (base/settings_registry.h).
void RegisterVolumeSettings();

}  // namespace zova
