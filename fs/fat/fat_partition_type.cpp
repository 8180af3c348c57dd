/*
 * Chooses the partition type from the boot sector's variant first, and from the size only for
 * FAT12 and FAT16.
 */
#include "fs/fat/fat_partition_type.h"

#include "partition/fat_boot_geometry.h"

namespace zova {
namespace {

constexpr int64_t kFat12Bytes = 16824320;
constexpr int64_t kFat16SmallBytes = 33554432;

}  // namespace

int32_t FatCreatedPartitionType(const uint8_t* boot, int64_t partitionBytes) {
  const FatBootGeometry g = boot ? FatBootGeometryOf(boot) : FatBootGeometry{};
  if (!g.valid || g.variant == kFatVariant32) return kMbrTypeFat32Lba;
  if (partitionBytes < kFat12Bytes) return kMbrTypeFat12;
  // The bound is exclusive: exactly 33554432 bytes gets the LBA type.
  return partitionBytes < kFat16SmallBytes ? kMbrTypeFat16Small : kMbrTypeFat16Lba;
}

}  // namespace zova
