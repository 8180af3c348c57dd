#pragma once
// The byte sources a file system's engine reads through, over any interface
// with `FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count)`:
// a device object through the I/O engine (readers), the partition code's
// device (module checks run by the partition search), or bytes in memory
// (tests and fuzzing). What cannot be read is zero-filled and reported by
// the status. Reads only.
#include <cstdint>
#include <span>

#include "device/io_flags.h"
#include "volume/fs_status.h"

namespace zova {

struct DeviceObject;
class PartDevice;

FsStatus FsReadMemory(std::span<const uint8_t> bytes, int64_t position, uint8_t* buffer, uint32_t count);
FsStatus FsReadDevice(DeviceObject* device, DevIoFlags flags, int32_t setId, int64_t position, uint8_t* buffer,
                      uint32_t count);
// Sets `aborted` when the user aborted the read.
FsStatus FsReadPartDevice(PartDevice& device, int32_t setId, int64_t position, uint8_t* buffer, uint32_t count,
                          bool& aborted);

// Bytes held by the caller; past their end an I/O error.
template <class Source>
class FsMemorySourceOf : public Source {
 public:
  explicit FsMemorySourceOf(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override {
    return FsReadMemory(bytes_, position, buffer, count);
  }

 private:
  std::span<const uint8_t> bytes_;
};

template <class Source>
class FsDeviceSourceOf : public Source {
 public:
  explicit FsDeviceSourceOf(DeviceObject* device, DevIoFlags flags = {}, int32_t setId = 0)
      : device_(device), flags_(flags), setId_(setId) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override {
    return FsReadDevice(device_, flags_, setId_, position, buffer, count);
  }

 private:
  DeviceObject* device_;
  DevIoFlags flags_;
  int32_t setId_;
};

template <class Source>
class FsPartDeviceSourceOf : public Source {
 public:
  FsPartDeviceSourceOf(PartDevice& device, int32_t changeSetId) : device_(device), setId_(changeSetId) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override {
    return FsReadPartDevice(device_, setId_, position, buffer, count, aborted_);
  }
  // A read was aborted by the user.
  bool aborted() const { return aborted_; }

 private:
  PartDevice& device_;
  int32_t setId_;
  bool aborted_ = false;
};

}  // namespace zova
