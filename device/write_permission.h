#pragma once
// Whether a device may be written: the write-allowed option bit of
// descriptors and devices (the risk confirmation is device/ui/write_confirm.h).
#include "device/device.h"

namespace zova {

bool DevWriteAllowed(const DeviceObject& device);
// Never in global read-only mode.
bool DevSetWriteAllowed(DeviceObject& device, bool allow);
// An open image allowed writing is first reopened read-write.
bool DescSetWriteAllowed(DeviceDescriptor& descriptor, bool allow);

}  // namespace zova
