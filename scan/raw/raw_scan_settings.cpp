#include "scan/raw/raw_scan_settings.h"

namespace zova {

RawScanSettings& RawScanSettingsInForce() {
  static RawScanSettings settings;
  return settings;
}

}  // namespace zova
