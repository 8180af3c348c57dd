#pragma once
// A cluster chain followed through the FAT into runs of clusters.
#include <cstdint>
#include <map>
#include <vector>

#include "fs/fat/fat_cache.h"
#include "volume/fs_status.h"

namespace zova {

struct FatClusterRun {
  uint64_t first = 0;
  uint64_t count = 0;
};

struct FatChain {
  std::vector<FatClusterRun> runs;  // in chain order, contiguous runs merged
  uint64_t clusters = 0;
  FsStatus status = kFsOk;
};

// From `first` (2 up to the highest cluster), directories in the chain mode
// and files in the automatic one (a free start covers free clusters); only
// the first step is limited to firstCount clusters (0: none). A chain that
// comes back to a cluster it already holds, leaves the cluster range, runs
// into a free cluster (directories) or grows past the cluster count ends
// with kFsNotMapped; what was gathered stays.
FatChain FatChainToExtents(FatTableCache& cache, uint64_t first, bool directory, uint64_t firstCount, bool load);

}  // namespace zova
