#pragma once
// The HFS+ scanner's found volumes as the HFS+ module reads them when a scan
// result is opened, and its runs of B-tree nodes as the volume's assembly
// reads them: the scanner implements the interface, the module and the
// volume ask it through the volume core's view of scan modules.
#include <cstdint>

#include "fs/hfs/hfs_params.h"

namespace zova {

class ScanModule;

// A run of B-tree nodes of one size found on the device; its number is the
// fragment number of the scan results.
struct HfsFoundRun {
  int64_t position = 0;  // device byte position of the first node
  uint32_t nodeCount = 0;
  uint32_t nodeSize = 0;
};

class HfsFoundVolumes {
 public:
  virtual ~HfsFoundVolumes() = default;
  // Found volume n (a result's entry number); false when there is none.
  virtual bool FoundVolume(int32_t n, HfsFoundVolume& out) const = 0;
  // A scanner that keeps no runs has none.
  virtual int32_t FoundRunCount() const { return 0; }
  // Found run n; false when there is none.
  virtual bool FoundRun(int32_t /*n*/, HfsFoundRun& /*out*/) const { return false; }
};

// The found volumes and runs of a scan module; null for a module that keeps
// none.
const HfsFoundVolumes* HfsFoundVolumesOf(const ScanModule* scan);

// The record of found volume n of the scan module; false (out unchanged)
// when the module finds no HFS+ volumes or has no such one.
bool HfsParamsFromScanResult(ScanModule* scan, int32_t n, HfsParams& out);

}  // namespace zova
