#pragma once
// The Apple partition map: a driver descriptor in block 0 ("ER", block
// size, block count) and one entry per block from the map's first block
// (big-endian).
#include <cstdint>

#include "partition/copy_state.h"
#include "partition/model.h"

namespace zova {

class PartDevice;

constexpr uint32_t kAppleEntryBytes = 512;

// The record of the map, or -1. skipFree: free areas are not listed, and the
// map stays a found structure (the search's reading).
int32_t AppleMapRead(PartitionList& list, bool skipFree, uint8_t& abort, int64_t firstEntryLba);
int32_t AppleMapRecord(PartitionList& list, bool skipFree, CopyState state, const uint8_t* entry, int64_t length,
                       int64_t start);
// buffer holds `bytes` bytes from the device start, at least 512.
bool IsApplePartitionMap(PartDevice& device, const uint8_t* buffer, uint32_t bytes, uint8_t& abort);
// The FS class of a map entry's type field.
FsTypeCode AppleTypeClass(const uint8_t* entry, bool& isFree);

}  // namespace zova
