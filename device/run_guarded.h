#pragma once
// The frame of one long device operation: one at a time per device, with
// its progress window attached to the device's progress slot so that error
// questions and abort requests reach the running requests.
#include <cstdint>

#include "device/device.h"
#include "device/io_hooks.h"

namespace zova {

using DevGuardedCallback = int32_t (*)(DeviceObject& device, void* context);
// 0 without calling when the device is busy. window: null, or the window
// attached for the call (a nested operation keeps the one attached).
// Everything is released also when an exception passes.
int32_t DevRunGuarded(DeviceObject& device, DevGuardedCallback callback, void* context,
                      DevProgressWindow* window = nullptr);
void DevOpBegin(DeviceObject& device);
// As DevOpBegin, keeping the last failed run.
void DevOpBeginKeep(DeviceObject& device);
void DevOpEnd(DeviceObject& device);
bool DevIsIdle(const DeviceObject& device);

void DevAttachProgress(DeviceObject& device, DevProgressWindow* window);
// An abort that is still pending goes on to the window.
void DevDetachProgress(DeviceObject& device);

}  // namespace zova
