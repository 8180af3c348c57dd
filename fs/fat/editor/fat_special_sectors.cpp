#include "fs/fat/editor/fat_special_sectors.h"

#include <algorithm>

#include "editor/special_sectors.h"
#include "editor/view_modes.h"
#include "fs/fat/editor/fat_table.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_reader.h"

namespace zova {
namespace {

constexpr uint32_t kHighestFatCluster = 0x0FFFFFFF;
constexpr uint32_t kExfatHighestCluster = 0x7FFFFFFF;
// The bytes of a directory set judged from the sector on.
constexpr uint32_t kExfatLookBytes = 4096;
// A sector without the "." and ".." pair passes with fewer bad signs than
// one per 128 bytes.
constexpr uint32_t kBytesPerBadSign = 128;
// ExfatCheckDirBuffer's verdicts that are no directory.
constexpr int kExfatNothing = 0;
constexpr int kExfatBad = 3;

// The sector's own bytes; empty when fewer are held.
std::span<const uint8_t> WholeSector(const SpecialSectorBytes& s) {
  return s.held.size() < s.sectorBytes ? std::span<const uint8_t>() : s.held.first(s.sectorBytes);
}

std::optional<SpecialSectorMatch> FatDirectory(const SpecialSectorBytes& s) {
  const std::span<const uint8_t> bytes = WholeSector(s);
  if (bytes.empty()) return std::nullopt;
  const FatDirSectorResult d = FatCheckDirSector(bytes, kHighestFatCluster, false);
  if (!d.isDirectory || !(d.dotPair || d.badSigns < int(s.sectorBytes / kBytesPerBadSign))) return std::nullopt;
  return SpecialSectorMatch{.viewMode = kViewModeFatDir};
}

// A table sector opens its FAT from the first sector, when the FAT's start
// lies on the device.
using FatTableCheck = FatTableSectorResult (*)(std::span<const uint8_t> sector);

std::optional<SpecialSectorMatch> FatTable(const SpecialSectorBytes& s, FatTableCheck check, FatWidth width) {
  const std::span<const uint8_t> bytes = WholeSector(s);
  if (bytes.empty()) return std::nullopt;
  const FatTableSectorResult f = check(bytes);
  if (!f.isTable || f.index < 0 || f.index * int64_t(s.sectorBytes) > s.position) return std::nullopt;
  return SpecialSectorMatch{.viewMode = FatModeOf(width), .sectorInObject = f.index};
}

std::optional<SpecialSectorMatch> Fat32Table(const SpecialSectorBytes& s) {
  return FatTable(s, FatCheckFat32Sector, FatWidth::k32);
}

std::optional<SpecialSectorMatch> Fat16Table(const SpecialSectorBytes& s) {
  return FatTable(s, FatCheckFat16Sector, FatWidth::k16);
}

std::optional<SpecialSectorMatch> ExfatDirectory(const SpecialSectorBytes& s) {
  const int v = ExfatCheckDirBuffer(s.held.first(std::min<size_t>(s.held.size(), kExfatLookBytes)), s.sectorBytes,
                                    true, kExfatHighestCluster);
  if (v == kExfatNothing || v == kExfatBad) return std::nullopt;
  return SpecialSectorMatch{.viewMode = kExfatViewDirectory};
}

}  // namespace

void RegisterFatSpecialSectors() {
  RegisterSpecialSectorTest(kSpecialFatDirectory, FatDirectory);
  RegisterSpecialSectorTest(kSpecialFat32Table, Fat32Table);
  RegisterSpecialSectorTest(kSpecialFat16Table, Fat16Table);
}

void RegisterExfatSpecialSectors() { RegisterSpecialSectorTest(kSpecialExfatDirectory, ExfatDirectory); }

}  // namespace zova
