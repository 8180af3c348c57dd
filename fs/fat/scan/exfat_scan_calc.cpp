// The exFAT volume calculation: the directory units' references (the first
// clusters of folders, and of files named with a raw type's extension) go
// through the FS-fragment analysis, which finds the cluster-heap positions
// and cluster sizes that put them on found directory units and raw-found
// files. The units of one cluster-size class form one group of the scan
// table, searched once with every cluster size the class allows. Each
// fragment candidate the analysis reports becomes a candidate volume or
// confirms one of a boot sector.
#include <algorithm>

#include "fs/fat/scan/exfat_scan_module.h"
#include "scan/fs_fragment_candidates.h"
#include "scan/fs_fragment_pass.h"
#include "scan/fs_fragment_summary.h"
#include "scan/scan_track.h"
#include "scan/seed_groups.h"

namespace zova {
namespace {

constexpr uint32_t kCalcSingleResult = 0x04;  // the state word's bit: one result is recalculated
constexpr uint32_t kCalcStateBits = 0x07;
constexpr int32_t kSizeClasses = 18;
constexpr int32_t kUnboundClass = 17;
constexpr uint8_t kSmallestBound = 9, kLargestBound = 25;
constexpr uint32_t kSmallestTried = 4096;
constexpr uint32_t kLargestTried = uint32_t(32) << 20;
constexpr size_t kTopFragments = 3;
// A fragment candidate far below the one before (or the first) is no
// neighbour volume worth a bound.
constexpr int32_t kBelowPrevious = 4, kBelowFirst = 10;
constexpr int32_t kMostGroups = 255;

// -1: no class; such a unit is a group of its own.
int32_t SizeClass(uint8_t bound) {
  if (bound == 0) return kUnboundClass;
  if (bound >= kSmallestBound && bound <= kLargestBound) return bound - kSmallestBound;
  return -1;
}

int32_t PrimaryCount(const std::vector<KeyRec>& refs) {
  return int32_t(std::count_if(refs.begin(), refs.end(), [](const KeyRec& r) { return !(r.value & kKeyRecRFlag); }));
}

// A new entry goes before the entries with an equal rank.
void WorkInsert(std::vector<std::pair<int32_t, int32_t>>& work, int32_t rank, int32_t group) {
  const auto at = std::find_if(work.begin(), work.end(),
                               [rank](const std::pair<int32_t, int32_t>& w) { return w.first <= rank; });
  work.insert(at, {rank, group});
}

}  // namespace

std::array<uint32_t, kExfatScanSizes> ExfatClusterSizeList(uint8_t bound) {
  std::array<uint32_t, kExfatScanSizes> list = {};
  size_t n = 0;
  if (bound == 0) {
    for (uint32_t size = kSmallestTried; size <= kLargestTried && n < list.size(); size *= 2) list[n++] = size;
    return list;
  }
  if (bound > 31) return list;
  for (uint32_t size = uint32_t(1) << bound; n < list.size(); size /= 2) {
    list[n++] = size;
    if (size <= kSmallestTried) break;
  }
  return list;
}

void ExfatScanModule::FeedTable() {
  std::array<int32_t, kSizeClasses> slots;
  slots.fill(-1);
  for (int32_t g = 0; g < table.groupCount; ++g) {
    const int32_t first = table.groups[g].firstRecord;
    if (table.groups[g].recordCount == 0 || first < 0 || first >= int32_t(units.size())) continue;
    const int32_t c = SizeClass(units[size_t(first)].sizeBound);
    if (c >= 0 && slots[size_t(c)] < 0) slots[size_t(c)] = g;
  }
  for (int32_t n = 0; n < int32_t(units.size()); ++n) {
    const ExfatScanDirUnit& u = units[size_t(n)];
    if (u.references.empty() || ScanTableHasItem(table, n)) continue;
    const int32_t c = SizeClass(u.sizeBound);
    FsFragmentSeed seed;
    seed.recordIndex = n;
    seed.keyItems = u.references.data();
    seed.keyItemCount = int32_t(u.references.size());
    seed.primaryKeyItems = PrimaryCount(u.references);
    seed.numberCount = u.countedEntries;
    seed.largestNumber = u.countedEntries;
    seed.largestCluster = u.highestCluster;
    const int32_t g = ScanGroupAddRecord(table, c >= 0 ? slots[size_t(c)] : -1, seed);
    if (g >= 0 && c >= 0 && slots[size_t(c)] < 0) slots[size_t(c)] = g;
  }
}

void ExfatScanModule::BuildWorkList() {
  calc.work.clear();
  for (int32_t g = 0; g < table.groupCount; ++g) {
    const ScanGroup& group = table.groups[g];
    if (group.recordCount == 0 || group.firstRecord < 0 || group.firstRecord >= int32_t(units.size())) continue;
    if (calc.fixedClusterSize != 0) {
      const auto sizes = ExfatClusterSizeList(units[size_t(group.firstRecord)].sizeBound);
      if (std::find(sizes.begin(), sizes.end(), calc.fixedClusterSize) == sizes.end()) continue;
    }
    WorkInsert(calc.work, group.largestTotalVotes, g);
  }
}

bool ExfatScanModule::StartCalculation(int32_t mode, uint32_t options, int32_t candidate) {
  if (busy_) return true;
  DeviceScanState& s = *ownerState;
  if (units.empty()) {
    ScanModuleTakeRange(*this, mode);
    return false;
  }
  if (mode == kFsPassContinue && table.groupCount == 0) {
    int32_t due = 0;
    uint32_t dueOptions = 0;
    if (!ScanModuleCheckCalcDue(*this, &table, due, dueOptions, int32_t(units.size())) || due != kFsPassComplete)
      return false;
    mode = kFsPassAutomatic;
    options = dueOptions & calcCapabilities;
  }
  if (options == 0) options = s.modules.moduleFlags[size_t(kind)] & calcCapabilities;
  const ExfatScanVolume* selected = mode == kFsPassSingle && candidate >= 0 && candidate < int32_t(volumes.size())
                                        ? &volumes[size_t(candidate)]
                                        : nullptr;
  if (mode == kFsPassSingle) {
    if (!selected) return false;
    s.modules.moduleStates[size_t(kind)] |= kCalcSingleResult;
    ScanTableClearCandidate(table, selected->key.clusterSize, selected->fragment - 1, selected->key.heapPosition);
  }
  calc.full = false;
  if ((mode == kFsPassComplete || mode == kFsPassAutomatic) &&
      ((options & kFsOptFull) || (options & calcCapabilities) != table.optionWord)) {
    calculatedBytes = 0;
    partialCalcBytes = 0;
    s.modules.moduleStates[size_t(kind)] &= ~kCalcStateBits;
    // The keys the fragment references name go with the table.
    for (ExfatScanVolume& v : volumes) v.fragment = 0;
    calc.keyReach.clear();
    ScanTableFree(table, false);
    options |= kFsOptFull;
    calc.full = true;
  }
  ScanCalcPassStart(*this, table, int32_t(units.size()), options, mode, calc.params, true);
  calc.params.check = [this](const FsFragmentSeed& seed, int32_t, int32_t item, FsFragmentWindow& running,
                             FsFragmentWindow range) { return MapReference(seed, item, running, range); };
  calc.params.candidateList = [this](ScanModuleBase*, int32_t group, const int32_t* keys, int32_t count) {
    RankFragments(group, keys, count);
  };
  calc.params.report = true;
  calc.params.listReport = true;
  calc.fixedClusterSize = 0;
  if (selected) {
    calc.params.lowest = selected->key.heapPosition;
    calc.params.highest = selected->key.heapPosition + 1;
    calc.fixedClusterSize = selected->key.clusterSize;
  }
  calc.unitsAtStart = int32_t(units.size());
  calc.heads.clear();
  for (const ExfatScanDirUnit& u : units)
    if (u.startsWithPrimary) calc.heads.push_back(u.position);
  FeedTable();
  BuildWorkList();
  calc.params.seedCount = int32_t(calc.work.size());
  calc.analysis.reset();
  calc.position = calc.sizePosition = 0;
  if (calc.work.empty()) {
    EndCalculation(false);
    ScanModuleTakeRange(*this, mode);
    return false;
  }
  busy_ = true;
  calcPending = true;
  ScanModuleCompleteProgress(this, s);
  return true;
}

// The analysis of the work entry and size under way; false when the work
// list is done.
bool ExfatScanModule::TakeWork() {
  while (calc.position < calc.work.size()) {
    const int32_t g = calc.work[calc.position].second;
    const int32_t first = g < table.groupCount ? table.groups[g].firstRecord : -1;
    if (first >= 0 && first < int32_t(units.size())) {
      const ExfatScanDirUnit& u = units[size_t(first)];
      if (calc.sizePosition == 0) {
        calc.sizes = {};
        if (calc.fixedClusterSize != 0)
          calc.sizes[0] = calc.fixedClusterSize;
        else
          calc.sizes = ExfatClusterSizeList(u.sizeBound);
      }
      FsFragmentSeed seed;
      seed.recordIndex = first;
      seed.groupIndex = g;
      seed.clusterValue = calc.sizes[calc.sizePosition];
      seed.keyItems = u.references.data();
      seed.keyItemCount = int32_t(u.references.size());
      seed.primaryKeyItems = PrimaryCount(u.references);
      seed.numberCount = u.countedEntries;
      seed.largestNumber = u.countedEntries;
      seed.largestCluster = u.highestCluster;
      if (seed.clusterValue != 0) {
        calc.analysis = FsFragmentAnalysis(calc.params, int32_t(calc.position), seed, &table);
        if (calc.analysis) return true;
      }
    }
    ++calc.position;
    calc.sizePosition = 0;
  }
  return false;
}

bool ExfatScanModule::CalcStep() {
  if (!busy_) return false;
  DeviceScanState& s = *ownerState;
  if (int32_t(units.size()) != calc.unitsAtStart) FsFragmentAnalysisRestart(calc.analysis.get(), calc.params);
  const int64_t before = calc.params.weightedUnits;
  while (!s.run.calcAbortRequest && !calc.params.stop) {
    if (!calc.analysis) {
      if (!TakeWork()) break;
    } else if (!FsFragmentAnalysisStep(*calc.analysis, false)) {
      ++calc.sizePosition;
      if (calc.sizePosition < calc.sizes.size() && calc.sizes[calc.sizePosition] != 0) {
        FsFragmentAnalysisNextSize(*calc.analysis, calc.sizes[calc.sizePosition], &table);
      } else {
        FsFragmentAnalysisFinish(calc.analysis, table, calc.params);
        ++calc.position;
        calc.sizePosition = 0;
      }
    }
    if (calc.params.weightedUnits - before >= kExfatScanCalcSlice) return true;
  }
  if (calc.analysis) FsFragmentAnalysisFinish(calc.analysis, table, calc.params);
  ScanCalcPassEnd(table, calc.params);
  EndCalculation(true);
  return false;
}

void ExfatScanModule::EndCalculation(bool finish) {
  if (finish && calc.full && !calc.params.stop) RetireUnconfirmed();
  const bool wasBusy = busy_;
  busy_ = false;
  calcPending = false;
  calc.full = false;
  FsFragmentAnalysisFree(calc.analysis);
  FsFragmentAnalysisFreeBuffers(calc.params);
  calc.work.clear();
  calc.work.shrink_to_fit();
  std::vector<int64_t>().swap(calc.heads);
  if (wasBusy) ScanModuleProgressTick(*this, 0, nullptr, -1, 0);
}

// After a full recalculation a candidate that no fragment candidate
// confirmed any more has lost its evidence: one known from directories
// alone leaves the results, one of a boot sector keeps only that.
void ExfatScanModule::RetireUnconfirmed() {
  for (int32_t n = int32_t(volumes.size()) - 1; n >= 0; --n) {
    ExfatScanVolume& v = volumes[size_t(n)];
    if (v.fragment != 0 || v.summary == ExfatScanSummary{}) continue;
    v.summary = ExfatScanSummary{};
    if (v.key.bytesPerSector == 0) {
      if (n < publishedCount) ScanModuleFinishResults(*this, n, 1);
    } else {
      v.changed = true;
      changedFlag = true;
    }
  }
}

// The heap positions in the range at which a found unit that can begin a
// directory cluster lies where the reference's cluster would be.
FsFragmentCheckAnswer ExfatScanModule::MapReference(const FsFragmentSeed& seed, int32_t item,
                                                    FsFragmentWindow& running, FsFragmentWindow range) const {
  FsFragmentCheckAnswer a;
  if (!seed.keyItems || item < 0 || item >= seed.keyItemCount) return a;
  const std::vector<int64_t>& heads = calc.heads;
  const __int128 offset = __int128(seed.clusterValue) * seed.keyItems[item].key;
  const auto bound = [&](int64_t start) {
    const __int128 p = __int128(start) + offset;
    if (p > INT64_MAX) return heads.size();
    return size_t(std::lower_bound(heads.begin(), heads.end(), p < INT64_MIN ? INT64_MIN : int64_t(p)) -
                  heads.begin());
  };
  const auto startAt = [&](size_t i) { return int64_t(__int128(heads[i]) - offset); };
  const size_t lo = bound(range.first), hi = bound(range.end);
  if (hi <= lo) return a;
  a.item = {startAt(lo), startAt(hi - 1) + 1};
  a.starts = int64_t(hi - lo);
  if (running.Empty()) {
    a.inside = true;
    running = a.item;
    return a;
  }
  if (!running.Overlaps(a.item)) return a;
  const size_t from = std::max(lo, bound(running.first)), to = std::min(hi, bound(running.end));
  if (to > from) {
    a.inside = true;
    running = {startAt(from), startAt(to - 1) + 1};
  }
  return a;
}

ExfatScanSummary ExfatScanModule::SummaryOf(int32_t key) const {
  const FsFragmentVolumeStats st = FsFragmentVolumeSummary(ownerState, table, key);
  ExfatScanSummary s;
  s.hits = st.totalVotes;
  s.secondHits = st.primaryVotes;
  s.references = st.itemTotals;
  s.secondReferences = st.primaryTotals;
  s.objectCount = st.numbers;
  s.linkCount = st.confirmedItems;
  s.hitRatio = st.totalAgreement;
  s.secondRatio = st.primaryAgreement;
  s.combinedRatio = st.bestQuality;
  const ScanCandidate& c = table.candidates[key];
  int32_t best = 0;
  for (int32_t m = 0; m < c.memberCount && c.memberWords; ++m)
    if (c.memberWords[m] & kMemberBest) ++best;
  s.groupCount = uint8_t(std::min(best, kMostGroups));
  const bool bounded = size_t(key) < calc.keyReach.size() && calc.keyReach[size_t(key)] >= 0;
  const int64_t reach = bounded ? calc.keyReach[size_t(key)] : st.largestCluster;
  s.reach = s.maximalReach = reach;
  return s;
}

// The highest cluster the group's units from the heap position on refer
// to; with an upper bound (the next volume's heap) only units before it
// count, and the bound moves on while the reach carries beyond it.
int64_t ExfatScanModule::GroupReach(int32_t group, int64_t heap, uint32_t clusterSize, const int64_t* upper) const {
  const ScanGroup& g = table.groups[group];
  const auto unitAt = [&](int32_t i) { return i == 0 ? g.firstRecord : g.furtherRecords[i - 1]; };
  int64_t reach = 0, lower = heap, end = upper ? *upper : INT64_MAX;
  for (;;) {
    for (int32_t i = 0; i < g.recordCount && (i == 0 || g.furtherRecords); ++i) {
      const int32_t r = unitAt(i);
      if (r < 0 || r >= int32_t(units.size())) continue;
      const ExfatScanDirUnit& u = units[size_t(r)];
      if (u.highestCluster != 0 && u.position >= lower && u.position < end)
        reach = std::max<int64_t>(reach, u.highestCluster);
    }
    if (!upper) return reach;
    const __int128 reached = __int128(heap) + (__int128(reach) + 1) * clusterSize;
    if (reached <= end) return reach;
    lower = end;
    end = reached > INT64_MAX ? INT64_MAX : int64_t(reached);
  }
}

// The finishing report of a group: its best fragment candidates (at most
// three, close enough in hits) are the volumes the group holds; each
// bounds the reach of the candidates before it. Every candidate is then
// applied with its reach.
void ExfatScanModule::RankFragments(int32_t group, const int32_t* keys, int32_t count) {
  if (group < 0 || group >= table.groupCount) {
    for (int32_t i = 0; i < count; ++i) VolumeFromFragment(keys[i], -1);
    return;
  }
  struct Top {
    int64_t heap = 0;
    int32_t hits = 0, references = 0;
  };
  std::vector<Top> top;
  std::vector<int32_t> list(keys, keys + count);
  for (const int32_t k : list) {
    if (k < 0 || k >= table.keys.count || k >= table.candidateCapacity) continue;
    const ExfatScanSummary s = SummaryOf(k);
    if (!manyCandidates && s.linkCount >= kExfatMainLinks && s.groupCount >= 1) {
      manyCandidates = true;
      for (ExfatScanVolume& v : volumes) v.changed = true;
      changedFlag = true;
    }
    if (top.size() < kTopFragments || s.hits > top.back().hits) {
      const auto at = std::find_if(top.begin(), top.end(), [&](const Top& t) { return t.hits < s.hits; });
      top.insert(at, {table.keys.keys[k].start, s.hits, s.references});
      if (top.size() > kTopFragments) top.pop_back();
    }
  }
  for (size_t k = 1; k < top.size(); ++k) {
    if (top[k].hits < top[k - 1].hits / kBelowPrevious || top[k].hits < top[0].hits / kBelowFirst) {
      top.resize(k);
      break;
    }
  }
  std::stable_sort(top.begin(), top.end(), [](const Top& a, const Top& b) { return a.heap < b.heap; });
  // Neighbours whose references together are explained by their hits are
  // one volume; each group of them bounds the one before.
  std::vector<int64_t> bounds;
  for (size_t i = 0, end = 0; i < top.size(); ++i) {
    if (i > 0 && i <= end) continue;
    if (i > 0) bounds.push_back(top[i].heap);
    end = i;
    for (size_t j = top.size() - 1; j > end; --j) {
      const int64_t hits = int64_t(top[i].hits) + top[j].hits;
      if (10 * int64_t(top[i].references) / 9 < hits && 10 * int64_t(top[j].references) / 9 < hits) {
        end = j;
        break;
      }
    }
  }
  std::sort(list.begin(), list.end());
  for (const int32_t k : list) {
    if (k < 0 || k >= table.keys.count || k >= table.candidateCapacity) continue;
    const ScanCandidateKey& key = table.keys.keys[k];
    const auto upper = std::upper_bound(bounds.begin(), bounds.end(), key.start);
    const int64_t reach = GroupReach(group, key.start, key.clusterValue, upper == bounds.end() ? nullptr : &*upper);
    VolumeFromFragment(k, reach);
  }
}

int32_t ExfatScanModule::VolumeFromFragment(int32_t key, int64_t reach) {
  if (key < 0 || key >= table.keys.count || key >= table.candidateCapacity) return -1;
  if (reach >= 0) {
    if (calc.keyReach.size() <= size_t(key)) calc.keyReach.resize(size_t(key) + 1, -1);
    calc.keyReach[size_t(key)] = reach;
  }
  const ScanCandidateKey& c = table.keys.keys[key];
  const ExfatScanSummary summary = SummaryOf(key);
  const auto take = [&](int32_t n) {
    ExfatScanVolume& v = volumes[size_t(n)];
    v.summary = summary;
    v.fragment = key + 1;
    v.changed = true;
    changedFlag = true;
    Publish(n);
  };
  ExfatScanKey k;
  k.heapPosition = c.start;
  k.clusterSize = c.clusterValue;
  // Other fields 0: the first of the candidates of this heap and size.
  const int32_t slot = LowerBound(k);
  int32_t first = -1;
  for (int32_t at = slot; at < int32_t(sorted.size()); ++at) {
    const int32_t n = sorted[size_t(at)];
    const ExfatScanKey& x = volumes[size_t(n)].key;
    if (x.heapPosition != k.heapPosition || x.clusterSize != k.clusterSize) break;
    take(n);
    if (first < 0) first = n;
  }
  if (first >= 0) return first;
  const size_t before = volumes.size();
  Insert(slot, k, 0, kCopyAbsent, kCopyAbsent);
  if (volumes.size() == before) return -1;
  take(int32_t(before));
  return int32_t(before);
}

}  // namespace zova
