/*
 * Opens and creates files by trying the DOS open calls in turn until one gives a handle or an
 * error ends the attempt. DosExtendedOpen settles the action and the sharing bits, then
 * DosExtendedOpenCore loops over the long-name and classic extended opens and may end with the
 * plain open. Two results outlast a call: DosLfnFlags loses an extended-size bit that DOS refused,
 * and DosHandleLimit grows with the handles given out or asked for.
 */
#include "base/dos_open.h"

#include <algorithm>

#include "base/dos_call.h"
#include "base/dos_file.h"

namespace zova {
namespace {

constexpr uint16_t kLongOpen = 0x716C;
constexpr uint16_t kExtendedOpen = 0x6C00;
constexpr uint8_t kPlainOpen = 0x3D;
constexpr uint8_t kSetHandleCount = 0x67;
constexpr int32_t kHandleLimitStep = 10;
constexpr uint16_t kNormalFileAttributes = kDosAttrArchive;

// After these no other kind of open is tried. File not found is not among them, so it goes on to
// the fallbacks.
bool FailsAtOnce(uint32_t error) {
  return error == kDosErrPathNotFound || error == kDosErrAccessDenied || error == kDosErrFileExists;
}

// A successful open that gave handle 0: DOS handed out the slot of standard
// input, which this layer uses as "no handle". The file is closed again, so
// that a failed open never leaves a handle open.
int TakeHandle(uint16_t handle) {
  if (handle == 0) {
    DosCloseHandle(0);
    // Set after the close, which may itself change DosLastError.
    DosLastError = kDosErrInvalidHandle;
    return kDosNoHandle;
  }
  DosHandleLimit = std::max<int32_t>(DosHandleLimit, handle);
  return handle;
}

int ExtendedOpenCall(const DosTransfer& buffer, bool isLong, uint16_t mode, uint16_t action, uint16_t attributes) {
  RealModeRegs r{};
  r.setAx(isLong ? kLongOpen : kExtendedOpen);
  r.setBx(mode);
  r.setCx(attributes);
  r.setDx(action);
  r.setDi(0);
  buffer.pointDsSi(r, kDosSlot0);
  if (!DosCall(r)) return kDosNoHandle;
  return TakeHandle(r.ax());
}

int PlainOpen(const DosTransfer& buffer, uint16_t mode) {
  RealModeRegs r{};
  r.setAh(kPlainOpen);
  // Only the low byte fits AL: 2002h goes out as 02h, without the extended-size and critical-error
  // bits.
  r.setAl(uint8_t(mode));
  buffer.pointDsDx(r, kDosSlot0);
  if (!DosCall(r)) return kDosNoHandle;
  return TakeHandle(r.ax());
}

}  // namespace

bool DosRaiseHandleLimit() {
  DosHandleLimit += kHandleLimitStep;
  RealModeRegs r{};
  r.setAh(kSetHandleCount);
  r.setBx(uint16_t(DosHandleLimit));
  if (DosCall(r)) return true;
  DosHandleLimit -= kHandleLimitStep;
  return false;
}

int DosExtendedOpenCore(const char* path, uint16_t mode, uint16_t action, uint16_t attributes, uint8_t flags,
                        uint8_t* usedLong) {
  uint8_t unused = 0;
  uint8_t& usedLongOut = usedLong ? *usedLong : unused;
  DosTransfer buffer;
  if (!buffer.writePath(kDosSlot0, path)) return kDosNoHandle;
  uint8_t local = DosLfnEnabled ? flags : uint8_t(flags & ~kLfnUseLong);
  bool raised = false;
  for (;;) {
    const bool isLong = local & kLfnUseLong;
    usedLongOut = isLong;
    const uint8_t keepSizeBit = isLong ? kLfnExtSizeLong : kLfnExtSizeClassic;
    // The flags decide the extended-size bit, and whatever the caller put there is overridden.
    const uint16_t m =
        (local & keepSizeBit) ? uint16_t(mode | kDosModeExtendedSize) : uint16_t(mode & ~kDosModeExtendedSize);
    const int handle = ExtendedOpenCall(buffer, isLong, m, action, attributes);
    if (handle != kDosNoHandle) return handle;
    const uint32_t error = DosLastError;
    if (error == kDosErrInvalidParameter && (local & keepSizeBit)) {
      // This DOS does not know the extended-size bit: never send it again.
      DosLfnFlags &= uint8_t(~keepSizeBit);
      // The loop tests local, so without this the same refused call would repeat for ever.
      local &= uint8_t(~keepSizeBit);
      continue;
    }
    if (error == kDosErrTooManyOpenFiles) {
      // One raise per open: a second too-many-files error gives up.
      if (!raised && DosRaiseHandleLimit()) {
        raised = true;
        continue;
      }
      // A refused raise may have replaced the error.
      DosLastError = kDosErrTooManyOpenFiles;
      return kDosNoHandle;
    }
    if (FailsAtOnce(error)) return kDosNoHandle;
    if (isLong) {
      // Without the retry flag the classic extended open is skipped, but the plain open below can
      // still run.
      local &= uint8_t(~kLfnUseLong);
      if (local & kLfnRetryClassic) continue;
    }
    if (action == kDosActionOpen && (local & kLfnPlainOpen)) {
      usedLongOut = 0;
      return PlainOpen(buffer, mode);
    }
    return kDosNoHandle;
  }
}

int DosExtendedOpen(const char* path, uint16_t mode, uint16_t action, uint16_t attributes, uint8_t flags,
                    uint8_t* usedLong) {
  const uint16_t unshared = mode & ~kDosModeSharingMask;
  const bool classic = !DosLfnEnabled || !(flags & kLfnUseLong);
  if (classic && action == kDosActionOpenOrCreate) {
    // Any failure of this open leads to the create, whose error is then the one reported.
    // Create-new does not replace a file that exists.
    const int handle = DosExtendedOpenCore(path, mode, kDosActionOpen, attributes, flags, usedLong);
    if (handle != kDosNoHandle) return handle;
    return DosExtendedOpenCore(path, unshared, kDosActionCreateNew, attributes, flags, usedLong);
  }
  return DosExtendedOpenCore(path, action == kDosActionCreateNew ? unshared : mode, action, attributes, flags,
                             usedLong);
}

int DosOpenRead(const char* path, uint16_t mode) {
  return DosExtendedOpen(path, mode | kDosModeNoCriticalError, kDosActionOpen, kNormalFileAttributes, DosLfnFlags,
                         nullptr);
}

}  // namespace zova
