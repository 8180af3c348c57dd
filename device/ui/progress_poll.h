#pragma once
// Polling a long device operation's progress window for an abort.
#include "device/device.h"
#include "ui/progress.h"

namespace zova {

// True when the user confirmed an abort. With a device whose progress slot
// holds the window, the device's abort handling takes part in the query.
bool DevProgressPoll(DeviceObject* device, Progress* progress);

}  // namespace zova
