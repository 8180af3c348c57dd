#include "fs/fat/scan/fat_scan_root.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/endian.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_dir_entry.h"
#include "fs/fat/fat_params.h"
#include "fs/fat/fat_table.h"
#include "fs/fat/scan/fat_scan_dirs.h"
#include "fs/fat/scan/fat_scan_tables.h"

namespace zova {
namespace {

// The root's sectors looked at (2048 entries of 512-byte sectors), of a
// FAT32 root its first cluster.
constexpr int64_t kMaxRootSectors = 128;
constexpr uint64_t kLooseHighestCluster = 0x0FFFFFFF;

bool AllZero(std::span<const uint8_t> b) {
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

// A FAT12/16 copy holds at most 65536 entries of two bytes.
constexpr int64_t kMaxFat16Bytes = 65536 * 2;
constexpr uint32_t kMaxClusterBytes = 65536;

// The root's files with data: first cluster and size.
struct RootFile {
  uint32_t cluster = 0;
  uint32_t size = 0;
};

std::vector<RootFile> RootFiles(const std::vector<uint8_t>& root, size_t& usedBytes) {
  using namespace fat_entry;
  std::vector<RootFile> out;
  size_t at = 0;
  for (; at + kFatDirEntryBytes <= root.size() && root[at] != kFatNameEnd; at += kFatDirEntryBytes) {
    const uint8_t* e = root.data() + at;
    if (e[kName] == kFatNameDeleted || FatIsLongNameEntry(e) || (e[kAttributes] & (kFatAttrVolume | kFatAttrDirectory)))
      continue;
    const uint32_t cluster = LoadLe16(e + kClusterLow), size = LoadLe32(e + kSize);
    if (cluster >= 2 && size > 0) out.push_back({cluster, size});
  }
  usedBytes = at;
  return out;
}

// The cluster sizes (a bit per power of two) under which every file's
// chain in the table is as long as its size needs; 0 when a chain breaks.
uint32_t ClusterSizesOfChains(std::span<const uint8_t> fat, uint32_t type, const std::vector<RootFile>& files,
                              uint32_t ss) {
  const uint64_t entries = type == kFatType12 ? fat.size() * 2 / 3 : fat.size() / 2;
  uint32_t sizes = 0;
  for (uint32_t t = 1; t <= kFatMaxClusterSectors && uint64_t(t) * ss <= kMaxClusterBytes; t *= 2)
    sizes |= t;
  for (const RootFile& f : files) {
    uint64_t length = 0;
    for (uint64_t c = f.cluster;;) {
      // A link out of the table, to a free or bad cluster, or a loop.
      if (c < 2 || c >= entries || length >= entries) return 0;
      ++length;
      const uint32_t next = FatTableEntry(fat, type, size_t(c));
      if (next >= kFatEndMarkFirst) break;
      c = next;
    }
    for (uint32_t t = 1; t <= sizes; t *= 2) {
      const uint64_t bytes = uint64_t(t) * ss;
      if (length * bytes < f.size || (length - 1) * bytes >= f.size) sizes &= ~t;
    }
  }
  return sizes;
}

// The lowest cluster the table has in use, 0 when none.
uint32_t LowestInUse(std::span<const uint8_t> fat, uint32_t type) {
  const uint64_t entries = type == kFatType12 ? fat.size() * 2 / 3 : fat.size() / 2;
  for (uint64_t c = 2; c < entries; ++c)
    if (FatTableEntry(fat, type, size_t(c)) != 0) return uint32_t(c);
  return 0;
}

// The size of the two equal FAT copies that end at the root, 0 when none.
int64_t FatCopiesBefore(FatScanState& s, int64_t root, std::vector<uint8_t>& below) {
  const uint32_t ss = s.bytesPerSector;
  const int64_t most = std::min<int64_t>(kMaxFat16Bytes / ss, root / 2);
  if (most <= 0) return 0;
  below.resize(size_t(2 * most) * ss);
  FatScanRead(s, below.data(), root - 2 * most, uint32_t(2 * most));
  const auto at = [&](int64_t sector) { return below.data() + size_t(sector - (root - 2 * most)) * ss; };
  for (int64_t q = 1; q <= most; ++q) {
    const uint8_t* second = at(root - q);
    const std::span<const uint8_t> start(second, ss);
    const FatTableSectorResult t = FatCheckFat16Sector(start);
    if (!FatScanIsFat12Start(start) && !(t.isTable && t.index == 0)) continue;
    if (std::memcmp(at(root - 2 * q), second, size_t(q) * ss) == 0) return q;
  }
  return 0;
}

}  // namespace

bool FatScanSeedRoot(FatScanState& s, int64_t p) {
  const uint32_t ss = s.bytesPerSector;
  if (ss < kFatDirEntryBytes || p <= 0 || p >= s.DeviceSectors()) return false;
  std::vector<uint8_t> root(size_t(kMaxRootSectors) * ss);
  if (FatScanRead(s, root.data(), p, uint32_t(kMaxRootSectors)) != kDevOk) return false;
  if (FatCheckDirSector({root.data(), ss}, kLooseHighestCluster, false).dotPair) return false;
  size_t used = 0;
  const std::vector<RootFile> files = RootFiles(root, used);
  std::vector<uint8_t> below;
  const int64_t q = files.empty() ? 0 : FatCopiesBefore(s, p, below);
  if (q == 0) return false;
  const std::span<const uint8_t> fat(below.data() + below.size() - size_t(q) * ss, size_t(q) * ss);
  // The first sector past the root's entries that holds something.
  int64_t data = -1;
  for (int64_t k = int64_t((used + ss - 1) / ss); k < kMaxRootSectors && data < 0; ++k)
    if (!AllZero({root.data() + size_t(k) * ss, ss})) data = p + k;
  if (data < 0) return false;
  bool proposed = false;
  for (uint32_t type : {kFatType12, kFatType16}) {
    const uint32_t sizes = ClusterSizesOfChains(fat, type, files, ss);
    const uint32_t lowest = LowestInUse(fat, type);
    for (uint32_t t = 1; t <= sizes && lowest >= 2; t *= 2) {
      const int64_t d = data - int64_t(lowest - 2) * t;
      if (!(sizes & t) || d * ss < int64_t(used) + p * ss) continue;
      if (FatScanFindCandidate(&s, ss, t * ss, d * ss) < 0 && FatScanAddCandidate(s, t, d) >= 0) proposed = true;
    }
  }
  return proposed;
}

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
