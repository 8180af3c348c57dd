#pragma once
// What the row order reads of one row for one sort column, and the order on
// it: shared by the order's two forms, records (row_compare.cpp) and sort
// keys (row_sort_key.cpp).
#include <cstdint>

#include "volume/vfs_tree.h"

namespace zova {

enum class RowColumnKind : uint8_t { Size, Modified, Position, Name };
RowColumnKind RowColumnKindOf(int32_t column);
// Whether the descending flag reverses the name order too.
bool RowColumnReversesNames(int32_t column);

struct RowFields {
  VfsItemId id;
  int32_t group = 0;
  int32_t firstWord = 0;
  int64_t secondWord = 0;
  bool raw = false;  // found by the raw search, on a device with a scan state
  int64_t value = 0;  // the column's size, modification time or position
  CoarseDate date = 0;  // with the modification time: the second coarse date
  const char16_t* name = nullptr;
  int32_t length = 0;
  int32_t base = 0;  // the name up to its extension
};

RowFields RowFieldsOf(const VfsTree& volume, const VfsEntryRecord& record, int32_t column);
int RowFieldsCompare(const RowFields& a, const RowFields& b, int32_t column, bool descending);

}  // namespace zova
