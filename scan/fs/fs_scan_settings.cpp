/*
 * Holds one process-wide settings object and registers the scan_fs keys that fill it. Each number
 * key hands its value to a small function that writes the shared object; where that function
 * checks the range, a refused value leaves the field as it was. The last argument of the
 * registration puts a default-built object back.
 */
#include "scan/fs/fs_scan_settings.h"

#include <algorithm>

#include "base/settings_keys.h"
#include "base/settings_values.h"

namespace zova {

// The static is built on the first call and the reset assigns into it, so a reference taken
// earlier stays valid.
FsScanSettings& FsScanSettingsInForce() {
  static FsScanSettings settings;
  return settings;
}

namespace {

FsScanSettings& Fs() { return FsScanSettingsInForce(); }

}  // namespace

void RegisterFsScanSettings() {
  RegisterSettings(
      "scan_fs",
      {
          NumberKey("master=", [](int32_t v) { Fs().expertMode = v != 0; }),
          NumberKey("devscan_logcompat=", [](int32_t v) { Fs().logCompat = v != 0; }),
          NumberKey("volumeseachblock=%l",
                    [](int32_t v) {
                      if (v > 0) Fs().recalcStep = RecalcStepFromSetting(v);
                    }),
          NumberKey("ntfsmaxvolumes=%l",
                    [](int32_t v) {
                      if (v > 0) Fs().maxNtfsVolumes = v;
                    }),
          NumberKey("ntfsmaxprocstarts=%l",
                    [](int32_t v) {
                      if (v > 0) Fs().maxNtfsProcStarts = v;
                    }),
          NumberKey("ntfsmaxmftruns=%l",
                    [](int32_t v) {
                      if (v > 0) Fs().maxMftRuns = std::min(v, kMaxMftRunsLimit);
                    }),
          NumberKey("ntfsmaxprocmftruns=%l",
                    [](int32_t v) {
                      if (v > 0) Fs().maxProcMftRuns = std::min(v, kMaxMftRunsLimit);
                    }),
          NumberKey("ntfsmaxindxrecs=%l",
                    [](int32_t v) {
                      // Zero is accepted here, unlike in the limits above.
                      if (v >= 0) Fs().maxIndxRecords = v;
                    }),
          FlagKey("ntfsthoroughsearch=%l", Fs().thoroughSearch),
          NumberKey("ntfsmftshift=%l",
                    [](int32_t v) {
                      // The cap comes before the rounding; zero skips the rounding, as no power of
                      // two lies at or below it.
                      if (v >= 0) Fs().mftShift = v == 0 ? 0 : FloorPowerOfTwo(std::min(v, kMaxMftShift));
                    }),
          NumberKey("ntfsrestrunlen=%l", [](int32_t v) { Fs().restoredRunLength = v; }),
      },
      [] { Fs() = FsScanSettings(); });
}

}  // namespace zova
