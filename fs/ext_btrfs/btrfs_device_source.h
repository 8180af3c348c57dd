#pragma once
// The engine's bytes from a real device: through the I/O engine of a
// device object (readers), or through the partition code's device (module
// checks run by the partition search). Reads only.
#include <cstdint>

#include "device/io_flags.h"
#include "fs/ext_btrfs/btrfs_block_source.h"

namespace zova {

struct DeviceObject;
class PartDevice;

class BtrfsDeviceSource : public BtrfsBlockSource {
 public:
  explicit BtrfsDeviceSource(DeviceObject* device, DevIoFlags flags = {}, int32_t setId = 0)
      : device_(device), flags_(flags), setId_(setId) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override;

 private:
  DeviceObject* device_;
  DevIoFlags flags_;
  int32_t setId_;
};

class BtrfsPartDeviceSource : public BtrfsBlockSource {
 public:
  BtrfsPartDeviceSource(PartDevice& device, int32_t changeSetId) : device_(device), setId_(changeSetId) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override;
  // A read was aborted by the user.
  bool aborted() const { return aborted_; }

 private:
  PartDevice& device_;
  int32_t setId_;
  bool aborted_ = false;
};

}  // namespace zova
