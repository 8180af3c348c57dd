/*
 * Reads the stretches of the device that no known structure accounts for. Record edges, each
 * widened by the record's searchRadius, become sorted covered intervals, and ScanGaps reads what
 * lies between them. ExpandingGapScan repeats this with growing radii, until a new record is a
 * confirmed volume, no gap is left or the run is aborted.
 */
#include <algorithm>

#include "partition/model.h"
#include "partition/probe.h"
#include "partition/search_run.h"

namespace zova {

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kWholeGap = 2 * kMiB;  // gaps up to this size are read in full
constexpr int64_t kGapEdge = kMiB;       // of larger gaps, this much at each end
constexpr int64_t kRadiusStep = kMiB;

void ScanForwards(SearchRun& run, int64_t from, int64_t to) {
  bool unreadable = false;
  // The limit comes before the start in this call; a limit above the start is what makes the scan
  // run forwards.
  ScanSectorWindow(run.list, {true, true, true}, run.abort, unreadable, run.buffer.data(),
                   uint32_t(run.buffer.size()), to, from);
}

}  // namespace

// Keeps the list sorted and disjoint, and joins intervals that merely touch: adding 10 to 20 to
// {0, 10} and {20, 30} leaves {0, 30}.
bool CoveredIntervalAdd(std::vector<CoveredInterval>& list, int64_t start, int64_t end) {
  start = std::max<int64_t>(start, 0);
  if (end < start) end = start;
  auto first = std::lower_bound(list.begin(), list.end(), start,
                                [](const CoveredInterval& c, int64_t s) { return c.end < s; });
  auto last = first;
  while (last != list.end() && last->start <= end) {
    start = std::min(start, last->start);
    end = std::max(end, last->end);
    ++last;
  }
  // The place is kept as an index because growing the list may move its storage and invalidate
  // iterators.
  const auto at = list.erase(first, last) - list.begin();
  if (!PartGrow(list)) return false;
  list.insert(list.begin() + at, {start, end});
  return true;
}

// Structures that reach past the device end cover only up to it: a gap
// beyond the end would never close.
std::vector<CoveredInterval> BuildCoveredIntervals(const PartitionModel& m) {
  std::vector<CoveredInterval> c;
  const auto add = [&](int64_t start, int64_t end) {
    CoveredIntervalAdd(c, std::min(start, m.deviceSize), std::min(end, m.deviceSize));
  };
  // Empty intervals at both device edges make the space before the first structure and after the
  // last one count as gaps.
  CoveredIntervalAdd(c, 0, 0);
  CoveredIntervalAdd(c, m.deviceSize, m.deviceSize);
  for (int32_t i : m.treeOrder) {
    const PartitionRecord& r = m.records[i];
    const int64_t radius = r.searchRadius;
    add(r.start - radius, r.start + radius);
    const int64_t f = PartHasVolume(r) ? r.volume.match.size : 0;
    // A volume at least 2 MiB shorter than its partition has an end of its own, where another
    // structure may follow.
    if (f != 0 && f + kWholeGap <= r.size) add(r.start + f - radius, r.start + f + radius);
    const int64_t end = r.start + r.size;
    add(end - radius, end + radius);
  }
  return c;
}

bool ScanGaps(SearchRun& run) {
  const std::vector<CoveredInterval> covered = BuildCoveredIntervals(run.list.model);
  // A single interval covers the whole device, which is how the expanding scan learns that it is
  // done.
  if (covered.size() < 2) return false;
  for (size_t k = 0; k + 1 < covered.size() && !run.abort; ++k) {
    const int64_t from = covered[k].end;
    const int64_t to = covered[k + 1].start;
    if (to - from <= kWholeGap) {
      ScanForwards(run, from, to);
    } else {
      // Of a gap from 10 to 15 MiB this reads 10 to 11 and 14 to 15; the middle is left to later
      // rounds with wider radii.
      ScanForwards(run, from, from + kGapEdge);
      if (!run.abort) ScanForwards(run, to - kGapEdge, to);
    }
  }
  return true;
}

void ExpandingGapScan(SearchRun& run) {
  PartitionModel& m = run.list.model;
  while (!run.abort) {
    const int32_t n = m.RecordCount();
    if (!ScanGaps(run) || run.abort) return;
    // Just the records known before this round widen; those it found start with their own radius
    // in the next one.
    for (int32_t i = 0; i < n; ++i) m.records[i].searchRadius += kRadiusStep;
    bool confirmed = false;
    for (int32_t i = n; i < m.RecordCount() && !run.abort; ++i) {
      SearchAroundRecord(run, i, false);
      // The search around a record can change the record count, so the index is checked again
      // before use.
      if (i < m.RecordCount()) confirmed |= PartVolumeConfirmed(m, m.records[i]);
    }
    if (confirmed) return;
  }
}

}  // namespace zova
