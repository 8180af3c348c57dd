#pragma once
// Where the ReFS reader's bytes come from: device byte positions. The
// device sources read through the I/O engine (readers) or the partition
// code's device (module checks); a memory source serves tests and fuzzing.
// Reads only.
#include <cstdint>

#include "volume/byte_source.h"
#include "volume/fs_status.h"

namespace zova {

class RefsByteSource {
 public:
  virtual ~RefsByteSource() = default;
  // Fills count bytes from the position; what cannot be read is zero-filled
  // and reported by the status (as FsStatusFromIo gives it).
  virtual FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) = 0;
};

using RefsMemorySource = FsMemorySourceOf<RefsByteSource>;
using RefsDeviceSource = FsDeviceSourceOf<RefsByteSource>;
using RefsPartDeviceSource = FsPartDeviceSourceOf<RefsByteSource>;

}  // namespace zova
