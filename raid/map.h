#pragma once
// Where a composite sector lies: the member, the member sector (relative to
// the member's start) and how many sectors lie contiguously there, by the
// set's type, stripe, parity delay and rotation map.
#include <cstdint>

#include "device/device.h"

namespace zova {

enum class RaidMapKind : uint8_t {
  Member,
  NoData,    // beyond a bounded member: status kDevErrNoData
  Unmapped,  // no member holds it: status kDevErrSkipUnmapped
};

struct RaidMapping {
  RaidMapKind kind = RaidMapKind::Unmapped;
  int32_t member = -1;
  int32_t parityMember = -1;
  int32_t row = 0;  // custom rotations: the row of the cell within the period
  int64_t memberSector = 0;
  uint32_t count = 0;  // cut to what lies on the member; for non-answers the sectors they cover
};

// kind 2 read, 3 write (a write reaches only RAID-0 and JBOD members).
RaidMapping RaidMapAddress(uint8_t kind, const DeviceObject& device, int64_t sector, uint32_t count);

// For the disk editor's row headers: the member and absolute member sector
// (start added, scaled to the member's sectors) of a byte position; member
// -1 for a plain device, -2 with sector -1 when it cannot be mapped.
struct RaidPosition {
  int32_t member = -1;
  uint32_t offset = 0;
  int64_t sector = -1;
};
RaidPosition RaidMapPosition(const DeviceObject& device, uint32_t byteCount, int64_t position);

// Types 1 to 6 and custom rotations: a missing member can be rebuilt.
bool RaidIsRedundant(const DeviceObject& device);

}  // namespace zova
