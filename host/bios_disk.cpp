// int 13h for the emulated hard disks: the classic CHS functions over the
// LBA-assisted geometry, and the EDD fixed-disk access subset (41h-44h, 47h,
// 48h) over 64-bit sector numbers.
#include "host/bios_disk.h"

#include <algorithm>

#include "host/disk_set.h"

namespace zova {

namespace {

constexpr uint8_t kFirstHardDisk = 0x80;
constexpr uint64_t kChsCylinderLimit = 1024;

constexpr uint16_t kEddCheckIn = 0x55AA;
constexpr uint16_t kEddCheckOut = 0xAA55;
constexpr uint8_t kEddVersion30 = 0x30;
constexpr uint16_t kEddFixedDiskSubset = 0x0001;

// Disk address packet.
constexpr uint32_t kDapMinSize = 0x10;
constexpr uint32_t kDapCount = 2, kDapOffset = 4, kDapSegment = 6, kDapLba = 8;
constexpr uint8_t kMaxWriteMode = 2;  // 43h AL: 0/1 write, 2 write with verify

// Result of 48h: the EDD 1.x table, the part every caller asks for.
constexpr uint16_t kParamTableSize = 26;
constexpr uint16_t kParamGeometryValid = 0x0002;
constexpr uint32_t kParamFlags = 2, kParamCylinders = 4, kParamHeads = 8, kParamSectors = 12, kParamTotal = 16,
                   kParamSectorSize = 24;

constexpr uint8_t kTypeNoDrive = 0x00, kTypeHardDisk = 0x03;

enum class Op { kRead, kWrite, kVerify };

struct Outcome {
  uint32_t done = 0;
  BiosStatus status = BiosStatus::kOk;
};

void Succeed(RealModeRegs& r) {
  r.setAh(0);
  r.setCarry(false);
}

void Fail(RealModeRegs& r, BiosStatus status) {
  r.setAh(uint8_t(status));
  r.setCarry(true);
}

void Finish(RealModeRegs& r, BiosStatus status) {
  if (status == BiosStatus::kOk) {
    Succeed(r);
  } else {
    Fail(r, status);
  }
}

EmulatedDisk* DriveOf(DiskSet& disks, uint8_t drive) {
  if (drive < kFirstHardDisk || size_t(drive - kFirstHardDisk) >= disks.size()) return nullptr;
  return &disks[drive - kFirstHardDisk];
}

uint32_t ChsCylinders(const DiskGeometry& g) { return uint32_t(std::min(g.cylinders, kChsCylinderLimit)); }

// Moves sectors between the disk and low memory; the data never goes
// anywhere but the buffer, which must lie wholly inside low memory.
Outcome Transfer(EmulatedDisk& disk, LowMemory& mem, Op op, uint64_t lba, uint32_t count, uint32_t linear) {
  DiskTransfer t;
  if (op == Op::kVerify) {
    t = disk.verify(lba, count);
  } else if (uint8_t* buffer = mem.at(linear, count * disk.sectorSize())) {
    t = op == Op::kRead ? disk.read(lba, count, buffer) : disk.write(lba, count, buffer);
  } else {
    return {0, BiosStatus::kBoundary};
  }
  return {t.done, BiosStatusOf(t.error)};
}

// 02h/03h: AL sectors at cylinder CH + CL bits 7-6, head DH, sector CL bits 5-0,
// buffer ES:BX. AL comes back as the number of sectors moved.
void ChsTransfer(EmulatedDisk& disk, LowMemory& mem, RealModeRegs& r, Op op) {
  const DiskGeometry& g = disk.geometry();
  const uint32_t count = r.al();
  const uint32_t cylinder = r.ch() | uint32_t(r.cl() & 0xC0) << 2;
  const uint32_t sector = r.cl() & 0x3F;
  const uint32_t head = r.dh();
  if (count == 0) return Fail(r, BiosStatus::kBadCommand);
  if (sector == 0 || sector > g.sectorsPerTrack || head >= g.heads || cylinder >= ChsCylinders(g)) {
    r.setAl(0);
    return Fail(r, BiosStatus::kSectorNotFound);
  }
  const uint64_t lba = (uint64_t(cylinder) * g.heads + head) * g.sectorsPerTrack + sector - 1;
  Outcome o = Transfer(disk, mem, op, lba, count, LinearOf(r.es, r.bx()));
  r.setAl(uint8_t(o.done));
  Finish(r, o.status);
}

struct Packet {
  uint32_t at = 0;  // linear address of the packet itself
  uint32_t count = 0;
  uint32_t buffer = 0;
  uint64_t lba = 0;
};

// The disk address packet at DS:SI; false when it is not in low memory or too short.
bool LoadPacket(const LowMemory& mem, const RealModeRegs& r, Packet& p) {
  p.at = LinearOf(r.ds, r.si());
  if (!mem.contains(p.at, kDapMinSize) || mem.read8(p.at) < kDapMinSize) return false;
  p.count = mem.read16(p.at + kDapCount);
  p.buffer = LinearOf(mem.read16(p.at + kDapSegment), mem.read16(p.at + kDapOffset));
  p.lba = uint64_t(mem.read32(p.at + kDapLba + 4)) << 32 | mem.read32(p.at + kDapLba);
  return true;
}

// 42h/43h/44h: on failure the packet's count becomes the number of sectors
// moved before the bad one.
void ExtendedTransfer(EmulatedDisk& disk, LowMemory& mem, RealModeRegs& r, Op op) {
  Packet p;
  if (!LoadPacket(mem, r, p)) return Fail(r, BiosStatus::kBadCommand);
  if (op == Op::kWrite && r.al() > kMaxWriteMode) return Fail(r, BiosStatus::kBadCommand);
  Outcome o = Transfer(disk, mem, op, p.lba, p.count, p.buffer);
  if (o.status != BiosStatus::kOk) mem.write16(p.at + kDapCount, uint16_t(o.done));
  Finish(r, o.status);
}

// 47h: only checks that the packet's sector exists.
void ExtendedSeek(EmulatedDisk& disk, const LowMemory& mem, RealModeRegs& r) {
  Packet p;
  if (!LoadPacket(mem, r, p)) return Fail(r, BiosStatus::kBadCommand);
  Finish(r, p.lba < disk.totalSectors() ? BiosStatus::kOk : BiosStatus::kSectorNotFound);
}

// 08h: highest cylinder and sectors per track in CX, highest head in DH, the
// number of hard disks in DL.
void GetParameters(EmulatedDisk& disk, size_t diskCount, RealModeRegs& r) {
  const DiskGeometry& g = disk.geometry();
  const uint32_t highestCylinder = ChsCylinders(g) - 1;
  r.setCh(uint8_t(highestCylinder));
  r.setCl(uint8_t((highestCylinder >> 2 & 0xC0) | g.sectorsPerTrack));
  r.setDh(uint8_t(g.heads - 1));
  r.setDl(uint8_t(diskCount));
  r.setAl(0);
  Succeed(r);
}

// 41h: the extensions are there when BX=55AAh comes back as AA55h.
void ExtensionsCheck(RealModeRegs& r) {
  if (r.bx() != kEddCheckIn) return Fail(r, BiosStatus::kBadCommand);
  r.setBx(kEddCheckOut);
  r.setCx(kEddFixedDiskSubset);
  r.setCarry(false);
  r.setAh(kEddVersion30);
}

// 48h: the table at DS:SI, whose first word gives the caller's buffer size.
void ExtendedParameters(EmulatedDisk& disk, LowMemory& mem, RealModeRegs& r) {
  const uint32_t at = LinearOf(r.ds, r.si());
  if (!mem.contains(at, kParamTableSize) || mem.read16(at) < kParamTableSize) {
    return Fail(r, BiosStatus::kBadCommand);
  }
  const DiskGeometry& g = disk.geometry();
  const uint64_t total = disk.totalSectors();
  mem.write16(at, kParamTableSize);
  mem.write16(at + kParamFlags, kParamGeometryValid);
  mem.write32(at + kParamCylinders, uint32_t(std::min<uint64_t>(g.cylinders, UINT32_MAX)));
  mem.write32(at + kParamHeads, g.heads);
  mem.write32(at + kParamSectors, g.sectorsPerTrack);
  mem.write32(at + kParamTotal, uint32_t(total));
  mem.write32(at + kParamTotal + 4, uint32_t(total >> 32));
  mem.write16(at + kParamSectorSize, uint16_t(disk.sectorSize()));
  Succeed(r);
}

// 15h: AH is the drive type, not a status; CX:DX the size in 512-byte units.
void GetDiskType(const EmulatedDisk* disk, RealModeRegs& r) {
  r.setCarry(false);
  if (!disk) {
    r.setAh(kTypeNoDrive);
    return;
  }
  const uint64_t units = disk->totalSectors() * (disk->sectorSize() / 512);
  const uint32_t reported = uint32_t(std::min<uint64_t>(units, UINT32_MAX));
  r.setAh(kTypeHardDisk);
  r.setCx(uint16_t(reported >> 16));
  r.setDx(uint16_t(reported));
}

}  // namespace

BiosStatus BiosStatusOf(DiskError error) {
  switch (error) {
    case DiskError::kNone:
      return BiosStatus::kOk;
    case DiskError::kUncorrectable:
      return BiosStatus::kBadCrc;
    case DiskError::kNotFound:
      return BiosStatus::kSectorNotFound;
    case DiskError::kWriteProtected:
      return BiosStatus::kWriteProtect;
    case DiskError::kWriteFault:
      return BiosStatus::kWriteFault;
    case DiskError::kNotReady:
      return BiosStatus::kNotReady;
  }
  return BiosStatus::kBadCommand;
}

void BiosDiskService(DiskSet& disks, LowMemory& mem, RealModeRegs& r) {
  EmulatedDisk* disk = DriveOf(disks, r.dl());
  const uint8_t function = r.ah();
  if (function == 0x15) return GetDiskType(disk, r);
  if (!disk) return Fail(r, BiosStatus::kBadCommand);
  switch (function) {
    case 0x00:
      return Succeed(r);
    case 0x02:
      return ChsTransfer(*disk, mem, r, Op::kRead);
    case 0x03:
      return ChsTransfer(*disk, mem, r, Op::kWrite);
    case 0x08:
      return GetParameters(*disk, disks.size(), r);
    case 0x41:
      return ExtensionsCheck(r);
    case 0x42:
      return ExtendedTransfer(*disk, mem, r, Op::kRead);
    case 0x43:
      return ExtendedTransfer(*disk, mem, r, Op::kWrite);
    case 0x44:
      return ExtendedTransfer(*disk, mem, r, Op::kVerify);
    case 0x47:
      return ExtendedSeek(*disk, mem, r);
    case 0x48:
      return ExtendedParameters(*disk, mem, r);
    default:
      return Fail(r, BiosStatus::kBadCommand);
  }
}

}  // namespace zova
