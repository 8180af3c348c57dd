#include "scan/fs/fs_scan_settings.h"

namespace zova {

FsScanSettings& FsScanSettingsInForce() {
  static FsScanSettings settings;
  return settings;
}

}  // namespace zova
