#include "device/desc_release.h"

#include "base/dos_file.h"
#include "device/dos_backend.h"

namespace zova {

bool DescIsDosDrive(const DeviceDescriptor& d) {
  return !d.isNullMember &&
         (d.accessMethod == DevAccessMethod::DosAbsolute || d.accessMethod == DevAccessMethod::DosFat32);
}

void DescRelease(DeviceDescriptor& d) {
  if (!DescRefRelease(d)) return;
  IoParamsFreeScript(d.ioParams);
  if (d.imageHandle != kNoDosHandle) DosCloseHandle(d.imageHandle);
  d.imageHandle = kNoDosHandle;
  if (DescIsDosDrive(d) && d.volumeLocked) {
    DosVolumeUnlock(d.backendUnit);
    d.volumeLocked = 0;
  }
}

}  // namespace zova
