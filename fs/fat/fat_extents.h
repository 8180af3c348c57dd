#pragma once
// The cluster run list of one FAT or exFAT object: file positions in
// clusters, device positions as cluster numbers. Runs past the highest
// cluster are holes flagged not mapped, so nothing outside the volume is
// read. A deleted FAT object is taken contiguously from its first cluster
// (its chain is gone, and a cluster now in a chain is another file's);
// where its clusters are in use again its runs are flagged not mapped and
// counted as overwritten, and they still read what is there now.
#include <cstdint>

#include "device/io_flags.h"
#include "fs/fat/fat_byte_source.h"
#include "fs/fat/fat_cache.h"
#include "volume/extent_list.h"

namespace zova {

// Where the clusters lie.
struct FatDataArea {
  int64_t position = 0;  // device byte position of cluster 2
  uint64_t clusterBytes = 0;
  uint64_t highestCluster = 0;
  bool exfat = false;
  bool fixedRoot = false;  // FAT12/16: cluster 0 is the root region
};

// The largest directory, and the data taken for a file without a size.
constexpr uint64_t kFatDefaultDirBytes = 0x200000;

struct FatObject {
  uint64_t firstCluster = 0;
  bool noFatChain = false;  // exFAT: contiguous, no FAT chain
  bool directory = false;
  bool deleted = false;
  uint64_t size = 0;  // 0: none given
  DevIoFlags flags = {};  // of the device reads; kFatQuickReadFlags keeps no FAT block
};

struct FatExtents {
  bool built = false;  // false for a first cluster of 1
  FsStatus status = kFsOk;
  uint64_t overwritten = 0;  // clusters of a deleted object now in use
};

FatExtents FatBuildExtents(FatTableCache& cache, FatByteSource& source, const FatDataArea& area,
                           const FatObject& object, ExtentList& list);

// The device byte position of a cluster, -1 for clusters below 2 or past the
// highest.
int64_t FatClusterPosition(const FatDataArea& area, uint64_t cluster);

}  // namespace zova
