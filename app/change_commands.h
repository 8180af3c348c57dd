#pragma once
// The Disk menu's commands on the device of the active window: its I/O
// parameters, and writing, stepping through or dropping its pending changes.
namespace zova {

class MainWindow;
struct DeviceObject;

void DeviceParamsCommand(MainWindow* app, DeviceObject* device);
void ApplyChangesCommand(MainWindow* app, DeviceObject* device);
void ResetChangesCommand(MainWindow* app, DeviceObject* device);
// One undo or redo step of the device's change sets.
void UndoRedoCommand(MainWindow* app, DeviceObject* device, bool redo);
// Whether the device holds changes to write, and undo levels to reset.
bool DeviceHasPendingChanges(DeviceObject* device);
bool DeviceHasUndoLevels(DeviceObject* device);

}  // namespace zova
