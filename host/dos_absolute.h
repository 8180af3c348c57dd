#pragma once
// DOS drives that lie on an emulated disk as a run of its sectors, as a
// partition does. DOS reads and writes them by sector number for the program
// (int 25h/26h, int 21h 7305h), describes them (32h, 7302h) and locks them
// (440Dh), but knows no file system on them: its file calls fail there.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/low_memory.h"
#include "host/real_mode_regs.h"

namespace zova {

class DiskSet;
class EmulatedDisk;
class RealModeDispatcher;

constexpr uint8_t kAbsoluteReadVector = 0x25;
constexpr uint8_t kAbsoluteWriteVector = 0x26;

// "DISK@LBA+COUNT": COUNT sectors from sector LBA of the DISK-th disk
// (0-based, in the machine's disk order).
struct AbsoluteDriveSpec {
  uint32_t disk = 0;
  uint64_t firstSector = 0;
  uint64_t sectorCount = 0;
};
using AbsoluteDriveSpecs = std::array<std::optional<AbsoluteDriveSpec>, 26>;

// Decimal numbers, COUNT above 0 and below 2^32 - 1 (DOS numbers a drive's
// sectors and clusters in 32 bits); false, out untouched, otherwise.
bool ParseAbsoluteDriveSpec(std::string_view text, AbsoluteDriveSpec& out);
// False with a message naming the drive when one names a missing disk or
// runs past the end of its disk.
bool CheckAbsoluteDrives(const AbsoluteDriveSpecs& drives, DiskSet& disks, std::string& error);

// The DOS side of those drives. Drive numbers count from 0 = A:. Requests
// are checked against the drive's extent before the disk is touched, so no
// read or write ever reaches a sector outside it.
class DosAbsoluteDrives {
 public:
  // `disks` may be null (a DOS without disks); it is looked into at every
  // call, so disks attached later count.
  DosAbsoluteDrives(LowMemory& mem, DiskSet* disks, const AbsoluteDriveSpecs& drives);

  bool serves(int drive) const { return drive >= 0 && drive < int(drives_.size()) && drives_[drive].has_value(); }
  uint32_t mask() const;

  // int 25h / int 26h: AL = drive, CX = FFFFh, DS:BX = the 10-byte packet
  // (start sector, count, buffer offset:segment). CF with AX = the error
  // word: AH the BIOS status, AL the DOS critical-error code.
  void int25(RealModeRegs& r);
  void int26(RealModeRegs& r);

  // int 21h functions on a drive.
  void parameterBlock(RealModeRegs& r, int drive);          // 32h: DS:BX = DPB, AL = 0 or FFh
  void extendedParameterBlock(RealModeRegs& r, int drive);  // 7302h: ES:DI, CX = buffer size
  void extendedReadWrite(RealModeRegs& r, int drive);       // 7305h: CX = FFFFh, SI bit 0 = write
  void genericIoctl(RealModeRegs& r);                       // 440Dh on a drive this serves

 private:
  // 0 when all sectors moved, else the error word.
  uint16_t transfer(int drive, uint32_t packetAt, bool write);
  EmulatedDisk* diskOf(const AbsoluteDriveSpec& d) const;
  void writeParameterBlock(uint32_t at, int drive, const AbsoluteDriveSpec& d, const EmulatedDisk& disk);

  LowMemory& mem_;
  DiskSet* disks_;
  AbsoluteDriveSpecs drives_;
};

// Serves the stub programs far-call for int 25h/26h, wherever they put it:
// push bp; int 25h (or 26h); pop dx; pop bp; retf. The interrupt returns
// with the caller's flags still on the stack, which the stub pops into DX,
// so CF and AX come back as the interrupt left them.
void ServeAbsoluteDiskStubs(RealModeDispatcher& realMode);

}  // namespace zova
