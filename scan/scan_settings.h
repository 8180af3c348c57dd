#pragma once
// The settings of the device scan, filled by the settings loader.
#include <cstdint>

namespace zova {

constexpr int32_t kDefaultRecalcStep = 4194304;

struct ScanSettings {
  int64_t exceptionPosition = 0;           // "devscan_except_at="
  bool logCompat = false;                  // "devscan_logcompat=" not 0
  bool logCompatSecond = false;            // "devscan_logcompat=2"
  int32_t volumesShown = 2048;             // "showvolumesnum="
  int32_t recalcStep = kDefaultRecalcStep;  // "volumeseachblock="
  bool expertMode = false;                 // "master="
};

ScanSettings& ScanSettingsInForce();

}  // namespace zova
