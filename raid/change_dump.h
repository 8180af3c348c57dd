#pragma once
// A device's pending changes dumped to a virtual RAID: each changed run is
// copied, as the device reads with its changes, into a dump file, and a
// JBOD definition puts the runs back at their positions ("raidnull.ini",
// gaps empty) or over the device's own sectors ("raiddev.ini"), so that the
// changed disk can be opened without writing it.
#include <cstdint>
#include <functional>

#include "base/msgtext.h"
#include "device/device.h"

namespace zova {

// The share done (0 to 100) after each run; false: the user stopped.
using ChangeDumpProgress = std::function<bool(int32_t percent)>;

struct ChangeDumpRequest {
  TextArg title = 0;                 // of the folder question
  const char16_t* folder = nullptr;  // null: the user chooses
  int32_t maxSet = 0;
  int32_t minSet = 0;
  bool includeUnconfirmed = false;
  ChangeDumpProgress progress;
};

// True when the folder was chosen (the dialog accepted); what failed after
// that is told to the user.
bool DumpToVirtualRaid(DeviceObject& device, const ChangeDumpRequest& request);

}  // namespace zova
