/*
 * Keeps a failure count per sector as a map of runs. A lookup finds the last run starting at or
 * before the sector; an increment cuts the sector out as a run of its own with splitAt, raises its
 * count and lets joinAround merge it back, so runs stay disjoint between calls.
 */
#include "host/flaky_counts.h"

#include <iterator>

namespace zova {

uint32_t FlakyCounts::count(uint64_t lba) const {
  auto it = runs_.upper_bound(lba);
  if (it == runs_.begin()) return 0;
  --it;
  return lba < it->second.end ? it->second.count : 0;
}

FlakyCounts::Runs::iterator FlakyCounts::splitAt(uint64_t lba) {
  auto it = runs_.upper_bound(lba);
  if (it == runs_.begin()) return runs_.end();
  --it;
  if (lba >= it->second.end) return runs_.end();
  if (it->first == lba) return it;
  // Copied before the end is cut, as the tail needs the old end: 10..20 split at 15 gives 10..15
  // and 15..20.
  const Run tail = it->second;
  it->second.end = lba;
  return runs_.emplace_hint(std::next(it), lba, tail);
}

void FlakyCounts::joinAround(Runs::iterator it) {
  const auto next = std::next(it);
  if (next != runs_.end() && next->first == it->second.end && next->second.count == it->second.count) {
    it->second.end = next->second.end;
    runs_.erase(next);
  }
  if (it == runs_.begin()) return;
  const auto previous = std::prev(it);
  if (previous->second.end == it->first && previous->second.count == it->second.count) {
    previous->second.end = it->second.end;
    runs_.erase(it);
  }
}

void FlakyCounts::increment(uint64_t lba) {
  auto it = splitAt(lba);
  if (it == runs_.end()) {
    it = runs_.emplace(lba, Run{lba + 1, 1}).first;
  } else {
    // The rest is split off while the run still has its old end and count: incrementing 5 in 0..10
    // counted 2 leaves 0..5 at 2, 5..6 at 3 and 6..10 at 2.
    if (it->second.end > lba + 1) runs_.emplace_hint(std::next(it), lba + 1, it->second);
    it->second.end = lba + 1;
    ++it->second.count;
  }
  joinAround(it);
}

bool FlakyCounts::Valid() const {
  uint64_t previousEnd = 0;
  uint32_t previousCount = 0;
  bool first = true;
  for (const auto& [start, run] : runs_) {
    if (run.end <= start || run.count == 0) return false;
    if (!first && (start < previousEnd || (start == previousEnd && run.count == previousCount))) return false;
    previousEnd = run.end;
    previousCount = run.count;
    first = false;
  }
  return true;
}

}  // namespace zova
