#pragma once
// A device operation with a progress window of the user interface: the
// window is attached to the device's progress slot for the call, so that
// error questions and its Abort reach the running requests.
#include <cstdint>

#include "device/run_guarded.h"
#include "ui/progress.h"

namespace zova {

// The progress variable that asks DevRunGuarded for a window of its own.
inline Progress* devOwnProgressTag = nullptr;
inline constexpr Progress** kDevOwnProgress = &devOwnProgressTag;

// DevRunGuarded flags.
constexpr uint32_t kGuardAttachProgress = 0x4;

// 0 without calling when the device is busy. progress: null, the address of
// a variable holding a window (a null one gets a quick window for the call),
// or kDevOwnProgress. Everything is released also when an exception passes.
int32_t DevRunGuarded(DeviceObject& device, DevGuardedCallback callback, void* context, Progress** progress,
                      uint32_t flags);

// The window attached to the device's operation, or null.
Progress* DevAttachedProgress(const DeviceObject& device);

}  // namespace zova
