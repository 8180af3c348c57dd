/*
 * Fills the part of a VolumeDescription that is common to every file system from the open volume
 * and the caller's verdicts. Fields it does not set keep their defaults.
 */
#include "volume/volume_description.h"

#include "volume/reader.h"
#include "volume/vfs_tree.h"

namespace zova {

VolumeDescription VolumeDescriptionFrom(VfsTree& volume, CopyState primary, CopyState backup,
                                        int64_t backupPosition) {
  VolumeDescription d;
  d.fsType = volume.fsType;
  // Without a reader the sector size is reported as 0.
  d.bytesPerSector = volume.reader ? volume.reader->deviceSectorSize : 0;
  d.primaryVerdict = primary;
  d.backupVerdict = backup;
  const ByteSpan extent = VfsReaderVolumeExtent(volume, false);
  d.start = extent.start;
  d.size = extent.size;
  d.backupPosition = backupPosition;
  return d;
}

}  // namespace zova
