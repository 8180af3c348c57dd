#pragma once
// A device over bytes in memory, for tests and fuzzing: it counts its reads,
// can fail a byte range with a status, and reports good bytes as the
// transfer engine does.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "partition/model.h"
#include "partition/part_device.h"

namespace zova::test {

class MemoryDisk : public PartDevice {
 public:
  explicit MemoryDisk(std::vector<uint8_t> bytes, uint32_t sectorSize = 512) : bytes_(std::move(bytes)) {
    geometry_.bytesPerSector = sectorSize;
    geometry_.totalSectors = int64_t(bytes_.size() / sectorSize);
    descriptor_.fixedMedia = -1;  // an image file
    descriptor_.geometry = geometry_;
  }
  ~MemoryDisk() override { PartListFree(*this); }

  DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, DevIoFlags flags, int32_t changeSetId,
                      uint32_t* bytesDone) override {
    ++reads;
    lastFlags = flags;
    lastChangeSet = changeSetId;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, count);
    const int64_t size = zerosToEnd ? geometry_.totalSectors * geometry_.bytesPerSector : int64_t(bytes_.size());
    int64_t good = position < 0 || position >= size ? 0 : std::min<int64_t>(count, size - position);
    DevStatus status = good == count ? kDevOk : kDevErrInvalidSector;
    if (failLength > 0 && position + count > failFrom && position < failFrom + failLength) {
      good = std::min<int64_t>(good, std::max<int64_t>(failFrom - position, 0));
      status = failStatus;
    }
    const int64_t held = std::clamp<int64_t>(int64_t(bytes_.size()) - position, 0, good);
    if (held > 0) std::memcpy(out, bytes_.data() + position, size_t(held));
    if (bytesDone) *bytesDone = uint32_t(good);
    return status;
  }

  DeviceDescriptor& Descriptor() override { return descriptor_; }
  DeviceGeometry& Geometry() override { return geometry_; }
  bool HasPendingChanges() const override { return pending; }
  int32_t DirectWriteCount() const override { return directWrites; }
  int32_t ChangeSequence() const override { return changeSequence; }

  std::vector<uint8_t>& bytes() { return bytes_; }
  uint8_t* sector(int64_t lba) { return bytes_.data() + lba * geometry_.bytesPerSector; }

  int reads = 0;
  DevIoFlags lastFlags;
  int32_t lastChangeSet = 0;
  int64_t failFrom = 0;
  int64_t failLength = 0;
  DevStatus failStatus = kDevErrInvalidSector;
  bool pending = false;
  bool zerosToEnd = false;  // the sectors past the bytes up to the total read as zeros
  int32_t directWrites = 0;
  int32_t changeSequence = 0;

 private:
  std::vector<uint8_t> bytes_;
  DeviceGeometry geometry_;
  DeviceDescriptor descriptor_;
};

}  // namespace zova::test
