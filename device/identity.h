#pragma once
// What a back end's probe learnt about a unit: native geometry, abilities,
// identity texts, the media profile and the raw identify data.
#include <cstdint>

#include "device/ata_channel_desc.h"

namespace zova {

constexpr int kModelTextBytes = 96;
constexpr int kRevisionTextBytes = 64;
constexpr int kSerialTextBytes = 22;
constexpr int kIdentifyDataBytes = 512;

// What int 13h function 08h reported: counts, not highest numbers.
struct BiosDriveParams {
  uint16_t cylinders = 0;
  uint8_t heads = 0;
  uint8_t sectorsPerTrack = 0;
};

struct DeviceIdentity {
  int64_t cylinders = 0;
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
  int64_t totalSectors = 0;
  uint32_t bytesPerSector = 0;
  uint32_t reserved = 0;
  uint8_t dmaCapable = 0;
  uint8_t lba48 = 0;
  uint8_t removable = 0;
  uint8_t packetDevice = 0;
  char model[kModelTextBytes] = {};
  char revision[kRevisionTextBytes] = {};
  char serial[kSerialTextBytes] = {};
  // Capacity as an ASPI unit reported it.
  int64_t scsiTotalSectors = 0;
  uint32_t scsiBlockLength = 0;
  int64_t scsiTotalBytes = 0;
  uint8_t scsiLongCapacity = 0;
  uint8_t inquiryAnswered = 0;
  // The unit's channel, with the last task-file status and error.
  AtaChannelDesc channel;
  uint8_t profileKnown = 0;
  uint16_t currentProfile = 0;  // MMC profile, e.g. 0008h CD-ROM
  uint8_t identifyPresent = 0;
  uint8_t identifyData[kIdentifyDataBytes] = {};
  BiosDriveParams biosParams;
};

}  // namespace zova
