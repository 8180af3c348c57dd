// An APFS volume record from a container candidate of the APFS scanner,
// asked for through the volume core's view of the scanner: the container's
// start and block size, the object-map tree root named directly (there is
// no object-map object to read it from) and the file-system tree's root id.
#include "device/device.h"
#include "fs/apfs/apfs_found_fields.h"
#include "fs/apfs/apfs_module.h"
#include "volume/scan_results.h"

namespace zova {

bool ApfsVolumeModule::ParamsFromScanResult(DeviceObject& device, ScanModule* scan, bool, int32_t item, bool,
                                            ApfsVolumeParams* out) {
  if (!scan || item < 0 || item >= scan->ItemField(item, kApfsFoundCandidateCount)) return false;
  ApfsVolumeParams p{};
  p.containerStart = scan->ItemField(item, kApfsFoundStart);
  p.blockSize = uint32_t(scan->ItemField(item, kApfsFoundBlockSize));
  if (!ApfsBlockSizeValid(p.blockSize)) return false;
  const int64_t bytes = DevSizeBytes(device);
  if (p.containerStart >= 0 && bytes > p.containerStart) p.containerBlocks = uint64_t(bytes - p.containerStart) / p.blockSize;
  const int64_t omapRoot = scan->ItemField(item, kApfsFoundOmapRoot);
  const int64_t fsRoot = scan->ItemField(item, kApfsFoundFsRoot);
  p.furtherOid = omapRoot > 0 ? uint64_t(omapRoot) : 0;
  p.rootTreeOid = fsRoot > 0 ? uint64_t(fsRoot) : 0;
  p.superblockXid = uint64_t(scan->ItemField(item, kApfsFoundXid));
  p.superblockPosition = -1;
  *(out ? out : &record) = p;
  return true;
}

}  // namespace zova
