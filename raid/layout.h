#pragma once
// The parity layouts of RAID-4, RAID-5 and RAID-6: which data block or
// parity block a member holds in a row of the repeating pattern, the map a
// set's address mapping looks up, and the recognition of a map as one of
// the known layouts.
#include <cstdint>

#include "device/raid_set.h"

namespace zova {

// The map entry for member m in row r (counted within the period): a data
// block number, kCellParityP or kCellParityQ; kCellParityP for a type
// without a pattern. delay 0 counts as 1.
int32_t RaidLayoutBlock(RaidType type, int32_t n, int32_t delay, int32_t m, int32_t r);
// Rows of one period of the type's pattern; 0 when it has none. May exceed
// what a map holds (the caller checks).
int64_t RaidLayoutPeriod(RaidType type, int32_t n, int32_t delay);
// Fills the set's map for the type. A custom map with a period is kept; a
// period that does not fit the map leaves no map (rows 0).
void RaidBuildRotationMap(RaidType type, RaidSet& set);
// The type whose pattern the map follows, with its delay; Custom when none
// does. Stripe, Mirror, Jbod and DiffChain come back unchanged.
RaidType RaidDetectRotation(RaidType type, int32_t n, bool allowRaid6, int32_t& delay, const RotationMap& map);

}  // namespace zova
