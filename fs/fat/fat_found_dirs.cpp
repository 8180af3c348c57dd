/*
 * Finds directories by walking a volume's clusters instead of its tree. FatScanDirClusters reads
 * the data area in windows, judges each cluster by its content and adds likely directories to a
 * FatFoundDirTable. On that table MarkExtents ticks off items that a directory's runs cover, and
 * LookupHigh recovers a first cluster's lost high word. The lookups rely on items_ being sorted by
 * cluster without duplicates, which Add maintains. Progress is stored in the table too, so a
 * stopped scan must be resumed with the same one.
 */
#include "fs/fat/fat_found_dirs.h"

#include <algorithm>
#include <memory>
#include <span>

#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_dir_entry.h"
#include "fs/fat/fat_find_cluster.h"
#include "fs/fat/fat_reader.h"

namespace zova {

namespace {

constexpr uint64_t kFirstCluster = 2;
constexpr uint32_t kMaxFatCluster = 0x0FFFFFFF;
// Sequential reads of the cluster scan: a window of this many bytes, at
// least one cluster.
constexpr uint64_t kScanWindowBytes = 1 << 20;
// Clusters read quietly: the scan goes on over bad areas.
constexpr DevIoFlags kScanReadFlags = kIoNoStatusRuns | kIoQuiet | kIoNoKeep;

bool ExfatVerdictTaken(int verdict) { return verdict == 1 || verdict == 2 || verdict == 4; }

}  // namespace

// Inserting can move the items, so a pointer from Find is good only until the next Add or Clear.
void FatFoundDirTable::Add(uint32_t cluster, int64_t parent) {
  auto at = std::lower_bound(items_.begin(), items_.end(), cluster,
                             [](const FatFoundDir& d, uint32_t c) { return d.cluster < c; });
  if (at != items_.end() && at->cluster == cluster) return;
  items_.insert(at, FatFoundDir{cluster, parent, false});
}

FatFoundDir* FatFoundDirTable::Find(uint32_t cluster) {
  auto at = std::lower_bound(items_.begin(), items_.end(), cluster,
                             [](const FatFoundDir& d, uint32_t c) { return d.cluster < c; });
  return at != items_.end() && at->cluster == cluster ? &*at : nullptr;
}

void FatFoundDirTable::MarkExtents(const ExtentList& clusters) {
  if (clusters.items.empty()) return;
  // devPos holds cluster numbers here, and the first run's is the directory's own first cluster.
  // If that is negative it matches no item.
  const int64_t own = clusters.items.front().devPos;
  for (const ExtentEntry& run : clusters.items) {
    if (run.devPos < 0) continue;
    // Runs are half-open: one at 100 of length 10 covers 100 to 109. Item 100 is marked whatever
    // its parent if the list starts there; item 105 is marked only if its parent is unknown.
    const uint64_t first = uint64_t(run.devPos);
    const uint64_t end = first + uint64_t(run.Length());
    auto at = std::lower_bound(items_.begin(), items_.end(), first,
                               [](const FatFoundDir& d, uint64_t c) { return d.cluster < c; });
    // A cluster that begins with its own dot pair starts a directory: runs
    // taken past a chain that did not end cleanly often cover such ones.
    for (; at != items_.end() && at->cluster < end; ++at)
      if (at->parent < 0 || int64_t(at->cluster) == own) at->reached = true;
  }
}

uint32_t FatFoundDirTable::LookupHigh(uint32_t cluster, int64_t parent, uint32_t rootCluster) const {
  // The cluster itself is tried first, then each number 10000h higher. For 29Bh with parent 5, an
  // item 1029Bh of parent 9 is passed over and 2029Bh of parent 5 is returned.
  for (uint64_t v = cluster; v < kMaxFatCluster; v += kFatLowWordStep) {
    auto at = std::lower_bound(items_.begin(), items_.end(), v,
                               [](const FatFoundDir& d, uint64_t c) { return d.cluster < c; });
    if (at == items_.end()) break;
    if ((at->cluster & 0xFFFF) == (cluster & 0xFFFF) && at->parent == parent && at->cluster != rootCluster)
      return at->cluster;
  }
  return cluster;
}

// The position goes back together with the items; if it stayed, the next scan would skip the
// clusters whose items were just dropped.
void FatFoundDirTable::Clear() {
  items_.clear();
  scanPosition = 0;
  scanDone = false;
  assembled = false;
}

bool FatScanDirClusters(FatReader& reader, FatFoundDirTable& table, const std::function<bool(uint64_t)>& stop) {
  const uint64_t clusterBytes = reader.clusterSize;
  const uint64_t last = reader.HighestClusterOnDevice();
  if (clusterBytes == 0 || last < kFirstCluster) {
    table.scanDone = true;
    return true;
  }
  // 4096-byte clusters give 256 to a window; clusters larger than the window are read one at a
  // time.
  const uint64_t perWindow = std::max<uint64_t>(1, kScanWindowBytes / clusterBytes);
  std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[perWindow * clusterBytes]);
  if (!window) return false;
  const size_t entries = size_t(clusterBytes / kFatDirEntryBytes);
  uint64_t c = std::max<uint64_t>(kFirstCluster, table.scanPosition);
  while (c <= last) {
    if (stop(c)) return false;
    const uint64_t n = std::min(perWindow, last - c + 1);
    const std::span<uint8_t> bytes(window.get(), size_t(n * clusterBytes));
    // Cluster 2 is the first of the data area, so it lies at dataPosition itself.
    const DevStatus s = reader.source.Read(reader.dataPosition + int64_t((c - kFirstCluster) * clusterBytes), bytes,
                                           kScanReadFlags);
    // Only an abort ends the scan here. It comes before scanPosition moves, so the next run reads
    // this window again.
    if (s == kDevErrAborted) return false;
    for (uint64_t i = 0; i < n; ++i) {
      const std::span<const uint8_t> cluster(window.get() + i * clusterBytes, size_t(clusterBytes));
      const uint32_t number = uint32_t(c + i);
      // A cluster that begins with an end mark holds no entries.
      if (cluster[0] == kFatNameEnd) continue;
      if (reader.IsExfat()) {
        // exFAT directories have no dot entries, so neither their own number nor a parent can be
        // read from them: the parent stays unknown.
        if (number != reader.rootCluster &&
            ExfatVerdictTaken(ExfatCheckDirBuffer(cluster, reader.bytesPerSector, true, reader.highestCluster)))
          table.Add(number, -1);
        continue;
      }
      const FatDirSectorResult r = FatCheckDirSector(cluster, reader.highestCluster, false);
      if (!r.isDirectory) continue;
      if (r.dotPair) {
        // A dot pair naming another cluster is not added, as the directory did not begin here. The
        // parent comes from "..", which is 0 for a directory in the root.
        if (FatDirEntryFirstCluster(cluster.data()) == number)
          table.Add(number, int64_t(FatDirEntryFirstCluster(cluster.data() + kFatDirEntryBytes)));
      } else if (size_t(r.badSigns) <= entries / 2) {
        // Without a dot pair this may be a later cluster of a directory. Up to half the entries
        // may look bad: 64 of the 128 in a 4096-byte cluster.
        table.Add(number, -1);
      }
    }
    c += n;
    // Moved on only after the whole window is examined, so a stop at the next one loses nothing.
    table.scanPosition = c;
  }
  table.scanDone = true;
  return true;
}

}  // namespace zova
