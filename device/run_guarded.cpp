#include "device/run_guarded.h"

#include "device/error_questions.h"

namespace zova {
namespace {

void ClearOperationState(DeviceObject& device) {
  device.progress.pendingAction = kActionNone;
  device.progress.abortRequested = 0;
  device.progress.questionShown = 0;
}

// The window the call shows: the caller's, or one it opens itself (then
// closed again); a caller's window keeps its quick mode.
class GuardedProgress {
 public:
  explicit GuardedProgress(Progress** variable) {
    if (!variable) return;
    variable_ = variable == kDevOwnProgress ? &own_ : variable;
    if (!*variable_) {
      *variable_ = ProgressOpenQuick(0, nullptr);
      opened_ = true;
    } else {
      previousQuick_ = ProgressSetQuick(*variable_, true);
    }
  }
  ~GuardedProgress() {
    if (!variable_) return;
    if (opened_)
      ProgressClose(*variable_);
    else
      ProgressSetQuick(*variable_, previousQuick_);
  }
  GuardedProgress(const GuardedProgress&) = delete;
  GuardedProgress& operator=(const GuardedProgress&) = delete;
  Progress* window() const { return variable_ ? *variable_ : nullptr; }

 private:
  Progress** variable_ = nullptr;
  Progress* own_ = nullptr;
  bool opened_ = false;
  bool previousQuick_ = false;
};

// Released in reverse order of taking, also when an exception passes.
class BusyOperation {
 public:
  explicit BusyOperation(DeviceObject& device) : device_(device) {
    DevOpBegin(device_);
    device_.busy = 1;
  }
  ~BusyOperation() {
    device_.busy = 0;
    DevOpEnd(device_);
  }
  BusyOperation(const BusyOperation&) = delete;
  BusyOperation& operator=(const BusyOperation&) = delete;

 private:
  DeviceObject& device_;
};

}  // namespace

void DevOpBeginKeep(DeviceObject& device) {
  DevIgnoreScope(device, true);
  ClearOperationState(device);
}

void DevOpBegin(DeviceObject& device) {
  device.badRun.length = 0;
  DevOpBeginKeep(device);
}

void DevOpEnd(DeviceObject& device) {
  DevDetachProgress(device);
  ClearOperationState(device);
  DevIgnoreScopeLeave(device, false);
}

bool DevIsIdle(const DeviceObject& device) { return !device.inRequest; }

int32_t DevRunGuarded(DeviceObject& device, DevGuardedCallback callback, void* context, Progress** progress,
                      uint32_t flags) {
  if (device.busy) return 0;
  // A nested operation reports through the window that is already up.
  if (device.progress.ignoreDepth > 0 && (device.progress.window || ProgressCurrent())) progress = nullptr;
  if (progress) flags |= kGuardAttachProgress;
  GuardedProgress window(progress);
  BusyOperation operation(device);
  if ((flags & kGuardAttachProgress) && window.window()) DevAttachProgress(device, window.window());
  return callback(device, context);
}

void DevAttachProgress(DeviceObject& device, Progress* window) {
  if (!window) return;
  DevProgressSlot& slot = device.progress;
  slot.window = window;
  ClearOperationState(device);
  slot.abortEnabled = ProgressAbortEnabled(window);
  ProgressSetCallback(window, &slot.confirmation, DevProgressEvent, &device);
}

void DevDetachProgress(DeviceObject& device) {
  DevProgressSlot& slot = device.progress;
  if (!slot.window) return;
  if (slot.pendingAction == kActionAbort || slot.abortRequested)
    ProgressRequestAbort(slot.window, false, slot.abortRequested);
  ProgressSetCallback(slot.window, nullptr, nullptr, nullptr);
  slot.window = nullptr;
  slot.confirmation = nullptr;
  slot.abortEnabled = 0;
  ClearOperationState(device);
}

void DevProgressEvent(void* data, int event, uintptr_t value) {
  DeviceObject& device = *static_cast<DeviceObject*>(data);
  DevProgressSlot& slot = device.progress;
  switch (event) {
    case kProgressAbortModeChanged:
      slot.confirmation = reinterpret_cast<AbortSpec*>(value);
      ClearOperationState(device);
      slot.abortEnabled = 1;
      break;
    case kProgressPollConsume:
    case kProgressPollPeek:
      if (DevTakeAnswer(device, true, event == kProgressPollConsume) == kActionAbort)
        *reinterpret_cast<uint32_t*>(value) = kPollConfirmed;
      break;
    case kProgressPendingAbort:
      if (value && slot.abortEnabled) {
        slot.abortRequested = 1;
        break;
      }
      [[fallthrough]];
    case kProgressAbortPressed:
      slot.pendingAction = kActionAbort;
      break;
    default:
      break;
  }
}

}  // namespace zova
