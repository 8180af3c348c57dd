#include "fs/hfs_refs_apfs/refs_source.h"

#include <algorithm>
#include <cstring>

#include "device/transfer.h"
#include "partition/part_device.h"

namespace zova {

FsStatus RefsMemorySource::Read(int64_t position, uint8_t* buffer, uint32_t count) {
  std::memset(buffer, 0, count);
  if (position < 0 || uint64_t(position) >= bytes_.size()) return kFsIoError;
  const uint64_t n = std::min<uint64_t>(count, bytes_.size() - uint64_t(position));
  std::memcpy(buffer, bytes_.data() + position, n);
  return n == count ? kFsOk : kFsIoError;
}

FsStatus RefsDeviceSource::Read(int64_t position, uint8_t* buffer, uint32_t count) {
  if (!device_ || position < 0) {
    std::memset(buffer, 0, count);
    return kFsIoError;
  }
  return FsStatusFromIo(DevReadWrite(*device_, buffer, count, position, nullptr, flags_, setId_), flags_);
}

FsStatus RefsPartDeviceSource::Read(int64_t position, uint8_t* buffer, uint32_t count) {
  if (position < 0) {
    std::memset(buffer, 0, count);
    return kFsIoError;
  }
  const FsStatus s = FsStatusFromIo(device_.ReadBytes(position, buffer, count, kIoNone, setId_, nullptr), kIoNone);
  if (s == kFsAborted) aborted_ = true;
  return s;
}

}  // namespace zova
