/*
 * Moves sectors between the caller and DOS through the two shared conventional buffers: the
 * primary one carries the data, the secondary one the request packet and, for int 25h/26h, the
 * stub that issues the interrupt. The geometry functions build on these transfers: they read
 * sector 0 and, when it has no boot signature or cannot be read, fall back on the parameter block
 * DOS returned. Each transfer overwrites the primary buffer, so a result left there has to be
 * copied out before the next one. Volume locks are plain int 21h calls and use neither buffer.
 */
#include "device/dos_backend.h"

#include <cstring>
#include <vector>

#include "base/dos_call.h"
#include "base/dos_system.h"
#include "base/endian.h"
#include "base/realmode.h"
#include "device/conv_buffers.h"

namespace zova {
namespace {

constexpr uint8_t kReadVector = 0x25, kWriteVector = 0x26;
constexpr uint8_t kStub[8] = {0x55, 0xCD, kReadVector, 0x5A, 0x5D, 0xCB, 0, 0};
// The interrupt number inside the stub; a call patches it in its own copy, so the constant stays a
// template.
constexpr int kStubIntByte = 2;
constexpr uint32_t kStubBytes = 8, kPacketBytes = 10;
constexpr uint16_t kPacketForm = 0xFFFF;
constexpr uint16_t kFnDpb = 0x3200, kFnExtendedDpb = 0x7302, kFnExtendedRw = 0x7305, kFnGenericIoctl = 0x440D;
constexpr uint16_t kExtendedWrite = 0x4001;
constexpr uint16_t kIoctlLock = 0x084A, kIoctlUnlock = 0x086A;
constexpr uint8_t kNoDpb = 0xFF;
constexpr uint32_t kDpbSectorSize = 0x02, kDpbClusterMask = 0x04, kDpbFirstData = 0x0B, kDpbHighestCluster = 0x0D;
// The length word of 2 bytes plus the 61 bytes that it announces.
constexpr uint32_t kEdpbBufferBytes = 63;
constexpr uint16_t kEdpbLength = 61;
constexpr uint32_t kEdpbFirstData = 0x29, kEdpbHighestCluster = 0x2D;  // from the block, behind the length word
constexpr uint32_t kBootSignatureAt = 510;
constexpr uint16_t kBootSignature = 0xAA55;
constexpr uint32_t kBpbSectorSize = 0x0B, kBpbTotal16 = 0x13, kBpbSectorsPerTrack = 0x18, kBpbHeads = 0x1A,
                   kBpbTotal32 = 0x20;
constexpr uint16_t kDpbHeads = 1, kDpbSectorsPerTrack = 63, kEdpbHeads = 16;
constexpr uint32_t kProbeSectorBytes = 512;


// The packet holds the start sector at 0, the count at 4 and a far pointer to the primary buffer,
// offset at 6 and segment at 8.
void FillPacket(uint8_t* packet, uint32_t start, uint32_t count) {
  const ConvBuffer& p = ConvBuffers().primary;
  StoreLe32(packet, start);
  StoreLe16(packet + 4, uint16_t(count));
  StoreLe16(packet + 6, uint16_t(p.offset));
  StoreLe16(packet + 8, p.segment);
}

// The product is formed in 64 bits: 4,096 bytes times 0x100000 sectors would wrap to 0 in 32 bits
// and seem to fit. The secondary buffer must take the 18 bytes of stub and packet.
bool DataFits(uint32_t bytesPerSector, uint32_t count) {
  return uint64_t(bytesPerSector) * count <= ConvBuffers().primary.size && ConvBuffers().secondary.size >= 32;
}

RealModeRegs Cleared() {
  RealModeRegs r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// Sector 0 with a boot signature, read by `read`; false otherwise.
template <typename Read>
bool BootSector(Read read, uint8_t* sector) {
  // The signature is looked at only after a successful read; the sector buffer must hold at least
  // 512 bytes.
  return read(sector) == 0 && LoadLe16(sector + kBootSignatureAt) == kBootSignature;
}

void GeometryFromBoot(const uint8_t* boot, uint32_t& bps, uint32_t& heads, uint32_t& spt, uint32_t& total) {
  bps = LoadLe16(boot + kBpbSectorSize);
  heads = LoadLe16(boot + kBpbHeads);
  spt = LoadLe16(boot + kBpbSectorsPerTrack);
  total = LoadLe16(boot + kBpbTotal16);
  // A volume with more than 65,535 sectors has 0 in the 16-bit field and its size in the 32-bit
  // one.
  if (total == 0) total = LoadLe32(boot + kBpbTotal32);
}

// Computed in 64 bits and capped at UINT32_MAX, so that large clusters times a large cluster
// number cannot wrap to a small total.
uint32_t TotalFromClusters(uint32_t perCluster, uint32_t highestCluster, uint32_t firstData) {
  const uint64_t total = uint64_t(perCluster) * highestCluster + firstData;
  const uint64_t adjusted = total > 1 ? total - 1 : total;
  return adjusted > UINT32_MAX ? UINT32_MAX : uint32_t(adjusted);
}

}  // namespace

int32_t DosAbsDiskRw(int operation, int drive, uint32_t bps, uint8_t* buffer, uint32_t count, uint32_t start) {
  if (!DataFits(bps, count)) return kDosBackendCallFailed;
  const ConventionalBuffers& b = ConvBuffers();
  uint8_t code[kStubBytes + kPacketBytes];
  std::memcpy(code, kStub, kStubBytes);
  code[kStubIntByte] = operation == 3 ? kWriteVector : kReadVector;
  FillPacket(code + kStubBytes, start, count);
  // One write places the packet right behind the stub, which is why EBX below points kStubBytes
  // past the offset at which execution starts.
  SecondaryBufferWrite(code, sizeof code);
  const size_t bytes = size_t(bps) * count;
  // The caller's bytes go in for reads too. The copy back below does not depend on the carry, so
  // whatever a failed read did not fill returns to the caller unchanged.
  PrimaryBufferWrite(buffer, bytes);
  RealModeRegs r = Cleared();
  // Int 25h/26h count drives from 0, unlike the int 21h calls in this file, which get drive + 1.
  r.eax = uint32_t(drive);
  r.ecx = kPacketForm;
  r.ds = b.secondary.segment;
  r.ebx = b.secondary.offset + kStubBytes;
  r.cs = b.secondary.segment;
  r.ip = uint16_t(b.secondary.offset);
  if (!RealModeIntrStack(r, {})) return kDosBackendCallFailed;
  if (operation != 3) PrimaryBufferRead(buffer, bytes);
  if (!r.carry()) return 0;
  // Carry with AX 0 would look like success, so it gets a code of its own.
  return r.ax() == 0 ? kDosBackendErrorNoCode : int32_t(r.ax());
}

int32_t DosFat32AbsRw(int operation, int drive, uint32_t bps, uint8_t* buffer, uint32_t count, uint32_t start) {
  if (!DataFits(bps, count)) return kDosBackendCallFailed;
  const ConventionalBuffers& b = ConvBuffers();
  uint8_t packet[kPacketBytes];
  FillPacket(packet, start, count);
  SecondaryBufferWrite(packet, sizeof packet);
  const size_t bytes = size_t(bps) * count;
  PrimaryBufferWrite(buffer, bytes);
  RealModeRegs r = Cleared();
  r.eax = kFnExtendedRw;
  r.ecx = kPacketForm;
  r.edx = uint32_t(drive + 1);
  // Operation 3 writes; any other value reads, as in DosAbsDiskRw.
  r.esi = operation == 3 ? kExtendedWrite : 0;
  r.ds = b.secondary.segment;
  r.ebx = b.secondary.offset;
  const bool ok = DosCall(r);
  if (operation != 3) PrimaryBufferRead(buffer, bytes);
  return ok ? 0 : int32_t(DosLastError);
}

bool DosDriveGeometry(int drive, DosDriveGeometryRecord& out) {
  out = DosDriveGeometryRecord();
  RealModeRegs r = Cleared();
  r.eax = kFnDpb;
  r.edx = uint32_t(drive + 1);
  // DOS reports an unknown drive in AL, not in the carry.
  const bool dpbOk = DosCall(r) && r.al() != kNoDpb;
  // Reaches through the word at the highest cluster: 0x0D + 2 = 15 bytes.
  uint8_t dpb[kDpbHighestCluster + 2] = {};
  const bool haveDpb = dpbOk && RealMemRead(uint32_t(r.ds) << 16 | r.bx(), dpb, sizeof dpb);
  const uint32_t dpbSectorSize = haveDpb ? LoadLe16(dpb + kDpbSectorSize) : 0;
  // The sector size has to be known before the first read, because it sizes both the buffer and
  // the transfer; without one from the DPB, 512 is assumed.
  const uint32_t probeBytes = dpbSectorSize != 0 ? dpbSectorSize : kProbeSectorBytes;
  std::vector<uint8_t> sector(probeBytes, 0);
  // Below 512 bytes the signature at offset 510 would lie outside the buffer, so the boot sector
  // is not tried.
  const bool boot = probeBytes >= kProbeSectorBytes &&
                    BootSector([&](uint8_t* s) { return DosAbsDiskRw(2, drive, probeBytes, s, 1, 0); }, sector.data());
  uint32_t bps = 0, heads = 0, spt = 0, total = 0;
  if (boot) {
    GeometryFromBoot(sector.data(), bps, heads, spt, total);
  } else if (haveDpb) {
    bps = dpbSectorSize;
    // The DPB stores sectors per cluster less one: a mask of 3 means 4 sectors.
    total = TotalFromClusters(uint32_t(dpb[kDpbClusterMask]) + 1, LoadLe16(dpb + kDpbHighestCluster),
                              LoadLe16(dpb + kDpbFirstData));
    // No heads or track length are taken from the DPB, so fixed values fill in.
    heads = kDpbHeads;
    spt = kDpbSectorsPerTrack;
  } else {
    return false;
  }
  out = DosDriveGeometryRecord{uint16_t(bps), uint16_t(heads), uint16_t(spt), total};
  return true;
}

bool DosFat32Describe(int drive, DeviceIdentity& id) {
  id = DeviceIdentity();
  const ConvBuffer& p = ConvBuffers().primary;
  if (p.size < kProbeSectorBytes) return false;
  uint8_t block[kEdpbBufferBytes] = {};
  // The length word goes in before the call and comes back in front of the block, so the fields
  // are addressed from block + 2.
  StoreLe16(block, kEdpbLength);
  PrimaryBufferWrite(block, sizeof block);
  RealModeRegs r = Cleared();
  r.eax = kFnExtendedDpb;
  r.ecx = kEdpbBufferBytes;
  r.edx = uint32_t(drive + 1);
  r.es = p.segment;
  r.edi = p.offset;
  if (!DosCall(r)) return false;
  // Copied out at once, since the sector read below reuses the primary buffer.
  PrimaryBufferRead(block, sizeof block);
  const uint8_t* dpb = block + 2;
  uint8_t sector[kProbeSectorBytes] = {};
  // While Windows runs the sector read is skipped and the geometry comes from the block.
  const bool boot = !IsWindowsRunning() &&
                    BootSector([&](uint8_t* s) { return DosFat32AbsRw(2, drive, kProbeSectorBytes, s, 1, 0); }, sector);
  uint32_t bps = 0, heads = 0, spt = 0, total = 0;
  if (boot) {
    GeometryFromBoot(sector, bps, heads, spt, total);
  } else if (LoadLe16(dpb + kDpbSectorSize) != 0 || dpb[kDpbClusterMask] != 0) {
    bps = LoadLe16(dpb + kDpbSectorSize);
    heads = kEdpbHeads;
    spt = kDpbSectorsPerTrack;
    total = TotalFromClusters(uint32_t(dpb[kDpbClusterMask]) + 1, LoadLe32(dpb + kEdpbHighestCluster),
                              LoadLe32(dpb + kEdpbFirstData));
    id.lba48 = 1;
  } else {
    return false;
  }
  id.cylinders = 0;
  id.heads = heads;
  id.sectorsPerTrack = spt;
  id.bytesPerSector = bps;
  id.totalSectors = total;
  return true;
}

bool DosLockCall(int drive, bool lock, uint8_t level, uint16_t permissions) {
  if (IsWindowsRunning()) return false;
  RealModeRegs r = Cleared();
  r.eax = kFnGenericIoctl;
  r.ecx = lock ? kIoctlLock : kIoctlUnlock;
  // BH holds the lock level and BL the drive counted from 1: level 4 on drive 2 (C:) gives 0x0403.
  r.ebx = uint32_t(level) << 8 | uint32_t(drive + 1);
  r.edx = permissions;
  return DosCall(r);
}

// Level 0 is tried only when DOS refuses level 4.
bool DosVolumeLock(int drive) { return DosLockCall(drive, true, 4, 1) || DosLockCall(drive, true, 0, 0); }

// Which level the lock obtained is not remembered, so the unlock tries both in the same order and
// stops at the first that succeeds.
bool DosVolumeUnlock(int drive) { return DosLockCall(drive, false, 4, 1) || DosLockCall(drive, false, 0, 0); }

}  // namespace zova
