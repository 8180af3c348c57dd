#pragma once
// Where the ReFS reader's bytes come from: device byte positions. The
// device sources read through the I/O engine (readers) or the partition
// code's device (module checks); a memory source serves tests and fuzzing.
// Reads only.
#include <cstdint>
#include <span>

#include "device/io_flags.h"
#include "volume/fs_status.h"

namespace zova {

struct DeviceObject;
class PartDevice;

class RefsByteSource {
 public:
  virtual ~RefsByteSource() = default;
  // Fills count bytes from the position; what cannot be read is zero-filled
  // and reported by the status (as FsStatusFromIo gives it).
  virtual FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) = 0;
};

class RefsMemorySource : public RefsByteSource {
 public:
  explicit RefsMemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override;

 private:
  std::span<const uint8_t> bytes_;
};

class RefsDeviceSource : public RefsByteSource {
 public:
  explicit RefsDeviceSource(DeviceObject* device, DevIoFlags flags = {}, int32_t setId = 0)
      : device_(device), flags_(flags), setId_(setId) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override;

 private:
  DeviceObject* device_;
  DevIoFlags flags_;
  int32_t setId_;
};

class RefsPartDeviceSource : public RefsByteSource {
 public:
  RefsPartDeviceSource(PartDevice& device, int32_t changeSetId) : device_(device), setId_(changeSetId) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override;
  // A read was aborted by the user.
  bool aborted() const { return aborted_; }

 private:
  PartDevice& device_;
  int32_t setId_;
  bool aborted_ = false;
};

}  // namespace zova
