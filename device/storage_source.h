#pragma once
// Where a device's data lies as the machine sees it (base/dos_storage.h),
// and whether the machine attached it read-only.
#include <optional>

#include "base/dos_storage.h"
#include "device/device.h"

namespace zova {

// None for the kinds whose host storage cannot be told (DOS drives, CD
// drives, ASPI).
std::optional<StorageSource> DescStorageSource(const DeviceDescriptor& d);
// Writing the descriptor's disk or image is refused by the machine, which
// attached it without rw.
bool DescAttachedReadOnly(const DeviceDescriptor& d);
// The same for a device, or for any real member of a set.
bool DevAttachedReadOnly(const DeviceObject& device);

}  // namespace zova
