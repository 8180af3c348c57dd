#pragma once
// Btrfs chunks: the CHUNK_ITEM (length, type, stripes of device id and
// physical offset), the logical-to-physical mapping of one copy, the
// superblock's system chunk array (back-to-back key + CHUNK_ITEM entries),
// and system-array entries built from found ranges.
#include <cstdint>

#include "volume/fs_status.h"

namespace zova {

namespace btrfs_chunk {
constexpr uint32_t kLength = 0;
constexpr uint32_t kStripeLength = 16;
constexpr uint32_t kType = 24;
constexpr uint32_t kStripeCount = 44;
constexpr uint32_t kSubStripes = 46;
constexpr uint32_t kStripes = 48;
constexpr uint32_t kStripeBytes = 32;
constexpr uint32_t kStripeDevid = 0;
constexpr uint32_t kStripeOffset = 8;
}  // namespace btrfs_chunk

// A CHUNK_ITEM with its first stripe.
constexpr uint32_t kBtrfsChunkMinBytes = btrfs_chunk::kStripes + btrfs_chunk::kStripeBytes;

// Block-group type bits of a chunk.
constexpr uint64_t kBtrfsChunkData = 0x1;
constexpr uint64_t kBtrfsChunkSystem = 0x2;
constexpr uint64_t kBtrfsChunkMetadata = 0x4;
constexpr uint64_t kBtrfsChunkRaid0 = 0x8;
constexpr uint64_t kBtrfsChunkRaid1 = 0x10;
constexpr uint64_t kBtrfsChunkDup = 0x20;
constexpr uint64_t kBtrfsChunkRaid10 = 0x40;
constexpr uint64_t kBtrfsChunkRaid5 = 0x80;
constexpr uint64_t kBtrfsChunkRaid6 = 0x100;
// Profiles that spread a chunk over stripes; the others keep a whole copy
// of the chunk on each stripe.
constexpr uint64_t kBtrfsChunkStriped = kBtrfsChunkRaid0 | kBtrfsChunkRaid10 | kBtrfsChunkRaid5 | kBtrfsChunkRaid6;

// Where one copy of a chunk's bytes lies on this device.
struct BtrfsChunkMapping {
  uint64_t physical = 0;   // relative to the volume start; 0 not mapped
  uint64_t bytesLeft = 0;  // of the chunk from the address on
  uint32_t copies = 0;     // copies on this device
  FsStatus status = kFsOk;
};

// Copy n is the n-th stripe on this device (deviceId; 0 or a stripe's 0
// matches any). Striped profiles and chunks wholly on other devices are
// 0x8003: their bytes cannot be read here.
BtrfsChunkMapping BtrfsChunkMapCopy(const uint8_t* chunk, uint32_t size, uint64_t deviceId, uint32_t copy,
                                    uint64_t offsetInChunk);

// One CHUNK_ITEM of the system chunk array.
struct BtrfsSysChunk {
  uint64_t logical = 0;  // the chunk's start (its key offset)
  const uint8_t* chunk = nullptr;
  uint32_t size = 0;  // the entry after its key
};

constexpr int kBtrfsSysChunkRowsMax = 21;

struct BtrfsChunkRow {
  int64_t logical = 0;
  int64_t length = 0;
  uint64_t type = 0;
  int64_t copy1 = 0;  // physical offsets of stripes 0 and 1 (0 with one stripe)
  int64_t copy2 = 0;
};

// The entry whose chunk holds the logical address. Only the first 2048
// bytes of an array are walked, whatever its size field says.
bool BtrfsSysChunkFind(const uint8_t* array, uint32_t arraySize, uint64_t logical, BtrfsSysChunk& out);
// Fills up to 21 rows (the rest cleared); the number of entries.
int BtrfsSysChunkList(const uint8_t* array, uint32_t arraySize, BtrfsChunkRow* rows);
// The copy of the logical address through the system chunk array.
BtrfsChunkMapping BtrfsMapLogicalSys(const uint8_t* array, uint32_t arraySize, uint64_t deviceId, uint32_t copy,
                                     uint64_t logical);

// A system-array entry of a SYSTEM chunk (DUP with a second copy); its
// length, at most kBtrfsChunkEntryMax bytes.
constexpr uint32_t kBtrfsChunkEntryMax = 17 + btrfs_chunk::kStripes + 2 * btrfs_chunk::kStripeBytes;
uint32_t BtrfsBuildChunkEntry(uint8_t* buffer, uint64_t logical, uint64_t length, uint64_t copy1, uint64_t copy2);

// A chunk found by the scan: where it starts and its copies.
struct BtrfsFoundRange {
  int64_t logical = 0;
  int64_t length = 0;
  int64_t copy1 = 0;
  int64_t copy2 = 0;
};
// 0 when the start or the first copy is 0.
uint32_t BtrfsBuildChunkFromRange(const BtrfsFoundRange& range, uint8_t* buffer);

}  // namespace zova
