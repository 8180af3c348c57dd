#pragma once
// The device layer's user interface as the engine reaches it: the change
// questions' asker, the I/O error dialog and the notice that a device's
// contents changed, installed at start.

#include <cstdint>

#include "base/command_ids.h"

namespace zova {

// Sent to the application when a device's contents as read changed; the
// information is the DeviceObject.

void InstallDeviceUi();
// Every question is cancelled again and no dialog opens.
void RemoveDeviceUi();

}  // namespace zova
