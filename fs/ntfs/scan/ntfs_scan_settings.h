#pragma once
// The settings of the NTFS scanner and the NTFS Search, filled from the
// settings file through the keys they register.
#include <cstdint>

namespace zova {

constexpr int32_t kMaxMftRunsLimit = 16777215;
constexpr int32_t kMaxMftShift = 512;

struct NtfsScanSettings {
  int32_t maxNtfsVolumes = 1024;        // "ntfsmaxvolumes="
  int32_t maxNtfsProcStarts = 1024;     // "ntfsmaxprocstarts="
  int32_t maxMftRuns = 1048576;         // "ntfsmaxmftruns=", at most 16777215
  int32_t maxProcMftRuns = 32767;       // "ntfsmaxprocmftruns=", at most 16777215
  int32_t maxIndxRecords = 0;           // "ntfsmaxindxrecs="
  bool thoroughSearch = true;           // "ntfsthoroughsearch="
  int32_t mftShift = 4;                 // "ntfsmftshift=": 0 or a power of two up to 512
  int32_t restoredRunLength = 4;        // "ntfsrestrunlen="
};

NtfsScanSettings& NtfsScanSettingsInForce();

// Registers the keys of this record (base/settings_registry.h).
void RegisterNtfsScanSettings();

}  // namespace zova
