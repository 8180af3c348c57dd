#pragma once
// The device information block that reports write into their text files.
#include <cstdint>

#include "device/device.h"

namespace zova {

// Writes the device's lines to the open DOS file, each ended by lineEnd, as
// UTF-8 or (wide) as little-endian UTF-16. True when every line was written
// whole; it stops at the first line the file did not take.
bool DevInfoText(uint16_t handle, const DeviceObject& device, const char* lineEnd, bool wide);

}  // namespace zova
