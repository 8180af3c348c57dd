/*
 * Maps writes through an attribute's runs and puts them into the device's change overlay.
 * NtfsAttrHeldWrite first turns the byte range into stretches with MapWrite, then asks
 * NtfsClustersInUse about each of them, and only then passes the data to NtfsHeldWrite, which adds
 * the volume's start. The bitmap comes from the reader's own table and is read for each check.
 */
#include "fs/ntfs/ntfs_write_held.h"

#include <algorithm>
#include <vector>

#include "device/write_paths.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"

namespace zova {
namespace {

// One stretch of a write through the runs.
struct Stretch {
  // Cluster on the volume that holds the first byte.
  int64_t lcn = 0;
  int64_t offset = 0;  // in the cluster
  int32_t bytes = 0;
};

// The stretches of [pos, pos + count) of the attribute, checked.
FsStatus MapWrite(NtfsReader& r, const NtfsAttrEntry& head, int64_t pos, int32_t count, std::vector<Stretch>& out) {
  const int64_t cs = r.clusterSize;
  int64_t at = pos;
  const int64_t end = pos + count;
  while (at < end) {
    const int64_t vcn = at / cs;
    NtfsVcnRun run;
    if (NtfsVcnToRun(head, vcn, run) < 0) return kFsPastRegion;
    const bool pastVolume = std::any_of(head.pastVolume.begin(), head.pastVolume.end(),
                                        [&](const NtfsRun& p) { return vcn >= p.vcn && vcn < p.vcn + p.length; });
    if (pastVolume) return kFsPastRegion;
    if (run.lcn < 0 || run.length <= 0) return kFsNotMapped;
    if (run.status != kFsOk) return run.status;
    if (run.lcn + run.length > r.clusterBound) return kFsPastRegion;
    // The run is taken to begin at vcn. With 4096-byte clusters, 10000 bytes at 5000 and a run of
    // two clusters, inCluster is 904 and take is 7288; the next turn starts at 12288 with 2712
    // bytes left.
    const int64_t inCluster = at % cs;
    const int64_t take = std::min<int64_t>(end - at, run.length * cs - inCluster);
    out.push_back({run.lcn, inCluster, int32_t(take)});
    at += take;
  }
  return kFsOk;
}

}  // namespace

FsStatus NtfsHeldWrite(NtfsReader& reader, int64_t volumePos, const uint8_t* data, uint32_t count) {
  if (count == 0) return kFsOk;
  if (!reader.device || reader.changeSet == 0) return kFsNotSupported;
  const int64_t volumeEnd = reader.clusterBound * reader.clusterSize;
  // Compared by subtraction, so that position and count are not added up and cannot overflow.
  if (volumePos < 0 || volumePos > volumeEnd || int64_t(count) > volumeEnd - volumePos) return kFsPastRegion;
  const DevStatus status =
      DevWriteVirtual(*reader.device, data, count, kNtfsToolChangeTag, reader.changeSet, reader.volumeStart + volumePos);
  return FsStatusFromIo(status, kIoNone);
}

FsStatus NtfsAttrHeldWrite(NtfsReader& reader, const NtfsAttrEntry& head, const uint8_t* data, int32_t count,
                             int64_t pos) {
  if (count <= 0) return kFsOk;
  if (!head.NonResident() || !head.IsLoaded() || pos < 0) return kFsNotMapped;
  std::vector<Stretch> stretches;
  FsStatus status = MapWrite(reader, head, pos, count, stretches);
  if (status != kFsOk) return status;
  const int64_t cs = reader.clusterSize;
  for (const Stretch& s : stretches) {
    bool inUse = false;
    // Rounded up to whole clusters: offset 904 and 7288 bytes give 2.
    const int64_t clusters = (s.offset + s.bytes + cs - 1) / cs;
    if ((status = NtfsClustersInUse(reader, s.lcn, clusters, inUse)) != kFsOk) return status;
    if (!inUse) return kFsDamaged;
  }
  // A failure here leaves the stretches already passed on in the change set.
  for (const Stretch& s : stretches) {
    if ((status = NtfsHeldWrite(reader, s.lcn * cs + s.offset, data, uint32_t(s.bytes))) != kFsOk) return status;
    data += s.bytes;
  }
  return kFsOk;
}

// The pointer leads into the table's entries and holds only while none are added or removed.
NtfsAttrEntry* NtfsVolumeBitmapData(NtfsReader& reader) {
  NtfsAttrTable* bitmap = reader.systemTables[kNtfsTableBitmap].get();
  if (!bitmap) return nullptr;
  const int32_t i = NtfsAttrFind(bitmap, kNtfsAttrData, {});
  FsStatus status = kFsOk;
  if (i < 0 || !NtfsAttrEnsureLoaded(*bitmap, i, ReadOptions{}, status)) return nullptr;
  return &bitmap->entries[size_t(i)];
}

FsStatus NtfsClustersInUse(NtfsReader& reader, int64_t lcn, int64_t count, bool& inUse) {
  inUse = false;
  NtfsAttrEntry* bitmap = NtfsVolumeBitmapData(reader);
  if (!bitmap) return kFsDamaged;
  if (lcn < 0 || count <= 0 || lcn + count > reader.clusterBound) return kFsPastRegion;
  // Clusters 13 to 18 lie in bitmap bytes 1 and 2, starting at bit 5 of the first.
  const int64_t firstByte = lcn / 8;
  const int64_t lastByte = (lcn + count - 1) / 8;
  std::vector<uint8_t> bytes(size_t(lastByte - firstByte + 1));
  TransferCursor c{bytes.data(), int32_t(bytes.size()), ReadOptions{}, 0, TransferMode::Read};
  const FsStatus status = NtfsAttrRead(&reader, bitmap, c, firstByte);
  if (status != kFsOk) return status;
  if (c.count != int32_t(bytes.size())) return kFsDamaged;
  // A clear bit is no error: the call returns kFsOk with inUse false, so callers must test both.
  for (int64_t b = lcn; b < lcn + count; ++b)
    if (!(bytes[size_t(b / 8 - firstByte)] & (1u << (b % 8)))) return kFsOk;
  inUse = true;
  return kFsOk;
}

}  // namespace zova
