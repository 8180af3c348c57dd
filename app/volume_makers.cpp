#include "app/volume_open.h"
#include "fs/fat/fat_volume.h"

namespace zova {

// A file system fills its slot with the maker of its volume class when it
// lands.
const VolumeMakers& VolumeMakerTable() {
  static const VolumeMakers makers = [] {
    VolumeMakers m = {};
    m[kFsFat] = FatVolumeCreate;
    m[kFsExfat] = FatVolumeCreate;
    return m;
  }();
  return makers;
}

}  // namespace zova
