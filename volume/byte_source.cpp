/*
 * Implements the three reads so that they refuse alike: a bad position zero-fills the whole buffer
 * and returns an I/O error, while results of the device reads are translated to file system
 * statuses.
 */
#include "volume/byte_source.h"

#include <algorithm>
#include <cstring>

#include "device/transfer.h"
#include "partition/part_device.h"

namespace zova {

FsStatus FsReadMemory(std::span<const uint8_t> bytes, int64_t position, uint8_t* buffer, uint32_t count) {
  std::memset(buffer, 0, count);
  if (position < 0 || uint64_t(position) >= bytes.size()) return kFsIoError;
  const uint64_t n = std::min<uint64_t>(count, bytes.size() - uint64_t(position));
  std::memcpy(buffer, bytes.data() + position, n);
  // A short read is an error but keeps its data: with 10 bytes held, 4 asked at position 8 give 2
  // bytes, 2 zeros and kFsIoError.
  return n == count ? kFsOk : kFsIoError;
}

FsStatus FsReadDevice(DeviceObject* device, DevIoFlags flags, int32_t setId, int64_t position, uint8_t* buffer,
                      uint32_t count) {
  if (!device || position < 0) {
    std::memset(buffer, 0, count);
    return kFsIoError;
  }
  return FsStatusFromIo(DevReadWrite(*device, buffer, count, position, nullptr, flags, setId), flags);
}

FsStatus FsReadPartDevice(PartDevice& device, int32_t setId, int64_t position, uint8_t* buffer, uint32_t count,
                          bool& aborted) {
  if (position < 0) {
    std::memset(buffer, 0, count);
    return kFsIoError;
  }
  const FsStatus s = FsStatusFromIo(device.ReadBytes(position, buffer, count, kIoNone, setId, nullptr), kIoNone);
  // Only set here and not reset, so one abort stays visible across later reads.
  if (s == kFsAborted) aborted = true;
  return s;
}

}  // namespace zova
