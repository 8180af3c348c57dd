#include "fs/ntfs/scan/ntfs_scan_settings.h"

#include <algorithm>

#include "base/settings_keys.h"
#include "base/settings_values.h"

namespace zova {

NtfsScanSettings& NtfsScanSettingsInForce() {
  static NtfsScanSettings settings;
  return settings;
}

namespace {

NtfsScanSettings& Ntfs() { return NtfsScanSettingsInForce(); }

}  // namespace

void RegisterNtfsScanSettings() {
  RegisterSettings(
      "ntfs_scan",
      {
          NumberKey("ntfsmaxvolumes=%l",
                    [](int32_t v) {
                      if (v > 0) Ntfs().maxNtfsVolumes = v;
                    }),
          NumberKey("ntfsmaxprocstarts=%l",
                    [](int32_t v) {
                      if (v > 0) Ntfs().maxNtfsProcStarts = v;
                    }),
          NumberKey("ntfsmaxmftruns=%l",
                    [](int32_t v) {
                      if (v > 0) Ntfs().maxMftRuns = std::min(v, kMaxMftRunsLimit);
                    }),
          NumberKey("ntfsmaxprocmftruns=%l",
                    [](int32_t v) {
                      if (v > 0) Ntfs().maxProcMftRuns = std::min(v, kMaxMftRunsLimit);
                    }),
          NumberKey("ntfsmaxindxrecs=%l",
                    [](int32_t v) {
                      if (v >= 0) Ntfs().maxIndxRecords = v;
                    }),
          FlagKey("ntfsthoroughsearch=%l", Ntfs().thoroughSearch),
          NumberKey("ntfsmftshift=%l",
                    [](int32_t v) {
                      if (v >= 0) Ntfs().mftShift = v == 0 ? 0 : FloorPowerOfTwo(std::min(v, kMaxMftShift));
                    }),
          NumberKey("ntfsrestrunlen=%l", [](int32_t v) { Ntfs().restoredRunLength = v; }),
      },
      [] { Ntfs() = NtfsScanSettings(); });
}

}  // namespace zova
