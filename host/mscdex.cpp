/*
 * Answers the int 2Fh calls of a CD-ROM extension from disc images. service() picks out its four
 * functions, finds the disc for the drive in CX and passes reads and driver requests to a helper.
 * Data goes straight into the caller's low memory. The read calls report failure through Fail(),
 * in carry and AX, whereas a driver request reports it in the status word of its header.
 */
#include "host/mscdex.h"

#include <algorithm>

#include "host/iso_image.h"

namespace zova {

namespace {

constexpr uint8_t kMscdexFunctions = 0x15;
constexpr uint8_t kReadVtoc = 0x05, kAbsoluteRead = 0x08, kDriveCheck = 0x0B, kDriverRequest = 0x10;
constexpr uint16_t kMscdexSignature = 0xADAD;
constexpr uint16_t kIsCdDrive = 0xFFFF;

constexpr uint64_t kFirstVolumeDescriptor = 16;
constexpr uint8_t kDescriptorStandard = 1, kDescriptorTerminator = 0xFF, kDescriptorOther = 0;

constexpr uint16_t kErrInvalidDrive = 15, kErrNotReady = 21, kErrCrc = 23, kErrSectorNotFound = 27, kErrReadFault = 30,
                   kErrGeneralFailure = 31;

// Device driver request header.
constexpr uint32_t kHeaderBytes = 0x1A;
constexpr uint32_t kHeaderCommand = 2, kHeaderStatus = 3, kHeaderTransfer = 0x0E, kHeaderCount = 0x12;
constexpr uint8_t kIoctlInput = 3;
constexpr uint16_t kStatusDone = 0x0100, kStatusError = 0x8000;
constexpr uint16_t kDriverUnknownCommand = 0x03, kDriverBadLength = 0x05, kDriverGeneralFailure = 0x0C;

// IOCTL input control blocks.
constexpr uint8_t kVolumeSize = 0x08, kDiscInfo = 0x0A, kTrackInfo = 0x0B;
constexpr uint16_t kVolumeSizeBytes = 5, kDiscInfoBytes = 7, kTrackInfoBytes = 7;
constexpr uint8_t kDataTrackControl = 0x41;  // control 4 (data) in the high nibble, ADR 1

uint16_t DosErrorOf(DiskError e) {
  switch (e) {
    case DiskError::kUncorrectable:
      return kErrCrc;
    case DiskError::kNotFound:
      return kErrSectorNotFound;
    case DiskError::kNotReady:
      return kErrNotReady;
    default:
      return kErrReadFault;
  }
}

void Fail(RealModeRegs& r, uint16_t error) {
  r.setAx(error);
  r.setCarry(true);
}

// Stores the address in reverse order, frame first, as the control blocks hold it. Block 260 with
// the 150 frame offset is frame 410, or 5 seconds and 35 frames at 75 a second: bytes 35, 5, 0, 0.
void PutRedBook(uint8_t* at, uint64_t lba) {
  const RedBookAddress a = RedBookOf(lba);
  at[0] = a.frame;
  at[1] = a.second;
  at[2] = a.minute;
  at[3] = 0;
}

}  // namespace

Mscdex::Mscdex(LowMemory& mem, std::vector<CdDriveLetter> drives) : mem_(mem), drives_(std::move(drives)) {}

EmulatedDisk* Mscdex::discOf(uint16_t drive) const {
  for (const CdDriveLetter& d : drives_)
    if (d.drive == drive) return d.disc;
  return nullptr;
}

bool Mscdex::service(RealModeRegs& r) {
  if (r.ah() != kMscdexFunctions) return false;
  const uint8_t function = r.al();
  // Nothing in the registers has changed yet, so the next handler in the chain sees the call as it
  // was made.
  if (function != kReadVtoc && function != kAbsoluteRead && function != kDriveCheck && function != kDriverRequest)
    return false;
  EmulatedDisk* disc = discOf(r.cx());
  // The drive check comes before the test for a missing disc, because a drive without one is a
  // normal answer here: the signature in BX and 0 in AX.
  if (function == kDriveCheck) {
    r.setBx(kMscdexSignature);
    r.setAx(disc ? kIsCdDrive : 0);
    return true;
  }
  if (!disc) {
    Fail(r, kErrInvalidDrive);
    return true;
  }
  // Cleared before the helpers run, so that a carry set by Fail() stays.
  r.setCarry(false);
  if (function == kReadVtoc) readVolumeDescriptor(*disc, r);
  if (function == kAbsoluteRead) absoluteRead(*disc, r);
  if (function == kDriverRequest) driverRequest(*disc, r);
  return true;
}

void Mscdex::readVolumeDescriptor(EmulatedDisk& disc, RealModeRegs& r) {
  uint8_t* buffer = mem_.at(LinearOf(r.es, r.bx()), kCdBlockBytes);
  if (!buffer) return Fail(r, kErrGeneralFailure);
  const DiskTransfer t = disc.read(kFirstVolumeDescriptor + r.dx(), 1, buffer);
  if (!t.ok()) return Fail(r, DosErrorOf(t.error));
  // The type is valid only after a successful read. A supplementary descriptor, type 2, is neither
  // 1 nor FFh and so returns 0.
  const uint8_t type = buffer[0];
  r.setAx(type == kDescriptorStandard || type == kDescriptorTerminator ? type : kDescriptorOther);
}

void Mscdex::absoluteRead(EmulatedDisk& disc, RealModeRegs& r) {
  const uint32_t count = r.dx();
  // SI is the high word: SI = 1, DI = 0 means block 65536.
  const uint64_t start = uint64_t(r.si()) << 16 | r.di();
  uint8_t* buffer = mem_.at(LinearOf(r.es, r.bx()), count * kCdBlockBytes);
  if (!buffer) return Fail(r, kErrGeneralFailure);
  const DiskTransfer t = disc.read(start, count, buffer);
  if (!t.ok()) Fail(r, DosErrorOf(t.error));
}

// Only the header's status word changes the caller's view: the call itself
// succeeds for any request to a CD drive, as MSCDEX passes it to the driver.
void Mscdex::driverRequest(EmulatedDisk& disc, RealModeRegs& r) {
  const uint32_t header = LinearOf(r.es, r.bx());
  // One check covers the whole header, so the fields read and written below, the last being the
  // count at 12h, lie inside memory.
  if (!mem_.at(header, kHeaderBytes)) return Fail(r, kErrGeneralFailure);
  const uint16_t status = mem_.read8(header + kHeaderCommand) == kIoctlInput
                              ? ioctlInput(disc, header)
                              : kStatusError | kStatusDone | kDriverUnknownCommand;
  mem_.write16(header + kHeaderStatus, status);
}

uint16_t Mscdex::ioctlInput(EmulatedDisk& disc, uint32_t header) {
  const uint32_t block = LinearOf(mem_.read16(header + kHeaderTransfer + 2), mem_.read16(header + kHeaderTransfer));
  const uint16_t length = mem_.read16(header + kHeaderCount);
  // Only the code byte is checked at first, since the code decides how long the block must be.
  if (!mem_.at(block, 1)) return kStatusError | kStatusDone | kDriverGeneralFailure;
  const uint8_t code = mem_.read8(block);
  uint16_t needed = 0;
  switch (code) {
    case kVolumeSize:
      needed = kVolumeSizeBytes;
      break;
    case kDiscInfo:
      needed = kDiscInfoBytes;
      break;
    case kTrackInfo:
      needed = kTrackInfoBytes;
      break;
    default:
      return kStatusError | kStatusDone | kDriverUnknownCommand;
  }
  uint8_t* cb = mem_.at(block, needed);
  if (length < needed || !cb) return kStatusError | kStatusDone | kDriverBadLength;
  const uint64_t blocks = disc.totalSectors();
  if (code == kVolumeSize) {
    mem_.write32(block + 1, uint32_t(std::min<uint64_t>(blocks, UINT32_MAX)));
  } else if (code == kDiscInfo) {
    cb[1] = kCdFirstTrack;
    // First and last track are the same because the disc has a single track. The lead-out address
    // below is the block after the last one.
    cb[2] = kCdFirstTrack;
    PutRedBook(cb + 3, blocks);
  } else {
    // This byte is input: the program names the track it asks about, and only the one track
    // exists.
    if (cb[1] != kCdFirstTrack) return kStatusError | kStatusDone | kDriverGeneralFailure;
    PutRedBook(cb + 2, 0);
    cb[6] = kDataTrackControl;
  }
  // On success the count becomes the number of bytes used, even if the program offered more. The
  // error returns above leave it alone.
  mem_.write16(header + kHeaderCount, needed);
  return kStatusDone;
}

}  // namespace zova
