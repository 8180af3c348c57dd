#include "volume/volume_settings.h"

namespace zova {

VolumeSettings& VolSettings() {
  static VolumeSettings settings;
  return settings;
}

}  // namespace zova
