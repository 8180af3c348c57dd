#include "fs/fat/scan/exfat_system_area.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "base/checked_math.h"
#include "base/endian.h"
#include "fs/fat/exfat_entry_set.h"

namespace zova {
namespace {

constexpr size_t kUpcaseChecksumAt = 4;
constexpr uint32_t kFirstDataCluster = 2;
// The largest heap has 2^32 - 11 clusters; its bitmap is this long.
constexpr uint64_t kMostBitmapBytes = (uint64_t(UINT32_MAX) - 10 + 7) / 8;
// An up-case table maps at most every UTF-16 unit.
constexpr uint64_t kMostUpcaseBytes = uint64_t(1) << 17;
constexpr uint32_t kEndOfChain = 0xFFFFFFFF;
constexpr int64_t kSmallestCluster = 512, kLargestCluster = int64_t(32) << 20;
constexpr uint32_t kFatEntryBytes = 4;
// Tables read and checked per root directory, at most.
constexpr int kMostTries = 512;
// Of the bitmap, the bytes whose bits are checked, at most.
constexpr uint64_t kMostBitmapCheck = 4096;
constexpr int64_t kBootRegionSectors = 24;
constexpr size_t kBitmapReadBytes = 512;

uint64_t Entries(std::span<const uint8_t> fat) { return fat.size() / kFatEntryBytes; }
uint32_t Entry(std::span<const uint8_t> fat, uint64_t c) { return LoadLe32(fat.data() + c * kFatEntryBytes); }

// n clusters from first in a row: chained one to the next up to an end
// mark, or not chained at all (all entries 0).
bool RunOfClusters(std::span<const uint8_t> fat, uint64_t first, uint64_t n) {
  if (n == 0 || first + n > Entries(fat)) return false;
  const bool chained = Entry(fat, first) != 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t want = i + 1 == n ? kEndOfChain : first + i + 1;
    if (Entry(fat, first + i) != (chained ? want : 0)) return false;
  }
  return true;
}

struct Layout {
  uint64_t bitmapClusters = 0, upcaseClusters = 0;
  bool Holds(const ExfatRootFacts& f, uint64_t c) const {
    return (c >= f.bitmapCluster && c < f.bitmapCluster + bitmapClusters) ||
           (c >= f.upcaseCluster && c < f.upcaseCluster + upcaseClusters);
  }
};

// The bitmap's and the up-case table's runs at this cluster size, when the
// FAT agrees with them.
bool RunsAgree(const ExfatRootFacts& f, std::span<const uint8_t> fat, int64_t size, Layout& l) {
  l.bitmapClusters = (f.bitmapBytes + uint64_t(size) - 1) / uint64_t(size);
  l.upcaseClusters = (f.upcaseBytes + uint64_t(size) - 1) / uint64_t(size);
  return RunOfClusters(fat, f.bitmapCluster, l.bitmapClusters) && RunOfClusters(fat, f.upcaseCluster, l.upcaseClusters);
}

// Clusters in use by the bitmap itself, the up-case table and the root, as
// bits of the bitmap at its position.
bool BitmapMarks(const ExfatRootFacts& f, const Layout& l, uint64_t root, int64_t position,
                 const ExfatDeviceRead& read) {
  const uint64_t last = std::max({f.bitmapCluster + l.bitmapClusters, f.upcaseCluster + l.upcaseClusters, root + 1});
  const uint64_t need = (last - kFirstDataCluster + 7) / 8;
  if (need > f.bitmapBytes) return false;
  std::vector<uint8_t> bits(size_t(std::min(need, kMostBitmapCheck)));
  if (!read(position, bits)) return false;
  const auto marked = [&](uint64_t c) {
    const uint64_t bit = c - kFirstDataCluster;
    return (bits[size_t(bit / 8)] >> (bit % 8) & 1) != 0;
  };
  const uint64_t checked = std::min<uint64_t>(last, kFirstDataCluster + 8 * uint64_t(bits.size()));
  for (uint64_t c = kFirstDataCluster; c < checked; ++c)
    if ((l.Holds(f, c) || c == root) && !marked(c)) return false;
  return true;
}

// The clusters a bitmap of this length covers at the least: all its bytes
// but the last, and of the last, up to its highest cluster in use.
int64_t ClustersCovered(const ExfatRootFacts& f, int64_t position, const ExfatDeviceRead& read) {
  const int64_t whole = 8 * int64_t(f.bitmapBytes - 1);
  const int64_t last = int64_t((f.bitmapBytes - 1) / kBitmapReadBytes * kBitmapReadBytes);
  std::vector<uint8_t> unit(kBitmapReadBytes);
  if (!read(position + last, unit)) return whole + 1;
  const uint8_t bits = unit[size_t(int64_t(f.bitmapBytes - 1) - last)];
  return whole + std::max(1, int(std::bit_width(unsigned(bits))));
}

// The device position of cluster c of a heap, -1 when it is none.
int64_t ClusterAt(int64_t heap, uint64_t c, int64_t clusterSize) {
  int64_t offset = 0, at = 0;
  if (!CheckedMul(int64_t(c - kFirstDataCluster), clusterSize, offset) || !CheckedAdd(heap, offset, at)) return -1;
  return at;
}

}  // namespace

bool ExfatRootFactsRead(std::span<const uint8_t> unit, ExfatRootFacts& out) {
  out = ExfatRootFacts();
  bool bitmap = false, upcase = false;
  for (size_t at = 0; at + kExfatEntryBytes <= unit.size(); at += kExfatEntryBytes) {
    const uint8_t* e = unit.data() + at;
    if (e[0] == kExfatTypeEnd) break;
    if (e[0] == kExfatTypeBitmap && !bitmap && !(e[exfat_entry::kFlags] & kExfatSecondBitmap)) {
      bitmap = true;
      out.bitmapCluster = LoadLe32(e + exfat_entry::kFirstCluster);
      out.bitmapBytes = LoadLe64(e + exfat_entry::kDataLength);
    } else if (e[0] == kExfatTypeUpcase && !upcase) {
      upcase = true;
      out.upcaseChecksum = LoadLe32(e + kUpcaseChecksumAt);
      out.upcaseCluster = LoadLe32(e + exfat_entry::kFirstCluster);
      out.upcaseBytes = LoadLe64(e + exfat_entry::kDataLength);
    }
  }
  return bitmap && upcase && out.bitmapCluster >= kFirstDataCluster && out.upcaseCluster >= kFirstDataCluster &&
         out.bitmapBytes > 0 && out.bitmapBytes <= kMostBitmapBytes && out.upcaseBytes > 0 &&
         out.upcaseBytes <= kMostUpcaseBytes;
}

uint32_t ExfatUpcaseChecksum(std::span<const uint8_t> table) {
  uint32_t sum = 0;
  for (const uint8_t b : table) sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + b;
  return sum;
}

bool ExfatChainsAgree(const ExfatRootFacts& f, std::span<const uint8_t> fat) {
  Layout l;
  for (int64_t size = kLargestCluster; size >= kSmallestCluster; size /= 2)
    if (RunsAgree(f, fat, size, l)) return true;
  return false;
}

bool ExfatHeapFromRoot(const ExfatRootFacts& f, int64_t rootPosition, int64_t fatPosition,
                       std::span<const uint8_t> fat, const ExfatDeviceRead& read, ExfatHeapPlace& out) {
  // The FAT holds an entry for every cluster the bitmap can mark but the
  // last seven, and the two before them.
  if (f.bitmapCluster < kFirstDataCluster || f.upcaseCluster < kFirstDataCluster || f.bitmapBytes == 0 || f.bitmapBytes > kMostBitmapBytes || f.upcaseBytes == 0 ||
      f.upcaseBytes > kMostUpcaseBytes || Entries(fat) <= kFirstDataCluster)
    return false;
  const int64_t smallestFat = int64_t(kFatEntryBytes) * (8 * int64_t(f.bitmapBytes - 1) + 1 + kFirstDataCluster);
  if (fatPosition < 0 || rootPosition - fatPosition <= smallestFat) return false;
  const int64_t room = rootPosition - fatPosition - smallestFat;
  std::vector<uint8_t> table(size_t(f.upcaseBytes));
  int tries = 0;
  for (int64_t size = kLargestCluster; size >= kSmallestCluster; size /= 2) {
    Layout l;
    if (!RunsAgree(f, fat, size, l)) continue;
    const uint64_t farthest = std::min<uint64_t>(uint64_t(room / size) + kFirstDataCluster, Entries(fat) - 1);
    for (uint64_t root = kFirstDataCluster; root <= farthest; ++root) {
      const uint32_t next = Entry(fat, root);
      // The root directory is always chained.
      if (l.Holds(f, root) || next == 0 || (next != kEndOfChain && next < kFirstDataCluster)) continue;
      if (++tries > kMostTries) return false;
      const int64_t heap = rootPosition - int64_t(root - kFirstDataCluster) * size;
      const int64_t upcase = ClusterAt(heap, f.upcaseCluster, size), bitmap = ClusterAt(heap, f.bitmapCluster, size);
      if (upcase < 0 || bitmap < 0 || !read(upcase, table) || ExfatUpcaseChecksum(table) != f.upcaseChecksum ||
          !BitmapMarks(f, l, root, bitmap, read))
        continue;
      out.heap = heap;
      out.clusterSize = uint32_t(size);
      out.rootCluster = uint32_t(root);
      out.clusters = ClustersCovered(f, bitmap, read);
      return true;
    }
  }
  return false;
}

int64_t ExfatStartBeforeFat(int64_t fatSector, int64_t sectorsPerMib, int64_t sectorsPerTrack, int64_t mostOffset) {
  if (sectorsPerMib <= 0) return -1;
  // The MiB formats align to first, then smaller alignments, then none,
  // then larger ones.
  std::vector<int64_t> offsets;
  for (int64_t o = sectorsPerMib; o > kBootRegionSectors; o /= 2) offsets.push_back(o);
  offsets.push_back(kBootRegionSectors);
  for (int64_t o = 2 * sectorsPerMib; o <= mostOffset; o *= 2) offsets.push_back(o);
  for (const int64_t align : {sectorsPerMib, sectorsPerTrack}) {
    if (align <= 0) continue;
    for (const int64_t offset : offsets)
      if (offset <= mostOffset && offset <= fatSector && (fatSector - offset) % align == 0) return fatSector - offset;
  }
  return -1;
}

}  // namespace zova
