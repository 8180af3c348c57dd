/*
 * Brings a scan table and the analysis params into the state a calculation pass starts from.
 * ScanCalcPassStart clears the pending requests, has ScanTableCalcReset take the snapshots, and
 * then fills the params. That order matters, because the member floor is drawn from the group vote
 * noted during the reset.
 */
#include "scan/fs_fragment_pass.h"

#include <algorithm>

#include "scan/fs_fragment_candidates.h"
#include "scan/scan_module.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"

namespace zova {
namespace {

// The memory counter is charged these fixed sizes per entry: going from 5 to 8 groups adds 36.
constexpr int64_t kGroupSnapshotBytes = 12;
constexpr int64_t kCandidateSnapshotBytes = 72;
constexpr int32_t kLeastMemberFloor = 4;

}  // namespace

bool ScanTableCalcReset(ScanTable& table, int32_t itemCount, bool noAssignment, bool snapshot) {
  if (snapshot) {
    const int32_t groups = table.groupCount;
    if (groups > table.groupSnapshotCount) {
      if (!ScanResizeBlock(table.groupSnapshots, size_t(groups))) return false;
      table.memoryCounter += kGroupSnapshotBytes * (groups - table.groupSnapshotCount);
    }
    table.groupSnapshotCount = groups;
    table.largestGroupVote = 0;
    for (int32_t g = 0; g < groups; ++g) {
      const ScanGroup& group = table.groups[g];
      table.groupSnapshots[g] = {group.itemTotal, group.primaryTotal, group.numberCount};
      table.largestGroupVote = std::max(table.largestGroupVote, group.largestTotalVotes);
    }
  }
  if (!ScanTableGrow(table, itemCount, 0)) return false;
  // Zeroed before the early return, so that a pass without assignment does not see the snapshots
  // of an earlier one.
  table.candidateSnapshotCount = 0;
  if (noAssignment || table.keys.count == 0) return true;
  const int32_t candidates = std::min(table.keys.count, table.candidateCapacity);
  if (candidates > table.candidateSnapshotCapacity) {
    if (!ScanResizeBlock(table.candidateSnapshots, size_t(candidates))) return false;
    table.memoryCounter += kCandidateSnapshotBytes * (candidates - table.candidateSnapshotCapacity);
    table.candidateSnapshotCapacity = candidates;
  }
  for (int32_t k = 0; k < candidates; ++k) table.candidateSnapshots[k] = ScanCandidateSnapshot{};
  table.candidateSnapshotCount = candidates;
  for (int32_t k = 0; k < candidates; ++k) {
    ScanCandidate& c = table.candidates[k];
    // Only the seen bit goes; the other bits of a member word are kept.
    for (int32_t m = 0; m < c.memberCount && c.memberWords; ++m) c.memberWords[m] &= ~kMemberSeen;
  }
  return true;
}

bool ScanCalcPassStart(ScanModuleBase& module, ScanTable& table, int32_t itemCount, uint32_t options, int32_t mode,
                       FsFragmentAnalysisParams& params, bool capFlag) {
  const bool noAssignment = mode == kFsPassSingle || mode == kFsPassAutomatic;
  if (DeviceScanState* state = module.ownerState) {
    state->run.calcAbortRequest = false;
    state->run.calcNextFragment = false;
  }
  // A failure is reported only at the end, so the params are filled even when this is false.
  const bool reset = ScanTableCalcReset(table, itemCount, noAssignment, capFlag);
  if (mode != kFsPassContinue && mode != kFsPassPartial) {
    // Only the table's word is masked by the capabilities; the params receive the full options.
    const uint32_t masked = options & module.calcCapabilities;
    if (table.optionWord != masked) table.optionWord = masked;
  }
  FsFragmentParamsInit(params, &module, module.ownerState, mode, options);
  if (capFlag) {
    // A largest vote of 20 gives a floor of 10, while 3 halves to 1 and is lifted to 4. A half not
    // below the present floor changes nothing.
    const int32_t half = table.largestGroupVote / 2;
    if (half < params.memberFloor) params.memberFloor = std::max(half, kLeastMemberFloor);
  }
  return reset;
}

}  // namespace zova
