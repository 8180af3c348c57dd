#pragma once
// DOS drive letters of physical disks, which this system does not map, and
// the fixed hooks the disk list calls while it builds its rows.
#include <cstdint>

#include "device/device.h"

namespace zova {

constexpr int kVolumeLetterBufferBytes = 512;

// Never known; the device is not read.
bool DevDetectLetters(const DeviceObject& device);
// The letter of the volume starting at the byte position; 0, the buffer of
// kVolumeLetterBufferBytes untouched.
char DevVolumeLetterFor(uint8_t* buffer, const DeviceObject& device, int64_t position);
bool DevStubTrue();
void DevStubNop();

}  // namespace zova
