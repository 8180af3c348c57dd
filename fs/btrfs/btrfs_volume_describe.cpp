#include "fs/btrfs/btrfs_nav.h"
#include "fs/btrfs/btrfs_volume.h"
#include "volume/volume_description.h"

namespace zova {

bool BtrfsVolume::VfsDescribeVolume(VolumeDescription& out) {
  const BtrfsParams& p = reader_.params;
  // The superblock copies lie at fixed places; none is named as the backup.
  out = VolumeDescriptionFrom(*this, p.primaryVerdict, p.backupVerdict, 0);
  out.recordView = kBtrfsViewSuperblock;
  out.verifyVerdicts = {uint32_t(p.firstVerifyVerdict), uint32_t(p.secondVerifyVerdict)};
  out.params = &p;
  out.paramsSize = sizeof(BtrfsParams);
  return true;
}

}  // namespace zova
