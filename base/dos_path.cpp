/*
 * Works on files and directories by path: attributes, delete, rename, make directory, true name
 * and current directory. Paths are copied into slots of a DosTransfer buffer, the registers point
 * at those slots, and text answers are read back from them before the buffer goes out of scope.
 * Calls that change or query a file share LongThenClassic, which tries the long-name form and then
 * the classic one; the current directory has a fallback of its own. On failure the reason is in
 * DosLastError if a call reached DOS.
 */
#include "base/dos_path.h"

#include <algorithm>

#include "base/dos_call.h"
#include "base/dos_system.h"
#include "base/strings.h"

namespace zova {
namespace {

constexpr uint16_t kLongAttributes = 0x7143;
constexpr uint16_t kClassicAttributes = 0x4300;
constexpr uint16_t kLongDelete = 0x7141;
constexpr uint8_t kClassicDelete = 0x41;
constexpr uint16_t kLongRename = 0x7156;
constexpr uint8_t kClassicRename = 0x56;
constexpr uint16_t kLongMakeDir = 0x7139;
constexpr uint8_t kClassicMakeDir = 0x39;
constexpr uint16_t kExtendedMakeDir = 0x43FF;
constexpr uint16_t kExtendedMakeDirSignature = 0x5053;
constexpr uint16_t kTrueName = 0x7160;
constexpr uint16_t kLongCurrentDir = 0x7147;
constexpr uint8_t kClassicCurrentDir = 0x47;

constexpr int kRootPrefixBytes = 3;   // "X:\"
constexpr int kLongDirBytes = 256;    // up to 255 bytes of directory
constexpr int kClassicDirBytes = 72;  // the whole path stays within 75 bytes
constexpr int kLongPathMax = 258;

// The long form when useLong, the classic one when it was not tried or
// failed and the flags allow a retry. fill(r, isLong) sets up the call; r
// holds the registers of the last call made.
template <class Fill>
bool LongThenClassic(bool useLong, RealModeRegs& r, Fill fill) {
  // Stays 0 when the long form is not tried, so a classic error is then left alone.
  uint32_t longError = 0;
  if (useLong) {
    // Each form starts from cleared registers, so nothing the failed call left behind reaches the
    // next one.
    r = {};
    fill(r, true);
    if (DosCall(r)) return true;
    if (!(DosLfnFlags & kLfnRetryClassic)) return false;
    longError = DosLastError;
  }
  r = {};
  fill(r, false);
  if (DosCall(r)) return true;
  // A classic call cannot even find a path with long names in it: the long
  // call's own reason (access denied, ...) is the one to tell.
  if (longError != 0 && longError != kDosLfnUnsupported) DosLastError = longError;
  return false;
}

// The text DOS left in a slot, at most maximum bytes, terminated.
bool ReadText(const DosTransfer& buffer, uint32_t slot, char* out, int maximum) {
  const size_t n = std::min<size_t>(size_t(maximum), kDosPathSlot - 1);
  char text[kDosPathSlot];
  if (!buffer.read(slot, text, n)) return false;
  // DOS may leave no terminator within the n bytes read; n stops one below the slot size so that
  // this one fits.
  text[n] = 0;
  StrLCopyCount(out, text, int(n));
  return true;
}

}  // namespace

bool DosFileAttributes(const char* path, uint8_t function, uint16_t* attributes) {
  DosTransfer buffer;
  if (!buffer.writePath(kDosSlot0, path)) return false;
  RealModeRegs r;
  const bool ok = LongThenClassic(DosUseLongNames(), r, [&](RealModeRegs& q, bool isLong) {
    if (isLong) {
      q.setAx(kLongAttributes);
      q.setBl(function);
    } else {
      q.setAx(kClassicAttributes | function);
    }
    q.setCx(*attributes);
    buffer.pointDsDx(q, kDosSlot0);
  });
  // CX carries an answer only for a get; after a set or a failure the caller's value stays.
  if (ok && function == kDosAttrGet) *attributes = r.cx();
  return ok;
}

bool DosGetAttributes(const char* path, uint16_t* attributes) {
  *attributes = 0;
  return DosFileAttributes(path, kDosAttrGet, attributes);
}

bool DosSetAttributes(const char* path, uint16_t attributes) {
  uint16_t value = attributes & kDosAttrFileBits;
  return DosFileAttributes(path, kDosAttrSet, &value);
}

bool DosDeleteFile(const char* path, bool useLong) {
  DosTransfer buffer;
  if (!buffer.writePath(kDosSlot0, path)) return false;
  RealModeRegs r;
  return LongThenClassic(useLong, r, [&](RealModeRegs& q, bool isLong) {
    if (isLong) {
      q.setAx(kLongDelete);
      q.setSi(0);  // no wildcards
    } else {
      q.setAh(kClassicDelete);
    }
    buffer.pointDsDx(q, kDosSlot0);
  });
}

bool DosRenameFile(const char* oldPath, const char* newPath, bool classicOnly) {
  DosTransfer buffer;
  if (!buffer.writePath(kDosSlot0, oldPath) || !buffer.writePath(kDosSlot1, newPath)) return false;
  RealModeRegs r;
  return LongThenClassic(!classicOnly, r, [&](RealModeRegs& q, bool isLong) {
    if (isLong) {
      q.setAx(kLongRename);
    } else {
      q.setAh(kClassicRename);
    }
    buffer.pointDsDx(q, kDosSlot0);
    buffer.pointEsDi(q, kDosSlot1);
  });
}

bool DosMakeDir(const char* path) {
  DosTransfer buffer;
  if (!buffer.writePath(kDosSlot0, path)) return false;
  RealModeRegs r;
  const bool ok = LongThenClassic(DosUseLongNames(), r, [&](RealModeRegs& q, bool isLong) {
    if (isLong) {
      q.setAx(kLongMakeDir);
    } else {
      q.setAh(kClassicMakeDir);
    }
    buffer.pointDsDx(q, kDosSlot0);
  });
  // One more form is tried after those above failed, and only when the flag allows it. If it fails
  // too, the earlier error is put back.
  if (ok || !(DosLfnFlags & kLfnExtendedMkdir)) return ok;
  const uint32_t error = DosLastError;
  r = {};
  r.setAx(kExtendedMakeDir);
  r.ebp = kExtendedMakeDirSignature;
  r.setCl(kClassicMakeDir);
  buffer.pointDsDx(r, kDosSlot0);
  if (DosCall(r)) return true;
  DosLastError = error;
  return false;
}

// out needs maximum + 1 bytes: maximum leaves out the terminator, unlike the length given to
// DosGetCurrentDirRaw.
bool DosTrueName(const char* path, char* out, uint16_t form, int maximum) {
  if (maximum < 0) return false;
  out[0] = 0;
  DosTransfer buffer;
  if (!buffer.writePath(kDosSlot0, path)) return false;
  RealModeRegs r{};
  r.setAx(kTrueName);
  r.setCx(form);
  buffer.pointDsSi(r, kDosSlot0);
  buffer.pointEsDi(r, kDosSlot1);
  return DosCall(r) && ReadText(buffer, kDosSlot1, out, maximum);
}

bool DosGetCurrentDirRaw(uint8_t drive, char* buffer, int length, bool classicOnly) {
  if (length <= 0) return false;
  buffer[0] = 0;
  DosTransfer transfer;
  // No path is written here whose failure would stop the call, so the buffer is checked directly.
  if (!transfer.held()) return false;
  auto call = [&](bool isLong) {
    RealModeRegs r{};
    if (isLong) {
      r.setAx(kLongCurrentDir);
    } else {
      r.setAh(kClassicCurrentDir);
    }
    r.setDl(drive);
    transfer.pointDsSi(r, kDosSlot0);
    return DosCall(r);
  };
  // Any failure of the long call leads to the classic one, whatever kLfnRetryClassic says.
  const bool ok = (!classicOnly && call(true)) || call(false);
  return ok && ReadText(transfer, kDosSlot0, buffer, length - 1);
}

bool DosGetCurrentDir(uint8_t drive, char* out) {
  out[0] = 0;
  const int letter = drive == 0 ? DosGetCurrentDrive() : drive - 1;
  if (letter < 0) return false;
  out[0] = char('A' + letter);
  out[1] = ':';
  out[2] = '\\';
  out[3] = 0;
  char* dir = out + kRootPrefixBytes;
  if (!DosLfnEnabled) return DosGetCurrentDirRaw(drive, dir, kClassicDirBytes, true);
  // out must hold 259 bytes here, 3 for the prefix and 256 for the directory with its terminator,
  // which matches kLongPathMax + 1.
  if (!DosGetCurrentDirRaw(drive, dir, kLongDirBytes, false)) return false;
  // At the root the prefix is already the full path.
  if (dir[0] == 0) return true;
  char longPath[kLongPathMax + 1];
  // The answer goes to a second buffer because out is also the input. When the expansion fails or
  // is empty, out keeps the path already found and the call still succeeds.
  if (DosTrueName(out, longPath, kTrueNameLong, kLongPathMax) && longPath[0])
    StrLCopyCount(out, longPath, kLongPathMax);
  return true;
}

}  // namespace zova
