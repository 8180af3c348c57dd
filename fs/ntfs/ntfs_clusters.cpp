/*
 * Allocation here is a search followed by a mark: a free run is looked for in the volume bitmap
 * through a windowed reader, and its bits are then set by reading, changing and writing back
 * pieces of that bitmap. Freeing walks the runs of an attribute or a whole file and clears the
 * same bits. The search and the allocator share the MFT zone held in the reader, which the prepare
 * step computes once and an allocation may shrink from its end. The free count reads the bitmap
 * through the same reader.
 */
#include "fs/ntfs/ntfs_clusters.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "device/transfer_size.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_mft_write.h"
#include "fs/ntfs/ntfs_write_held.h"

namespace zova {
namespace {

// One window of 1024 bitmap bytes covers 8192 clusters.
constexpr int64_t kWindowBytes = 1024;

// The volume bitmap as the free-run search reads it.
class ReaderBitmap : public NtfsBitmapSource {
 public:
  ReaderBitmap(NtfsReader& reader, NtfsAttrEntry& data) : r_(reader), data_(data) {}
  FsStatus ReadBitmap(int64_t pos, std::span<uint8_t> dst, size_t& done) override {
    // Bits past the volume's clusters are no clusters: the window stops there.
    const int64_t bytes = std::min<int64_t>(data_.DataSize(), (r_.clusterBound + 7) / 8);
    // A position at or past the end gives n = 0, so the caller gets kFsOk with done = 0 as the end
    // mark.
    const int64_t n = std::clamp<int64_t>(bytes - pos, 0, int64_t(dst.size()));
    TransferCursor c{dst.data(), int32_t(n), ReadOptions{}, 0, TransferMode::Read};
    const FsStatus s = n > 0 ? NtfsAttrRead(&r_, &data_, c, pos) : kFsOk;
    done = n > 0 ? size_t(c.count) : 0;
    // The last byte's bits past the volume count as used.
    if (done > 0 && pos + int64_t(done) == (r_.clusterBound + 7) / 8 && r_.clusterBound % 8)
      dst[done - 1] |= uint8_t(0xFF << (r_.clusterBound % 8));
    return s;
  }
  uint32_t TransferChunkBytes() const override {
    return r_.device ? DevTransferChunkBytes(*r_.device, 0) : uint32_t(kWindowBytes);
  }
  NtfsClusterRange MftZone() const override { return r_.mftZone; }

 private:
  NtfsReader& r_;
  NtfsAttrEntry& data_;
};

// Only searches: first and count go in as the wish and come back as the run found, with no bit
// changed.
FsStatus FindRun(NtfsReader& r, int64_t& first, int64_t& count, uint32_t flags) {
  NtfsAttrEntry* data = NtfsVolumeBitmapData(r);
  if (!data) return kFsDamaged;
  ReaderBitmap bitmap(r, *data);
  return NtfsFindFreeClusterRun(bitmap, first, count, flags);
}

// firstBit has to be a multiple of 8, since b % 8 is taken from the cluster number itself. With
// firstBit 8, cluster 13 is bit 5 of window[0].
void ChangeBits(std::span<uint8_t> window, int64_t firstBit, int64_t from, int64_t to, bool set) {
  for (int64_t b = from; b < to; ++b) {
    uint8_t& byte = window[size_t((b - firstBit) / 8)];
    const uint8_t bit = uint8_t(1u << (b % 8));
    byte = set ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
  }
}

}  // namespace

FsStatus NtfsBitmapSetRange(NtfsReader& reader, bool set, int64_t count, int64_t first) {
  if (count <= 0) return kFsOk;
  // Comparing count with the room left after first avoids the overflow that first + count could
  // have.
  if (first < 0 || first > reader.clusterBound || count > reader.clusterBound - first) return kFsPastRegion;
  NtfsAttrEntry* data = NtfsVolumeBitmapData(reader);
  if (!data) return kFsDamaged;
  const int64_t end = first + count;
  for (int64_t byte = first / 8; byte * 8 < end;) {
    // For first 5 and count 10, end is 15 and the window is bytes 0 to 1, with bits 5 to 14
    // changed. A longer range goes window by window, and windows already written stay changed if a
    // later one fails.
    const int64_t lastByte = std::min((end - 1) / 8, byte + kWindowBytes - 1);
    std::vector<uint8_t> window(size_t(lastByte - byte + 1));
    TransferCursor c{window.data(), int32_t(window.size()), ReadOptions{}, 0, TransferMode::Read};
    FsStatus s = NtfsAttrRead(&reader, data, c, byte);
    if (s != kFsOk) return s;
    // After a short read the rest of the window still holds its initial zeros, and writing it back
    // would mark those clusters free.
    if (c.count != int32_t(window.size())) return kFsNotMapped;
    ChangeBits(window, byte * 8, std::max(first, byte * 8), std::min(end, (lastByte + 1) * 8), set);
    if ((s = NtfsAttrHeldWrite(reader, *data, window.data(), int32_t(window.size()), byte)) != kFsOk) return s;
    byte = lastByte + 1;
  }
  return kFsOk;
}

FsStatus NtfsAllocClusters(NtfsReader& reader, int64_t& first, int64_t& count, uint32_t flags) {
  const int64_t wanted = count;
  int64_t start = first, got = wanted;
  FsStatus s = kFsNoFreeSpace;
  // The hint counts only if the whole run fits exactly there; otherwise the search starts over
  // from cluster 0 with the caller's own flags.
  if (!(flags & kNtfsAllocAtStart) && first >= 0) {
    s = FindRun(reader, start, got, kNtfsAllocAtStart | kNtfsAllocWhole);
    if (s != kFsOk) start = 0;
  }
  if (s != kFsOk) {
    got = wanted;
    s = FindRun(reader, start, got, flags);
  }
  NtfsClusterRange& zone = reader.mftZone;
  // Last resort, the tail of the zone: with a zone of 1000 to 6000 and 100 wanted, only 5900 to
  // 5999 is tried, and the zone then ends at 5900. The strict comparison keeps the zone from being
  // used up entirely.
  if (s == kFsNoFreeSpace && !(flags & kNtfsAllocAtStart) && wanted < zone.end - zone.first) {
    start = zone.end - wanted;
    got = wanted;
    s = FindRun(reader, start, got, kNtfsAllocAtStart | kNtfsAllocWhole);
    if (s == kFsOk) zone.end = start;
  }
  if (s != kFsOk) {
    first = -1;
    count = 0;
    return s;
  }
  if ((s = NtfsBitmapSetRange(reader, true, got, start)) != kFsOk) return s;
  first = start;
  count = got;
  return kFsOk;
}

FsStatus NtfsFreeClusters(NtfsReader& reader, int64_t count, int64_t first) {
  return NtfsBitmapSetRange(reader, false, count, first);
}

int64_t NtfsCountFreeClusters(NtfsReader& reader, int64_t& longest) {
  longest = 0;
  NtfsAttrEntry* data = NtfsVolumeBitmapData(reader);
  if (!data) return 0;
  ReaderBitmap bitmap(reader, *data);
  std::vector<uint8_t> window(kWindowBytes);
  int64_t free = 0, run = 0;
  for (int64_t pos = 0;; pos += int64_t(window.size())) {
    size_t done = 0;
    if (bitmap.ReadBitmap(pos, window, done) != kFsOk || done == 0) break;
    for (size_t i = 0; i < done; ++i) {
      // Every clear bit counts as free, but only whole zero bytes extend the run: bytes 00 00 01
      // give 23 free clusters and a longest run of 16.
      free += 8 - std::popcount(window[i]);
      if (window[i] == 0) {
        run += 8;
        continue;
      }
      longest = std::max(longest, run);
      run = 0;
    }
  }
  longest = std::max(longest, run);
  return free;
}

FsStatus NtfsComputeMftZone(NtfsReader& reader) {
  // Emptied first, so that each early return leaves no zone and the search below does not see an
  // old one.
  reader.mftZone = NtfsClusterRange();
  NtfsAttrEntry* mft = NtfsMftDataUsable(reader);
  if (!mft) return kFsSkipped;
  const int64_t end = NtfsAttrEndVcn(*mft);
  const int64_t last = end > 0 ? NtfsVcnToLcn(*mft, end - 1) : -1;
  if (last < 0) return kFsNotMapped;
  // Half the volume is the upper limit; without kNtfsAllocWhole a shorter run is accepted too.
  int64_t start = last + 1, count = reader.clusterBound / 2;
  const FsStatus s = FindRun(reader, start, count, kNtfsAllocAtStart);
  if (s != kFsOk) return s;
  if (start != last + 1) return kFsNotMapped;
  reader.mftZone = NtfsClusterRange{start, start + count};
  return kFsOk;
}

bool NtfsWriterPrepare(NtfsReader& reader) {
  if (reader.prepared) return true;
  NtfsAttrEntry* mft = NtfsMftDataUsable(reader);
  if (!mft || !NtfsVolumeBitmapData(reader)) return false;
  if (reader.mftRecordCount != mft->DataSize() / reader.mftRecordSize) return false;
  // The result is not checked, as a volume without a zone can still be written to.
  NtfsComputeMftZone(reader);
  reader.prepared = true;
  return true;
}

FsStatus NtfsAttrFreeClusters(NtfsAttrTable& file, NtfsAttrEntry& head) {
  if (!head.NonResident() || head.fields.allocatedSize == 0) return kFsOk;
  NtfsReader& reader = *file.reader;
  for (int32_t i = 0; i < NtfsRunTotal(head); ++i) {
    NtfsVcnRun run;
    if (!NtfsRunByIndex(head, i, run)) return kFsNotMapped;
    // A run with a negative LCN has no clusters on the volume, so there is nothing to give back.
    if (run.lcn < 0) continue;
    const FsStatus s = NtfsFreeClusters(reader, run.length, run.lcn);
    if (s != kFsOk) return s;
  }
  return kFsOk;
}

FsStatus NtfsFileFreeClusters(NtfsAttrTable& file) {
  for (size_t i = 0; i < file.entries.size(); ++i) {
    NtfsAttrEntry& e = file.entries[i];
    // Continuations are passed over because the runs are freed through their group's head.
    if (e.continuation || e.state == NtfsEntryState::kRemoved) continue;
    FsStatus s = kFsOk;
    if (!NtfsAttrEnsureLoaded(file, int32_t(i), ReadOptions{}, s)) return s != kFsOk ? s : kFsNotMapped;
    // The entry is indexed again after the load, so nothing here depends on the table's entries
    // having stayed in place.
    if (file.entries[i].NonResident() && (s = NtfsAttrFreeClusters(file, file.entries[i])) != kFsOk) return s;
  }
  return kFsOk;
}

}  // namespace zova
