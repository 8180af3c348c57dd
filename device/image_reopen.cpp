#include "device/image_reopen.h"

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"

namespace zova {
namespace {

constexpr uint16_t kReopenMode = kDosModeExtendedSize | kDosModeNoCriticalError;

bool ReopenableImage(const DeviceDescriptor& d) { return DescIsOpenImage(d) && d.interface == DevInterface::Image; }

// The handle; readWrite says whether read-write was had.
int OpenImageHandle(const char16_t* path, bool& readWrite, bool create) {
  const uint16_t action = create ? kDosActionOpenOrCreate : kDosActionOpen;
  if (readWrite) {
    const int handle = DosOpenExWide(path, kReopenMode | kDosModeReadWrite, action, 0);
    if (handle != kDosNoHandle) return handle;
    readWrite = false;
  }
  return DosOpenExWide(path, kReopenMode | kDosModeRead, action, 0);
}

// The descriptor's own handle goes, the new one comes in.
void AdoptHandle(DeviceDescriptor& d, uint16_t handle) {
  if (d.refCounter != nullptr && d.imageHandle != kNoDosHandle) DosCloseHandle(d.imageHandle);
  d.imageHandle = handle;
  if (d.refCounter == nullptr) DescRefCounterNew(d);
}

}  // namespace

int DevProbeDescriptor(DeviceDescriptor& d, bool create) {
  if (!ReopenableImage(d)) return -1;
  bool readWrite = (d.options & kDevOptionDma) != 0;
  const int handle = OpenImageHandle(d.widePath, readWrite, create);
  if (handle == kDosNoHandle) return int(DosLastError);
  AdoptHandle(d, uint16_t(handle));
  return 0;
}

bool DescSetImageFlags(DeviceDescriptor& d, uint32_t flags) {
  if (!ReopenableImage(d)) return false;
  bool readWrite = (flags & kDevOptionDma) != 0;
  const int handle = OpenImageHandle(d.widePath, readWrite, false);
  if (handle == kDosNoHandle) return false;
  AdoptHandle(d, uint16_t(handle));
  d.options = uint16_t(readWrite ? d.options | kDevOptionDma : d.options & ~kDevOptionDma);
  return true;
}

}  // namespace zova
