#pragma once
// Unit conversions the back ends share: CD addresses and ATA timeouts.
#include <cstdint>

namespace zova {

// Minutes in bits 16-23, seconds in 8-15, frames in 0-7; addresses before
// the 2-second lead-in give 0.
int32_t MsfToLba(uint32_t packedMsf);

// Settings and dialogs speak milliseconds; the ATA layer counts 10-ms units
// (rounded, at least 1).
int32_t MsToTimeoutUnits(int32_t ms);
int32_t TimeoutUnitsToMs(int32_t units);

}  // namespace zova
