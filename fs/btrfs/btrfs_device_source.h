#pragma once
// The engine's bytes from a real device: through the I/O engine of a
// device object (readers), or through the partition code's device (module
// checks run by the partition search). Reads only.
#include <cstdint>

#include "fs/btrfs/btrfs_block_source.h"
#include "volume/byte_source.h"

namespace zova {

using BtrfsDeviceSource = FsDeviceSourceOf<BtrfsBlockSource>;
using BtrfsPartDeviceSource = FsPartDeviceSourceOf<BtrfsBlockSource>;

}  // namespace zova
