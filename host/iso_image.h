#pragma once
// An ISO image as the disc in an emulated CD or DVD drive: read-only blocks
// of 2048 bytes holding one data track from block 0, as a pressed data disc
// has. The ATAPI drive and MSCDEX both describe the disc from here.
#include <cstdint>
#include <memory>
#include <string>

#include "host/emulated_disk.h"

namespace zova {

constexpr uint32_t kCdBlockBytes = 2048;
constexpr uint8_t kCdFirstTrack = 1;
constexpr uint8_t kCdLeadOutTrack = 0xAA;
// Block 0 lies 150 frames (two seconds) into the disc.
constexpr uint32_t kCdLeadInFrames = 150;
constexpr uint16_t kProfileCdRom = 0x0008, kProfileDvdRom = 0x0010;

// Null with a message when the image cannot be used.
std::unique_ptr<EmulatedDisk> OpenCdImage(const std::string& path, std::string& error);

// The Red Book minute:second:frame of a block; minutes stop at 255.
struct RedBookAddress {
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t frame = 0;
};
RedBookAddress RedBookOf(uint64_t lba);

// CD-ROM for a disc of up to 99 minutes, DVD-ROM for a larger one.
uint16_t DiscProfileOf(uint64_t blocks);

}  // namespace zova
