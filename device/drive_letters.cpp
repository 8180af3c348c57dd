/*
 * Gives fixed answers without reading the device or touching the buffer passed.
 */
#include "device/drive_letters.h"

namespace zova {

bool DevDetectLetters(const DeviceObject&) { return false; }

char DevVolumeLetterFor(uint8_t*, const DeviceObject&, int64_t) { return 0; }

bool DevStubTrue() { return true; }

void DevStubNop() {}

}  // namespace zova
