#pragma once
// The recovery settings and the defaults of the recovery options, filled
// from the settings file through the keys the layer registers.
#include <cstdint>

namespace zova {

constexpr int64_t kDefaultSplitFileSize = 4294901760;  // just under 4 GiB, in whole 64-KiB blocks

struct RecoverySettings {
  int32_t maxFolderDepth = 1024;               // "maxrecoverdepth=", above 0
  bool mayBreakBlock = false;                  // "recovermaybreakblock="
  bool substNamesUtf8 = true;                  // "substnamesutf8="
  int64_t splitFileSize = kDefaultSplitFileSize;  // "splitfilesize="
  int32_t maxDirRenames = 16;                  // "maxdirrenames="
  int32_t maxFileRenames = 16;                 // "maxfilerenames="
};

RecoverySettings& RecoverySettingsInForce();

// Registers the keys of this record (base/settings_registry.h).
void RegisterRecoverySettings();

}  // namespace zova
