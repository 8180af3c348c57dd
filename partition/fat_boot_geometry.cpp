/*
 * Derives the FAT variant from the sizes in a boot sector: sectors left after the reserved area,
 * FATs and root directory, divided by the cluster size. The early returns leave valid false but
 * keep the fields already read.
 */
#include "partition/fat_boot_geometry.h"

#include "base/endian.h"

namespace zova {
namespace {

constexpr uint32_t kFat16MaxClusters = 65525;
constexpr uint32_t kFat12MaxClusters = 4085;
constexpr uint32_t kDirEntryBytes = 32;
constexpr uint32_t kRootSectorBytes = 512;

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

FatBootGeometry FatBootGeometryOf(const uint8_t* b) {
  FatBootGeometry g;
  const uint32_t perCluster = b[13];
  const uint32_t reserved = LoadLe16(b + 14);
  const uint32_t fats = b[16];
  g.rootEntries = LoadLe16(b + 17);
  g.totalSectors16 = LoadLe16(b + 19);
  g.media = b[21];
  g.totalSectors = g.totalSectors16 ? g.totalSectors16 : LoadLe32(b + 32);
  const uint32_t fat16 = LoadLe16(b + 22);
  const uint32_t fat32 = LoadLe32(b + 36);
  // Also rules out zero, by which the cluster count would be divided.
  if (!PowerOfTwo(perCluster)) return g;
  const bool big = g.rootEntries == 0;
  const uint64_t fatSectors = uint64_t(fats) * (big && fat16 == 0 ? fat32 : fat16);
  // Rounded up to whole sectors: 512 entries give (16384 + 511) / 512 = 32.
  const uint64_t root = (uint64_t(g.rootEntries) * kDirEntryBytes + kRootSectorBytes - 1) / kRootSectorBytes;
  const uint64_t used = reserved + fatSectors + root;
  // Without this the unsigned subtraction below would wrap.
  if (used >= g.totalSectors) return g;
  const uint64_t clusters = (g.totalSectors - used) / perCluster;
  if (big) {
    g.valid = clusters >= kFat16MaxClusters;
    g.variant = kFatVariant32;
  } else {
    g.valid = clusters <= kFat16MaxClusters;
    g.variant = clusters < kFat12MaxClusters ? kFatVariant12 : kFatVariant16;
  }
  return g;
}

}  // namespace zova
