#include "device/ui/device_ui.h"

#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/io_hooks.h"
#include "device/ui/error_dialog.h"
#include "device/ui/params_dialog.h"
#include "device/ui/question_box.h"
#include "ui/app_commands.h"

namespace zova {
namespace {

const DevIoHooks kErrorDialogHooks = {
    IoErrorDialogAvailable, IoErrorDialogShow,        IoErrorDialogRefresh, IoErrorDialogHide,
    IoErrorDialogFree,      IoErrorDialogRetryEnable, IoErrorDialogPump,
};

void SendDeviceChanged(DeviceObject& device) {
  AppSendMessage(kCmdDeviceChanged, reinterpret_cast<uintptr_t>(&device));
}

void RunParamsDialog(DeviceObject& device) { DevParamsDialogFor(nullptr, &device); }

}  // namespace

void InstallDeviceUi() {
  SetDevAskHook(DevQuestionBox);
  SetDevParamsHook(RunParamsDialog);
  SetDevIoHooks(&kErrorDialogHooks);
  SetDevChangedHook(SendDeviceChanged);
}

void RemoveDeviceUi() {
  SetDevChangedHook(nullptr);
  SetDevIoHooks(nullptr);
  SetDevParamsHook(nullptr);
  SetDevAskHook(nullptr);
}

}  // namespace zova
