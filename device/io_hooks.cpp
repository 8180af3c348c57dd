#include "device/io_hooks.h"

#include "device/ui_fence.h"

namespace zova {
namespace {

const DevIoHooks* g_hooks = nullptr;

// The hooks, once work beside the program's thread has ended.
const DevIoHooks* Ui() {
  if (g_hooks) DevUiFenceClose();
  return g_hooks;
}

}  // namespace

void SetDevIoHooks(const DevIoHooks* hooks) { g_hooks = hooks; }

void DevOpenErrorDialog(DevRequestBlock& block) {
  DeviceObject& device = *block.device;
  if (!g_hooks || !Ui()->dialogAvailable()) return;
  device.dialogRequest = &block;
  device.autoMode = block.noQuestions && device.request.abortPoll;
  if (!device.dialogShown) {
    Ui()->showDialog(device);
    device.dialogShown = 1;
  } else {
    Ui()->refreshDialog(device);
  }
  block.dialogShown = 1;
}

void DevCloseErrorDialog(DeviceObject& device) {
  if (!device.dialogShown) return;
  if (g_hooks) Ui()->hideDialog(device);
  device.dialogShown = 0;
  device.dialogRequest = nullptr;
}

void DevFreeErrorDialog(DeviceObject& device) {
  DevCloseErrorDialog(device);
  if (device.errorDialog && g_hooks) Ui()->freeDialog(device);
  device.errorDialog = nullptr;
}

void DevRefreshErrorDialog(DeviceObject& device) {
  if (g_hooks) Ui()->refreshDialog(device);
}

void DevErrorDialogRetryEnable(DeviceObject& device, bool on) {
  device.retryDisabled = !on;
  if (g_hooks) Ui()->enableRetry(device, on);
}

void DevPumpErrorDialog(DeviceObject& device, bool wait) {
  if (!g_hooks) return;
  device.dialogRunning = 1;
  Ui()->pumpDialog(device, wait);
  device.dialogRunning = 0;
}

}  // namespace zova
