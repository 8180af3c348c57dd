#pragma once
// The recovery settings and the defaults of the recovery options, filled by
// the settings loader.
#include <cstdint>

namespace zova {

constexpr int64_t kDefaultSplitFileSize = 4294901760;  // just under 4 GiB, in whole 64-KiB blocks

struct RecoverySettings {
  int32_t maxFolderDepth = 1024;               // "maxrecoverdepth=", above 0
  bool mayBreakBlock = false;                  // "recovermaybreakblock="
  bool substNamesUtf8 = true;                  // "substnamesutf8="
  int64_t splitFileSize = kDefaultSplitFileSize;  // "splitfilesize="
};

RecoverySettings& RecoverySettingsInForce();

}  // namespace zova
