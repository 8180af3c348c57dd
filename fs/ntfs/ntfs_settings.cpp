#include "fs/ntfs/ntfs_settings.h"

namespace zova {

NtfsSettings& NtfsSettingsInForce() {
  static NtfsSettings settings;
  return settings;
}

}  // namespace zova
