#pragma once
// Status codes of the BIOS disk services (int 13h), returned in AH with CF set.
#include <cstdint>

#include "host/emulated_disk.h"

namespace zova {

enum class BiosStatus : uint8_t {
  kOk = 0x00,
  kBadCommand = 0x01,      // unknown function, bad drive or bad parameter
  kWriteProtect = 0x03,
  kSectorNotFound = 0x04,  // also: past the end of the disk, or a CHS address off the geometry
  kBoundary = 0x09,        // the data buffer does not lie inside low memory
  kBadCrc = 0x10,          // uncorrectable read error
  kNotReady = 0xAA,
  kWriteFault = 0xCC,
};

BiosStatus BiosStatusOf(DiskError error);

}  // namespace zova
