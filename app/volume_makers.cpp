#include "app/volume_open.h"
#include "fs/fat/fat_volume.h"
#include "fs/ntfs/ntfs_volume.h"

namespace zova {

// A file system fills its slot with the maker of its volume class when it
// lands.
const VolumeMakers& VolumeMakerTable() {
  static const VolumeMakers makers = [] {
    VolumeMakers m = {};
    m[kFsFat] = FatVolumeCreate;
    m[kFsExfat] = FatVolumeCreate;
    m[kFsNtfs] = MakeNtfsVolume;
    return m;
  }();
  return makers;
}

}  // namespace zova
