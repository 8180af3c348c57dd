/*
 * Rewrites a superblock copy in place so that it can stand as the primary: the position is set
 * first, because the checksum covers it.
 */
#include "fs/btrfs/btrfs_boot_copy.h"

#include <cstring>

#include "base/crc.h"
#include "base/endian.h"
#include "fs/btrfs/btrfs_super.h"

namespace zova {
namespace {

constexpr uint32_t kChecksumBytes = 32;  // the checksum field at the superblock's start

}  // namespace

void BtrfsPatchSuperblockCopy(uint8_t* record, uint32_t bytes, int64_t primaryOffset) {
  if (bytes < kBtrfsSuperblockBytes) return;
  StoreLe64(record + btrfs_super::kBytenr, uint64_t(primaryOffset));
  if (LoadLe16(record + btrfs_super::kChecksumType) != kBtrfsChecksumCrc32c) return;
  // Clears the whole field, since a crc32c fills only its first 4 bytes.
  std::memset(record, 0, kChecksumBytes);
  StoreLe32(record, Crc32c(record + kChecksumBytes, kBtrfsSuperblockBytes - kChecksumBytes));
}

}  // namespace zova
