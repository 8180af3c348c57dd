#pragma once
// The write side of a physical request: the run is assembled in the
// read-ahead buffer (partial sectors are read from the device first) and
// written through the retry engine.
#include <cstdint>

#include "device/device.h"

namespace zova {

// Data, byte count and outputs travel in the device's request record.
void DevWritePhysical(DeviceObject& device, uint32_t count, uint32_t offset, int64_t first);

}  // namespace zova
