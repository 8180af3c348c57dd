#pragma once
// A parameter record checked against the device by reading the root
// directory it names.
#include "device/io_flags.h"
#include "fs/fat/fat_byte_source.h"
#include "fs/fat/fat_params.h"
#include "partition/copy_state.h"

namespace zova {

// FAT12/16/32: the root region and the first subdirectory it names.
CopyState FatVerifyRoot(FatByteSource& source, const FatParams& p, DevIoFlags flags);
// exFAT: the root cluster, and the sector before it, which must not look
// like directory entries too.
CopyState ExfatVerifyRoot(FatByteSource& source, const FatParams& p, DevIoFlags flags);

}  // namespace zova
