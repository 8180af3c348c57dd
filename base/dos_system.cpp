/*
 * Asks DOS about drives, volumes, the code page and the clock. Each query fills a RealModeRegs,
 * issues the interrupt and unpacks the registers, and a failed call yields -1, 0 or a cleared
 * record instead of leftover register contents. DosVolumeInfoOfPath chooses a root and leaves the
 * work to DosVolumeInfo, which moves its strings through DosTransfer slots.
 */
#include "base/dos_system.h"

#include "base/dos_call.h"
#include "base/realmode.h"

namespace zova {
namespace {

constexpr uint8_t kGetCurrentDrive = 0x19;
constexpr uint16_t kIsRemoteDevice = 0x4409;
constexpr uint16_t kGetLogicalDriveMap = 0x440E;
// Bits 11 and 12 of the device word: a match with 0800h needs bit 11 set and bit 12, the remote
// flag, clear.
constexpr uint16_t kDeviceAttrMask = 0x1800;
constexpr uint16_t kLocalGenericIoctl = 0x0800;
constexpr int kDriveCount = 26;
constexpr uint8_t kMultiplexInterrupt = 0x2F;
constexpr uint16_t kWindowsCheck = 0x1600;
constexpr uint8_t kWindowsVersionMask = 0x7F;
constexpr uint16_t kVolumeInformation = 0x71A0;
constexpr uint16_t kGetCodePage = 0x6601;
constexpr uint8_t kGetDate = 0x2A;
constexpr uint8_t kGetTime = 0x2C;

// -1 = not asked yet, 0 = no, 1 = yes.
int32_t g_windowsRunning = -1;

// A drive that answers generic IOCTL and maps to another drive number is a
// second letter of that drive.
bool IsAliasLetter(uint8_t drive, uint16_t deviceAttributes) {
  if ((deviceAttributes & kDeviceAttrMask) != kLocalGenericIoctl) return false;
  RealModeRegs r{};
  r.setAx(kGetLogicalDriveMap);
  r.setBl(drive);
  // AL 0 means the device has a single letter, and AL equal to drive means this letter is the one
  // in use. With one floppy used as A:, asking for B: (2) returns 1, so B: is the alias.
  return DosCall(r) && r.al() != 0 && r.al() != drive;
}

}  // namespace

int DosGetCurrentDrive() {
  RealModeRegs r{};
  r.setAh(kGetCurrentDrive);
  return DosCall(r) ? r.al() : -1;
}

uint32_t DosDrivesPresentMask() {
  uint32_t mask = 0;
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    RealModeRegs r{};
    r.setAx(kIsRemoteDevice);
    r.setBl(uint8_t(drive));
    // DX is meaningful only after a successful call, so the alias check has to come second.
    if (!DosCall(r) || IsAliasLetter(uint8_t(drive), r.dx())) continue;
    // DOS counts from 1 and the mask from bit 0: C: is drive 3 and sets 1 << 2 = 4.
    mask |= 1u << (drive - 1);
  }
  return mask;
}

bool WindowsEnhancedModeCheck() {
  RealModeRegs r{};
  r.setAx(kWindowsCheck);
  // AL 00h and 80h both mean no enhanced-mode Windows; the mask turns both into 0.
  return RealModeIntr(kMultiplexInterrupt, r) && (r.al() & kWindowsVersionMask) != 0;
}

bool IsWindowsRunning() {
  if (g_windowsRunning < 0) g_windowsRunning = WindowsEnhancedModeCheck() ? 1 : 0;
  return g_windowsRunning == 1;
}

bool DosVolumeInfo(const char* rootPath, VolumeInfo* info) {
  *info = {};
  DosTransfer buffer;
  if (!buffer.writePath(kDosSlot0, rootPath)) return false;
  RealModeRegs r{};
  r.setAx(kVolumeInformation);
  r.setCx(kVolumeFsNameBytes);
  buffer.pointDsDx(r, kDosSlot0);
  buffer.pointEsDi(r, kDosSlot1);
  // kDosLfnUnsupported in AX counts as a failure even when DosCall succeeds. The record is cleared
  // again because the read may already have written to it.
  if (!DosCall(r) || r.ax() == kDosLfnUnsupported ||
      !buffer.read(kDosSlot1, info->fileSystemName, kVolumeFsNameBytes)) {
    *info = {};
    DosLastError = kDosErrNotSupported;
    return false;
  }
  // A name that fills all 32 bytes loses its last one to the terminator.
  info->fileSystemName[kVolumeFsNameBytes - 1] = 0;
  info->fileSystemFlags = r.bx();
  info->maxFileNameLength = r.cx();
  info->maxPathLength = r.dx();
  return true;
}

bool DosVolumeInfoOfPath(const char* path, VolumeInfo* info) {
  char root[] = "?:\\";
  // path[0] is tested first, so an empty string is not read past its end. "T:\a\b" gives "T:\";
  // "\a" takes the current drive.
  if (path && path[0] && path[1] == ':') {
    root[0] = path[0];
  } else {
    const int drive = DosGetCurrentDrive();
    if (drive < 0) {
      *info = {};
      return false;
    }
    root[0] = char('A' + drive);
  }
  return DosVolumeInfo(root, info);
}

uint16_t DosGetCodePage() {
  RealModeRegs r{};
  r.setAx(kGetCodePage);
  return DosCall(r) ? r.bx() : 0;
}

bool DosGetDate(uint16_t* year, uint16_t* month, uint16_t* day) {
  RealModeRegs r{};
  r.setAh(kGetDate);
  const bool ok = DosCall(r);
  *year = ok ? r.cx() : 0;
  *month = ok ? r.dh() : 0;
  *day = ok ? r.dl() : 0;
  return ok;
}

bool DosGetTime(uint16_t* hour, uint16_t* minute, uint16_t* second, uint16_t* hundredths) {
  RealModeRegs r{};
  r.setAh(kGetTime);
  const bool ok = DosCall(r);
  *hour = ok ? r.ch() : 0;
  *minute = ok ? r.cl() : 0;
  *second = ok ? r.dh() : 0;
  *hundredths = ok ? r.dl() : 0;
  return ok;
}

bool DosGetDateTime(DateTimeRec* rec) {
  // Both calls run before the results are combined, so every field is written even when one fails.
  const bool date = DosGetDate(&rec->year, &rec->month, &rec->day);
  const bool time = DosGetTime(&rec->hour, &rec->minute, &rec->second, &rec->fraction);
  return date && time;
}

}  // namespace zova
