#pragma once
// The back ends reached through DOS-level services: DOS absolute access
// (int 25h/26h and 7305h), ASPI and MSCDEX (access methods 5 to 8).
#include <cstdint>

#include "device/descriptor.h"
#include "device/status.h"

namespace zova {

DevStatus DevServiceIo(uint8_t kind, const DeviceDescriptor& d, int64_t first, uint32_t count, uint8_t* buffer);

}  // namespace zova
