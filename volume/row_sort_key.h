#pragma once
// Sort keys: the row order of CompareRows (row_compare.h) in a form made
// once per row, so that sorting many rows reads each row's record once and
// no comparison reads a record. A key's head is a byte string whose byte
// order is the row order for one column and direction: groups, the first
// word, the column's value, the name in its natural or plain collation, the
// tie-breaks. The one rule that bytes cannot hold (equal modification
// times: the coarse dates decide between two nodes only) is kept as the
// row's fields behind the head, for heads that end equal.
#include <cstdint>

#include "volume/vfs_tree.h"

namespace zova {

// Room for any key, 8-byte aligned.
constexpr int32_t kRowSortKeyMaxBytes = 1064;

// Writes the record's key into out; returns its size.
int32_t RowSortKeyMake(const VfsTree& volume, const VfsEntryRecord& record, int32_t column, bool descending,
                       void* out);
// Whether the key orders as the column and direction would now (the
// setting of natural name order included).
bool RowSortKeyServes(const void* key, int32_t column, bool descending);
int32_t RowSortKeyGroup(const void* key);
// As CompareRows on the two keys' records.
int RowSortKeyCompare(const void* a, const void* b);

// Two keys whose heads differ order as their heads do (a head that is the
// start of the other comes first).
struct RowSortKeyHead {
  const uint8_t* bytes;
  int32_t length;
};
RowSortKeyHead RowSortKeyHeadOf(const void* key);

}  // namespace zova
