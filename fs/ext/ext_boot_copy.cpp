/*
 * Edits a superblock copy in place, in an order that matters: group number first, checksum last.
 */
#include "fs/ext/ext_boot_copy.h"

#include <cstddef>

#include "base/crc.h"
#include "base/endian.h"
#include "fs/ext/ext_superblock.h"

namespace zova {
namespace {

constexpr size_t kOwnGroupAt = 90;
constexpr size_t kRoCompatAt = 0x64;
constexpr size_t kChecksumAt = 0x3FC;  // crc32c of the bytes before it, inverted

}  // namespace

void ExtPatchSuperblockCopy(uint8_t* record, uint32_t bytes, int64_t /*primaryOffset*/) {
  if (bytes < kExtSuperblockBytes) return;
  StoreLe16(record + kOwnGroupAt, 0);
  // The checksum covers the group number at offset 90, so it has to be computed after that change.
  if (LoadLe32(record + kRoCompatAt) & kExtRoCompatMetadataCsum)
    StoreLe32(record + kChecksumAt, ~Crc32c(record, kChecksumAt));
}

}  // namespace zova
