#pragma once
// Which FAT copy chains are read from: both copies measured chunk by chunk,
// the result kept with the parameters, and the copy chosen by the user (in
// the "test and select" mode) or by the measurements.
#include <cstdint>

#include "device/device.h"
#include "fs/fat/fat_byte_source.h"
#include "fs/fat/fat_params.h"

namespace zova {

class View;

// The device flags of the table reads: no retries, no keeping in the cache.
constexpr DevIoFlags kFatTableTestFlags = kIoNoRetry | kIoSkipRestOfPiece | kIoBypassCache | kIoNoKeep;
static_assert(kFatTableTestFlags.Bits() == 0x6044);

struct FatTablesTest {
  uint32_t tableBytes = 0;
  uint32_t tableCount = 0;  // at most 2
  bool fat32 = false;
  int64_t position = 0;  // device byte position of the first table
  uint64_t highestCluster = 0;
  uint32_t chunkBytes = 0;
};

// True when every 32-bit word is zero.
bool FatTableChunkIsEmpty(const uint8_t* buffer, uint32_t count);
// Fills one record per table; false only when the buffer cannot be had.
// aborted: the user stopped the reads (what was measured stays).
bool FatTestTables(FatByteSource& source, const FatTablesTest& test, bool& aborted, FatTableTestStats* stats);
// The chunk the tables are read in on a device.
uint32_t FatTableTestChunk(uint32_t transferChunk, uint32_t blockSize);

// Tests when needed and sets p.fatUse to 0, 1 or kFatUseNone, and
// p.fatCheckBadSectors; the dialog runs when forced or in the "test and
// select" mode. False when the user cancelled it (the mode stays).
bool FatTablesUseSettings(View* owner, DeviceObject& device, uint64_t highestCluster, bool forceDialog,
                          FatParams& p);
// The same over any byte source; changeSequence is the device's change
// counter.
bool FatTablesUseSettings(View* owner, FatByteSource& source, int32_t changeSequence, uint32_t chunkBytes,
                          uint64_t highestCluster, bool forceDialog, FatParams& p);

}  // namespace zova
