/*
 * Limits the I/O buffer by the read-ahead setting and converts the accepted sector count to bytes.
 * DevSetBufferSectors cuts its count through DevMaxBufferSectors, so both must be given the same
 * device and descriptor.
 */
#include "device/params_limits.h"

#include <algorithm>
#include <cstdint>

#include "device/device_settings.h"
#include "device/transfer_size.h"

namespace zova {

int32_t DevMaxBufferSectors(const DeviceObject* device, const DeviceDescriptor* descriptor) {
  if (!descriptor && device) descriptor = &device->descriptor;
  const uint32_t readAhead = DevSettings().readAheadBytes;
  if (device && IsCompositeDevice(*device) && device->blockSize) {
    // Composite devices count in their own block size: 65536 bytes of 512-byte blocks allow 128. A
    // block larger than the bytes allowed still gives 1.
    const uint32_t bytes = std::min<uint32_t>(readAhead, kMaxIoBufferBytes);
    return int32_t(std::max<uint32_t>(1, bytes / device->blockSize));
  }
  if (!descriptor || descriptor->geometry.bytesPerSector == 0) return 1;
  const uint32_t wanted = readAhead / descriptor->geometry.bytesPerSector;
  return int32_t(std::max<uint32_t>(1, DescTransferLimitSectors(*descriptor, wanted)));
}

void DevSetBufferSectors(DeviceObject* device, const DeviceDescriptor* descriptor, IoParams& params, int32_t count) {
  count = std::max(1, std::min(count, DevMaxBufferSectors(device, descriptor)));
  // Compared by address, so a copy of the device's parameters does not count as its own.
  const bool own = device && &params == &device->descriptor.ioParams;
  uint32_t bytesPerSector = own ? device->geometry.bytesPerSector : 0;
  if (!own && descriptor) bytesPerSector = descriptor->geometry.bytesPerSector;
  if (!own && !descriptor && device) bytesPerSector = device->descriptor.geometry.bytesPerSector;
  // Multiplied in 64 bits and cut to what bufferBytes can hold. Without device and descriptor the
  // result is 0.
  params.bufferBytes = int32_t(std::min<int64_t>(int64_t(count) * bytesPerSector, INT32_MAX));
}

uint32_t DevTimeoutMask(const DeviceDescriptor& descriptor) {
  switch (descriptor.accessMethod) {
    case DevAccessMethod::AtaDirect: return kTimeoutMaskAta;
    case DevAccessMethod::AtapiDirect: return kTimeoutMaskAta | kTimeoutMaskAtapi;
    default: return 0;
  }
}

}  // namespace zova
