#pragma once
// The order of the rows of a volume's file panels: row groups (fixed nodes,
// folders, files; removed rows last when the panels ask so), the volume's
// first word, the sort column, names with their extensions compared apart,
// and tie-breaks that never let two distinct rows compare equal.
// VfsTree::CompareRows applies it to two records; no volume class replaces
// it. Sorting many rows compares sort keys instead (row_sort_key.h).
#include <cstdint>

#include "volume/vfs_tree.h"

namespace zova {

constexpr int32_t kRowColumnName = 0;
constexpr int32_t kRowColumnNameAlt = -1;
constexpr int32_t kRowColumnSize = 1;
constexpr int32_t kRowColumnModified = 2;
constexpr int32_t kRowColumnPosition = 3;
// Rows kept in group order only, new rows behind their equals.
constexpr int32_t kRowColumnNone = -2;

// What the row order needs of a device's scan results: whether the device
// has a scan state, and the found files of each raw type. The device scan
// installs its own; without one no device has a scan state.
class RawTypeRecords {
 public:
  virtual ~RawTypeRecords() = default;
  virtual bool HasScanState(const DeviceObject* device) const = 0;
  virtual int32_t FoundCount(const DeviceObject* device, int32_t rawType) const = 0;
  // The type whose found files continue this type's numbering; -1 none.
  virtual int32_t ChainedType(const DeviceObject* device, int32_t rawType) const = 0;
  // The device position of found file `index` (below the type's count).
  virtual int64_t FoundPosition(const DeviceObject* device, int32_t rawType, int32_t index) const = 0;
};
void SetRawTypeRecords(const RawTypeRecords* records);

// The row group of an item: -8 ... 0 for the fixed nodes, 2 or 3 for other
// nodes, 2 for linked entries, 4 or 5 for entries.
int32_t VfsRowGroup(const VfsTree& volume, VfsItemId id);
int VfsRowGroupCompare(const VfsTree& volume, VfsItemId a, VfsItemId b);

}  // namespace zova
