#pragma once
// The ranges of a copy log in memory: which byte ranges of the copied range
// were read without error and which ended in a read error. Items stay in
// the order they were added; a separate index keeps them sorted by start,
// so that adding a range moves only index entries.
//
// Invariant: the ranges never overlap, every range is non-empty, the index
// is sorted by start and the two totals are the lengths of the ranges of
// their kind. Ranges of one kind that merely touch may stay apart.
#include <cstdint>
#include <vector>

namespace zova {

enum class CopyRangeKind : int32_t { kCopied = 0, kReadError = 1 };

struct CopyRange {
  int64_t start = 0;
  int64_t end = 0;  // exclusive
  CopyRangeKind kind = CopyRangeKind::kCopied;
};

// So that the item array stays below 2 GiB.
constexpr uint32_t kCopyRangeListMaxItems = 107370905;
constexpr uint32_t kCopyRangeListGrowth = 1024;

struct CopyRangeList {
  std::vector<CopyRange> items;  // arrival order
  std::vector<uint32_t> index;   // item numbers sorted by start
  int64_t copiedTotal = 0;
  int64_t errorTotal = 0;

  uint32_t count() const { return uint32_t(index.size()); }
  const CopyRange& at(uint32_t position) const { return items[index[position]]; }
  int64_t total(CopyRangeKind kind) const { return kind == CopyRangeKind::kCopied ? copiedTotal : errorTotal; }
  // Checks the invariant; for tests.
  bool Valid() const;
};

// [start, end) becomes the kind; a later range wins over what it covers.
// False when the list could not grow (it then holds what it held).
bool CopyRangeListAdd(CopyRangeList& list, CopyRangeKind kind, int64_t start, int64_t end);
// Appends the range and puts its number at position of the sorted index.
bool CopyRangeListInsertAt(CopyRangeList& list, CopyRangeKind kind, uint32_t position, int64_t start, int64_t end);
// The first index position whose range does not start below value.
uint32_t CopyRangeListLowerBound(const CopyRangeList& list, int64_t value);
void CopyRangeListFree(CopyRangeList& list);

}  // namespace zova
