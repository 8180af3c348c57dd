#pragma once
// The Partitions command: the partitions of the window's device in a panel
// of its tab window, or, with pop-up dialogs on, in the modal partitions
// dialog, shown again after each of its endings that the shell acts on,
// until it is closed. The device stays open and bound afterwards.
#include <cstdint>

namespace zova {

class MainWindow;
struct DeviceObject;
struct PartDialogRequest;

void PartitionsCommand(MainWindow* app, DeviceObject* device);
// What the dialog ended with; 0 when the dialog is not to be shown again.
uint16_t PartitionActionCommand(MainWindow* app, DeviceObject* device, uint16_t action,
                                const PartDialogRequest& request);
// The partitions window's 2801h: a composite device goes back to its RAID
// construction; any other device whose partition list was searched (level
// 0 or more) is offered a full scan of the whole device.
void PartitionsWindowCommand(MainWindow* app, DeviceObject* device);
// Acts on the ending the device's embedded dialog posted; nothing when the
// device or the dialog went meanwhile.
void PartitionActionPosted(MainWindow* app, DeviceObject* device);

}  // namespace zova
