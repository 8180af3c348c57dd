#pragma once
// FS-fragment analysis: candidate volumes. When the volume-start search has
// finished with a seed, its sorted alternatives are spread over candidate
// volumes, one per key (cluster value, parameter value, start) of the
// scanner's table. Every alternative at or above the seed's thresholds makes
// the seed's group a member of its key's candidate; the few near the top that
// also pass the acceptance rules make it a best member, counted in the
// candidate's sums. Members the seed no longer supports are taken out again.
//
// Member words: bits 0-27 the chosen alternative in the group's list, bit 28
// seen in this pass, bit 29 best member, bit 30 in the volume.
#include <cstdint>

#include "scan/fs_fragment_analysis.h"

namespace zova {

class DeviceScanState;
struct ScanCandidate;
struct ScanGroup;
struct ScanTable;

constexpr uint32_t kMemberAlternativeMask = 0x0FFFFFFFu;
constexpr uint32_t kMemberSeen = 0x10000000u;
constexpr uint32_t kMemberBest = 0x20000000u;
constexpr uint32_t kMemberInVolume = 0x40000000u;

// Assigns the analysis's seed to candidate volumes and frees the analysis.
// False when the analysis was aborted (what it found is still assigned).
bool FsFragmentAnalysisFinish(FsFragmentAnalysisPtr& analysis, ScanTable& table, FsFragmentAnalysisParams& params);
// The assignment of a seed's alternatives; the seed's list is consumed, and
// a seed without a group that has something to assign gets one. True.
bool FsFragmentAssignCandidates(ScanTable& table, FsFragmentAnalysisParams& params, FsFragmentSeed& seed);
// Ends a calculation pass: the snapshots replace the candidates' summaries,
// changed candidates are reported, and the module's calculated position
// moves on (or, after a stop, its calculation state is reset).
void ScanCalcPassEnd(ScanTable& table, FsFragmentAnalysisParams& params);

// The alternatives from rank 0 at or above the thresholds, and how many of
// them lie near the top (0 when more than three do).
struct FsAlternativeSelection {
  int32_t count = 0;
  int32_t nearTop = 0;
};
FsAlternativeSelection FsFragmentSelectAlternatives(const FsFragmentSeed& seed, int32_t totalThreshold,
                                                    int32_t primaryThreshold);

// What a count seen in the scanned share of the range would be over the
// whole range, at most limit (when limit > 0).
int32_t FsFragmentExtrapolate(const DeviceScanState* state, int64_t count, int64_t limit);
// The group's number count scaled down by the share of its items that
// voted: ceil(numbers / c), c = item total / total votes (1 for no votes).
int32_t FsFragmentScaledNumbers(const ScanGroup& group, int32_t totalVotes, int32_t primaryVotes);
// The value against the reference, per mille (0 to 1000); 0 for no value or
// limit, at least 1 otherwise.
int32_t FsFragmentPerMille(int32_t reference, int32_t value, int32_t limit);
struct FsFragmentQualities {
  uint16_t total = 0;
  uint16_t primary = 0;
};
// An alternative's qualities against the best votes (D total, E primary),
// divided down when a tie run of w alternatives shares the rank.
FsFragmentQualities FsFragmentQuality(const FsFragmentAlternative& alternative, int32_t bestTotal,
                                      int32_t bestPrimary, int32_t tieEnd, int32_t primaryTotal, int32_t itemTotal);

// The member of the candidate for the group whose chosen alternative has
// the start, cluster value and reference value of a, not seen in this pass.
struct FsMemberMatch {
  int32_t member = -1;
  int32_t alternative = -1;
};
FsMemberMatch FsCandidateFindMember(const ScanTable& table, const ScanCandidate& candidate, int32_t group,
                                    const FsFragmentAlternative& a);
// Makes room in both member arrays before member n is appended: doubling up
// to 512, then by 512. False when memory ran out (the arrays unchanged).
bool FsCandidateMembersGrow(ScanCandidate& candidate, int32_t n);
// Tells the scanner of changed candidates; unless forced, those without
// numbers yet wait for the pass end.
void FsCandidateReport(ScanTable& table, FsFragmentAnalysisParams& params, bool forced);

}  // namespace zova
