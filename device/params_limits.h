#pragma once
// The limits the I/O parameters dialog enforces: how many sectors the I/O
// buffer may hold, and which back-end timeouts apply to a device.
#include <cstdint>

#include "device/device.h"

namespace zova {

constexpr uint32_t kTimeoutMaskAta = 0x1;
constexpr uint32_t kTimeoutMaskAtapi = 0x2;

// 1 without device and descriptor; the descriptor defaults to the device's.
int32_t DevMaxBufferSectors(const DeviceObject* device, const DeviceDescriptor* descriptor);
// The count is cut to the maximum and raised to 1; bufferBytes counts in the
// device's sectors when params are the device's own, else the descriptor's.
void DevSetBufferSectors(DeviceObject* device, const DeviceDescriptor* descriptor, IoParams& params, int32_t count);
// Bit 0: the ATA timeout applies; bit 1: the ATAPI timeout.
uint32_t DevTimeoutMask(const DeviceDescriptor& descriptor);

}  // namespace zova
