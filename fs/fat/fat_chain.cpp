/*
 * Turns the steps the table cache takes along a chain into merged cluster runs, while a set of the
 * clusters taken so far catches a chain that loops. Each pass asks the cache for one step, appends
 * its clusters, then judges the value after them: chain end, free, out of range or the next
 * cluster. One helper updates set, runs and total together, so the three stay in agreement.
 */
#include "fs/fat/fat_chain.h"

#include <iterator>

namespace zova {
namespace {

constexpr uint64_t kFirstCluster = 2;

// The clusters a chain holds, as disjoint ranges: start -> end.
class ClusterSet {
 public:
  bool Contains(uint64_t c) const {
    auto it = ranges_.upper_bound(c);
    return it != ranges_.begin() && c < std::prev(it)->second;
  }
  // How many of the n clusters from c come before one already held.
  uint64_t FreshPrefix(uint64_t c, uint64_t n) const {
    // With 10 to 13 held, five clusters from 8 give 10 - 8 = 2 fresh ones.
    if (Contains(c)) return 0;
    auto it = ranges_.upper_bound(c);
    return it != ranges_.end() && it->first - c < n ? it->first - c : n;
  }
  // The clusters must not be held yet: a range already starting at c would be overwritten.
  void Add(uint64_t c, uint64_t n) { ranges_[c] = c + n; }

 private:
  std::map<uint64_t, uint64_t> ranges_;
};

void Append(FatChain& chain, ClusterSet& held, uint64_t first, uint64_t count) {
  held.Add(first, count);
  chain.clusters += count;
  if (!chain.runs.empty() && chain.runs.back().first + chain.runs.back().count == first) {
    chain.runs.back().count += count;
    return;
  }
  chain.runs.push_back({first, count});
}

}  // namespace

FatChain FatChainToExtents(FatTableCache& cache, uint64_t first, bool directory, uint64_t firstCount, bool load) {
  FatChain chain;
  const uint64_t highest = cache.HighestCluster();
  if (first < kFirstCluster || first > highest) {
    chain.status = kFsNotMapped;
    return chain;
  }
  const FatWalkMode mode = directory ? FatWalkMode::kChain : FatWalkMode::kAutomatic;
  ClusterSet held;
  uint64_t count = firstCount;
  for (uint64_t c = first;;) {
    const FatWalk step = cache.ChainNextRun(c, count, mode, load);
    count = 0;
    // The walk covered nothing, yet c itself was reached, so it is kept as the chain's last
    // cluster.
    if (step.clusters == 0) {
      Append(chain, held, c, 1);
      chain.status = kFsNotMapped;
      return chain;
    }
    const uint64_t fresh = held.FreshPrefix(c, step.clusters);
    if (fresh) Append(chain, held, c, fresh);
    const uint64_t v = step.value;
    if (fresh < step.clusters) {  // ran into clusters the chain already holds
      chain.status = kFsNotMapped;
      return chain;
    }
    if (v == kFatWalkEnd) return chain;
    if (v == kFatWalkFree) {
      chain.status = directory ? kFsNotMapped : kFsOk;
      return chain;
    }
    if (v < kFirstCluster || v > highest || chain.clusters > cache.ClusterCount() || held.Contains(v)) {
      chain.status = kFsNotMapped;
      return chain;
    }
    c = v;
  }
}

}  // namespace zova
