#pragma once
// The FAT code's byte source over a real device: the device object a reader
// holds, or the partition code's view of one (with its change set).
#include "device/device.h"
#include "fs/fat/fat_byte_source.h"
#include "partition/part_device.h"

namespace zova {

class DeviceObjectSource : public FatByteSource {
 public:
  explicit DeviceObjectSource(DeviceObject* device, int32_t setId = 0) : device_(device), setId_(setId) {}
  DevStatus Read(int64_t position, std::span<uint8_t> out, DevIoFlags flags) override;
  uint32_t TransferChunkBytes() override;

 private:
  DeviceObject* device_;
  int32_t setId_;
};

class PartDeviceSource : public FatByteSource {
 public:
  PartDeviceSource(PartDevice& device, int32_t changeSetId) : device_(device), changeSetId_(changeSetId) {}
  DevStatus Read(int64_t position, std::span<uint8_t> out, DevIoFlags flags) override;
  uint32_t TransferChunkBytes() override;

 private:
  PartDevice& device_;
  int32_t changeSetId_;
};

}  // namespace zova
