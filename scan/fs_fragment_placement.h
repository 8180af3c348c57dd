#pragma once
// Placements: how a scanner that runs its own search over volume starts
// (the ext calculation places inode tables by start and first inode number)
// records what it found in the seed's alternatives and asks the analysis for
// the count a new placement must reach. A placement is an alternative whose
// cluster value is the block size and whose reference value is the first
// inode number; all of its references count as primary.
#include <cstdint>

#include "scan/fs_fragment_analysis.h"

namespace zova {

struct ScanTable;

// Records the placement with its count of confirmed references; with
// bitmaps the count and the confirmed records come from them. The item
// number, or -1 when memory ran out.
int32_t FsFragmentAddPlacement(const FsFragmentAnalysisParams& params, FsFragmentSeed& seed, int64_t start,
                               uint32_t blockSize, uint32_t firstInode, int32_t count,
                               const FsFragmentBitmaps* bitmaps);

struct FsPlacementThreshold {
  int32_t count = 2;     // a placement below this counts 0
  bool topBelow = false; // the best recorded placement is below it
};
// The threshold for the seed's recorded placements, the best count so far
// and the bound at the start of the sweep (as the pass floors).
FsPlacementThreshold FsFragmentPlacementThreshold(const FsFragmentAnalysisParams& params, const FsFragmentSeed& seed,
                                                  int32_t bestCount, int32_t bound);

// Takes the seed's recorded placements into the table: they become its
// group's starts and are grouped into candidate volumes, reported through
// the params' callbacks. The seed's placements are consumed. True.
bool FsFragmentTakeCandidate(ScanTable& table, FsFragmentAnalysisParams& params, FsFragmentSeed& seed);

// How many placements of the seed's group the seed has not recorded itself
// (same start, block size and first inode); those it has are marked.
int32_t FsFragmentMarkRecorded(ScanTable& table, const FsFragmentSeed& seed);

}  // namespace zova
