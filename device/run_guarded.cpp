#include "device/run_guarded.h"

#include "device/error_questions.h"
#include "device/ui_fence.h"

namespace zova {
namespace {

void ClearOperationState(DeviceObject& device) {
  device.progress.pendingAction = kActionNone;
  device.progress.abortRequested = 0;
  device.progress.questionShown = 0;
}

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

int32_t DevRunGuarded(DeviceObject& device, DevGuardedCallback callback, void* context, DevProgressWindow* window) {
  if (device.busy) return 0;
  // A nested operation reports through the window that is already up.
  if (device.progress.ignoreDepth > 0 && device.progress.window) window = nullptr;
  BusyOperation operation(device);
  if (window) DevAttachProgress(device, window);
  return callback(device, context);
}

void DevAttachProgress(DeviceObject& device, DevProgressWindow* window) {
  if (!window) return;
  DevProgressSlot& slot = device.progress;
  slot.window = window;
  ClearOperationState(device);
  slot.abortEnabled = window->AbortEnabled();
  window->Connect(device);
}

void DevDetachProgress(DeviceObject& device) {
  DevProgressSlot& slot = device.progress;
  if (!slot.window) return;
  if (slot.pendingAction == kActionAbort || slot.abortRequested) slot.window->PassAbort(slot.abortRequested);
  slot.window->Disconnect();
  slot.window = nullptr;
  slot.abortEnabled = 0;
  ClearOperationState(device);
}

void DevPumpProgress(DeviceObject& device) {
  const DevProgressSlot& slot = device.progress;
  // While the error dialog is up it has the keys, its own Abort among them.
  if (!slot.window || !slot.abortEnabled || device.dialogShown) return;
  DevUiFenceClose();
  slot.window->Pump();
}

void DevProgressAbortModeChanged(DeviceObject& device) {
  // An Abort pressed before the first poll switched abort on still counts.
  DevProgressSlot& slot = device.progress;
  const uint16_t pending = slot.pendingAction == kActionAbort ? kActionAbort : kActionNone;
  const auto requested = slot.abortRequested;
  ClearOperationState(device);
  slot.pendingAction = pending;
  slot.abortRequested = requested;
  slot.abortEnabled = 1;
}

bool DevProgressPollAbort(DeviceObject& device, bool clear) {
  return DevTakeAnswer(device, true, clear) == kActionAbort;
}

void DevProgressAbortPressed(DeviceObject& device, bool confirmed) {
  DevProgressSlot& slot = device.progress;
  if (confirmed && slot.abortEnabled)
    slot.abortRequested = 1;
  else
    slot.pendingAction = kActionAbort;
}

}  // namespace zova
