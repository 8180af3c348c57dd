#pragma once
// What the full-scan loop hands a scanner: a piece of the device's bytes,
// or a call between blocks. A scanner examines these bytes and no buffer of
// the scan state: the loop owns its buffers and moves them between calls.
#include <algorithm>
#include <cstdint>

namespace zova {

class DeviceScanState;

struct ScanBlock {
  // No bytes: a call between blocks (a calculation step, after a block, at
  // the end of the range), where a scanner steps its calculation and
  // publishes results. The bytes below are then empty.
  bool between = false;
  int64_t sector = 0;    // the device sector of data[0]
  int64_t runStart = 0;  // the first sector of the blocks read one after another up to this one
  const uint8_t* data = nullptr;
  uint32_t valid = 0;    // readable bytes of the block from data
  uint32_t skipped = 0;  // then bytes standing for unreadable sectors
  // Bytes read into the buffer from data, the overlap past the block
  // included; the last unreadableTail of them could not be read.
  uint32_t filled = 0;
  uint32_t unreadableTail = 0;
  uint32_t capacity = 0;  // the buffer's full size
  uint32_t sectorBytes = 0;

  // The bytes from data, the overlap and its unreadable tail included.
  uint32_t Held() const { return std::max(valid, filled); }
  // The readable bytes from data: the block's and the readable overlap,
  // within the buffer.
  uint32_t Readable() const {
    const uint32_t read = filled > unreadableTail ? filled - unreadableTail : 0;
    return std::min(std::max(valid, read), capacity);
  }

  static ScanBlock Between(int64_t sector = 0, int64_t runStart = 0) {
    ScanBlock b;
    b.between = true;
    b.sector = sector;
    b.runStart = runStart;
    return b;
  }
};

// The piece in the state's scan buffer: valid bytes from sector, then
// skipped bytes for unreadable sectors.
ScanBlock ScanBufferBlock(const DeviceScanState& state, uint32_t valid, uint32_t skipped, int64_t sector,
                          int64_t runStart);

}  // namespace zova
