#include "device/write_permission.h"

#include "device/device_settings.h"
#include "device/image_reopen.h"

namespace zova {
namespace {

constexpr uint32_t kImageReadWrite = 0x1;

}  // namespace

bool DevWriteAllowed(const DeviceObject& device) { return device.descriptor.options & kDevOptionWriteAllowed; }

bool DevSetWriteAllowed(DeviceObject& device, bool allow) {
  return !DevSettings().readOnly && DescSetWriteAllowed(device.descriptor, allow);
}

bool DescSetWriteAllowed(DeviceDescriptor& descriptor, bool allow) {
  if (bool(descriptor.options & kDevOptionWriteAllowed) == allow) return true;
  // The reopen falls back to read-only when read-write is refused.
  if (allow && DescIsOpenImage(descriptor) && !(descriptor.options & kDevOptionDma) &&
      !(DescSetImageFlags(descriptor, kImageReadWrite) && (descriptor.options & kDevOptionDma)))
    return false;
  descriptor.options ^= kDevOptionWriteAllowed;
  return true;
}

}  // namespace zova
