#pragma once
// The Disk menu's commands on the device of the active window: its I/O
// parameters, and writing, stepping through or dropping its pending changes.
namespace zova {

class MainWindow;

void DeviceParamsCommand(MainWindow* app, void* device);
void ApplyChangesCommand(MainWindow* app, void* device);
void ResetChangesCommand(MainWindow* app, void* device);
// One undo or redo step of the device's change sets.
void UndoRedoCommand(MainWindow* app, void* device, bool redo);
// Whether the device holds changes to write, and undo levels to reset.
bool DeviceHasPendingChanges(void* device);
bool DeviceHasUndoLevels(void* device);

}  // namespace zova
