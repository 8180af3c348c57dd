#pragma once
// The Select Disk command: the user's choice is opened as a device and its
// partitions are shown; closing the partitions dialog releases the device.
namespace zova {

class View;

// False when nothing was opened (Cancel, a task, or a device that failed).
bool SelectAndShowDevice(View* owner);

}  // namespace zova
