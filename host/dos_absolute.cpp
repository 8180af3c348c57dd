#include "host/dos_absolute.h"

#include <array>
#include <charconv>

#include "host/bios_disk.h"
#include "host/disk_set.h"
#include "host/dos_state.h"
#include "host/emulated_disk.h"
#include "host/machine_layout.h"
#include "host/real_mode_dispatch.h"

namespace zova {

namespace {

// The absolute-disk packet.
constexpr uint32_t kPacketBytes = 10;
constexpr uint32_t kPacketStart = 0, kPacketCount = 4, kPacketOffset = 6, kPacketSegment = 8;
constexpr uint16_t kPacketForm = 0xFFFF;  // CX of a call that passes a packet

// DOS critical-error codes, AL of a failed int 25h/26h. The DOS error number
// of each (7305h, 59h) is the code + 19.
constexpr uint8_t kCriticalWriteProtect = 0x00;
constexpr uint8_t kCriticalUnknownUnit = 0x01;
constexpr uint8_t kCriticalNotReady = 0x02;
constexpr uint8_t kCriticalCrc = 0x04;
constexpr uint8_t kCriticalUnknownMedia = 0x07;
constexpr uint8_t kCriticalSectorNotFound = 0x08;
constexpr uint8_t kCriticalWriteFault = 0x0A;
constexpr uint8_t kCriticalGeneralFailure = 0x0C;
constexpr uint16_t kCriticalToDosError = 19;
// DOS answers the old register form (CX = count, DX = start) on a drive it
// addresses only through the packet with "bad address mark, unknown media".
constexpr uint8_t kBiosBadAddressMark = 0x02;

constexpr uint16_t ErrorWord(uint8_t bios, uint8_t critical) { return uint16_t(bios << 8 | critical); }
constexpr uint16_t ErrorWord(BiosStatus bios, uint8_t critical) { return ErrorWord(uint8_t(bios), critical); }

uint8_t CriticalCodeOf(DiskError e) {
  switch (e) {
    case DiskError::kNone:
      break;
    case DiskError::kWriteProtected:
      return kCriticalWriteProtect;
    case DiskError::kUncorrectable:
      return kCriticalCrc;
    case DiskError::kNotFound:
      return kCriticalSectorNotFound;
    case DiskError::kWriteFault:
      return kCriticalWriteFault;
    case DiskError::kNotReady:
      return kCriticalNotReady;
  }
  return kCriticalGeneralFailure;
}

// The drive parameter block (DOS 4 and later), and the extended one of 7302h
// behind the buffer's length word: the classic block, then 32-bit fields.
constexpr uint32_t kDpbBytes = 0x21;
constexpr uint32_t kDpbDrive = 0x00, kDpbSectorSize = 0x02, kDpbClusterMask = 0x04, kDpbFirstDataSector = 0x0B,
                   kDpbHighestCluster = 0x0D, kDpbMedia = 0x17, kDpbNext = 0x19, kDpbFreeClusters = 0x1F;
constexpr uint32_t kExtendedDpbBytes = 0x3D;
constexpr uint32_t kExtendedFreeHigh = 0x21, kExtendedInfoSector = 0x25, kExtendedBackupBoot = 0x27,
                   kExtendedFirstDataSector = 0x29, kExtendedHighestCluster = 0x2D, kExtendedNextFree = 0x39;
constexpr uint32_t kExtendedBufferBytes = 2 + kExtendedDpbBytes;
constexpr uint8_t kMediaFixedDisk = 0xF8;
constexpr uint16_t kNone16 = 0xFFFF;
constexpr uint32_t kNone32 = 0xFFFFFFFF;
constexpr uint8_t kNoDriveParameters = 0xFF;
constexpr uint16_t kDosErrBadLength = 0x18;

// 440Dh category and functions.
constexpr uint8_t kIoctlDiskCategory = 0x08;
constexpr uint8_t kIoctlLockVolume = 0x4A, kIoctlUnlockVolume = 0x6A;

// 7305h SI: bit 0 set for a write; the upper bits only say what kind of data
// it is, which changes nothing here.
constexpr uint16_t kExtendedWriteBit = 0x0001;

// The stub's instructions.
constexpr uint8_t kPushBp = 0x55, kInt = 0xCD, kPopDx = 0x5A, kPopBp = 0x5D, kRetf = 0xCB;

bool ParseDecimal(std::string_view text, uint64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

void Finish(RealModeRegs& r, uint16_t errorWord) {
  if (errorWord == 0) return DosSucceed(r);
  DosFail(r, errorWord);
}

}  // namespace

bool ParseAbsoluteDriveSpec(std::string_view text, AbsoluteDriveSpec& out) {
  const size_t at = text.find('@');
  const size_t plus = text.find('+', at == std::string_view::npos ? 0 : at);
  if (at == std::string_view::npos || plus == std::string_view::npos) return false;
  uint64_t disk = 0, first = 0, count = 0;
  if (!ParseDecimal(text.substr(0, at), disk) || !ParseDecimal(text.substr(at + 1, plus - at - 1), first) ||
      !ParseDecimal(text.substr(plus + 1), count))
    return false;
  // The highest cluster number, count + 1, must fit the 32-bit field.
  if (disk > UINT32_MAX || count == 0 || count >= kNone32) return false;
  out = {uint32_t(disk), first, count};
  return true;
}

bool CheckAbsoluteDrives(const AbsoluteDriveSpecs& drives, DiskSet& disks, std::string& error) {
  for (size_t letter = 0; letter < drives.size(); ++letter) {
    if (!drives[letter]) continue;
    const AbsoluteDriveSpec& d = *drives[letter];
    const std::string name = std::string("drive ") + char('A' + letter) + ": ";
    if (d.disk >= disks.size()) {
      error = name + "lies on disk " + std::to_string(d.disk) + ", but there are only " +
              std::to_string(disks.size()) + " disks";
      return false;
    }
    const uint64_t total = disks[d.disk].totalSectors();
    if (d.firstSector >= total || d.sectorCount > total - d.firstSector) {
      error = name + "runs past the end of disk " + std::to_string(d.disk) + " (" + std::to_string(total) +
              " sectors)";
      return false;
    }
  }
  return true;
}

DosAbsoluteDrives::DosAbsoluteDrives(LowMemory& mem, DiskSet* disks, const AbsoluteDriveSpecs& drives)
    : mem_(mem), disks_(disks), drives_(drives) {}

uint32_t DosAbsoluteDrives::mask() const {
  uint32_t m = 0;
  for (int d = 0; d < int(drives_.size()); ++d)
    if (serves(d)) m |= 1u << d;
  return m;
}

EmulatedDisk* DosAbsoluteDrives::diskOf(const AbsoluteDriveSpec& d) const {
  return disks_ && d.disk < disks_->size() ? &(*disks_)[d.disk] : nullptr;
}

uint16_t DosAbsoluteDrives::transfer(int drive, uint32_t packetAt, bool write) {
  if (!serves(drive)) return ErrorWord(BiosStatus::kBadCommand, kCriticalUnknownUnit);
  const AbsoluteDriveSpec& d = *drives_[drive];
  EmulatedDisk* disk = diskOf(d);
  if (!disk) return ErrorWord(BiosStatus::kNotReady, kCriticalNotReady);
  if (!mem_.contains(packetAt, kPacketBytes)) return ErrorWord(BiosStatus::kBoundary, kCriticalGeneralFailure);
  const uint64_t start = mem_.read32(packetAt + kPacketStart);
  const uint32_t count = mem_.read16(packetAt + kPacketCount);
  if (start + count > d.sectorCount) return ErrorWord(BiosStatus::kSectorNotFound, kCriticalSectorNotFound);
  if (count == 0) return 0;
  const uint32_t buffer = LinearOf(mem_.read16(packetAt + kPacketSegment), mem_.read16(packetAt + kPacketOffset));
  uint8_t* data = mem_.at(buffer, count * disk->sectorSize());
  if (!data) return ErrorWord(BiosStatus::kBoundary, kCriticalGeneralFailure);
  const DiskTransfer t =
      write ? disk->write(d.firstSector + start, count, data) : disk->read(d.firstSector + start, count, data);
  return t.ok() ? 0 : ErrorWord(BiosStatusOf(t.error), CriticalCodeOf(t.error));
}

void DosAbsoluteDrives::int25(RealModeRegs& r) {
  if (r.cx() != kPacketForm) return DosFail(r, ErrorWord(kBiosBadAddressMark, kCriticalUnknownMedia));
  Finish(r, transfer(r.al(), LinearOf(r.ds, r.bx()), false));
}

void DosAbsoluteDrives::int26(RealModeRegs& r) {
  if (r.cx() != kPacketForm) return DosFail(r, ErrorWord(kBiosBadAddressMark, kCriticalUnknownMedia));
  Finish(r, transfer(r.al(), LinearOf(r.ds, r.bx()), true));
}

void DosAbsoluteDrives::extendedReadWrite(RealModeRegs& r, int drive) {
  if (!serves(drive)) return DosFail(r, kDosErrInvalidDrive);
  if (r.cx() != kPacketForm) return DosFail(r, kDosErrInvalidParameter);
  const uint16_t word = transfer(drive, LinearOf(r.ds, r.bx()), r.si() & kExtendedWriteBit);
  Finish(r, word == 0 ? 0 : uint16_t((word & 0xFF) + kCriticalToDosError));
}

// No file system is read: the drive is described as clusters of one sector
// from its first sector on, so that (highest cluster) × 1 + first data
// sector − 1, the size a program reckons from the block, is the drive's.
void DosAbsoluteDrives::writeParameterBlock(uint32_t at, int drive, const AbsoluteDriveSpec& d,
                                            const EmulatedDisk& disk) {
  const uint64_t highestCluster = d.sectorCount + 1;
  const std::array<uint8_t, kDpbBytes> zero{};
  mem_.write(at, zero.data(), kDpbBytes);
  mem_.write8(at + kDpbDrive, uint8_t(drive));
  mem_.write16(at + kDpbSectorSize, uint16_t(disk.sectorSize()));
  mem_.write8(at + kDpbClusterMask, 0);
  mem_.write16(at + kDpbFirstDataSector, 0);
  mem_.write16(at + kDpbHighestCluster, highestCluster <= kNone16 ? uint16_t(highestCluster) : 0);
  mem_.write8(at + kDpbMedia, kMediaFixedDisk);
  mem_.write32(at + kDpbNext, kNone32);  // the last block of the chain
  mem_.write16(at + kDpbFreeClusters, kNone16);
}

void DosAbsoluteDrives::parameterBlock(RealModeRegs& r, int drive) {
  EmulatedDisk* disk = serves(drive) ? diskOf(*drives_[drive]) : nullptr;
  // A drive too large for the classic block's 16-bit cluster numbers has
  // none, as FAT32 drives have none.
  if (!disk || drives_[drive]->sectorCount + 1 > kNone16) return r.setAl(kNoDriveParameters);
  writeParameterBlock(LinearOf(kDosDataSegment, kDosDpbOffset), drive, *drives_[drive], *disk);
  r.ds = kDosDataSegment;
  r.setBx(kDosDpbOffset);
  r.setAl(0);
}

void DosAbsoluteDrives::extendedParameterBlock(RealModeRegs& r, int drive) {
  if (!serves(drive)) return DosFail(r, kDosErrInvalidDrive);
  EmulatedDisk* disk = diskOf(*drives_[drive]);
  if (!disk) return DosFail(r, uint16_t(kCriticalNotReady + kCriticalToDosError));
  if (r.cx() < kExtendedBufferBytes) return DosFail(r, kDosErrBadLength);
  const uint32_t at = LinearOf(r.es, r.di());
  if (!mem_.contains(at, kExtendedBufferBytes)) return DosFail(r, kDosErrBadAddress);
  const AbsoluteDriveSpec& d = *drives_[drive];
  const uint32_t dpb = at + 2;
  const std::array<uint8_t, kExtendedDpbBytes - kDpbBytes> zero{};
  mem_.write16(at, uint16_t(kExtendedDpbBytes));
  writeParameterBlock(dpb, drive, d, *disk);
  mem_.write(dpb + kDpbBytes, zero.data(), uint32_t(zero.size()));
  mem_.write16(dpb + kExtendedFreeHigh, kNone16);
  mem_.write16(dpb + kExtendedInfoSector, kNone16);
  mem_.write16(dpb + kExtendedBackupBoot, kNone16);
  mem_.write32(dpb + kExtendedFirstDataSector, 0);
  mem_.write32(dpb + kExtendedHighestCluster, uint32_t(d.sectorCount + 1));
  mem_.write32(dpb + kExtendedNextFree, kNone32);
  DosSucceed(r);
}

void DosAbsoluteDrives::genericIoctl(RealModeRegs& r) {
  // Nothing else writes to these drives, so a lock has nothing to wait for.
  const bool lockCall = r.cl() == kIoctlLockVolume || r.cl() == kIoctlUnlockVolume;
  if (r.ch() != kIoctlDiskCategory || !lockCall) return DosFail(r, kDosErrInvalidFunction);
  DosSucceed(r);
}

void ServeAbsoluteDiskStubs(RealModeDispatcher& realMode) {
  for (const uint8_t vector : {kAbsoluteReadVector, kAbsoluteWriteVector}) {
    realMode.setCodeShape({kPushBp, kInt, vector, kPopDx, kPopBp, kRetf},
                          [&realMode, vector](RealModeRegs& r, std::span<const uint16_t>) {
                            const uint16_t pushedFlags = r.flags;
                            realMode.interrupt(vector, r, {});
                            r.setDx(pushedFlags);
                          });
  }
}

}  // namespace zova
