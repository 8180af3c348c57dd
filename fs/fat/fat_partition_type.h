#pragma once
// The MBR types of FAT partitions, and the one a partition made for a FAT
// volume gets: FAT32 (LBA), else by the partition's size FAT12, FAT16 below
// 32 MiB or FAT16 (LBA).
#include <cstdint>

namespace zova {

constexpr uint8_t kMbrTypeFat12 = 0x01;
constexpr uint8_t kMbrTypeFat16Small = 0x04;
constexpr uint8_t kMbrTypeFat32 = 0x0B;
constexpr uint8_t kMbrTypeFat32Lba = 0x0C;
constexpr uint8_t kMbrTypeFat16Lba = 0x0E;  // also taken by other file systems

// boot: the volume's boot sector (512 bytes), null when it cannot be read
// (the type is then FAT32's, as for a boot sector whose BPB does not hold).
int32_t FatCreatedPartitionType(const uint8_t* boot, int64_t partitionBytes);

}  // namespace zova
