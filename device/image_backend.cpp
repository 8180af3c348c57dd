#include "device/image_backend.h"

#include <cstring>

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

DevStatus DevImageIo(uint8_t kind, const DeviceDescriptor& d, int64_t first, uint32_t byteCount, void* buffer,
                     bool zeroUnread) {
  const int64_t position = first * d.geometry.bytesPerSector;
  uint32_t done = 0;
  if (kind == kDevOpWrite) {
    if (first < 0 || DosSeekIfOpen(d.imageHandle, kSeekFromStart, position) < 0) return LastDosStatus();
    if (!DosWriteHandle(d.imageHandle, buffer, byteCount, &done) || done < byteCount) return LastDosStatus();
    return kDevOk;
  }
  const bool read = first >= 0 && DosSeekIfOpen(d.imageHandle, kSeekFromStart, position) >= 0 &&
                    DosReadHandleDirect(d.imageHandle, buffer, byteCount, &done);
  // The bytes behind what arrived are cleared once it is known, not all of
  // them before: that would be a second pass over every buffer. Past the end
  // of the file lies nothing, so a short read that succeeds clears them
  // always: whatever the buffer held would pass for data.
  const DevStatus status = read ? kDevOk : LastDosStatus();
  if ((read || zeroUnread) && done < byteCount)
    std::memset(static_cast<uint8_t*>(buffer) + done, 0, byteCount - done);
  return status;
}

}  // namespace zova
