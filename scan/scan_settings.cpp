#include "scan/scan_settings.h"

namespace zova {

ScanSettings& ScanSettingsInForce() {
  static ScanSettings settings;
  return settings;
}

}  // namespace zova
