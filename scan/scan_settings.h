#pragma once
// The settings of the device scan, filled from the settings file through the
// keys the scan registers.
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
  int32_t scanThreads = 0;                 // "scanthreads=": 0 chosen by the cores, 1 one thread
};

ScanSettings& ScanSettingsInForce();

// A "volumeseachblock=" value (above 0) as the step of every scan: at least
// 4096, else the largest power of two not above it.
int32_t RecalcStepFromSetting(int32_t value);

// Registers the keys of this record (base/settings_registry.h).
void RegisterScanSettings();

}  // namespace zova
