#pragma once
// An open device object as the partition code sees it; the progress of its
// long work goes to the installed progress hooks (partition/part_progress.h).
#include "device/device.h"
#include "partition/part_device.h"

namespace zova {

class DeviceObjectPart : public PartDevice {
 public:
  explicit DeviceObjectPart(DeviceObject& device) : device_(device) {}
  ~DeviceObjectPart() override;

  DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, DevIoFlags flags, int32_t changeSetId,
                      uint32_t* bytesDone) override;
  DevStatus WriteVirtual(int64_t position, const uint8_t* data, uint32_t count, uint16_t tag,
                         int32_t setId) override;
  DeviceObject* Object() override { return &device_; }
  bool HasPendingChanges() const override;
  int32_t DirectWriteCount() const override { return device_.directWrites; }
  int32_t ChangeSequence() const override { return device_.changeSeq; }
  DeviceDescriptor& Descriptor() override { return device_.descriptor; }
  DeviceGeometry& Geometry() override { return device_.geometry; }
  uint32_t TransferChunkBytes(uint32_t unitBytes) override;
  bool ProgressPoll() override;
  void SearchProgressShow(int32_t volumeEntries, int64_t lba) override;
  void RunGuarded(const std::function<void()>& body) override;

 private:
  DeviceObject& device_;
};

}  // namespace zova
