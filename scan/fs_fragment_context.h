#pragma once
// The state of one FS-fragment analysis, shared by the search and the
// evaluation of its ranges. Not for the scanners: they see the analysis
// through fs_fragment_analysis.h.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "scan/fs_fragment_analysis.h"
#include "scan/scan_table.h"

namespace zova {

// An evaluation of a range that a step may leave half done.
struct FsFragmentEvaluationRun;
struct FsFragmentEvaluationRunDeleter {
  void operator()(FsFragmentEvaluationRun* run) const;
};
using FsFragmentEvaluationRunPtr = std::unique_ptr<FsFragmentEvaluationRun, FsFragmentEvaluationRunDeleter>;

struct FsFragmentContext {
  FsFragmentAnalysisParams* params = nullptr;
  FsFragmentSeed seed;
  int32_t seedNumber = 0;
  std::vector<FsFragmentRange> ranges;
  size_t cursor = 0;
  int64_t units = 0;
  int32_t passes = 0;
  int64_t weight = 1;
  int32_t bestTotal = 0, bestPrimary = 0;
  int64_t sumTotal = 0, sumPrimary = 0;
  int64_t lastBestUnit = 0, lastCommitUnit = 0;
  FsFragmentThresholdsOut thresholds;
  int32_t totalFloor = 2, primaryFloor = 0;  // early finish
  int32_t limitL1 = 0, limitL2 = 0;
  int32_t passFirstTotal = 0, passFirstPrimary = 0;
  int32_t itemsSinceProgress = 0;
  bool aborted = false;
  bool holdRef = false;
  bool converged = false;
  bool changed = false;
  // The unit under way when an evaluation did not end in its step: the range
  // at the cursor (stage 0) or its best single start (stage 1, the parts to
  // put in its place kept).
  FsFragmentEvaluationRunPtr pending;
  int32_t pendingStage = 0;
  FsFragmentRange pendingParts[2];
  size_t pendingCount = 0;

  ~FsFragmentContext() { ScanAlternativeListFree(seed.alternatives); }
};

inline int32_t FsClampInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

inline int64_t FsClampInt64(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

// (primary a, total a) below (primary b, total b).
inline bool FsVotesBelow(int32_t primaryA, int32_t totalA, int32_t primaryB, int32_t totalB) {
  return FsVotesAbove(primaryB, totalB, primaryA, totalA);
}

inline FsFragmentWindow FsWindowHull(const FsFragmentWindow& a, const FsFragmentWindow& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.first, b.first), std::max(a.end, b.end)};
}

// What one evaluation of a range found: the agreeing items, the best single
// start, the agreement window and the best start's window.
struct FsFragmentEvaluation {
  int32_t total = 0, primary = 0;
  int32_t bestTotal = 0, bestPrimary = 0;
  FsFragmentWindow agree, best;
};
// Visits every item of the seed against the range and commits a single
// agreed start with enough votes to the seed's alternatives.
FsFragmentEvaluation FsFragmentEvaluateRange(FsFragmentContext& context, FsFragmentWindow range);
// The same in slices: Advance visits up to budget more items and answers
// true, with the committed evaluation in out, once all were visited.
FsFragmentEvaluationRunPtr FsFragmentEvaluationStart(FsFragmentContext& context, FsFragmentWindow range);
bool FsFragmentEvaluationAdvance(FsFragmentEvaluationRun& run, int64_t budget, FsFragmentEvaluation& out);

// The abort request aborts the analysis (so does a held scan or a pending
// stop while blocking); otherwise the module's progress line is refreshed.
// False when aborted.
bool FsFragmentAnalysisProgress(FsFragmentContext& context, bool blocking);

}  // namespace zova
