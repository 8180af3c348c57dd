#include "device/image_backend.h"

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "device/bios_backend.h"

namespace zova {
namespace {

constexpr uint8_t kSeekFromStart = 0;

DevStatus LastDosStatus() {
  const DevStatus low = DevStatus(DosLastError & 0xFF);
  return low != 0 ? low : kDevErrNoErrorInfo;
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
  return DosReadHandleDirect(d.imageHandle, buffer, byteCount, &done) ? kDevOk : LastDosStatus();
}

}  // namespace zova
