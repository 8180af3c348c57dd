#pragma once
// What a member of a redundant set cannot deliver is rebuilt from the rest
// of its row: the first good mirror of a RAID-1, the XOR of the others for
// RAID-4 and RAID-5, and with the Q syndrome for RAID-6. A row that misses
// more members than its parity covers fails with the member's status: its
// sectors are skipped, never filled with a wrong XOR.
#include <cstdint>

#include "device/device.h"
#include "raid/member_io.h"

namespace zova {

struct RebuildRequest {
  int32_t failing = -1;            // the member the pass maps to
  int32_t row = 0;                 // custom rotations: the row within the period
  int64_t memberSector = 0;
  uint32_t count = 0;
  DevStatus failingStatus = kDevOk;  // what that member answered
  uint32_t requestLength = 0;      // the member read ahead when above count
  int64_t compositeSector = 0;
};

MemberResult RaidRebuildPiece(DeviceObject& device, uint8_t* buffer, const RebuildRequest& request);

}  // namespace zova
