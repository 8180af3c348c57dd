/*
 * Turns reads at byte positions into device transfers and their results into an FsStatus.
 */
#include "fs/ext_btrfs/btrfs_device_source.h"

#include <cstring>

#include "device/transfer.h"
#include "partition/part_device.h"

namespace zova {

FsStatus BtrfsDeviceSource::Read(int64_t position, uint8_t* buffer, uint32_t count) {
  if (!device_ || position < 0) {
    // No transfer runs here, so the zero fill the interface promises must be done by hand.
    std::memset(buffer, 0, count);
    return kFsIoError;
  }
  return FsStatusFromIo(DevReadWrite(*device_, buffer, count, position, nullptr, flags_, setId_), flags_);
}

FsStatus BtrfsPartDeviceSource::Read(int64_t position, uint8_t* buffer, uint32_t count) {
  if (position < 0) {
    std::memset(buffer, 0, count);
    return kFsIoError;
  }
  const FsStatus s = FsStatusFromIo(device_.ReadBytes(position, buffer, count, kIoNone, setId_, nullptr), kIoNone);
  // Stays set through later successful reads.
  if (s == kFsAborted) aborted_ = true;
  return s;
}

}  // namespace zova
