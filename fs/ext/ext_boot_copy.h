#pragma once
// A superblock backup made the primary superblock again, as the partition
// layer's restore of a boot record from its copy writes it.
#include <cstdint>

namespace zova {

// record holds bytes of the copy (nothing is patched below a whole
// superblock); its group number becomes 0 and, on metadata_csum volumes,
// its checksum is made again.
void ExtPatchSuperblockCopy(uint8_t* record, uint32_t bytes, int64_t primaryOffset);

}  // namespace zova
