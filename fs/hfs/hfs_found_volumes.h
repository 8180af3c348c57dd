#pragma once
// The HFS+ scanner's found volumes as the HFS+ module reads them when a scan
// result is opened: the scanner implements the interface, the module asks
// it through the volume core's view of scan modules.
#include <cstdint>

#include "fs/hfs/hfs_params.h"

namespace zova {

class ScanModule;

class HfsFoundVolumes {
 public:
  virtual ~HfsFoundVolumes() = default;
  // Found volume n (a result's entry number); false when there is none.
  virtual bool FoundVolume(int32_t n, HfsFoundVolume& out) const = 0;
};

// The record of found volume n of the scan module; false (out unchanged)
// when the module finds no HFS+ volumes or has no such one.
bool HfsParamsFromScanResult(ScanModule* scan, int32_t n, HfsParams& out);

}  // namespace zova
