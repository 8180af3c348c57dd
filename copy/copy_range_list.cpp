/*
 * Keeps byte ranges of two kinds, sorted and without overlap, with a running total for each kind.
 * Ranges stay in items where they were first put, and index lists their slots in order of start,
 * so an insertion moves only slot numbers. Adding a range overrides what it covers: older ranges
 * are trimmed, split or changed in kind. Neighbours may touch, even when of the same kind.
 */
#include "copy/copy_range_list.h"

#include <algorithm>
#include <new>

namespace zova {
namespace {

// One Add inserts at most this many items: a range split in two around the
// added one.
constexpr uint32_t kMostInsertsPerAdd = 2;

int64_t& TotalOf(CopyRangeList& list, CopyRangeKind kind) {
  return kind == CopyRangeKind::kCopied ? list.copiedTotal : list.errorTotal;
}

CopyRange& ItemAt(CopyRangeList& list, uint32_t position) { return list.items[list.index[position]]; }

// The total is adjusted first, while the old bounds are still there to subtract.
void Resize(CopyRangeList& list, CopyRange& range, int64_t start, int64_t end) {
  TotalOf(list, range.kind) += (end - start) - (range.end - range.start);
  range.start = start;
  range.end = end;
}

void Rekind(CopyRangeList& list, CopyRange& range, CopyRangeKind kind) {
  TotalOf(list, range.kind) -= range.end - range.start;
  range.kind = kind;
  TotalOf(list, kind) += range.end - range.start;
}

// Room for n more items, growing geometrically so that long lists do not
// copy themselves over and over.
bool Reserve(CopyRangeList& list, uint32_t n) {
  const size_t wanted = list.items.size() + n;
  if (wanted > kCopyRangeListMaxItems) return false;
  if (wanted <= list.items.capacity()) return true;
  // The cap cannot fall below wanted, which was checked against the same limit above.
  const size_t grown = std::min<size_t>(std::max<size_t>(wanted + kCopyRangeListGrowth, list.items.size() * 3 / 2),
                                        kCopyRangeListMaxItems);
  try {
    list.items.reserve(grown);
    list.index.reserve(grown);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void Insert(CopyRangeList& list, CopyRangeKind kind, uint32_t position, int64_t start, int64_t end) {
  // The slot is the item count before the push, so the index entry has to be made first.
  list.index.insert(list.index.begin() + position, uint32_t(list.items.size()));
  list.items.push_back({start, end, kind});
  TotalOf(list, kind) += end - start;
}

}  // namespace

// Equal sizes and strictly ordered, non-empty ranges together also rule out a slot listed twice.
bool CopyRangeList::Valid() const {
  if (items.size() != index.size()) return false;
  int64_t sums[2] = {0, 0};
  for (uint32_t i = 0; i < count(); ++i) {
    if (index[i] >= items.size()) return false;
    const CopyRange& r = at(i);
    if (r.end <= r.start) return false;
    if (i > 0 && at(i - 1).end > r.start) return false;
    sums[r.kind == CopyRangeKind::kCopied ? 0 : 1] += r.end - r.start;
  }
  return sums[0] == copiedTotal && sums[1] == errorTotal;
}

uint32_t CopyRangeListLowerBound(const CopyRangeList& list, int64_t value) {
  const auto it = std::lower_bound(list.index.begin(), list.index.end(), value,
                                   [&](uint32_t item, int64_t v) { return list.items[item].start < v; });
  return uint32_t(it - list.index.begin());
}

// Checks only that the position exists; keeping order and avoiding overlap is up to the caller. A
// position equal to the count appends.
bool CopyRangeListInsertAt(CopyRangeList& list, CopyRangeKind kind, uint32_t position, int64_t start, int64_t end) {
  if (position > list.count() || !Reserve(list, 1)) return false;
  Insert(list, kind, position, start, end);
  return true;
}

bool CopyRangeListAdd(CopyRangeList& list, CopyRangeKind kind, int64_t start, int64_t end) {
  if (end <= start) return true;
  // Every growth is had before anything changes, so a failure leaves the list whole.
  if (!Reserve(list, kMostInsertsPerAdd)) return false;
  uint32_t position = CopyRangeListLowerBound(list, start);
  int64_t current = start;
  if (position > 0) {
    CopyRange& before = ItemAt(list, position - 1);
    // Touching is enough to join. The range grows only up to the next one, which the loop below
    // then deals with; if it already covers everything, nothing changes.
    if (before.kind == kind && before.end >= start) {
      const int64_t next = position < list.count() ? ItemAt(list, position).start : end;
      if (before.end < end) Resize(list, before, before.start, std::min(end, next));
      current = before.end;
    } else if (before.end > start) {
      // Kept because Resize overwrites the end. Adding copied 40 to 60 into an error range 0 to
      // 100 leaves error 0 to 40, copied 40 to 60 and error 60 to 100.
      const CopyRangeKind oldKind = before.kind;
      const int64_t oldEnd = before.end;
      Resize(list, before, before.start, start);
      if (oldEnd > end) {
        Insert(list, kind, position, start, end);
        Insert(list, oldKind, position + 1, end, oldEnd);
        return true;
      }
    }
  }
  // With copied 0 to 10 and error 20 to 30, adding copied 5 to 40 first grows the former to 20,
  // then turns the latter into copied, and the insertion below adds 30 to 40.
  for (; current < end && position < list.count(); ++position) {
    CopyRange& r = ItemAt(list, position);
    if (r.start > end) break;
    if (r.kind != kind && r.end > end) {
      // It reaches beyond the added range: it keeps its tail.
      if (r.start < end) Resize(list, r, end, r.end);
      break;
    }
    if (r.kind != kind) Rekind(list, r, kind);
    // Extends the range downwards over the gap before it, which saves an insertion.
    if (r.start > current) Resize(list, r, current, r.end);
    current = r.end;
  }
  if (current < end) Insert(list, kind, position, current, end);
  return true;
}

// Assigning a fresh list resets the totals together with the ranges.
void CopyRangeListFree(CopyRangeList& list) { list = CopyRangeList{}; }

}  // namespace zova
