/*
 * Turns a FAT or exFAT object into a run list by one of four routes: one entry for the fixed root,
 * a contiguous span checked against the FAT for deleted FAT objects, an unchecked one for exFAT
 * data without a chain, or the runs of the FAT chain. FatBuildExtents picks the route, and an
 * ExtentBuilder appends the runs and carries the result. The deleted and chain routes may then
 * probe an unsized directory and lengthen the list.
 */
#include "fs/fat/fat_extents.h"

#include <algorithm>

#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_dir_entry.h"

namespace zova {
namespace {

constexpr uint64_t kFirstCluster = 2;

// Rounds up: with 512-byte clusters, 0 bytes need 0 clusters, 512 need 1 and 513 need 2. The
// divisor must not be zero, which FatBuildExtents checks first.
uint64_t ClustersFor(uint64_t bytes, uint64_t clusterBytes) { return (bytes + clusterBytes - 1) / clusterBytes; }

// A failed append clears ok and sets kFsNoMemory. Code that sets the status afterwards must test
// ok first, or that error would be overwritten.
class ExtentBuilder {
 public:
  ExtentBuilder(FatTableCache& cache, const FatDataArea& area, bool load, ExtentList& list)
      : cache_(cache), area_(area), load_(load), list_(list) {}

  // n clusters from c on, split at the highest cluster; with checkUse the
  // clusters in use are flagged and counted.
  void Contiguous(uint64_t c, uint64_t n, FsStatus status, bool checkUse) {
    while (n > 0 && ok) {
      if (c > area_.highestCluster) {
        Append(kFsNotMapped, kRunHole, n);
        return;
      }
      if (c < kFirstCluster) {  // no data cluster: nothing to read
        const uint64_t len = std::min(n, kFirstCluster - c);
        Append(kFsNotMapped, kRunHole, len);
        c += len;
        n -= len;
        continue;
      }
      uint64_t len = std::min(n, area_.highestCluster - c + 1);
      bool used = false;
      if (checkUse) {
        // The length is cut to the lookup's run, so that free and used clusters never share a run.
        // Ten clusters from 100 with 103 taken give 100+3, 103+1 flagged and 104+6.
        const FatLookup at = cache_.Lookup(c, load_);
        len = std::min(len, at.count);
        used = at.kind != kFatRunFree;
      }
      Append(used ? kFsNotMapped : status, int64_t(c), len);
      if (used) result.overwritten += len;
      c += len;
      n -= len;
    }
  }

  void Chain(const FatChain& chain) {
    for (const FatClusterRun& r : chain.runs) Append(kFsOk, int64_t(r.first), r.count);
  }

  uint64_t Clusters() const { return uint64_t(ExtentListEnd(list_)); }

  // The cluster after the list's last one.
  uint64_t NextCluster() const {
    // The list must not be empty. After a hole the answer lies past the highest cluster, so
    // Contiguous adds another hole.
    const ExtentEntry& last = list_.items.back();
    return last.devPos < 0 ? area_.highestCluster + 1 : uint64_t(last.devPos) + uint64_t(last.Length());
  }

  FatExtents result;
  bool ok = true;

 private:
  void Append(FsStatus status, int64_t devPos, uint64_t n) {
    if (!ExtentListAppendAt(list_, status, devPos, int64_t(n))) {
      ok = false;
      result.status = kFsNoMemory;
    }
  }

  FatTableCache& cache_;
  const FatDataArea& area_;
  bool load_;
  ExtentList& list_;
};

// Whether the directory seems to go on past its list: the last entry slot
// of the list's data is in use.
bool DirectoryGoesOn(FatByteSource& source, const FatDataArea& area, const ExtentList& list, DevIoFlags flags) {
  if (list.items.empty()) return false;
  const ExtentEntry& last = list.items.back();
  if (last.devPos < 0) return false;
  const int64_t at = FatClusterPosition(area, uint64_t(last.devPos) + uint64_t(last.Length()) - 1);
  if (at < 0) return false;
  uint8_t slot[kFatDirEntryBytes] = {};
  source.Read(at + int64_t(area.clusterBytes - kFatDirEntryBytes), slot, flags);
  // No entries follow the end marker in a FAT directory, so another first byte here means that the
  // list's last cluster is full.
  return slot[0] != kFatNameEnd;
}

void ProbeDirectorySize(FatByteSource& source, const FatDataArea& area, const FatObject& o, ExtentBuilder& b,
                        const ExtentList& list, uint64_t& size) {
  const uint64_t dirClusters = ClustersFor(kFatDefaultDirBytes, area.clusterBytes);
  // Only size changes here; the caller adds the clusters. 2 MiB is 4096 clusters of 512 bytes, so
  // a list of one gets 4095 more.
  if (o.directory && size == 0 && b.Clusters() < dirClusters && DirectoryGoesOn(source, area, list, o.flags))
    size = kFatDefaultDirBytes;
}

FatExtents DeletedFatObject(FatTableCache& cache, FatByteSource& source, const FatDataArea& area,
                            const FatObject& o, ExtentList& list) {
  ExtentBuilder b(cache, area, o.flags != kFatQuickReadFlags, list);
  const uint64_t first = o.size ? ClustersFor(o.size, area.clusterBytes) : 1;
  b.Contiguous(o.firstCluster, first, kFsOk, true);
  uint64_t size = o.size;
  if (b.ok) ProbeDirectorySize(source, area, o, b, list, size);
  const uint64_t needed = ClustersFor(size, area.clusterBytes);
  // The first call already covered a given size, holes included, so this adds clusters only when
  // the probe raised the size.
  if (b.ok && b.Clusters() < needed) b.Contiguous(b.NextCluster(), needed - b.Clusters(), kFsOk, true);
  b.result.built = true;
  return b.result;
}

}  // namespace

int64_t FatClusterPosition(const FatDataArea& area, uint64_t cluster) {
  if (cluster < kFirstCluster || cluster > area.highestCluster) return -1;
  return area.position + int64_t((cluster - kFirstCluster) * area.clusterBytes);
}

FatExtents FatBuildExtents(FatTableCache& cache, FatByteSource& source, const FatDataArea& area,
                           const FatObject& o, ExtentList& list) {
  BlockFree(list);
  if (area.clusterBytes == 0) return {};
  if (o.firstCluster == 0 && area.fixedRoot) {
    FatExtents r;
    r.built = ExtentListAppendAt(list, kFsOk, 0, 1);
    r.status = r.built ? kFsOk : kFsNoMemory;
    return r;
  }
  if (o.firstCluster == 1) return {};
  if (o.deleted && !area.exfat && o.firstCluster >= kFirstCluster) return DeletedFatObject(cache, source, area, o, list);

  const bool load = o.flags != kFatQuickReadFlags;
  ExtentBuilder b(cache, area, load, list);
  if (area.exfat && o.noFatChain) {
    b.Contiguous(o.firstCluster, std::max<uint64_t>(1, ClustersFor(o.size, area.clusterBytes)), kFsOk, false);
    // A run that merely crosses the end keeps kFsOk and finishes in a hole; only a start outside
    // the volume sets the status.
    if (o.firstCluster > area.highestCluster && b.ok) b.result.status = kFsNotMapped;
    b.result.built = true;
    return b.result;
  }

  const uint64_t count = o.directory ? 0 : ClustersFor(o.size ? o.size : kFatDefaultDirBytes, area.clusterBytes);
  const FatChain chain = FatChainToExtents(cache, o.firstCluster, o.directory, count, load);
  b.Chain(chain);
  if (b.ok) b.result.status = chain.status;
  if (b.ok && list.items.empty()) b.Contiguous(o.firstCluster, 1, chain.status, false);
  uint64_t size = o.size;
  // An intact chain settles where the directory ends, so only a damaged one is probed.
  if (b.ok && chain.status != kFsOk) ProbeDirectorySize(source, area, o, b, list, size);
  const uint64_t needed = ClustersFor(size, area.clusterBytes);
  // Clusters past the chain carry its status: 10 to 11 and back to 10, with five wanted, gives
  // 10+2 and then 12+3 not mapped.
  if (b.ok && b.Clusters() < needed) b.Contiguous(b.NextCluster(), needed - b.Clusters(), chain.status, false);
  b.result.built = true;
  return b.result;
}

}  // namespace zova
