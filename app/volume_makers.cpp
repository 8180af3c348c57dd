#include "app/volume_open.h"
#include "fs/apfs/apfs_volume.h"
#include "fs/btrfs/btrfs_volume.h"
#include "fs/ext/ext_volume.h"
#include "fs/fat/fat_volume.h"
#include "fs/hfs/hfs_volume.h"
#include "fs/ntfs/ntfs_volume.h"
#include "fs/refs/refs_volume.h"
#include "volume/raw_signatures_volume.h"

namespace zova {

// A file system fills its slot with the maker of its volume class when it
// lands.
const VolumeMakers& VolumeMakerTable() {
  static const VolumeMakers makers = [] {
    VolumeMakers m = {};
    m[kFsRaw] = MakeRawSignaturesVolume;
    m[kFsFat] = FatVolumeCreate;
    m[kFsExfat] = FatVolumeCreate;
    m[kFsNtfs] = MakeNtfsVolume;
    m[kFsExt] = MakeExtVolume;
    m[kFsHfs] = MakeHfsVolume;
    m[kFsRefs] = MakeRefsVolume;
    m[kFsApfsVolume] = MakeApfsVolume;
    m[kFsBtrfs] = MakeBtrfsVolume;
    return m;
  }();
  return makers;
}

}  // namespace zova
