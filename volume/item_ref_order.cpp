// The order of a row list: inserting one row at its place, and sorting a
// whole list. Both compare rows by their sort keys (row_sort_key.h), each
// made once from the row's record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "volume/item_ref_list.h"
#include "volume/row_compare.h"
#include "volume/row_sort_key.h"

namespace zova {

namespace {

// The sort key of the row at p for the list's order: its side key when that
// serves, else made from its record (into scratch) and kept as its side key
// when there is room; null when the record cannot be had.
const uint8_t* RowKeyAt(SegArray& array, SegPos p, ItemRefList& list, int32_t column, uint8_t* scratch,
                        bool* kept) {
  const uint8_t* key = array.SideKeyAt(p);
  *kept = true;
  if (key && RowSortKeyServes(key, column, list.descending)) return key;
  const VfsEntryRecord* record = ItemRefElementRecord(list, array.ElementAt(p));
  if (!record) return nullptr;
  const int32_t size = RowSortKeyMake(*list.volume, *record, column, list.descending, scratch);
  *kept = array.SetSideKey(p, scratch, size);
  return *kept ? array.SideKeyAt(p) : scratch;
}

// One sorted insertion: the new row against probed rows. Records are read
// only when the row groups are equal, and each row's record once: its key
// stays with the row as a side key of the array.
class SortedInserter {
 public:
  SortedInserter(SegArray& array, const uint8_t* element, ItemRefList& list, int32_t column)
      : array_(array), list_(list), column_(column), id_(ItemRefElementId(list, element)),
        group_(VfsRowGroup(*list.volume, id_)) {
    std::memcpy(element_, element, size_t(array.ElementSize()));
  }

  bool Run();

 private:
  int Compare(SegPos p);
  bool MakeNewKey();
  bool InsertAt(SegPos p);

  SegArray& array_;
  ItemRefList& list_;
  int32_t column_;
  VfsItemId id_;
  int32_t group_;
  uint8_t element_[kItemRefWideSize] = {};
  bool newTried_ = false;
  int32_t newKeySize_ = 0;  // 0: the new row's record could not be had
  alignas(8) uint8_t newKey_[kRowSortKeyMaxBytes];
  alignas(8) uint8_t probedKey_[kRowSortKeyMaxBytes];
};

bool SortedInserter::MakeNewKey() {
  if (newTried_) return newKeySize_ > 0;
  newTried_ = true;
  if (const VfsEntryRecord* record = ItemRefElementRecord(list_, element_))
    newKeySize_ = RowSortKeyMake(*list_.volume, *record, column_, list_.descending, newKey_);
  return newKeySize_ > 0;
}

// The new row against the row at p: >0 behind it, <0 before it.
int SortedInserter::Compare(SegPos p) {
  const uint8_t* key = array_.SideKeyAt(p);
  const int32_t group =
      key ? RowSortKeyGroup(key) : VfsRowGroup(*list_.volume, ItemRefElementId(list_, array_.ElementAt(p)));
  if (group_ != group) return group_ < group ? -1 : 1;
  if (column_ == kRowColumnNone) return 1;
  if (!MakeNewKey()) return -1;
  bool kept = false;
  key = RowKeyAt(array_, p, list_, column_, probedKey_, &kept);
  if (!key) return -1;
  return RowSortKeyCompare(newKey_, key);
}

bool SortedInserter::InsertAt(SegPos p) {
  if (newKeySize_ > 0) return array_.SegArrayInsertKeyed(p, element_, newKey_, newKeySize_);
  return array_.SegArrayInsert(p, element_, nullptr, 0);
}

constexpr int32_t kPrefetchLevels = 4;

bool SortedInserter::Run() {
  if (array_.Count() == 0) return InsertAt(array_.End());
  // Rows mostly come in order: one look at the last row settles an append.
  const SegPos last = array_.Last();
  const int vsLast = Compare(last);
  if (vsLast > 0) return InsertAt(array_.End());
  if (vsLast == 0) return InsertAt(last);
  int32_t lo = 0;
  int32_t hi = array_.BlocksInUse() - 1;  // the last block's last row is known to follow
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const SegPos end{mid, array_.BlockUsed(mid) - 1};
    const int r = Compare(end);
    if (r == 0) return InsertAt(end);
    if (r > 0) lo = mid + 1;
    else hi = mid;
  }
  int32_t first = 0;
  int32_t rest = array_.BlockUsed(lo) - 1;  // the block's last row follows
  for (int32_t level = 0; first < rest; ++level) {
    if (level % kPrefetchLevels == 0) array_.PrefetchSideKeys(lo, first, rest, kPrefetchLevels);
    const int32_t mid = (first + rest) / 2;
    const int r = Compare(SegPos{lo, mid});
    if (r == 0) return InsertAt(SegPos{lo, mid});
    if (r > 0) first = mid + 1;
    else rest = mid;
  }
  return InsertAt(SegPos{lo, first});
}

// A row of a whole-list sort: eight bytes of its key's head from where the
// heads of all rows start to differ (most comparisons end there, without
// reading the key), its key (null when its record could not be had, or for
// the group order alone), its group and its element.
struct SortRow {
  uint64_t prefix;
  const uint8_t* key;
  const uint8_t* element;
  int32_t group;
};

constexpr size_t kPrefixBytes = sizeof(uint64_t);

// Rows without a key first in their group, as an insertion puts them; the
// rest by their keys.
bool SortsBefore(const SortRow& a, const SortRow& b) {
  if (a.group != b.group) return a.group < b.group;
  if (!a.key || !b.key) return !a.key && b.key;
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return RowSortKeyCompare(a.key, b.key) < 0;
}

// Per row group (the first head byte), how many leading head bytes its keys
// share: rows of one group compare by the bytes that follow.
class SharedHeads {
 public:
  explicit SharedHeads(const std::vector<SortRow>& rows) {
    for (const SortRow& row : rows)
      if (row.key) Note(RowSortKeyHeadOf(row.key), row.group);
  }
  size_t Of(int32_t group) const { return groups_[Slot(group)].shared; }

 private:
  static constexpr int32_t kGroups = 256;  // a group is one signed byte
  struct Shared {
    const uint8_t* first = nullptr;
    size_t shared = 0;
  };
  static size_t Slot(int32_t group) { return size_t(uint8_t(int8_t(group))); }
  void Note(RowSortKeyHead head, int32_t group) {
    Shared& g = groups_[Slot(group)];
    if (!g.first) {
      g.first = head.bytes;
      g.shared = size_t(head.length);
    }
    g.shared = size_t(std::mismatch(g.first, g.first + std::min(g.shared, size_t(head.length)), head.bytes).first -
                      g.first);
  }

  Shared groups_[kGroups];
};

// Head bytes from `from` on, most significant first, zeros behind the end.
uint64_t PrefixOf(const uint8_t* key, size_t from) {
  const RowSortKeyHead head = RowSortKeyHeadOf(key);
  uint64_t prefix = 0;
  for (size_t i = 0; i < kPrefixBytes; ++i) {
    const size_t at = from + i;
    prefix = (prefix << 8) | (at < size_t(head.length) ? head.bytes[at] : 0);
  }
  return prefix;
}

// The rows with their keys, in their present order; false when memory ran
// out for a key.
bool CollectRows(ItemRefList& list, int32_t column, std::vector<SortRow>& rows) {
  SegArray& array = list.rows;
  alignas(8) uint8_t scratch[kRowSortKeyMaxBytes];
  rows.reserve(size_t(array.Count()));
  for (SegPos p{0, 0}; !array.AtEnd(p); p = array.Next(p)) {
    bool kept = true;
    const uint8_t* key = column == kRowColumnNone ? nullptr : RowKeyAt(array, p, list, column, scratch, &kept);
    if (!kept) return false;
    const uint8_t* element = array.ElementAt(p);
    const int32_t group = key ? RowSortKeyGroup(key) : VfsRowGroup(*list.volume, ItemRefElementId(list, element));
    rows.push_back(SortRow{0, key, element, group});
  }
  const SharedHeads shared(rows);
  for (SortRow& row : rows)
    if (row.key) row.prefix = PrefixOf(row.key, shared.Of(row.group));
  return true;
}

}  // namespace

bool SegArraySortedInsert(SegArray& array, const uint8_t* element, ItemRefList& list, int32_t column) {
  if (array.ElementSize() != list.rows.ElementSize()) return false;
  return SortedInserter(array, element, list, column).Run();
}

bool ItemRefListSort(ItemRefList& list, int32_t column) {
  std::vector<SortRow> rows;
  if (!CollectRows(list, column, rows)) return false;
  // Stable: rows that compare equal keep their order.
  std::stable_sort(rows.begin(), rows.end(), SortsBefore);
  SegArray sorted;
  sorted.SegArrayInit();
  sorted.SetElementSize(list.rows.ElementSize());
  if (!sorted.SegArrayReserve(list.rows.Count(), false)) return false;
  for (const SortRow& row : rows)
    if (!sorted.SegArrayAppend(row.element, nullptr, 0)) return false;
  list.rows = std::move(sorted);
  return true;
}

bool ItemRefListAppendKeyed(ItemRefList& list, const uint8_t* element, const VfsEntryRecord& record, int32_t column) {
  alignas(8) uint8_t key[kRowSortKeyMaxBytes];
  const int32_t size = RowSortKeyMake(*list.volume, record, column, list.descending, key);
  return list.rows.SegArrayInsertKeyed(list.rows.End(), element, key, size);
}

}  // namespace zova
