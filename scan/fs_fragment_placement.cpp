#include "scan/fs_fragment_placement.h"

#include "scan/fs_fragment_alternatives.h"
#include "scan/fs_fragment_candidates.h"

namespace zova {

int32_t FsFragmentAddPlacement(const FsFragmentAnalysisParams& params, FsFragmentSeed& seed, int64_t start,
                               uint32_t blockSize, uint32_t firstInode, int32_t count,
                               const FsFragmentBitmaps* bitmaps) {
  return FsFragmentAltAdd(seed.alternatives, params.state, blockSize, start, firstInode, bitmaps ? &seed : nullptr,
                          bitmaps, count, count);
}

FsPlacementThreshold FsFragmentPlacementThreshold(const FsFragmentAnalysisParams& params, const FsFragmentSeed& seed,
                                                  int32_t bestCount, int32_t bound) {
  const FsFragmentThresholdsOut t =
      FsFragmentThresholds(seed, params.o8, params.early, bestCount, bestCount, params.divisor, bound, bound);
  return {t.total, t.topBelow};
}

bool FsFragmentTakeCandidate(ScanTable& table, FsFragmentAnalysisParams& params, FsFragmentSeed& seed) {
  return FsFragmentAssignCandidates(table, params, seed);
}

int32_t FsFragmentMarkRecorded(ScanTable& table, const FsFragmentSeed& seed) {
  return FsFragmentGroupAltsMissing(table, seed);
}

}  // namespace zova
