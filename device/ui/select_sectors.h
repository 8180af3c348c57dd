#pragma once
// The "Select sectors" dialog: a first sector, a number and the derived last
// sector (optionally a focus sector with a byte offset), each also shown as
// cylinder/head/sector or as mebibytes and a rest, in decimal or hex, with a
// partition pick and a warning for ranges past the device.
#include <cstdint>
#include <functional>

#include "base/msgtext.h"
#include "device/device.h"

namespace zova {

class View;

// Reads the current byte range from start and length and writes the chosen
// one back; true when the user picked one.
using SectorRangePicker = std::function<bool(View* owner, DeviceObject& device, int64_t& start, int64_t& length)>;

struct SelectSectorsRequest {
  DeviceObject* device = nullptr;
  SectorRangePicker picker;       // "&Partition..."; needs a device
  int32_t* extraValue = nullptr;  // a check box shown outside focus mode
  TextArg extraText = 0;
  uint32_t currentPosition = 0;   // what "Current position" puts into the offset
  uint32_t* offset = nullptr;     // focus mode only
  int64_t* focus = nullptr;       // given: focus mode
};

// True on OK with first and number (and the extra value, or focus and
// offset) written back; the variables stay as they were otherwise.
bool SelectSectorsDialog(View* owner, int64_t& first, int64_t& number, const SelectSectorsRequest& request);

// The display state shared by every run: numbers in hexadecimal.
bool SelectSectorsHexDisplay();
void SetSelectSectorsHexDisplay(bool on);

}  // namespace zova
