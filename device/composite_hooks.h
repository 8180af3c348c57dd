#pragma once
// What the device layer needs of the RAID engine (raid/), which installs
// these at start. Without them no composite device opens.
#include <cstdint>

#include "device/device.h"

namespace zova {

struct CompositeHooks {
  // Whether the set can be read as it stands (values, members, map).
  bool (*usable)(const RaidSet& set);
  // DevMemberIo of a composite device (same contract).
  DevStatus (*memberIo)(uint8_t kind, DeviceObject& device, uint32_t count, int64_t first, uint8_t* buffer,
                        uint32_t& done, uint32_t& good, DevStatus& status, bool& stop);
};

// The hooks stay the caller's; null removes them.
void SetCompositeHooks(const CompositeHooks* hooks);
const CompositeHooks* GetCompositeHooks();

}  // namespace zova
