#include "device/image_backend.h"

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dpmi.h"
#include "device/bios_backend.h"

namespace zova {
namespace {

constexpr uint8_t kSeekFromStart = 0;
constexpr uintptr_t kDosRead = 0x3F;

DevStatus LastDosStatus() {
  const DevStatus low = DevStatus(DosLastError & 0xFF);
  return low != 0 ? low : kDevErrNoErrorInfo;
}

// The read as the DOS extender passes it on: straight into the buffer, with
// no copy through the transfer buffer below 1 MB.
bool ReadIntoBuffer(uint16_t handle, void* buffer, uint32_t count, uint32_t* done) {
  DpmiRegs r;
  r.eax = kDosRead << 8;
  r.ebx = handle;
  r.ecx = count;
  r.ds = DataSelector();
  r.edx = reinterpret_cast<uintptr_t>(buffer);
  DosExtenderInt21(r);
  *done = r.carry ? 0 : uint32_t(r.eax);
  DosLastError = r.carry ? r.ax() : 0;
  return !r.carry;
}

}  // namespace

DevStatus DevImageIo(uint8_t kind, const DeviceDescriptor& d, int64_t first, uint32_t byteCount, void* buffer) {
  const int64_t position = first * d.geometry.bytesPerSector;
  if (first < 0 || DosSeekIfOpen(d.imageHandle, kSeekFromStart, position) < 0) return LastDosStatus();
  uint32_t done = 0;
  if (kind == kDevOpWrite) {
    if (!DosWriteHandle(d.imageHandle, buffer, byteCount, &done) || done < byteCount) return LastDosStatus();
    return kDevOk;
  }
  return ReadIntoBuffer(d.imageHandle, buffer, byteCount, &done) ? kDevOk : LastDosStatus();
}

}  // namespace zova
