#pragma once
// The NTFS scanner's found volumes as the NTFS module reads them when a
// scan result is opened: the scanner implements the interface, the module
// asks it through the volume core's view of scan modules.
#include <cstdint>

#include "fs/ntfs/ntfs_params.h"

namespace zova {

struct DeviceObject;
class ScanModule;

struct NtfsFoundVolume {
  int64_t start = -1;  // byte position; -1 unknown
  int64_t size = 0;    // bytes; 0 unknown
  uint32_t clusterSize = 0;
  uint32_t recordSize = 0;
  uint32_t indexSize = 0;
  int64_t mftCluster = -1;   // of $MFT's first run; -1 unknown
  int64_t mirrCluster = -1;  // of $MFTMirr's
  bool mftIntact = false;    // record 0 of $MFT was found where mftCluster says
};

class NtfsFoundVolumes {
 public:
  virtual ~NtfsFoundVolumes() = default;
  // Found volume n (a result's entry number); false when there is none.
  virtual bool FoundVolume(int32_t n, NtfsFoundVolume& out) const = 0;
};

// The record of found volume n: from its boot sector or, when that is
// gone, its backup; else from what the scan found, reading the MFT through
// $MFTMirr when $MFT's first records are lost. False (out unchanged) when
// the module finds no NTFS volumes, has no such one, or its start is not
// known.
bool NtfsParamsFromScanResult(DeviceObject& device, ScanModule* scan, int32_t n, NtfsParams& out);

}  // namespace zova
