#pragma once
// Image files as a back end: the descriptor's DOS file handle.
#include <cstdint>

#include "device/descriptor.h"
#include "device/status.h"

namespace zova {

// Reads or writes byteCount bytes at first x bytes per sector. A short read
// succeeds, with zeros behind what the file had; a failed seek, read or
// write returns the low byte of the DOS error, or kDevErrNoErrorInfo when
// there is none. A failed read leaves the buffer as it was, or with
// zeroUnread cleared.
DevStatus DevImageIo(uint8_t kind, const DeviceDescriptor& d, int64_t first, uint32_t byteCount, void* buffer,
                     bool zeroUnread = false);

}  // namespace zova
