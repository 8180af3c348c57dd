#pragma once
// Whether a device may be written: the risk confirmation, and the
// write-allowed option bit of descriptors and devices.
#include "device/device.h"

namespace zova {

class View;

// With a descriptor the device is ignored. Refused for what cannot be
// written and in global read-only mode; else the user must tick "I understand
// the risks" and answer Yes.
bool DevConfirmWriteAllowed(View* owner, const DeviceObject* device, const DeviceDescriptor* descriptor);
bool DevWriteAllowed(const DeviceObject& device);
// An open image allowed writing is first reopened read-write.
bool DescSetWriteAllowed(DeviceDescriptor& descriptor, bool allow);

}  // namespace zova
