#pragma once
// The check of a root directory on the device: its entries, and the first
// subdirectory it names, whose "." and ".." must point back.
#include <cstdint>

#include "device/io_flags.h"
#include "fs/fat/fat_byte_source.h"
#include "partition/copy_state.h"

namespace zova {

struct FatDirRegion {
  int64_t position = 0;  // device byte position of the root directory
  uint64_t size = 0;
  uint32_t clusterSize = 0;
  int64_t dataPosition = 0;  // device byte position of cluster 2
  uint64_t highestCluster = 0;
};

// verdict: 1 or 4 with a confirmed subdirectory or a good sector, else 0 or
// 3 (4 and 3 when bad signs or read errors were met). subdirectory: 1 when
// one was confirmed, 3 when a subdirectory did not fit, 4 both.
struct FatDirRegionResult {
  CopyState verdict = kCopyAbsent;
  CopyState subdirectory = kCopyAbsent;
};
FatDirRegionResult FatCheckDirRegion(FatByteSource& source, const FatDirRegion& region, DevIoFlags flags);

}  // namespace zova
