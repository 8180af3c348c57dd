#pragma once
// The direct ATA and ATAPI back ends of the transfer engine (access methods
// 0 and 1), the unit reset, and the description of an ATA unit.
#include <cstdint>

#include "device/descriptor.h"

namespace zova {

// kind is the BIOS operation (2 read, 3 write); the result is an ATA status
// code (BIOS numbering) or an ATAPI packet result.
int32_t DevAtaIo(uint8_t kind, const DeviceDescriptor& d, uint32_t tryNumber, int64_t first, uint32_t count,
                 uint32_t byteCount, uint8_t* buffer);
// Soft reset (ATA) or DEVICE RESET (ATAPI), then, when asked, IDENTIFY
// again with "atadetectreset=" off. False for other methods.
bool AtaUnitReset(DeviceDescriptor& d, bool identifyAgain);
// Fills the identification, method, capacity and masks of ATA unit `unit`.
bool DescribeAtaUnit(DeviceDescriptor& d, int32_t choice, int32_t unit, uint32_t flags);

}  // namespace zova
