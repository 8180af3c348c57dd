#pragma once
// From the user's answer in the Select Disk / Task dialog to something that
// can be opened: a plain device, an image, or the device a saved scan log
// names.
#include <cstdint>

#include "device/descriptor.h"
#include "device/raid_set.h"

namespace zova {

class View;

struct DeviceChoice {
  uint8_t logFlag = 0;  // a log was chosen whose scan loads once the device is open
  char16_t logPath[kDevPathUnits] = {};
  DeviceDescriptor descriptor;
  RaidSet raidSet;  // no members: the plain device above
};

// Runs the dialog until a device or task is chosen; false on Cancel. The
// request word comes back as the dialog left it (a task bit or 0). Construct
// RAID, and a definition or log file with a "[RAID]" section, go through the
// Construct RAID dialog (starting from the preset when given).
bool RunSelectDeviceDialog(View* owner, DeviceChoice& choice, uint16_t* request, const RaidSet* preset = nullptr);
// The Construct RAID dialog's Add Disk: the Select Disk dialog for a device
// alone.
bool AddRaidDisk(View* owner, bool forWriting, DeviceDescriptor& out);
// A set of one member that covers its whole disk becomes that disk.
void RaidChoiceToPlain(DeviceChoice& choice);

// The device a device-scan log or an old search log names, read through the
// log's open handle (which stays open).
bool RestoreDeviceFromScanLog(View* owner, const char16_t* path, uint16_t handle, bool write, DeviceDescriptor& d);

}  // namespace zova
