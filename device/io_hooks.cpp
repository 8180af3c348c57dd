#include "device/io_hooks.h"

namespace zova {
namespace {

const DevIoHooks* g_hooks = nullptr;

}  // namespace

void SetDevIoHooks(const DevIoHooks* hooks) { g_hooks = hooks; }

void DevOpenErrorDialog(DevRequestBlock& block) {
  DeviceObject& device = *block.device;
  if (!g_hooks || !g_hooks->dialogAvailable()) return;
  device.dialogRequest = &block;
  device.autoMode = block.noQuestions && device.request.abortPoll;
  if (!device.dialogShown) {
    g_hooks->showDialog(device);
    device.dialogShown = 1;
  } else {
    g_hooks->refreshDialog(device);
  }
  block.dialogShown = 1;
}

void DevCloseErrorDialog(DeviceObject& device) {
  if (!device.dialogShown) return;
  if (g_hooks) g_hooks->hideDialog(device);
  device.dialogShown = 0;
  device.dialogRequest = nullptr;
}

void DevFreeErrorDialog(DeviceObject& device) {
  DevCloseErrorDialog(device);
  if (device.errorDialog && g_hooks) g_hooks->freeDialog(device);
  device.errorDialog = nullptr;
}

void DevRefreshErrorDialog(DeviceObject& device) {
  if (g_hooks) g_hooks->refreshDialog(device);
}

void DevErrorDialogRetryEnable(DeviceObject& device, bool on) {
  device.retryDisabled = !on;
  if (g_hooks) g_hooks->enableRetry(device, on);
}

void DevPumpErrorDialog(DeviceObject& device, bool wait) {
  if (!g_hooks) return;
  device.dialogRunning = 1;
  g_hooks->pumpDialog(device, wait);
  device.dialogRunning = 0;
}

}  // namespace zova
