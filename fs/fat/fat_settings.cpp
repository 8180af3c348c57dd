#include "fs/fat/fat_settings.h"

namespace zova {

FatSettings& FatSettingsInForce() {
  static FatSettings settings;
  return settings;
}

}  // namespace zova
