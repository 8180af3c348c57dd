#pragma once
// The Disk menu's dump commands on the device of the active window: load a
// rollback or dump file as changes, dump the changes to a file or to a
// virtual RAID.
#include <cstdint>

namespace zova {

class MainWindow;
struct DeviceObject;

void LoadDumpCommand(MainWindow* app, DeviceObject* device);
void DumpChangesCommand(MainWindow* app, DeviceObject* device);
// modification: unconfirmed edits are dumped too.
void DumpToVirtualRaidCommand(MainWindow* app, DeviceObject* device, bool modification);
// "Dumping I/O to .dat File..." and its variants (requests only, a raw
// image): stops the device's log, else closes a file waiting for a device,
// else asks for the file and starts the log.
void IoLogCommand(MainWindow* app, DeviceObject* device, uint16_t command);
// Which of the three items is ticked: the device's log, or without a
// device the file waiting for one; 0 for none.
uint16_t IoLogTickedCommand(const DeviceObject* device);

}  // namespace zova
