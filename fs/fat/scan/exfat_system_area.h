#pragma once
// An exFAT whose boot regions are lost still holds its system structures:
// the root directory names the allocation bitmap and the up-case table by
// their first clusters and lengths, the FAT chains them, and the up-case
// table's checksum stands in its entry. From where the root directory lies
// they fix the cluster size and the heap; where formats put the FAT then
// gives the volume's start.
#include <cstdint>
#include <functional>
#include <span>

namespace zova {

// What the first unit of a root directory says of the system structures.
struct ExfatRootFacts {
  uint32_t bitmapCluster = 0;
  uint64_t bitmapBytes = 0;
  uint32_t upcaseCluster = 0;
  uint64_t upcaseBytes = 0;
  uint32_t upcaseChecksum = 0;
};
// False when the unit names no first allocation bitmap and up-case table
// that a volume could hold.
bool ExfatRootFactsRead(std::span<const uint8_t> unit, ExfatRootFacts& out);

uint32_t ExfatUpcaseChecksum(std::span<const uint8_t> table);

struct ExfatHeapPlace {
  int64_t heap = 0;  // device byte position of cluster 2
  uint32_t clusterSize = 0;
  uint32_t rootCluster = 0;
  // The clusters the bitmap covers at the least: its length rounds the
  // heap's count up to whole bytes, its last cluster in use bounds it.
  int64_t clusters = 0;
};

// Fills `into` from the device byte position; false when it cannot.
using ExfatDeviceRead = std::function<bool(int64_t position, std::span<uint8_t> into)>;

// Whether the FAT's first bytes chain the bitmap and the up-case table (or
// leave them unchained) for their lengths at some cluster size: a table
// read in full only then.
bool ExfatChainsAgree(const ExfatRootFacts& root, std::span<const uint8_t> fat);

// The heap and cluster size that put the root directory's first cluster at
// rootPosition, given the FAT at fatPosition and its bytes from there on
// (up to the root at most): the bitmap and the up-case table run as the FAT
// chains them (or unchained) for their lengths, the root's own entry is
// chained, the table read where they put it has the checksum its entry
// gives, and the bitmap marks all three in use. Larger cluster sizes are
// tried first, nearer roots before farther ones.
bool ExfatHeapFromRoot(const ExfatRootFacts& root, int64_t rootPosition, int64_t fatPosition,
                       std::span<const uint8_t> fat, const ExfatDeviceRead& read, ExfatHeapPlace& out);

// The sector a volume whose FAT begins at fatSector starts at: formats put
// the FAT just behind the boot regions or on a power-of-two offset (that of
// their alignment, 1 MiB the most usual), and partitions start on a MiB
// boundary or, on old disks, on a track. A start on a MiB, else on a track,
// at the most usual offset within mostOffset sectors; -1 none.
int64_t ExfatStartBeforeFat(int64_t fatSector, int64_t sectorsPerMib, int64_t sectorsPerTrack, int64_t mostOffset);

}  // namespace zova
