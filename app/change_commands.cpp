#include "app/change_commands.h"

#include "app/device_release.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/shell_routines.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/ui/params_dialog.h"

namespace zova {
namespace {

DeviceObject* DeviceOf(void* device) {
  const ShellDevice* shell = ShellDeviceFind(device);
  return shell ? shell->device : nullptr;
}

// The device's windows hear first that its changes are about to be finished.
DeviceObject* FinishingChanges(MainWindow* app, void* device) {
  DeviceObject* d = DeviceOf(device);
  if (d) DesktopBroadcastCommand(app, device, nullptr, kCmdChangesFinishing, reinterpret_cast<uintptr_t>(app));
  return d;
}

}  // namespace

void DeviceParamsCommand(MainWindow* app, void* device) {
  if (DeviceObject* d = DeviceOf(device)) DevParamsDialogFor(app, d);
}

void ApplyChangesCommand(MainWindow* app, void* device) {
  DeviceObject* d = FinishingChanges(app, device);
  if (d && HasPendingChanges(*d)) DevWriteChangesAsk(*d, DevWriteAskFromSettings());
  if (d) RefreshPartitionsPanel(device, DesktopActiveWindowEx(app, false));
}

void ResetChangesCommand(MainWindow* app, void* device) {
  if (DeviceObject* d = FinishingChanges(app, device)) {
    DevResetChangesAsk(*d, true);
    RefreshPartitionsPanel(device, DesktopActiveWindowEx(app, false));
  }
}

void UndoRedoCommand(MainWindow* app, void* device, bool redo) {
  if (DeviceObject* d = FinishingChanges(app, device)) DevUndoRedoStep(*d, !redo);
}

bool DeviceHasPendingChanges(void* device) {
  const DeviceObject* d = DeviceOf(device);
  return d && HasPendingChanges(*d);
}

bool DeviceHasUndoLevels(void* device) {
  const DeviceObject* d = DeviceOf(device);
  return d && DevHasUndoLevels(*d);
}

}  // namespace zova
