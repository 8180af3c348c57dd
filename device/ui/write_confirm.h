#pragma once
// The risk confirmation before a device may be written directly.
#include "device/device.h"

namespace zova {

class View;

// With a descriptor the device is ignored. Refused for what cannot be
// written, for a disk the machine attached read-only and in global read-only
// mode; else the user must tick "I understand the risks" and answer Yes.
bool DevConfirmWriteAllowed(View* owner, const DeviceObject* device, const DeviceDescriptor* descriptor);

}  // namespace zova
