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

DeviceObject* DeviceOf(DeviceObject* device) {
  const ShellDevice* shell = ShellDeviceFind(device);
  return shell ? shell->device : nullptr;
}

// The device's windows hear first that its changes are about to be finished.
DeviceObject* FinishingChanges(MainWindow* app, DeviceObject* device) {
  DeviceObject* d = DeviceOf(device);
  if (d) DesktopBroadcastCommand(app, device, nullptr, kCmdChangesFinishing, PayloadInfo<kCmdChangesFinishing>(app));
  return d;
}

}  // namespace

void DeviceParamsCommand(MainWindow* app, DeviceObject* device) {
  if (DeviceObject* d = DeviceOf(device)) DevParamsDialogFor(app, d);
}

void ApplyChangesCommand(MainWindow* app, DeviceObject* device) {
  DeviceObject* d = FinishingChanges(app, device);
  if (d && HasPendingChanges(*d)) DevWriteChangesAsk(*d, DevWriteAskFromSettings());
  if (d) RefreshPartitionsPanel(device, DesktopActiveWindowEx(app, false));
}

void ResetChangesCommand(MainWindow* app, DeviceObject* device) {
  if (DeviceObject* d = FinishingChanges(app, device)) {
    DevResetChangesAsk(*d, true);
    RefreshPartitionsPanel(device, DesktopActiveWindowEx(app, false));
  }
}

void UndoRedoCommand(MainWindow* app, DeviceObject* device, bool redo) {
  if (DeviceObject* d = FinishingChanges(app, device)) DevUndoRedoStep(*d, !redo);
}

bool DeviceHasPendingChanges(DeviceObject* device) {
  const DeviceObject* d = DeviceOf(device);
  return d && HasPendingChanges(*d);
}

bool DeviceHasUndoLevels(DeviceObject* device) {
  const DeviceObject* d = DeviceOf(device);
  return d && DevHasUndoLevels(*d);
}

}  // namespace zova
