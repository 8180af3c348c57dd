#include "fs/ext/ext_volume.h"
#include "volume/volume_description.h"

namespace zova {

bool ExtVolume::VfsDescribeVolume(VolumeDescription& out) {
  const ExtParams& p = reader_.params();
  out = VolumeDescriptionFrom(*this, p.primaryVerdict, p.backupVerdict, p.backupPosition);
  out.recordView = kExtViewSuperblock;
  out.verifyVerdicts = {uint32_t(reader_.verifyVerdict), 0};
  out.params = &p;
  out.paramsSize = sizeof(ExtParams);
  return true;
}

}  // namespace zova
