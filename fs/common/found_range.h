#pragma once
// A structure found on the device away from where its volume would keep it,
// opened in the disk editor where it was found: the device's bytes from its
// position on, in units of its own size (a page, a node), as one file.
#include <cstdint>

#include "volume/file_ref.h"

namespace zova {

struct DeviceObject;

// file covers units of unit bytes from the device byte position on, clamped
// to the device; false (file closed) when nothing of it lies on the device.
bool FileRefInitFoundRange(FileRef& file, DeviceObject* device, int64_t position, int32_t unit, int64_t units);

}  // namespace zova
