#pragma once
// A superblock copy made the primary superblock again, as the partition
// layer's restore of a boot record from its copy writes it.
#include <cstdint>

namespace zova {

// record holds bytes of the copy (nothing is patched below a whole
// superblock); it names primaryOffset as its own position and, when its
// checksum is crc32c, gets that checksum again.
void BtrfsPatchSuperblockCopy(uint8_t* record, uint32_t bytes, int64_t primaryOffset);

}  // namespace zova
