#include "device/atapi.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/keyboard.h"
#include "device/ata_commands.h"
#include "device/ata_io.h"
#include "device/ata_regs.h"
#include "device/ata_wait.h"
#include "host/io_ports.h"

namespace zova {
namespace {

constexpr uint8_t kAtaCmdPacket = 0xA0;
constexpr uint8_t kPktRead10 = 0x28, kPktReadCd = 0xBE, kPktRequestSense = 0x03, kPktGetConfiguration = 0x46,
                  kPktReadToc = 0x43, kPktReadCapacity = 0x25;
constexpr uint32_t kCapacityBytes = 8;
constexpr uint32_t kSenseBytes = 18;
constexpr uint32_t kConfigBytes = 28;
constexpr uint32_t kTocBytes = 804;
constexpr uint32_t kRawSectorBytes = 2352;
constexpr uint8_t kReadCdAllFields = 0xF8, kReadCdUserData = 0x10;
// The byte-count limit register holds 16 bits, and 0 is no limit at all:
// larger requests ask for the largest even count and take several blocks.
constexpr uint32_t kMaxByteCountLimit = 0xFFFE;
constexpr int kDiscardBlockWords = 256;

uint8_t DeviceHead(const AtaChannelDesc& ch) { return ch.device ? kAtaDeviceHead1 : kAtaDeviceHead0; }

void ReadWords(uint16_t base, uint8_t* to, uint32_t bytes, uint32_t offered) {
  uint16_t block[kDiscardBlockWords];
  uint32_t words = (offered + 1) / 2;
  uint32_t kept = 0;
  while (words != 0) {
    const uint32_t n = std::min<uint32_t>(words, kDiscardBlockWords);
    PortInString16(uint16_t(base + kAtaRegData), block, n);
    for (uint32_t i = 0; i < n; ++i) {
      for (int b = 0; b < 2 && kept < bytes; ++b) to[kept++] = uint8_t(block[i] >> (8 * b));
    }
    words -= n;
  }
}

struct PacketEnd {
  bool timedOut = false;
  uint8_t status = 0;
  uint8_t error = 0;
};

// The data phase: DRQ blocks until the device ends the command. Blocks
// offered beyond the bytes wanted are read and dropped so the device is
// not left holding DRQ for the next command.
PacketEnd DataPhase(const AtaChannelDesc& ch, uint32_t dataTimeout, uint32_t& offered, uint32_t wanted,
                    uint8_t* buffer) {
  const uint16_t base = ch.commandBase;
  bool seenData = false;
  for (;;) {
    const AtaWaitResult w = seenData ? AtaWaitNotBusy(base, dataTimeout) : AtaWaitDrq(base, dataTimeout);
    if (w.timedOut) return {true, w.status, w.error};
    if (w.status & kAtaStatusErr) return {false, w.status, w.error};
    if (!(w.status & kAtaStatusDrq)) return {false, w.status, 0};
    const uint32_t count = PortIn8(uint16_t(base + kAtaRegLbaMid)) | PortIn8(uint16_t(base + kAtaRegLbaHigh)) << 8;
    offered += count;
    const uint32_t take = std::min(count, wanted);
    ReadWords(base, buffer, take, count);
    buffer += take;
    wanted -= take;
    AtaPause400ns(ch.controlPort);
    seenData = true;
  }
}

int32_t PacketResult(const PacketEnd& end) {
  if (end.timedOut) return kAtaTimeout;
  if (!(end.status & kAtaStatusErr)) return 0;
  return end.error == 0 ? kAtapiErrorNoSense : end.error >> 4;
}

}  // namespace

int32_t AtapiPacketCommand(const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t dataTimeout,
                           uint32_t& bytesOffered, const uint8_t* packet, uint32_t byteCount, uint8_t* buffer) {
  bytesOffered = 0;
  const uint16_t base = ch.commandBase;
  PortOut8(ch.controlPort, kAtaControlNien);
  PacketEnd end;
  if (!AtaSelectDevice(base, DeviceHead(ch), selectTimeout)) {
    end.timedOut = true;
  } else {
    const uint32_t limit = std::min(byteCount, kMaxByteCountLimit);
    PortOut8(uint16_t(base + kAtaRegFeatures), 0);
    PortOut8(uint16_t(base + kAtaRegCount), 0);
    PortOut8(uint16_t(base + kAtaRegLbaLow), 0);
    PortOut8(uint16_t(base + kAtaRegLbaMid), uint8_t(limit));
    PortOut8(uint16_t(base + kAtaRegLbaHigh), uint8_t(limit >> 8));
    PortOut8(uint16_t(base + kAtaRegCommand), kAtaCmdPacket);
    const AtaWaitResult w = AtaWaitDrq(base, AtaSettingsInForce().packetTimeout);
    end = {w.timedOut, w.status, w.error};
    if (!w.timedOut && !(w.status & kAtaStatusErr)) {
      uint16_t words[kAtapiPacketBytes / 2];
      for (int i = 0; i < kAtapiPacketBytes / 2; ++i) words[i] = LoadLe16(packet + 2 * i);
      PortOutString16(uint16_t(base + kAtaRegData), words, kAtapiPacketBytes / 2);
      PortIn8(ch.controlPort);
      end = DataPhase(ch, dataTimeout, bytesOffered, byteCount, buffer);
    }
  }
  PortOut8(ch.controlPort, 0);
  KbdBreakRequest = 0;
  if (!end.timedOut) {
    ch.lastStatus = end.status;
    ch.lastError = end.error;
  }
  return PacketResult(end);
}

int32_t AtapiRequestSense(const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t dataTimeout) {
  uint8_t packet[kAtapiPacketBytes] = {kPktRequestSense, 0, 0, 0, uint8_t(kSenseBytes)};
  uint8_t sense[kSenseBytes] = {};
  uint32_t offered = 0;
  if (AtapiPacketCommand(ch, selectTimeout, dataTimeout, offered, packet, kSenseBytes, sense) != 0)
    return kAtapiSenseFailed;
  return sense[2] & 0x0F;
}

int32_t AtapiGetCurrentProfile(const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t dataTimeout,
                               uint16_t& profile) {
  uint8_t packet[kAtapiPacketBytes] = {kPktGetConfiguration, 0x01, 0x00, 0x10};
  StoreBe16(packet + 7, uint16_t(kConfigBytes));
  uint8_t reply[kConfigBytes] = {};
  uint32_t offered = 0;
  const int32_t r = AtapiPacketCommand(ch, selectTimeout, dataTimeout, offered, packet, kConfigBytes, reply);
  if (r == 0) profile = LoadBe16(reply + 6);
  return r;
}

int32_t AtapiReadSectors(int operation, const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t byteCount,
                         uint8_t* buffer, uint32_t sectorCount, uint32_t lba, bool raw, uint32_t dataTimeout) {
  if (operation != 2) return 1;
  if (sectorCount == 0) return kAtaNotReady;
  ch.lastStatus = kAtaStatusFloating;
  ch.lastError = 0;
  uint8_t packet[kAtapiPacketBytes] = {};
  StoreBe32(packet + 2, lba);
  if (raw) {
    packet[0] = kPktReadCd;
    StoreBe16(packet + 7, uint16_t(sectorCount));  // the 24-bit count's low bytes
    packet[6] = uint8_t(sectorCount >> 16);
    packet[9] = byteCount / sectorCount >= kRawSectorBytes ? kReadCdAllFields : kReadCdUserData;
  } else {
    packet[0] = kPktRead10;
    StoreBe16(packet + 7, uint16_t(sectorCount));
  }
  uint32_t offered = 0;
  int32_t r = AtapiPacketCommand(ch, selectTimeout, dataTimeout, offered, packet, byteCount, buffer);
  if (r == kAtapiUnitAttention) {
    AtapiRequestSense(ch, selectTimeout, dataTimeout);
    r = AtapiPacketCommand(ch, selectTimeout, dataTimeout, offered, packet, byteCount, buffer);
  }
  return r;
}

bool AtapiReadCapacity(const AtaChannelDesc& ch, uint32_t timeout, int64_t& sectors, uint32_t& blockBytes) {
  uint8_t packet[kAtapiPacketBytes] = {kPktReadCapacity};
  uint8_t reply[kCapacityBytes] = {};
  uint32_t offered = 0;
  if (AtapiPacketCommand(ch, timeout, timeout, offered, packet, kCapacityBytes, reply) != 0 ||
      offered < kCapacityBytes)
    return false;
  sectors = int64_t(LoadBe32(reply)) + 1;
  blockBytes = LoadBe32(reply + 4);
  return true;
}

void TocFromBytes(const uint8_t* data, uint32_t received, TocRecord& toc) {
  toc = TocRecord();
  received = std::min(received, kTocBytes);
  if (received < 4) return;
  uint32_t length = LoadBe16(data);
  if (length < 10) {
    toc.dataLength = uint16_t(length);
    return;
  }
  length = std::min(length, received - 2);
  toc.dataLength = uint16_t(length);
  toc.firstTrack = data[2];
  toc.lastTrack = data[3];
  const uint32_t tracks = std::min<uint32_t>((length - 2) / 8, kTocMaxTracks);
  for (uint32_t i = 0; i < tracks; ++i) {
    const uint8_t* d = data + 4 + 8 * i;
    toc.tracks[i] = TocTrack{d[0], d[1], d[2], d[3], LoadBe32(d + 4)};
  }
}

bool AtapiReadToc(const AtaChannelDesc& ch, uint32_t selectTimeout, uint32_t dataTimeout, TocRecord& toc) {
  toc = TocRecord();
  uint8_t packet[kAtapiPacketBytes] = {kPktReadToc};
  StoreBe16(packet + 7, uint16_t(kTocBytes));
  uint8_t reply[kTocBytes] = {};
  uint32_t offered = 0;
  if (AtapiPacketCommand(ch, selectTimeout, dataTimeout, offered, packet, kTocBytes, reply) != 0) return false;
  TocFromBytes(reply, offered, toc);
  return true;
}

void AtapiDeviceReset(const AtaChannelDesc& ch) { AtaIssueDeviceReset(ch.commandBase, DeviceHead(ch)); }

}  // namespace zova
