#pragma once
// The frame of one long device operation: one at a time per device, with
// its progress window attached to the device's progress slot so that error
// questions and abort requests reach the running requests.
#include <cstdint>

#include "device/device.h"
#include "ui/progress.h"

namespace zova {

// The progress variable that asks DevRunGuarded for a window of its own.
inline Progress* devOwnProgressTag = nullptr;
inline constexpr Progress** kDevOwnProgress = &devOwnProgressTag;

// DevRunGuarded flags.
constexpr uint32_t kGuardAttachProgress = 0x4;

using DevGuardedCallback = int32_t (*)(DeviceObject& device, void* context);
// 0 without calling when the device is busy. progress: null, the address of
// a variable holding a window (a null one gets a quick window for the call),
// or kDevOwnProgress. Everything is released also when an exception passes.
int32_t DevRunGuarded(DeviceObject& device, DevGuardedCallback callback, void* context, Progress** progress = nullptr,
                      uint32_t flags = 0);
void DevOpBegin(DeviceObject& device);
// As DevOpBegin, keeping the last failed run.
void DevOpBeginKeep(DeviceObject& device);
void DevOpEnd(DeviceObject& device);
bool DevIsIdle(const DeviceObject& device);

void DevAttachProgress(DeviceObject& device, Progress* window);
// An abort that is still pending goes on to the window.
void DevDetachProgress(DeviceObject& device);
// The window's callback; device is the DeviceObject.
void DevProgressEvent(void* device, int event, uintptr_t data);

}  // namespace zova
