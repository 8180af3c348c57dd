/*
 * Counts votes for candidates and publishes them as scan results in classes by vote rank. A
 * candidate's number is its position in items and never changes until Clear; searchIndex orders
 * those numbers by key and rank orders them by votes. Vote updates the three lists and marks the
 * candidate changed, and Rank later publishes what changed or moved to another class.
 */
#include "scan/vote_scan_module.h"

#include <climits>
#include <tuple>

namespace zova {
namespace {

// Rank positions of the three thresholds, and the thresholds while there
// are no more candidates than a position.
constexpr std::array<int32_t, 3> kRankPositions = {8, 40, 1064};
constexpr std::array<int32_t, 3> kThresholdsFew = {2, 2, 0};
constexpr int32_t kNoEntryClass = 3;

// This field order is the sort order of searchIndex; LowerBound, Find and Vote build their tuples
// the same way.
auto KeyOf(const VoteCandidate& c) { return std::make_tuple(c.start, c.layout, c.signature); }

}  // namespace

void VoteCandidates::Clear() {
  items.clear();
  searchIndex.clear();
  rank.clear();
  thresholds = {};
  changedCount = 0;
  highestEntry = -1;
}

size_t VoteCandidates::LowerBound(int64_t start, uint8_t layout, uint32_t signature) const {
  const auto key = std::make_tuple(start, layout, signature);
  return size_t(std::lower_bound(searchIndex.begin(), searchIndex.end(), key,
                                 [this](int32_t c, const auto& k) { return KeyOf(items[size_t(c)]) < k; }) -
                searchIndex.begin());
}

int32_t VoteCandidates::Find(int64_t start, uint8_t layout, uint32_t signature) const {
  const size_t slot = LowerBound(start, layout, signature);
  if (slot >= searchIndex.size()) return -1;
  const int32_t c = searchIndex[slot];
  return KeyOf(items[size_t(c)]) == std::make_tuple(start, layout, signature) ? c : -1;
}

// Moves c up after one more vote. With rank 4, 1, 2, 6 holding 3, 2, 2, 2 votes, a vote for 2
// gives it 3; it ties with 4, wins by its lower number, and the order becomes 2, 4, 1, 6.
void VoteCandidates::RankUp(int32_t c, int32_t oldCount) {
  // Order: votes descending, number ascending; c still counts oldCount.
  const auto before = [this, c](int32_t count) {
    return [this, c, count](int32_t x) {
      const int32_t n = items[size_t(x)].nodeCount;
      return n > count || (n == count && x < c);
    };
  };
  size_t slot = rank.size();
  if (oldCount > 0) {
    slot = size_t(std::partition_point(rank.begin(), rank.end(), before(oldCount)) - rank.begin());
    if (slot >= rank.size() || rank[slot] != c) slot = size_t(std::find(rank.begin(), rank.end(), c) - rank.begin());
  } else {
    rank.push_back(c);
  }
  ++items[size_t(c)].nodeCount;
  const size_t to = size_t(
      std::partition_point(rank.begin(), rank.begin() + ptrdiff_t(slot), before(items[size_t(c)].nodeCount)) -
      rank.begin());
  std::rotate(rank.begin() + ptrdiff_t(to), rank.begin() + ptrdiff_t(slot), rank.begin() + ptrdiff_t(slot) + 1);
}

void VoteCandidates::Vote(int64_t start, uint8_t layout, uint32_t signature, int64_t pageEnd) {
  const size_t slot = LowerBound(start, layout, signature);
  int32_t c = -1;
  if (slot < searchIndex.size() && KeyOf(items[size_t(searchIndex[slot])]) == std::make_tuple(start, layout, signature))
    c = searchIndex[slot];
  if (c < 0) {
    // Reserved before the first insertion, so a throw here leaves the lists in step.
    VoteScanReserve(items);
    VoteScanReserve(searchIndex);
    VoteScanReserve(rank);
    c = Count();
    items.push_back(VoteCandidate{start, signature, layout, 0, false, pageEnd});
    searchIndex.insert(searchIndex.begin() + ptrdiff_t(slot), c);
  }
  VoteCandidate& x = items[size_t(c)];
  // A full counter stops here, before the increment in RankUp could overflow.
  if (x.nodeCount == INT32_MAX) return;
  x.end = std::max(x.end, pageEnd);
  RankUp(c, x.nodeCount);
  if (!x.changed) {
    x.changed = true;
    ++changedCount;
  }
}

void VoteCandidates::TouchAll() {
  for (VoteCandidate& x : items) x.changed = true;
  changedCount = Count();
}

// The first threshold reached decides. With {2, 2, 0}, 5 votes give class 0 and 1 vote gives class
// 2.
int32_t VoteCandidates::ClassOf(int32_t count, const std::array<int32_t, 3>& t) {
  for (int32_t i = 0; i < kNoEntryClass; ++i)
    if (count >= t[size_t(i)]) return i;
  return kNoEntryClass;
}

void VoteCandidates::Publish(ScanModuleBase& module, int32_t c, int32_t cls, const VoteSizeOf& sizeOf) {
  if (cls >= kNoEntryClass) {
    // Numbers above highestEntry were never published, so they have no result to finish.
    if (c <= highestEntry) ScanModuleFinishResults(module, c, 1);
    return;
  }
  const VoteCandidate& x = items[size_t(c)];
  ScanItemValues values;
  values.start = x.start;
  values.size = sizeOf(x);
  values.checks = x.nodeCount;
  values.files = 0;
  ScanModuleSetResultItem(module, c, values, cls);
  highestEntry = std::max(highestEntry, c);
}

void VoteCandidates::Rank(ScanModuleBase& module, const VoteSizeOf& sizeOf) {
  std::array<int32_t, 3> t = {};
  for (size_t i = 0; i < t.size(); ++i) {
    const int32_t k = kRankPositions[i];
    // One above the votes at position k, so at most k candidates reach the threshold even with
    // ties. If position 8 has 5 votes, the threshold is 6 and only positions 0 to 7 can meet it.
    t[i] = Count() > k ? items[size_t(rank[size_t(k)])].nodeCount + 1 : kThresholdsFew[i];
  }
  const bool moved = t != thresholds;
  if (!moved && changedCount <= 0) return;
  for (int32_t c = 0; c < Count(); ++c) {
    if (!moved && changedCount <= 0) break;
    VoteCandidate& x = items[size_t(c)];
    // Compares the class under the old thresholds with that under the new, which is why thresholds
    // is replaced only after the loop.
    if (!x.changed && ClassOf(x.nodeCount, thresholds) == ClassOf(x.nodeCount, t)) continue;
    Publish(module, c, ClassOf(x.nodeCount, t), sizeOf);
    if (x.changed) {
      x.changed = false;
      --changedCount;
    }
  }
  changedCount = 0;
  thresholds = t;
}

}  // namespace zova
