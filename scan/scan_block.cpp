/*
 * Describes the state's scan buffer as a ScanBlock without copying its bytes, so a block is good
 * only until the loop moves, refills or frees that buffer.
 */
#include "scan/scan_block.h"

#include "scan/scan_state.h"

namespace zova {

ScanBlock ScanBufferBlock(const DeviceScanState& state, uint32_t valid, uint32_t skipped, int64_t sector,
                          int64_t runStart) {
  ScanBlock b;
  b.sector = sector;
  b.runStart = runStart;
  b.data = state.run.scanBuffer;
  b.valid = valid;
  b.skipped = skipped;
  b.filled = state.run.bufferFilled;
  b.unreadableTail = state.run.bufferSkippedTail;
  b.capacity = state.run.scanBufferSize;
  b.sectorBytes = state.sectorBytes;
  return b;
}

}  // namespace zova
