/*
 * Answers an empty span and a negative position itself, then passes the read to the device with
 * the change set id from the constructor; chunk sizes are asked for at the device's own block
 * size.
 */
#include "fs/fat/fat_device_source.h"

#include <algorithm>

#include "device/transfer.h"
#include "device/transfer_size.h"

namespace zova {

DevStatus DeviceObjectSource::Read(int64_t position, std::span<uint8_t> out, DevIoFlags flags) {
  if (out.empty()) return kDevOk;
  if (!device_ || position < 0) {
    // Zeroed, so a caller that goes on after the error does not work on stale bytes.
    std::fill(out.begin(), out.end(), 0);
    return kDevErrInvalidSector;
  }
  return DevReadWrite(*device_, out.data(), uint32_t(out.size()), position, nullptr, flags, setId_);
}

uint32_t DeviceObjectSource::TransferChunkBytes() {
  return device_ ? DevTransferChunkBytes(*device_, device_->blockSize) : PartDevice::kDefaultChunkBytes;
}

DevStatus PartDeviceSource::Read(int64_t position, std::span<uint8_t> out, DevIoFlags flags) {
  if (out.empty()) return kDevOk;
  if (position < 0) {
    std::fill(out.begin(), out.end(), 0);
    return kDevErrInvalidSector;
  }
  return device_.ReadBytes(position, out.data(), uint32_t(out.size()), flags, changeSetId_, nullptr);
}

uint32_t PartDeviceSource::TransferChunkBytes() { return device_.TransferChunkBytes(device_.BlockSize()); }

}  // namespace zova
