#include "fs/fat/fat_reader_nav.h"
#include "fs/fat/fat_volume_base.h"
#include "volume/volume_description.h"

namespace zova {

bool FatVolumeBase::VfsDescribeVolume(VolumeDescription& out) {
  const FatParams& p = fat.params;
  out = VolumeDescriptionFrom(*this, p.primaryVerdict, p.backupVerdict, p.backupPosition);
  out.bytesPerSector = int32_t(p.bytesPerSector);
  out.start = p.volumeStart;
  if (p.fatType == kFatTypeExfat) {
    out.recordView = kExfatViewBoot;
  } else if (p.fatType == kFatType32) {
    out.fsName = "FAT32";
    out.recordView = kFatViewBoot32;
  } else {
    out.fsName = "FAT";
    out.recordView = kFatViewBoot16;
  }
  out.verifyVerdicts = {p.volumeInfoWord, 0};
  out.params = &p;
  out.paramsSize = sizeof(FatParams);
  return true;
}

}  // namespace zova
