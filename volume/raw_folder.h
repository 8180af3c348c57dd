#pragma once
// The raw-results folder ($Raw, node 6) of a volume: the files the signature
// search of the device scan found, one folder per category and one per file
// type, in the search's display order. Each entry names a found file by its
// index, carries bit 31 of its word when no end was settled, and holds its
// class in bits 28-30 of its name reference: 2 an end marker ended it, 3 its
// marker was not found, 4 broken, 1 anything else.
#include <cstdint>

namespace zova {

class VfsTree;

constexpr uint32_t kRawEntryNoEnd = 0x80000000u;
constexpr int32_t kRawClassShift = 28;

// Builds the folder when the device's scan found files; the number of files
// listed. A folder built before is left as it is.
int64_t VolumeBuildRawFolder(VfsTree& volume);

}  // namespace zova
