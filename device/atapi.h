#pragma once
// ATAPI packet commands through the task file (PIO): the packet protocol,
// sector reads, REQUEST SENSE, the current MMC profile and READ TOC.
// Results: 0, the sense key (1-15), kAtaTimeout, kAtapiErrorNoSense (ERR
// with an empty error register) or kAtapiSenseFailed.
#include <cstdint>

#include "device/ata_channel_desc.h"

namespace zova {

constexpr int32_t kAtapiErrorNoSense = -259;
constexpr int32_t kAtapiSenseFailed = -260;
constexpr int32_t kAtapiUnitAttention = 6;
constexpr int kAtapiPacketBytes = 12;
constexpr int kTocMaxTracks = 100;

struct TocTrack {
  uint8_t reserved = 0;
  uint8_t adrControl = 0;
  uint8_t track = 0;
  uint8_t reserved2 = 0;
  uint32_t startLba = 0;
};

// In host byte order.
struct TocRecord {
  uint16_t dataLength = 0;
  uint8_t firstTrack = 0;
  uint8_t lastTrack = 0;
  TocTrack tracks[kTocMaxTracks];
};

int32_t AtapiPacketCommand(const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t dataTimeout,
                           uint32_t& bytesOffered, const uint8_t* packet, uint32_t byteCount, uint8_t* buffer);
int32_t AtapiRequestSense(const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t dataTimeout);
int32_t AtapiGetCurrentProfile(const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t dataTimeout,
                               uint16_t& profile);
// Operation 2 reads (READ(10), or READ CD with the raw flag); any other
// gives 1. A count of 0 gives kAtaNotReady.
int32_t AtapiReadSectors(int operation, const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t byteCount,
                         uint8_t* buffer, uint32_t sectorCount, uint32_t lba, bool raw, uint32_t dataTimeout);
// READ CAPACITY(10): the sector count and the block length.
bool AtapiReadCapacity(const AtaChannelDesc& ch, uint32_t timeout, int64_t& sectors, uint32_t& blockBytes);
bool AtapiReadToc(const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t dataTimeout, TocRecord& toc);
// TOC data as READ TOC returns it, of `received` bytes, into the record.
void TocFromBytes(const uint8_t* data, uint32_t received, TocRecord& toc);
void AtapiDeviceReset(const AtaChannelDesc& ch);

}  // namespace zova
