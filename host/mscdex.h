#pragma once
// MSCDEX, the CD-ROM extensions of DOS (version 2 calls of int 2Fh, AH=15h),
// over the machine's CD images. Drive numbers count from 0 = A:.
//
//   150Bh  drive check: BX = ADADh; AX non-zero for a CD drive.
//   1505h  read volume descriptor DX (0 = the first, at block 16) to ES:BX;
//          AX = 1 for a standard descriptor, FFh for the terminator, 0 else.
//   1508h  read DX blocks from block SI:DI to ES:BX.
//   1510h  device driver request at ES:BX; IOCTL input (command 3) with the
//          control blocks 08h (volume size), 0Ah (disc information) and 0Bh
//          (track information); other requests get status 8103h (unknown
//          command).
//
// Errors come back with CF set and AX = a DOS error number: 15 not a CD
// drive, 21 the image went away, 23 an unreadable block, 27 a block not
// found (past the end), 30 any other read fault, 31 a buffer outside memory.
// Other int 2Fh calls belong to the next handler in the chain.
#include <cstdint>
#include <vector>

#include "host/emulated_disk.h"
#include "host/low_memory.h"
#include "host/real_mode_regs.h"

namespace zova {

struct CdDriveLetter {
  int drive = 0;
  EmulatedDisk* disc = nullptr;
};

class Mscdex {
 public:
  Mscdex(LowMemory& mem, std::vector<CdDriveLetter> drives);

  // False when the call is not one MSCDEX serves.
  bool service(RealModeRegs& r);

 private:
  EmulatedDisk* discOf(uint16_t drive) const;
  void readVolumeDescriptor(EmulatedDisk& disc, RealModeRegs& r);
  void absoluteRead(EmulatedDisk& disc, RealModeRegs& r);
  void driverRequest(EmulatedDisk& disc, RealModeRegs& r);
  // The status word of an IOCTL input request.
  uint16_t ioctlInput(EmulatedDisk& disc, uint32_t header);

  LowMemory& mem_;
  std::vector<CdDriveLetter> drives_;
};

}  // namespace zova
