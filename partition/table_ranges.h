#pragma once
// The ranges of the partitions a device's table names, read straight from
// the device: the primary entries of an MBR, or the entries of the GPT a
// protective MBR stands for (or a lost MBR stood for). A scan places the volumes it found with them.
#include <cstdint>
#include <vector>

namespace zova {

struct DeviceObject;

struct TableRange {
  int64_t first = 0;  // sectors
  int64_t end = 0;    // the sector after the last
};

// Empty when the device has no table that reads and checks.
std::vector<TableRange> PartitionTableRanges(DeviceObject& device);
// The range that begins at the sector, or nullptr.
const TableRange* TableRangeAt(const std::vector<TableRange>& ranges, int64_t first);

}  // namespace zova
