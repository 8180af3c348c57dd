#pragma once
// Where the FAT code reads a volume's bytes: device byte positions, read in
// one transfer each. The reader serves it from its device; tests and
// fuzzers from bytes in memory.
#include <cstdint>
#include <span>

#include "device/io_flags.h"
#include "device/status.h"

namespace zova {

class FatByteSource {
 public:
  virtual ~FatByteSource() = default;
  // Fills out from a device byte position. Unreadable parts hold what the
  // device layer's error policy put there; the status tells what happened
  // (kDevErrAborted when the user stopped the read).
  virtual DevStatus Read(int64_t position, std::span<uint8_t> out, DevIoFlags flags) = 0;
  // The bytes of one sequential transfer: whole sectors.
  virtual uint32_t TransferChunkBytes() = 0;
};

}  // namespace zova
