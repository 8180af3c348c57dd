#include "device/desc_release.h"

#include "base/dos_file.h"

namespace zova {

void DescRelease(DeviceDescriptor& d) {
  if (!DescRefRelease(d)) return;
  if (d.imageHandle != kNoDosHandle) DosCloseHandle(d.imageHandle);
  d.imageHandle = kNoDosHandle;
}

}  // namespace zova
