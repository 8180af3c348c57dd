#pragma once
// Dropping a descriptor: the last copy of an open one closes its handles.
#include "device/descriptor.h"

namespace zova {

void DescRelease(DeviceDescriptor& d);

}  // namespace zova
