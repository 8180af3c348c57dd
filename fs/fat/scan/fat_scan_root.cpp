#include "fs/fat/scan/fat_scan_root.h"

#include <algorithm>
#include <vector>

#include "base/endian.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_dir_entry.h"

namespace zova {
namespace {

// The root's entries looked at: a FAT12/16 root of 512 entries, or the
// first cluster of a FAT32 root.
constexpr int64_t kMaxRootSectors = 128;
constexpr uint64_t kLooseHighestCluster = 0x0FFFFFFF;

bool AllZero(const std::vector<uint8_t>& b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; });
}

// The root's first sectors as the candidate places them.
bool RootSectors(const FatScanCandidate& c, int64_t& first, int64_t& count) {
  if (c.Kind == kFatKind16 && c.RootStart != kFatScanUnknown && c.RootStart < c.DataStart) {
    first = c.RootStart;
    count = c.DataStart - c.RootStart;
  } else if (c.Kind == kFatKind32 && c.RootCluster >= 2) {
    first = c.DataStart + (c.RootCluster - 2) * int64_t(c.ClusterSectors);
    count = c.ClusterSectors;
  } else {
    return false;
  }
  count = std::min(count, kMaxRootSectors);
  return true;
}

// -1: the entry's item lies where it cannot be; 1: where it can; 0: the
// entry tells nothing.
int32_t Judge(FatScanState& s, const FatScanCandidate& c, const uint8_t* e, std::vector<uint8_t>& sector) {
  using namespace fat_entry;
  const uint8_t attributes = e[kAttributes];
  if (e[kName] == kFatNameDeleted || e[kName] == '.' || FatIsLongNameEntry(e) || (attributes & kFatAttrVolume))
    return 0;
  // FAT12/16 entries keep other things in the cluster's high word.
  const int64_t cluster = c.Kind == kFatKind16 ? LoadLe16(e + kClusterLow) : FatDirEntryFirstCluster(e);
  const bool folder = attributes & kFatAttrDirectory;
  if (cluster < 2 || (!folder && LoadLe32(e + kSize) == 0)) return 0;
  const int64_t at = c.DataStart + (cluster - 2) * int64_t(c.ClusterSectors);
  if (at >= s.DeviceSectors() || FatScanRead(s, sector.data(), at, 1) != kDevOk) return 0;
  const bool dots = FatCheckDirSector(sector, kLooseHighestCluster, true).dotPair;
  if (folder) return dots && FatDirEntryFirstCluster(sector.data()) == cluster ? 1 : -1;
  return dots || AllZero(sector) ? -1 : 1;
}

}  // namespace

bool FatScanRootAgrees(FatScanState& s, const FatScanCandidate& c) {
  int64_t first = 0, count = 0;
  if (c.ClusterSectors == 0 || !RootSectors(c, first, count)) return false;
  const uint32_t ss = s.bytesPerSector;
  std::vector<uint8_t> root(size_t(count) * ss), sector(ss);
  if (FatScanRead(s, root.data(), first, uint32_t(count)) != kDevOk) return false;
  int32_t agreeing = 0;
  for (size_t at = 0; at + kFatDirEntryBytes <= root.size() && root[at] != kFatNameEnd; at += kFatDirEntryBytes) {
    const int32_t v = Judge(s, c, root.data() + at, sector);
    if (v < 0) return false;
    agreeing += v;
  }
  return agreeing > 0;
}

}  // namespace zova
