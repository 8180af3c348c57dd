#pragma once
// The question that confirms an abort of a device operation.
#include "base/msgtext.h"
#include "device/device.h"

namespace zova {

class View;

// Yes confirms; "&Parameters" (while the error dialog is not shown) opens
// the device I/O parameters and asks again.
bool DevConfirmAbort(View* owner, TextArg message, DeviceObject& device);

}  // namespace zova
