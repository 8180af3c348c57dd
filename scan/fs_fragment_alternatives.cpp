/*
 * Keeps a seed's alternatives in order of arrival, with a separate index of item numbers sorted by
 * falling votes. Item numbers therefore stay valid while ranks move. Adding a start finds its
 * rank, shifts the index and either counts votes from bitmaps or stores those given; merging
 * raises the votes of an equal start or adds a new one. A further function compares the seed's
 * list with the starts its group already knows.
 */
#include "scan/fs_fragment_alternatives.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "scan/scan_state.h"
#include "scan/scan_table.h"

namespace zova {
namespace {

constexpr int32_t kAlternativeStep = 4096;

// A record the raw search could have refuted: typed, with an extension
// whose registration flag says so.
bool Refutable(const DeviceScanState* state, const KeyRec& r) {
  if (r.typeIndex < 0 || !state) return false;
  const RawExtIndex& idx = state->extIndex;
  // An index at or beyond the table's count answers false, so such a record is never taken as
  // refuted.
  return r.typeIndex < idx.count && idx.values[size_t(r.typeIndex)] != 0;
}

// Adds to the confirmed list, searching behind the last record added when
// the new one does not sort before it. Keeps last at the record's index.
void AddConfirmed(FsFragmentAlternative& alt, const KeyRec& r, int32_t& last) {
  // The search starts at 0 unless the record sorts at or behind the last one added. With records
  // arriving in sorted order each search covers only the tail.
  int32_t from = 0;
  if (last >= 0 && last < alt.checkCount) {
    const int order = KeyRecCompare(alt.confirmed[last], r);
    if (order < 0) from = last + 1;
    if (order == 0) from = last;  // an equal record may be that one
  }
  const int32_t at = KeyRecListFindOrAdd(alt.confirmed, alt.checkCount, from, r);
  if (at >= 0) last = at;
}

struct Counts {
  int32_t total = 0, primary = 0, unrefuted = 0;
};

// Walks key records and then sub-item pairs, adding every hit to the confirmed list. Unrefuted
// counts the primary hits plus the primary misses that prove nothing: of three primary key records
// with one hit, one untyped miss and one refutable miss, total is 1, primary 1 and unrefuted 2.
Counts CountBitmaps(FsFragmentAlternative& alt, const DeviceScanState* state, const FsFragmentSeed& seed,
                    const FsFragmentBitmaps& bits) {
  Counts c;
  int32_t last = -1;
  for (int32_t i = 0; i < seed.keyItemCount; ++i) {
    const KeyRec& r = seed.keyItems[i];
    const bool primary = !(r.value & kKeyRecRFlag);
    if (bits.Key(i)) {
      AddConfirmed(alt, r, last);
      ++c.total;
      if (primary) ++c.primary, ++c.unrefuted;
    } else if (primary && !Refutable(state, r)) {
      ++c.unrefuted;
    }
  }
  const int32_t pairs = int32_t(seed.pairs.size());
  for (int32_t j = 0; j < pairs && seed.items.fetch; ++j) {
    uint32_t value = 0;
    KeyRec r;
    // A pair that can't be fetched counts neither as hit nor as miss.
    if (!seed.items.fetch(seed.pairs[size_t(j)].record, seed.pairs[size_t(j)].subItem, value, r)) continue;
    const bool primary = !(value & kKeyRecRFlag);
    if (bits.Pair(j)) {
      AddConfirmed(alt, r, last);
      ++c.total;
      if (primary) ++c.primary, ++c.unrefuted;
    } else if (primary) {
      // Pairs have no refutation test, so each primary miss counts as unrefuted.
      ++c.unrefuted;
    }
  }
  return c;
}

bool Grow(ScanSortedAlternatives& list) {
  if (list.count < list.capacity) return true;
  // Rounds up to the next full step, always leaving room for one more: count 0 gives 4096, count
  // 4096 gives 8192.
  const int64_t capacity = (int64_t(list.count) / kAlternativeStep + 1) * kAlternativeStep;
  if (capacity > std::numeric_limits<int32_t>::max()) return false;
  if (!ScanResizeBlock(list.items, size_t(capacity)) || !ScanResizeBlock(list.index, size_t(capacity))) return false;
  // Set only after both blocks have grown; if the second resize fails, the old capacity still
  // holds for both.
  list.capacity = int32_t(capacity);
  return true;
}

bool StartOrder(const FsFragmentAlternative& a, const FsFragmentAlternative& b) {
  if (a.start != b.start) return a.start < b.start;
  if (a.clusterValue != b.clusterValue) return a.clusterValue < b.clusterValue;
  return a.referenceValue < b.referenceValue;
}

}  // namespace

// Sorts item numbers rather than the items, so the group's list keeps its order, and looks up each
// own start by bisection. With five known starts of which three are matched, it returns 2.
int32_t FsFragmentGroupAltsMissing(ScanTable& table, const FsFragmentSeed& seed) {
  if (seed.groupIndex < 0 || seed.groupIndex >= table.groupCount) return 0;
  ScanAlternativeList& known = table.groups[seed.groupIndex].alternatives;
  if (known.count <= 0) return 0;
  std::vector<int32_t> order(size_t(known.count));
  for (int32_t i = 0; i < known.count; ++i) {
    order[size_t(i)] = i;
    known.items[i].flags &= uint8_t(~kAlternativeRepeated);
  }
  std::sort(order.begin(), order.end(),
            [&](int32_t a, int32_t b) { return StartOrder(known.items[a], known.items[b]); });
  int32_t found = 0;
  const ScanSortedAlternatives& own = seed.alternatives;
  for (int32_t i = 0; i < own.count && found < known.count; ++i) {
    const FsFragmentAlternative& a = own.items[i];
    const auto at = std::lower_bound(order.begin(), order.end(), a, [&](int32_t k, const FsFragmentAlternative& x) {
      return StartOrder(known.items[k], x);
    });
    if (at == order.end()) continue;
    FsFragmentAlternative& match = known.items[*at];
    // The bisection gives the first known start not before this one; if this one sorts before it,
    // the two differ and there is no match.
    if (StartOrder(a, match)) continue;
    // A start listed twice by the seed still stands for one known start.
    if (match.flags & kAlternativeRepeated) continue;
    match.flags |= kAlternativeRepeated;
    ++found;
  }
  return known.count - found;
}

// Bisects, so the index must be sorted by falling votes. With four entries of which only rank 0 is
// above the votes, mid goes 2, 1, 0 and the result is 1.
int32_t FsFragmentAltPosition(const ScanSortedAlternatives& list, int32_t totalVotes, int32_t primaryVotes) {
  int32_t lower = 0, upper = list.count;
  while (lower < upper) {
    const int32_t mid = lower + (upper - lower) / 2;
    const FsFragmentAlternative& a = FsFragmentAltAt(list, mid);
    if (FsVotesAbove(a.primaryVotes, a.totalVotes, primaryVotes, totalVotes))
      lower = mid + 1;
    else
      upper = mid;
  }
  return lower;
}

int32_t FsFragmentAltAdd(ScanSortedAlternatives& list, const DeviceScanState* state, uint32_t clusterValue,
                         int64_t start, uint32_t referenceValue, const FsFragmentSeed* seed,
                         const FsFragmentBitmaps* bitmaps, int32_t totalVotes, int32_t primaryVotes) {
  // The rank comes from the votes passed in, even when the stored votes are counted from bitmaps
  // below, so callers must pass votes that agree with the bitmaps.
  const int32_t p = FsFragmentAltPosition(list, totalVotes, primaryVotes);
  if (list.count == std::numeric_limits<int32_t>::max() || !Grow(list)) return -1;
  const int32_t n = list.count;
  std::memmove(list.index + p + 1, list.index + p, size_t(n - p) * sizeof(int32_t));
  // The new item's number goes into the gap; the items themselves do not move.
  list.index[p] = n;
  FsFragmentAlternative& alt = list.items[n];
  alt = FsFragmentAlternative{};
  alt.start = start;
  alt.clusterValue = clusterValue;
  alt.referenceValue = referenceValue;
  if (bitmaps && seed) {
    const Counts c = CountBitmaps(alt, state, *seed, *bitmaps);
    alt.totalVotes += c.total;
    alt.primaryVotes += c.primary;
    alt.unrefutedPrimary += c.unrefuted;
  } else {
    alt.totalVotes += totalVotes;
    alt.primaryVotes += primaryVotes;
  }
  list.count = n + 1;
  return n;
}

int32_t FsFragmentAltMerge(ScanSortedAlternatives& list, uint32_t clusterValue, uint32_t referenceValue,
                           int32_t primaryVotes, int32_t totalVotes, int64_t start) {
  for (int32_t rank = 0; rank < list.count; ++rank) {
    const int32_t n = list.index[rank];
    FsFragmentAlternative& a = list.items[n];
    if (a.start != start || a.clusterValue != clusterValue || a.referenceValue != referenceValue) continue;
    if (a.primaryVotes >= primaryVotes && a.totalVotes >= totalVotes) return n;
    // Each figure is raised on its own: stored 3 primary and 10 total, merged with 5 and 8, become
    // 5 and 10.
    const int32_t p = std::max(primaryVotes, a.primaryVotes), t = std::max(totalVotes, a.totalVotes);
    const int32_t q = FsFragmentAltPosition(list, t, p);
    if (q < rank) {
      // Moves the ranks from q up to the old place down by one, which overwrites the entry's old
      // slot, so no number is lost or doubled.
      std::memmove(list.index + q + 1, list.index + q, size_t(rank - q) * sizeof(int32_t));
      list.index[q] = n;
    }
    a.primaryVotes = p;
    a.totalVotes = t;
    return n;
  }
  const int32_t n =
      FsFragmentAltAdd(list, nullptr, clusterValue, start, referenceValue, nullptr, nullptr, totalVotes, primaryVotes);
  if (n >= 0) list.items[n].flags |= kAlternativeOutside;
  return n;
}

}  // namespace zova
