/*
 * Fetches one block and decides whether it is the one asked for. RefsReadPage and RefsReadPageAt
 * turn a cluster into a position and allocate the page, RefsReadPageInto fills it, and
 * RefsReadPageRaw does the first read and the header checks. That read takes the page as if it
 * were contiguous; RefsPageInit then reports the first gap in the cluster list, and the pieces
 * from there on are read again over the wrong bytes. A page can come back with a status other than
 * kFsOk, so pointer and status have to be looked at together.
 */
#include "fs/refs/refs_page_read.h"

#include <new>

#include "base/endian.h"
#include "fs/refs/refs_tree.h"

namespace zova {
namespace {

// The first error stays, except that an abort replaces whatever was there, so a cancelled read is
// not hidden behind earlier damage.
void Merge(FsStatus& status, FsStatus s) {
  if (s == kFsOk) return;
  if (status == kFsOk || s == kFsAborted) status = s;
}

void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

uint32_t ExpectedSignature(int64_t tableId) {
  if (tableId == kRefsExpectSuperblock) return kRefsSigSuperblock;
  if (tableId == kRefsExpectCheckpoint) return kRefsSigCheckpoint;
  return kRefsSigTable;
}

// With containerShift 14, cluster 0x1C000 counts as real because bit 14 is set, and so do clusters
// below 0x10000, whose upper part is 0 or 1; 0x18000 is neither and is placed through its
// container.
bool IsRealCluster(const RefsParams& p, uint64_t c) {
  const uint32_t s = p.containerShift;
  if (!p.version3 || s == 0 || s >= 63) return true;
  return ((c >> s) & 1) != 0 || (c >> (s + 1)) < 2;
}

// Whether b lies at a's position plus their difference in clusters.
bool SameSpace(const RefsParams& p, uint64_t a, uint64_t b) {
  if (!p.version3) return true;
  const bool ra = IsRealCluster(p, a);
  const bool rb = IsRealCluster(p, b);
  if (ra || rb) return ra && rb;
  return (a >> (p.containerShift + 1)) == (b >> (p.containerShift + 1));
}

}  // namespace

bool RefsReadPageRaw(RefsByteSource& source, const RefsParams& p, FsStatus& status, std::span<uint8_t> buffer,
                     int64_t position, int64_t cluster, int64_t tableId) {
  if (cluster < 0 || p.clusterSize == 0) {
    status = kRefsBadStructure;
    return false;
  }
  // Earlier errors in status are dropped here, so RefsReadPageInto passes the page's own status,
  // which RefsReadPageAt merges into the caller's.
  status = kFsOk;
  if (position == kRefsNoPosition) {
    const __int128 end = (__int128(cluster) + 1) * p.clusterSize;
    // A cluster ending past the volume's size marks the status, but the read still goes on.
    if (p.totalSectors != 0 && end > __int128(p.bytesPerSector) * p.totalSectors) status = kRefsBadStructure;
    const __int128 at = __int128(p.volumeStart) + __int128(cluster) * p.clusterSize;
    if (at > INT64_MAX) {
      status = kRefsBadStructure;
      return false;
    }
    position = int64_t(at);
  }
  const uint32_t count = tableId == kRefsExpectSuperblock ? p.bytesPerSector : p.pageSize;
  if (count < kRefsV3HeaderBytes || buffer.size() < count) {
    Keep(status, kRefsBadStructure);
    return false;
  }
  Merge(status, source.Read(position, buffer.data(), count));
  const uint8_t* b = buffer.data();
  if (p.version3) {
    // A foreign signature returns false and leaves the status as it was; RefsReadPageAt adds
    // kRefsBadStructure for its callers.
    if (LoadLe32(b) != ExpectedSignature(tableId)) return false;
    if (tableId > 0 && LoadLe32(b + kRefsV3VolumeSig) != p.volumeSignature) Keep(status, kRefsBadStructure);
  }
  const uint64_t own = LoadLe64(b + (p.version3 ? kRefsV3Clusters : kRefsV1Cluster));
  const uint64_t expected = tableId > 0 ? uint64_t(tableId) : 0;
  if (own != uint64_t(cluster) || RefsHeaderTableId(b, count, p.version3) != expected) {
    Keep(status, kRefsBadStructure);
    return false;
  }
  return true;
}

bool RefsReadPageInto(RefsByteSource& source, const RefsParams& p, RefsContainerCtx* ctx, RefsPage& page,
                      int32_t level, int64_t position, uint64_t cluster, uint64_t tableId) {
  page.bytes.assign(p.pageSize, 0);
  page.status = kFsOk;
  if (!RefsReadPageRaw(source, p, page.status, page.bytes, position, int64_t(cluster), int64_t(tableId)))
    return false;
  int32_t gap = 0;
  if (RefsPageInit(level, p.pageSize, p.clusterSize, gap, page, tableId, cluster)) return true;
  if (gap == 0) {
    Keep(page.status, kRefsBadStructure);
    return false;
  }
  const uint64_t cs = p.clusterSize;
  // Slots before gap are contiguous, so slot gap - 1 lies at position plus gap - 1 clusters;
  // position must be a resolved one here, not kRefsNoPosition. For the list 5, 7, 8, 0 with
  // 4096-byte clusters and cluster 5 at 20480, gap is 1, cluster 7 lands at 20480 + 2 x 4096 =
  // 28672, and 7 and 8 are read as one run of 8192 bytes to buffer offset 4096.
  uint64_t prev = page.clusters[gap - 1];
  int64_t prevPos = position + int64_t(gap - 1) * int64_t(cs);
  for (int m = gap; m < kRefsPageClusterSlots;) {
    const uint64_t e = page.clusters[m];
    if (e == 0) break;
    if (uint64_t(m + 1) * cs > p.pageSize) {
      Keep(page.status, kRefsBadStructure);
      break;
    }
    int64_t pos = -1;
    if (SameSpace(p, prev, e)) {
      const __int128 at = __int128(prevPos) + (__int128(e) - __int128(prev)) * __int128(cs);
      pos = at < 0 || at > INT64_MAX ? -1 : int64_t(at);
    } else {
      FsStatus s = kFsOk;
      pos = RefsClusterToPosition(p, ctx, s, e);
      Merge(page.status, s);
    }
    if (pos < 0) {
      Keep(page.status, kRefsBadStructure);
      return false;
    }
    int n = 1;
    while (m + n < kRefsPageClusterSlots && page.clusters[m + n] == page.clusters[m + n - 1] + 1 &&
           uint64_t(m + n + 1) * cs <= p.pageSize)
      ++n;
    Merge(page.status, source.Read(pos, page.bytes.data() + size_t(m) * cs, uint32_t(n * cs)));
    prev = page.clusters[m + n - 1];
    prevPos = pos + int64_t(n - 1) * int64_t(cs);
    m += n;
  }
  return true;
}

RefsPagePtr RefsReadPageAt(RefsByteSource& source, const RefsParams& p, RefsContainerCtx* ctx, FsStatus& status,
                           int32_t level, int64_t position, uint64_t cluster, uint64_t tableId) {
  if (position == kRefsNoPosition) {
    position = RefsClusterToPosition(p, ctx, status, cluster);
    if (position < 0) {
      Keep(status, kRefsBadStructure);
      return nullptr;
    }
  }
  RefsPagePtr page(new (std::nothrow) RefsPage);
  if (!page) {
    status = kFsNoMemory;
    return nullptr;
  }
  const bool ok = RefsReadPageInto(source, p, ctx, *page, level, position, cluster, tableId);
  Merge(status, page->status);
  if (!ok) {
    Keep(status, kRefsBadStructure);
    return nullptr;
  }
  return page;
}

RefsPagePtr RefsReadPage(RefsByteSource& source, const RefsParams& p, RefsContainerCtx* ctx, FsStatus& status,
                         int32_t level, uint64_t cluster, uint64_t tableId) {
  return RefsReadPageAt(source, p, ctx, status, level, kRefsNoPosition, cluster, tableId);
}

}  // namespace zova
