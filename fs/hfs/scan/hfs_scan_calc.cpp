// The HFS+ volume calculation: the runs' file references (the first block
// of each file named with a raw-type extension) go through the FS-fragment
// analysis, which finds the volume starts and block sizes that put them on
// raw-found files; each fragment candidate it reports becomes a candidate
// volume or confirms one.
#include <algorithm>

#include "fs/hfs/scan/hfs_scan_module.h"
#include "scan/fs_fragment_candidates.h"
#include "scan/fs_fragment_pass.h"
#include "scan/scan_track.h"

namespace zova {
namespace {

constexpr uint32_t kCalcSingleResult = 0x04;  // the state word's bit: one result is recalculated
// Includes kCalcSingleResult, so a full recalculation also clears the mark of a single one.
constexpr uint32_t kCalcStateBits = 0x07;

// A new entry goes before the entries of its kind with an equal rank.
void WorkInsert(std::vector<std::pair<int32_t, int32_t>>& work, size_t from, int32_t rank, int32_t entry) {
  // Keeps the entries from index from on in descending rank. With ranks 9, 5, 5, 2 a new 5 goes to
  // index 1, ahead of the older fives.
  auto at = std::find_if(work.begin() + std::ptrdiff_t(from), work.end(),
                         [rank](const std::pair<int32_t, int32_t>& w) { return w.first <= rank; });
  work.insert(at, {rank, entry});
}

}  // namespace

// A run needs a node size, and a block size of its own or a fixed one. A fixed size of 0 sets no
// limit; a run without a block size passes when a fixed one can fill in for it.
bool HfsScanModule::Qualifies(const HfsScanRun& r) const {
  if (r.nodeSize == 0) return false;
  if (r.blockSize == 0 && calc.fixedBlockSize == 0) return false;
  if (calc.fixedBlockSize != 0 && r.blockSize != 0 && r.blockSize != calc.fixedBlockSize) return false;
  return calc.fixedNodeSize == 0 || r.nodeSize == calc.fixedNodeSize;
}

// Fills calc.work with groups already in the table, unless the pass is incremental, and then with
// single runs from firstNew on. It reads the fixed sizes through Qualifies, so those must be set
// first.
void HfsScanModule::BuildWorkList(bool incremental, int32_t firstNew) {
  calc.work.clear();
  calc.work.reserve(size_t(std::max(table.groupCount, 0)) + size_t(runs.Count()));
  if (!incremental) {
    for (int32_t g = 0; g < table.groupCount; ++g) {
      const int32_t first = table.groups[g].firstRecord;
      // Groups are stored as negative numbers to tell them from runs: group 0 becomes -1 and group
      // 3 becomes -4. TakeWork reverses this.
      if (first >= 0 && first < runs.Count() && Qualifies(runs.At(first)))
        WorkInsert(calc.work, 0, table.groups[g].largestTotalVotes, -g - 1);
    }
  }
  // Marks the end of the groups, so a run goes after them even when its rank is higher.
  const size_t groups = calc.work.size();
  const int32_t minimum = std::max(calc.params.agreeFloor, 2);
  for (int32_t n = firstNew; n < runs.Count(); ++n) {
    const HfsScanRun& r = runs.At(n);
    if (Qualifies(r) && r.referenceCount >= minimum && !ScanTableHasItem(table, n))
      WorkInsert(calc.work, groups, r.referenceCount, n);
  }
}

// Returns true when a calculation is under way afterwards, and CalcStep then carries it on. False
// means that there was nothing to do or the request did not apply.
bool HfsScanModule::StartCalculation(int32_t mode, bool incremental, uint32_t options, int32_t candidate) {
  if (busy_) return true;
  DeviceScanState& s = *ownerState;
  if (runs.Count() == 0) {
    ScanModuleTakeRange(*this, mode);
    return false;
  }
  // Continuing needs groups to continue from. With an empty table the call becomes an automatic
  // pass if a complete calculation is due, and otherwise ends here.
  if (mode == kFsPassContinue && table.groupCount == 0) {
    int32_t due = 0;
    uint32_t dueOptions = 0;
    if (!ScanModuleCheckCalcDue(*this, &table, due, dueOptions, -1) || due != kCalcModeComplete) return false;
    mode = kFsPassAutomatic;
    options = dueOptions & calcCapabilities;
  }
  if (options == 0) options = s.modules.moduleFlags[size_t(kind)] & calcCapabilities;
  // The references are raw-found files only: without the raw signatures
  // there would never be anything to calculate.
  options |= kCalcOptRawSignatures;
  int32_t firstNew = 0;
  if (incremental) {
    // No run was added since the last start, so an incremental pass would find no new entries.
    if (runs.Count() == runsAtLastStart) return false;
    firstNew = runsAtLastStart;
  }
  runsAtLastStart = runs.Count();
  ScanModuleCompleteProgress(this, s);
  const HfsScanVolume* selected =
      mode == kFsPassSingle && candidate >= 0 && candidate < VolumeCount() ? &volumes[size_t(candidate)] : nullptr;
  if (mode == kFsPassSingle) {
    if (!selected) return false;
    s.modules.moduleStates[size_t(kind)] |= kCalcSingleResult;
    // fragment holds the candidate's key plus 1, with 0 for none, hence the subtraction.
    ScanTableClearCandidate(table, selected->key.blockSize, selected->fragment - 1, selected->key.volumeStart);
  }
  if ((mode == kFsPassComplete || mode == kFsPassAutomatic) &&
      ((options & kFsOptFull) || (options & calcCapabilities) != table.optionWord)) {
    calculatedBytes = 0;
    partialCalcBytes = 0;
    s.modules.moduleStates[size_t(kind)] &= ~kCalcStateBits;
    // These links index the candidates of the table freed on the next line, so they are reset with
    // it.
    for (HfsScanVolume& v : volumes) v.fragment = 0;
    ScanTableFree(table, false);
    options |= kFsOptFull;
  }
  ScanCalcPassStart(*this, table, runs.Count(), options, mode, calc.params, false);
  calc.params.candidateChanged = [this](ScanModuleBase*, int32_t key) { VolumeFromFragment(key); };
  calc.params.report = true;
  // Cleared before the selected volume may set them, or the sizes of an earlier single pass would
  // still restrict this one.
  calc.fixedBlockSize = calc.fixedNodeSize = 0;
  if (selected) {
    // Limits the search to one volume start: the range from lowest to highest is one wide.
    calc.params.lowest = selected->key.volumeStart;
    calc.params.highest = selected->key.volumeStart + 1;
    calc.fixedBlockSize = selected->key.blockSize;
    calc.fixedNodeSize = selected->key.nodeSize;
  }
  calc.analysis.reset();
  calc.position = 0;
  calc.steps = 0;
  calc.taken = false;
  BuildWorkList(incremental, firstNew);
  // EndCalculation releases what the pass start prepared, although no step has run.
  if (calc.work.empty()) {
    EndCalculation(false);
    ScanModuleTakeRange(*this, mode);
    return false;
  }
  busy_ = true;
  calcPending = true;
  return true;
}

// The next work entry made an analysis; false when every entry was taken.
bool HfsScanModule::TakeWork() {
  while (!calc.work.empty()) {
    // The position wraps to 0 after the last entry, and taken tells that from the beginning. With
    // three entries it goes 0, 1, 2 and back to 0, where the fourth call stops.
    if (calc.taken && calc.position == 0) return false;
    const int32_t entry = calc.work[calc.position].second;
    calc.position = (calc.position + 1) % calc.work.size();
    calc.taken = true;
    ++calc.steps;
    const int32_t g = entry < 0 ? -entry - 1 : -1;
    // The table can change during the pass, so a group number is checked again before its first
    // record is used.
    const int32_t n = g >= 0 ? (g < table.groupCount ? table.groups[g].firstRecord : -1) : entry;
    if (n < 0 || n >= runs.Count()) continue;
    const HfsScanRun& r = runs.At(n);
    const uint32_t blockSize = r.blockSize != 0 ? r.blockSize : calc.fixedBlockSize;
    if (blockSize == 0) continue;
    if (g < 0 && r.referenceCount < std::max(calc.params.agreeFloor, 2)) continue;
    FsFragmentSeed seed;
    seed.recordIndex = n;
    seed.groupIndex = g;
    seed.clusterValue = blockSize;
    seed.parameterValue = r.nodeSize;
    if (table.optionWord & kCalcOptRawSignatures) {
      seed.keyItems = r.references;
      seed.keyItemCount = r.referenceCount;
      seed.primaryKeyItems = r.referenceCount;
    }
    seed.numberCount = int32_t(r.fileCount);
    seed.largestNumber = int32_t(r.fileCount);
    seed.largestCluster = r.highestStartBlock;
    calc.run = n;
    calc.analysis = FsFragmentAnalysis(calc.params, calc.steps - 1, seed, &table);
    // An entry that gives no analysis is passed over and the loop tries the next one.
    if (calc.analysis) return true;
  }
  return false;
}

// Works through one slice and returns true while there is more to do. False means that the
// calculation has ended, was aborted or was not running.
bool HfsScanModule::CalcStep() {
  if (!busy_) return false;
  DeviceScanState& s = *ownerState;
  const int64_t before = calc.params.weightedUnits;
  while (!s.run.calcAbortRequest && !calc.params.stop) {
    if (!calc.analysis) {
      if (!TakeWork()) break;
    } else {
      // The references are taken anew from the run before each step, so the analysis uses the
      // run's present pointer and count and not those from TakeWork.
      if (table.optionWord & kCalcOptRawSignatures) {
        const HfsScanRun& r = runs.At(calc.run);
        FsFragmentSeed seed;
        seed.keyItems = r.references;
        seed.keyItemCount = r.referenceCount;
        seed.primaryKeyItems = r.referenceCount;
        FsFragmentAnalysisSetRef(*calc.analysis, seed);
      }
      // The loop takes the next work entry once calc.analysis is empty, so finishing has to leave
      // it so.
      if (!FsFragmentAnalysisStep(*calc.analysis, false)) FsFragmentAnalysisFinish(calc.analysis, table, calc.params);
    }
    if (calc.params.weightedUnits - before >= kHfsScanCalcSlice) return true;
  }
  // After an abort or stop an analysis may still be open; its results so far go into the table
  // before the pass is closed.
  if (calc.analysis) FsFragmentAnalysisFinish(calc.analysis, table, calc.params);
  // Comes before EndCalculation, which frees the buffers in calc.params that this call is given.
  ScanCalcPassEnd(table, calc.params);
  EndCalculation(true);
  return false;
}

// Also called by StartCalculation when the work list is empty, so it must cope with a pass that
// has no analysis.
void HfsScanModule::EndCalculation(bool) {
  // Result entries are never retired: a candidate stays once found.
  busy_ = false;
  calcPending = false;
  FsFragmentAnalysisFree(calc.analysis);
  FsFragmentAnalysisFreeBuffers(calc.params);
  calc.work.clear();
  calc.work.shrink_to_fit();
  ScanModuleProgressTick(*this, 0, nullptr, -1, 0);
}

// Both indexes must be valid; VolumeFromFragment checks key and supplies n.
void HfsScanModule::TakeSummary(int32_t n, int32_t key) {
  HfsScanVolume& v = volumes[size_t(n)];
  const FsCandidateSummary& from = table.candidates[key].summary;
  HfsScanSummary& s = v.summary;
  s.linkCount = from.bestTotal;
  s.references = from.bestTotalItems;
  s.objectCount = from.numbersSum;
  s.hitRatio = from.bestTotalQuality;
  s.combinedRatio = from.bestPrimaryQuality;
  s.reach = std::max(from.largestCluster, from.memberLargestCluster);
  const ScanCandidate& c = table.candidates[key];
  s.groupCount = 0;
  // Counts the members marked best; without member words the count stays 0.
  for (int32_t m = 0; m < c.memberCount && c.memberWords; ++m)
    if (c.memberWords[m] & kMemberBest) ++s.groupCount;
  v.fragment = key + 1;
  v.changed = true;
  volumesChanged = true;
  SetResultItem(n);
}

// Registered as the candidateChanged callback, so it runs while the analysis reports. Returns the
// first volume that the candidate confirms, the new one if there is none, or -1.
int32_t HfsScanModule::VolumeFromFragment(int32_t key) {
  if (key < 0 || key >= table.keys.count || key >= table.candidateCapacity) return -1;
  const ScanCandidateKey& c = table.keys.keys[key];
  HfsScanVolumeKey k;
  k.volumeStart = c.start;
  k.blockSize = c.clusterValue;
  k.nodeSize = c.parameterValue;
  int32_t first = -1;
  // volumeIndex is ordered by volume start, so the volumes with this start lie together from here
  // on.
  int32_t slot = VolumeLowerBound(k.volumeStart);
  for (; slot < int32_t(volumeIndex.size()); ++slot) {
    const int32_t n = volumeIndex[size_t(slot)];
    HfsScanVolume& v = volumes[size_t(n)];
    if (v.key.volumeStart != k.volumeStart) break;
    // A size of 0 counts as unknown: a volume with block size 4096 and node size 0 accepts a
    // candidate of 4096 and 8192, and then takes over 8192. More than one volume can be confirmed.
    if ((k.blockSize != 0 && k.blockSize != v.key.blockSize) || (v.key.nodeSize != 0 && v.key.nodeSize != k.nodeSize))
      continue;
    if (v.key.nodeSize == 0) v.key.nodeSize = k.nodeSize;
    TakeSummary(n, key);
    if (first < 0) first = n;
  }
  if (first >= 0) return first;
  // slot now lies behind the volumes with the same start, so inserting there keeps the index in
  // order.
  const int32_t n = VolumeInsert(slot, k);
  if (n < 0) return -1;
  TakeSummary(n, key);
  return n;
}

}  // namespace zova
