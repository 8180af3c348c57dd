#pragma once
// Dropping a descriptor: the last copy of an open one closes its handles
// and gives back the lock of a DOS drive.
#include "device/descriptor.h"

namespace zova {

// A DOS drive read through int 25h/26h or 7305h: locked while a device
// object has it open, unlocked when its last copy is released.
bool DescIsDosDrive(const DeviceDescriptor& d);
void DescRelease(DeviceDescriptor& d);

}  // namespace zova
