#include "fs/ext/ext_sources.h"

#include <algorithm>

#include "device/device.h"
#include "partition/part_device.h"
#include "partition/part_read.h"

namespace zova {
namespace {

// The byte position of a block, false past 63 bits.
bool BlockPosition(uint64_t block, size_t blockBytes, int64_t& position) {
  if (blockBytes == 0 || block > uint64_t(INT64_MAX) / blockBytes) return false;
  position = int64_t(block * blockBytes);
  return true;
}

// Block pointers may reach the volume's end, or the device's when that lies
// further or the volume's size is not known.
uint64_t Reachable(int64_t volumeBytes, int64_t deviceBytes) {
  return uint64_t(std::max<int64_t>(0, volumeBytes <= 0 ? deviceBytes : std::max(volumeBytes, deviceBytes)));
}

}  // namespace

FsStatus ExtPartDeviceSource::ReadBlock(uint64_t block, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), 0);
  int64_t at = 0;
  if (!BlockPosition(block, out.size(), at) || at > INT64_MAX - start_) return kFsPastRegion;
  const DevStatus s = PartReadWithProgress(device_, out.data(), uint32_t(out.size()), changeSetId_, nullptr, start_ + at);
  return FsStatusFromIo(s, kIoNone);
}

uint64_t ExtPartDeviceSource::ReachableBytes() const {
  return Reachable(volumeBytes_, int64_t(device_.Geometry().bytesPerSector) * device_.Geometry().totalSectors);
}

FsStatus ExtRunSourceBlocks::ReadBlock(uint64_t block, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), 0);
  int64_t at = 0;
  if (!BlockPosition(block, out.size(), at)) return kFsPastRegion;
  TransferCursor cursor{out.data(), int32_t(out.size()), flags_, setId_, TransferMode::Read};
  return ExtentReadRun(source_, cursor, at);
}

uint64_t ExtRunSourceBlocks::ReachableBytes() const {
  return Reachable(source_.regionSize, source_.device ? DevSizeBytes(*source_.device) : 0);
}

}  // namespace zova
