/*
 * Carries out transfers, resets and descriptions for units driven directly through their ATA or
 * ATAPI registers. DescribeAtaUnit identifies a unit and settles its access method, capacity and
 * options in the descriptor; DevAtaIo and AtaUnitReset later branch on that method, so a
 * descriptor must be described first. The status and error of a transfer go back into the
 * descriptor's channel.
 */
#include "device/ata_backend.h"

#include <algorithm>

#include "device/ata_commands.h"
#include "device/ata_units.h"
#include "device/atapi.h"
#include "device/conv_buffers.h"
#include "device/dma_prd.h"
#include "device/enumerate.h"
#include "device/probe_flags.h"

namespace zova {
namespace {

constexpr uint32_t kRawCdSectorBytes = 2352;
constexpr int kWordTotal28 = 60;

// Words 60 and 61 of the IDENTIFY data, low byte first: FF FF FF 0F gives 0FFFFFFFh sectors.
uint32_t Total28(const DeviceIdentity& id) {
  const uint8_t* w = id.identifyData + 2 * kWordTotal28;
  return uint32_t(w[0] | w[1] << 8 | w[2] << 16 | uint32_t(w[3]) << 24);
}

bool Chosen(uint32_t flags, uint32_t bit) { return (flags & bit) || (flags & kDevFlagDefaults); }

}  // namespace

int32_t DevAtaIo(uint8_t kind, const DeviceDescriptor& d, uint32_t tryNumber, int64_t first, uint32_t count,
                 uint32_t byteCount, uint8_t* buffer) {
  // Works on a copy because the descriptor is const; lastStatus and lastError are mutable and are
  // copied back at the end.
  AtaChannelDesc ch = d.identification.channel;
  const IoParams& p = d.ioParams;
  int32_t status = kAtaNotReady;
  if (d.accessMethod == DevAccessMethod::AtaDirect) {
    // DMA is used on the first try alone; a retry of the same transfer falls back to PIO.
    const bool dma = tryNumber == 0 && (d.options & kDevOptionDma);
    const uint32_t high = uint32_t(uint64_t(first) >> 32);
    status = AtaRwSectors(kind, dma, d.options & kDevOptionLba48, byteCount, buffer, count, &high, uint32_t(first),
                          uint32_t(p.ataTimeout), ch);
  } else if (d.accessMethod == DevAccessMethod::AtapiDirect) {
    // The packet path takes a 32-bit sector address. This return leaves the previous status and
    // error in the descriptor.
    if (uint64_t(first) > UINT32_MAX) return kAtaNeeds48Bit;
    const uint32_t t = uint32_t(p.atapiTimeout);
    status = AtapiReadSectors(kind, ch, t, byteCount, buffer, count, uint32_t(first), d.options & kDevOptionRawCd, t);
    if (status == kAtaTimeout && p.ataResetIfBusy) AtapiDeviceReset(ch);
  }
  d.identification.channel.lastStatus = ch.lastStatus;
  d.identification.channel.lastError = ch.lastError;
  return status;
}

bool AtaUnitReset(DeviceDescriptor& d, bool identifyAgain) {
  if (d.isNullMember) return false;
  const AtaChannelDesc& ch = d.identification.channel;
  if (d.accessMethod == DevAccessMethod::AtaDirect) {
    if (!AtaChannelReset(ch)) return false;
  } else if (d.accessMethod == DevAccessMethod::AtapiDirect) {
    AtapiDeviceReset(ch);
  } else {
    return false;
  }
  if (!identifyAgain) return true;
  AtaSettings& s = AtaSettingsInForce();
  const uint8_t detectReset = s.detectReset;
  // Keeps AtaIdentifyChannel from soft-resetting a busy unit that was reset just above. The
  // settings are shared, so the old value is put back whatever the result.
  s.detectReset = 0;
  DeviceIdentity id;
  const bool ok = AtaIdentifyUnit(d.backendUnit, id, uint32_t(d.ioParams.ataTimeout), uint32_t(d.ioParams.atapiTimeout));
  s.detectReset = detectReset;
  return ok;
}

bool DescribeAtaUnit(DeviceDescriptor& d, int32_t choice, int32_t unit, uint32_t flags) {
  DeviceIdentity& id = d.identification;
  // A descriptor line can name a unit before any enumeration built the list.
  if (AtaUnitAt(unit) == nullptr) AtaChannelCount();
  if (!AtaIdentifyUnit(unit, id, uint32_t(d.ioParams.ataTimeout), uint32_t(d.ioParams.atapiTimeout))) return false;
  const bool packet = id.packetDevice != 0;
  d.accessMethod = choice == 1 || (choice == kAccessChoiceAuto && packet) ? DevAccessMethod::AtapiDirect
                                                                            : DevAccessMethod::AtaDirect;
  d.isPhysicalDevice = 1;
  d.backendUnit = uint8_t(unit);
  d.fixedMedia = id.removable ? 0 : 1;
  const bool ata = d.accessMethod == DevAccessMethod::AtaDirect;
  // A disk starts from its 28-bit total, and the larger LBA48 total replaces it when that option
  // is asked for or defaulted. Without the option the capacity must stay within what 28-bit
  // commands can reach.
  int64_t total = packet ? id.totalSectors : int64_t(Total28(id));
  if (ata && id.lba48 && ((flags & kDevOptionLba48) || (flags & kDevFlagDefaults)) && id.totalSectors > total)
    total = id.totalSectors;
  // Raw CD sectors need an explicit request; the defaults flag turns them off, unlike LBA48 and
  // DMA.
  const bool raw = !ata && (flags & kDevOptionRawCd) && !(flags & kDevFlagDefaults);
  d.capacity = DeviceCapacity{0, id.cylinders, id.heads, id.sectorsPerTrack, total,
                              raw ? kRawCdSectorBytes : id.bytesPerSector};
  uint16_t available = 0, options = 0;
  if (packet) {
    d.accessChoices = 1u << 1;
    available |= kDevOptionRawCd;
    if (raw) options |= kDevOptionRawCd;
  } else {
    d.accessChoices = 1u << 0;
    if (id.lba48) {
      available |= kDevOptionLba48;
      if (Chosen(flags, kDevOptionLba48)) options |= kDevOptionLba48;
    }
  }
  if (id.dmaCapable) {
    // DMA is offered after the buffers and the descriptor table have been set up, and just when
    // the table reports ready; a failure there leaves the unit on PIO.
    if (ConvBuffers().primary.size == 0) ConvBuffersCreate();
    if (!DmaState().ready) DmaPrdBuild();
    if (DmaState().ready) {
      available |= kDevOptionDma;
      if (Chosen(flags, kDevOptionDma)) options |= kDevOptionDma;
    }
  }
  d.optionsAvailable = available;
  d.options = options;
  return true;
}

}  // namespace zova
