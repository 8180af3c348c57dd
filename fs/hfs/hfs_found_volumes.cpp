/*
 * Casts sideways from a scan module to the found-volumes interface, which gives null for a null
 * scan too, then turns the one volume asked for into a parameter record.
 */
#include "fs/hfs/hfs_found_volumes.h"

#include "volume/scan_results.h"

namespace zova {

const HfsFoundVolumes* HfsFoundVolumesOf(const ScanModule* scan) {
  return dynamic_cast<const HfsFoundVolumes*>(scan);
}

bool HfsParamsFromScanResult(ScanModule* scan, int32_t n, HfsParams& out) {
  const HfsFoundVolumes* found = HfsFoundVolumesOf(scan);
  HfsFoundVolume volume;
  if (!found || n < 0 || !found->FoundVolume(n, volume)) return false;
  out = HfsParamsFromFoundVolume(volume);
  return true;
}

}  // namespace zova
