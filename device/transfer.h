#pragma once
// The one way sectors leave a device object: split into sector pieces,
// served from the overlay and cache, or read physically through the
// read-ahead, retry and jump machinery.
#include <cstdint>

#include "device/device.h"
#include "device/io_flags.h"

namespace zova {

constexpr uint8_t kPhysicalRead = 0;
constexpr uint8_t kPhysicalWrite = 1;

// buffer may be null (into the cache only); done and good are optional.
// Returns 0, the last error met, or kDevErrAborted.
DevStatus DevIo(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t position, uint32_t* done,
                uint32_t* good, DevIoFlags flags, int32_t setId);
DevStatus DevReadWrite(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t position, uint32_t* done,
                       DevIoFlags flags, int32_t setId);
// Sector -1 only reports an invalid sector.
DevStatus DevReadWriteSectors(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t sector,
                              uint32_t* done, uint32_t* good, DevIoFlags flags, int32_t setId);
// bytes is in/out.
DevStatus DevPhysicalIo(uint8_t kind, DeviceObject& device, uint32_t count, int64_t sector, uint8_t* data,
                        uint32_t offset, uint32_t& bytes, uint32_t& good, DevStatus& status, DevIoFlags flags,
                        int32_t setId);

}  // namespace zova
