#pragma once
// The FAT Search's own sector scan: a bisecting visit of the range (the
// block at the range start first, then blocks ever closer together), one
// block per step, every directory run and boot sector handed to the
// directory logic. The cursor lives in the FatScanState, so a saved log
// continues where it stopped.
#include <cstdint>

#include "fs/fat/scan/fat_scan_state.h"

namespace zova {

// The largest read buffer of the search.
constexpr uint32_t kFatSearchBufferBytes = 2097152;

// Stores a changed range and starts the cursor over.
void FatSearchSetRange(FatScanState& state, int64_t start, int64_t end);
// Gives the state its read buffer: a block, at most 2 MiB.
void FatSearchAllocateBuffer(FatScanState& state);
// One block; when the range is done (or a read was aborted) the buffer is
// freed, and at the range's end the waiting candidates are looked up.
void FatSearchStep(FatScanState* state);
void FatSearchProgress(FatScanState& state);
// True when every block of the range was visited.
bool FatSearchDone(const FatScanState& state);

}  // namespace zova
