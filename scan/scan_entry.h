#pragma once
// The small services around a device's scan state: whether the shell's
// current volume is opened from the device, releasing the state, clearing
// a waiting window command and destroying the views the scanners keep.
#include "scan/scan_state.h"

namespace zova {

// The shell's answer (its current volume is opened from the device).
bool DeviceHasOpenObjects(DeviceObject& device);
// Frees the device's scan state; while a volume of the device is open (also
// one released for a scan), the shell keeps the state until that volume
// closes.
void DevScanReleaseResults(DeviceObject& device);
void DevScanClearDeviceField(DeviceScanState& state);
void DevScanFreeModuleObjects(DeviceScanState& state);

}  // namespace zova
