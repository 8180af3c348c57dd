#pragma once
// Opening the file of an image descriptor again: for members that have no
// handle yet, and to change between read-only and read-write.
#include <cstdint>

#include "device/descriptor.h"

namespace zova {

// Opens the file with the descriptor's own options and takes the new handle;
// 0, a DOS error code, or -1 when the descriptor is no image of the image
// interface. With create a missing file is made.
int DevProbeDescriptor(DeviceDescriptor& d, bool create);
// Reopens read-write when flags have bit 0, else read-only; option bit 0
// then tells which. False, the old handle kept, when the file cannot be opened.
bool DescSetImageFlags(DeviceDescriptor& d, uint32_t flags);

}  // namespace zova
