#pragma once
// How many sectors one back-end request may carry, and how large the chunks
// of sequential processing are.
#include <cstdint>

#include "device/device.h"

namespace zova {

uint32_t DescTransferLimitBytes(DevAccessMethod method, uint16_t options, uint32_t bytesPerSector);
uint32_t DescTransferLimitSectors(const DeviceDescriptor& d, uint32_t wanted);
// The descriptor and parameters default to the device's own.
uint32_t DevTransferSectors(const DeviceObject* device, const DeviceDescriptor* d, const IoParams* params);
uint32_t DevIoChunkSectors(const DeviceObject& device);
uint32_t DevTransferChunkBytes(const DeviceObject& device, uint32_t unitBytes);

}  // namespace zova
