#pragma once
// From the user's answer in the Select Disk / Task dialog to something that
// can be opened: a plain device, an image, or the device a saved scan log
// names.
#include <cstdint>

#include "device/descriptor.h"

namespace zova {

class View;

struct DeviceChoice {
  uint8_t logFlag = 0;  // a log was chosen whose scan loads once the device is open
  char16_t logPath[kDevPathUnits] = {};
  DeviceDescriptor descriptor;
  int32_t raidMemberCount = 0;  // 0: the plain device above
};

// Runs the dialog until a device or task is chosen; false on Cancel. The
// request word comes back as the dialog left it (a task bit or 0).
bool RunSelectDeviceDialog(View* owner, DeviceChoice& choice, uint16_t* request);

// The device a device-scan log or an old search log names, read through the
// log's open handle (which stays open).
bool RestoreDeviceFromScanLog(View* owner, const char16_t* path, uint16_t handle, bool write, DeviceDescriptor& d);

}  // namespace zova
