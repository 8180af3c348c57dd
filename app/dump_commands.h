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

}  // namespace zova
