#include "fs/hfs/hfs_found_volumes.h"

#include "volume/scan_results.h"

namespace zova {

bool HfsParamsFromScanResult(ScanModule* scan, int32_t n, HfsParams& out) {
  const auto* found = dynamic_cast<const HfsFoundVolumes*>(scan);
  HfsFoundVolume volume;
  if (!found || n < 0 || !found->FoundVolume(n, volume)) return false;
  out = HfsParamsFromFoundVolume(volume);
  return true;
}

}  // namespace zova
