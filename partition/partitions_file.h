#pragma once
// "Save to Text File": every display row of the partitions list in the fixed
// layout, UTF-16 little-endian without a byte-order mark, CR LF after each.
#include <cstdint>

#include "partition/model.h"

namespace zova {

constexpr char16_t kPartitionsFileName[] = u"partitions.txt";

enum class RowsFileResult {
  kWritten,
  kCreateFailed,  // "Could not create" (message 1651) with the path
  kWriteFailed,   // "Could not write to" (message 1652); the part written stays
};

RowsFileResult PartWriteRowsText(const PartitionModel& m, const char16_t* path);

}  // namespace zova
