#pragma once
// The shell's side of Copy Sectors and Fill Sectors: the menu commands, and
// the device choice the copy dialog borrows (the Select Disk dialog).
#include <cstdint>

namespace zova {

class MainWindow;
struct DeviceObject;

// device: the current device, or null. True when the command ran.
bool RunCopySectors(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject* device);
bool RunFillSectors(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject* device);
// The copy dialog's device choice and the questions of the copy engines.
void StartCopyServices();
void StopCopyServices();

}  // namespace zova
