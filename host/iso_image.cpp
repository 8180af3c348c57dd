/*
 * Opens an image as a disk of 2048-byte sectors and works out a block's disc address and the
 * disc's profile.
 */
#include "host/iso_image.h"

#include "host/disk_set.h"

namespace zova {

namespace {

constexpr uint64_t kFramesPerSecond = 75, kSecondsPerMinute = 60;
constexpr uint64_t kMaxMinute = 255;
constexpr uint64_t kLongestCdBlocks = 99 * kSecondsPerMinute * kFramesPerSecond;

}  // namespace

std::unique_ptr<EmulatedDisk> OpenCdImage(const std::string& path, std::string& error) {
  DiskSpec spec;
  spec.path = path;
  spec.sectorSize = kCdBlockBytes;
  spec.sectorSizeGiven = true;
  return EmulatedDisk::Open(spec, error);
}

RedBookAddress RedBookOf(uint64_t lba) {
  // Block 0 becomes 0:02:00, and block 4350, at 4500 frames, 1:00:00.
  const uint64_t frames = lba + kCdLeadInFrames;
  const uint64_t perMinute = kSecondsPerMinute * kFramesPerSecond;
  // The whole address is held at its last value, as a larger minute would wrap in eight bits.
  if (frames / perMinute > kMaxMinute) return {uint8_t(kMaxMinute), 59, 74};
  return {uint8_t(frames / perMinute), uint8_t(frames / kFramesPerSecond % kSecondsPerMinute),
          uint8_t(frames % kFramesPerSecond)};
}

// The limit is 99 * 60 * 75 = 445500 blocks, itself still a CD.
uint16_t DiscProfileOf(uint64_t blocks) { return blocks <= kLongestCdBlocks ? kProfileCdRom : kProfileDvdRom; }

}  // namespace zova
