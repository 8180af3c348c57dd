#include "device/bios_backend.h"

#include <algorithm>
#include <cstring>

#include "base/bits.h"
#include "base/endian.h"
#include "device/conv_buffers.h"

namespace zova {

int32_t BiosLastStatus = 0;

namespace {

constexpr uint8_t kDiskVector = 0x13;
constexpr uint8_t kFnReset = 0x00;
constexpr uint8_t kFnRead = 0x02;
constexpr uint8_t kFnWrite = 0x03;
constexpr uint16_t kFnDriveParams = 0x0800;
constexpr uint16_t kFnExtCheck = 0x4100;
constexpr uint8_t kFnExtRead = 0x42;
constexpr uint8_t kFnExtWrite = 0x43;
constexpr uint16_t kFnExtParams = 0x4800;
constexpr uint16_t kExtCheckIn = 0x55AA;
constexpr uint16_t kExtCheckOut = 0xAA55;
constexpr uint16_t kExtFixedDiskAccess = 0x0001;

constexpr uint32_t kExtParamBytes = 66;
constexpr uint16_t kExtParamCallerSize = 26;
constexpr uint32_t kExtCylinders = 4, kExtHeads = 8, kExtSectors = 12, kExtTotal = 16, kExtSectorSize = 24;

constexpr uint32_t kPacketBytes = 16;
constexpr uint8_t kPacketSize = 0x10;
constexpr uint32_t kPacketCount = 2, kPacketOffset = 4, kPacketSegment = 6, kPacketFirst = 8;

constexpr uint32_t kChsMaxCylinder = 1023;
constexpr uint32_t kChsMaxSectorIndex = 63;  // sector numbers 1..63
constexpr uint8_t kMaxHeadCount = 255;
constexpr uint32_t kBytesPerMegabyte = 1048576;

RealModeRegs ClearedRegs() {
  RealModeRegs r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// Statuses that a reset would not cure or that say nothing about the drive.
bool ReturnedWithoutReset(int32_t status) {
  switch (status) {
    case 0x01:
    case 0x08:
    case 0x09:
    case 0x11:
    case kBiosNotReady:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool BiosInt13(RealModeRegs& regs) {
  regs.flags = 0;
  regs.ss = 0;
  regs.sp = 0;
  regs.reserved = 0;
  if (!RealModeIntr(kDiskVector, regs)) {
    BiosLastStatus = kDevErrDpmi;
    return false;
  }
  if (regs.carry()) {
    BiosLastStatus = regs.ah();
    return false;
  }
  BiosLastStatus = 0;
  return true;
}

void BiosResetDisk(uint8_t drive) {
  RealModeRegs r = ClearedRegs();
  r.setAh(kFnReset);
  r.setDl(drive);
  BiosInt13(r);
}

bool BiosGetDriveParams(uint8_t drive, BiosDriveParams& out) {
  out = {};
  RealModeRegs r = ClearedRegs();
  r.setAx(kFnDriveParams);
  r.setDl(drive);
  if (!BiosInt13(r)) return false;
  uint16_t highestCylinder = 0;
  uint8_t sectors = 0;
  BiosChsUnpack(r.cx(), highestCylinder, sectors);
  const uint8_t highestHead = r.dh();
  if (drive < kFirstHardDiskDrive && highestCylinder == 0 && highestHead == 0 && sectors == 1) return false;
  out.cylinders = uint16_t(highestCylinder + 1);
  out.heads = highestHead == kMaxHeadCount ? kMaxHeadCount : uint8_t(highestHead + 1);
  out.sectorsPerTrack = sectors;
  return sectors != 0;
}

uint16_t BiosExtCheck(uint8_t drive) {
  if (drive < kFirstHardDiskDrive) return 0;
  RealModeRegs r = ClearedRegs();
  r.setAx(kFnExtCheck);
  r.setBx(kExtCheckIn);
  r.setDl(drive);
  if (!BiosInt13(r) || r.bx() != kExtCheckOut) return 0;
  return r.cx();
}

bool BiosGetExtParams(uint8_t drive, DeviceIdentity& out) {
  out = DeviceIdentity{};
  if (!(BiosExtCheck(drive) & kExtFixedDiskAccess)) return false;
  const ConvBuffer& primary = ConvBuffers().primary;
  uint8_t table[kExtParamBytes] = {};
  StoreLe16(table, kExtParamCallerSize);
  if (!PrimaryBufferWrite(table, sizeof table)) return false;
  RealModeRegs r = ClearedRegs();
  r.setAx(kFnExtParams);
  r.setDl(drive);
  r.ds = primary.segment;
  r.setSi(uint16_t(primary.offset));
  if (!BiosInt13(r) || !PrimaryBufferRead(table, sizeof table)) return false;
  out.cylinders = LoadLe32(table + kExtCylinders);
  out.heads = LoadLe32(table + kExtHeads);
  out.sectorsPerTrack = LoadLe32(table + kExtSectors);
  const uint64_t total = LoadLe64(table + kExtTotal);
  if (total > uint64_t(INT64_MAX)) return false;  // no disk is that large: the table is garbage
  out.totalSectors = int64_t(total);
  out.bytesPerSector = LoadLe16(table + kExtSectorSize);
  if (out.totalSectors == 0)
    out.totalSectors = SaturatingProduct(SaturatingProduct(out.cylinders, out.heads), out.sectorsPerTrack);
  return true;
}

bool BiosLbaToChs(const DeviceDescriptor& d, uint16_t& cx, uint8_t& head, uint64_t sector) {
  cx = 0;
  head = 0;
  const BiosDriveParams& p = d.identification.biosParams;
  const uint64_t perCylinder = uint64_t(p.heads) * p.sectorsPerTrack;
  // Drive parameters never read give no geometry to convert with.
  if (d.accessMethod != DevAccessMethod::BiosChs || sector >> 32 != 0 || perCylinder == 0) return false;
  const uint64_t cylinder = sector / perCylinder;
  const uint64_t s = sector % p.sectorsPerTrack;
  if (cylinder > kChsMaxCylinder || s >= kChsMaxSectorIndex) return false;
  head = uint8_t(sector % perCylinder / p.sectorsPerTrack);
  cx = BiosChsPack(uint16_t(cylinder), uint8_t(s + 1));
  return true;
}

DevStatus BiosRwChs(uint8_t kind, const DeviceDescriptor& d, uint16_t count, void* buffer, int64_t first) {
  uint16_t cx = 0;
  uint8_t head = 0;
  if (first < 0 || !BiosLbaToChs(d, cx, head, uint64_t(first))) return kDevErrInvalidSector;
  const size_t bytes = size_t(count) * d.geometry.bytesPerSector;
  // AL holds the count; the data must fit the buffer below 1 MB.
  if (count > UINT8_MAX || !PrimaryBufferWrite(buffer, bytes)) return kDevErrInternal;
  const ConvBuffer& primary = ConvBuffers().primary;
  bool repeated = false;
  for (;;) {
    RealModeRegs r = ClearedRegs();
    r.setAh(kind == kDevOpWrite ? kFnWrite : kFnRead);
    r.setAl(uint8_t(count));
    r.setCx(cx);
    r.setDh(head);
    r.setDl(d.backendUnit);
    r.es = primary.segment;
    r.setBx(uint16_t(primary.offset));
    const bool ok = BiosInt13(r);
    if (kind != kDevOpWrite) PrimaryBufferRead(buffer, bytes);
    if (ok) return kDevOk;
    const int32_t status = BiosLastStatus;
    if (status == kBiosMediaChanged && !repeated) {
      BiosResetDisk(d.backendUnit);
      repeated = true;
      continue;
    }
    if (!ReturnedWithoutReset(status) && status != kBiosMediaChanged) BiosResetDisk(d.backendUnit);
    return status;
  }
}

namespace {

// The bytes a failed read brought: the whole sectors before the bad one, as
// the packet's count says. A count the BIOS left as it was says nothing, and
// nothing is taken.
uint32_t MovedBytes(uint16_t count, uint32_t sectorBytes) {
  uint8_t packet[kPacketBytes] = {};
  if (!SecondaryBufferRead(packet, sizeof packet)) return 0;
  const uint16_t moved = LoadLe16(packet + kPacketCount);
  return moved < count ? uint32_t(moved) * sectorBytes : 0;
}

}  // namespace

DevStatus BiosRwExt(uint8_t kind, uint8_t drive, uint16_t count, uint32_t byteCount, void* buffer, int64_t first,
                    bool zeroUnread, MoveReader reader) {
  const ConventionalBuffers& buffers = ConvBuffers();
  uint8_t packet[kPacketBytes] = {};
  packet[0] = kPacketSize;
  StoreLe16(packet + kPacketCount, count);
  StoreLe16(packet + kPacketOffset, uint16_t(buffers.primary.offset));
  StoreLe16(packet + kPacketSegment, buffers.primary.segment);
  StoreLe64(packet + kPacketFirst, uint64_t(first));
  // A read of several whole sectors needs none of the caller's bytes in the
  // buffer: it takes back only the sectors the BIOS moved, and the caller's
  // bytes behind them stand as they were. A lone sector goes the long way:
  // when it fails, the part of it that arrived counts for the retries. So
  // does a short last sector.
  const bool read = kind != kDevOpWrite;
  const bool wholeSectors = read && count > 1 && byteCount % count == 0;
  const bool fits = buffers.primary.size != 0 && byteCount <= buffers.primary.size;
  auto* bytes = static_cast<uint8_t*>(buffer);
  // The long way hands the caller's bytes to the BIOS, so they are cleared
  // first; whole sectors are cleared behind what arrived, once it is known.
  const bool clearFirst = read && zeroUnread && !wholeSectors;
  if (clearFirst) std::memset(bytes, 0, byteCount);
  if (first < 0 || !fits || !SecondaryBufferWrite(packet, sizeof packet) ||
      (!wholeSectors && !PrimaryBufferWrite(buffer, byteCount))) {
    if (read && zeroUnread) std::memset(bytes, 0, byteCount);
    return kDevErrInternal;
  }
  RealModeRegs r = ClearedRegs();
  r.setAh(read ? kFnExtRead : kFnExtWrite);
  r.setAl(0);  // writes without verify
  r.setDl(drive);
  r.ds = buffers.secondary.segment;
  r.setSi(uint16_t(buffers.secondary.offset));
  const bool ok = BiosInt13(r);
  if (!read) return ok ? kDevOk : BiosLastStatus;
  uint32_t moved = ok || !wholeSectors ? byteCount : MovedBytes(count, byteCount / count);
  // Data that never left the buffer below 1 MB was not read.
  const bool delivered = PrimaryBufferRead(buffer, moved, reader);
  if (!delivered) moved = 0;
  if (zeroUnread && !clearFirst) std::memset(bytes + moved, 0, byteCount - moved);
  if (!delivered) return kDevErrInternal;
  return ok ? kDevOk : BiosLastStatus;
}

void BiosChsUnpack(uint16_t cx, uint16_t& cylinder, uint8_t& sector) {
  cylinder = uint16_t((cx >> 8) + ((cx >> 6 & 3) << 8));
  sector = uint8_t(cx & 0x3F);
}

uint16_t BiosChsPack(uint16_t cylinder, uint8_t sector) {
  return uint16_t((cylinder & 0xFF) << 8 | (cylinder >> 8 & 3) << 6 | (sector & 0x3F));
}

void GeometryLbaToChs(const DeviceGeometry& g, int64_t& cylinder, uint32_t& head, uint16_t& sectorNumber,
                      int64_t sector) {
  cylinder = 0;
  head = 0;
  sectorNumber = 0;
  if (g.displayChs) {
    const int64_t perCylinder = int64_t(g.heads) * g.sectorsPerTrack;
    if (sector < 0 || perCylinder == 0) return;
    cylinder = sector / perCylinder;
    head = uint32_t(sector % perCylinder / g.sectorsPerTrack);
    sectorNumber = uint16_t(sector % g.sectorsPerTrack + 1);
    return;
  }
  if (g.bytesPerSector == 0) return;
  const uint32_t perMegabyte = std::max<uint32_t>(1, kBytesPerMegabyte / g.bytesPerSector);
  uint32_t remainder = 0;
  cylinder = FloorDivMod(sector, perMegabyte, &remainder);
  head = remainder;
}

}  // namespace zova
