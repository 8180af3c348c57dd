#include "fs/ntfs/ntfs_cluster_map.h"

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/message_ids.h"
#include "device/transfer_size.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"
#include "volume/fs_view.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

constexpr int64_t kSearchProgressStep = 64;
constexpr uint64_t kRecordNumberMask = 0xFFFFFFFFFFFF;

int32_t Percent32(int64_t part, int64_t whole) { return whole > 0 ? int32_t(part * 100 / whole) : 0; }

int64_t OwnerOfRecord(int64_t number) { return number == 0 ? kNtfsMapRecordZero : number; }

// Each run of each non-resident attribute of a record in use.
int64_t EnterRecord(std::span<uint8_t> record, int64_t number, IntervalList& map) {
  int64_t runs = 0;
  NtfsAttrWalk w{record};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w))
    if (!a.empty() && NtfsAttrIsNonResident(a)) runs += NtfsAddRunsToClusterMap(map, a, OwnerOfRecord(number));
  return runs;
}

// The non-resident attribute of a record whose runs hold the cluster.
bool FindInRecord(std::span<uint8_t> record, int64_t lcn, NtfsOwner& owner) {
  NtfsAttrWalk w{record};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.empty() || !NtfsAttrIsNonResident(a)) continue;
    int64_t runLcn = 0;
    int64_t runLength = 0;
    const int64_t vcn = NtfsFindVcnOfLcn(a, runLcn, runLength, 0, INT64_MIN, lcn);
    if (vcn < 0) continue;
    owner.attrId = LoadLe16(a.data() + kNtfsAttrIdAt);
    owner.runStart = runLcn;
    owner.runLength = runLength;
    owner.vcn = vcn;
    return true;
  }
  return false;
}

bool ReadRecord(NtfsReader& reader, int64_t number, std::vector<uint8_t>& buffer) {
  buffer.assign(reader.mftRecordSize, 0);
  FsStatus status = kFsOk;
  return NtfsReadMftRecord(reader, number, buffer, status, ReadOptions{}, 0);
}

int64_t BaseOf(std::span<const uint8_t> record, int64_t number) {
  const int64_t base = int64_t(NtfsRecordBaseRef(record) & kRecordNumberMask);
  return base == 0 ? number : base;
}

bool OwnerFromMap(NtfsReader& reader, const IntervalList& map, int64_t lcn, NtfsOwner& owner) {
  int32_t cursor = -1;
  const IntervalLookup hit = map.IntervalListLookup(cursor, lcn, false);
  const int64_t key = hit.owner & kOwnerKeyMask;
  if (!hit.inside || key == 0) return false;
  const int64_t number = key == kNtfsMapRecordZero ? 0 : key;
  std::vector<uint8_t> record;
  if (!ReadRecord(reader, number, record) || !FindInRecord(record, lcn, owner)) return false;
  owner.record = owner.segment = number;
  owner.base = BaseOf(record, number);
  return true;
}

bool OwnerFromMftRuns(NtfsReader& reader, int64_t offsetInCluster, int64_t lcn, NtfsOwner& owner) {
  const NtfsAttrEntry* data = reader.MftDataHead();
  const int64_t vcn = data ? NtfsLcnToVcn(data, lcn) : -1;
  if (vcn < 0 || reader.clusterSize == 0 || reader.mftRecordSize == 0) return false;
  owner.base = 0;
  owner.segment = data->record.number == kNtfsNoRecord ? 0 : int64_t(data->record.number);
  owner.attrId = data->attrId;
  owner.vcn = vcn;
  NtfsVcnRun run;
  if (NtfsVcnToRun(*data, vcn, run) >= 0) {
    owner.runStart = lcn - run.offset;
    owner.runLength = run.offset + run.length;
  }
  if (reader.mftRecordSize >= reader.clusterSize)
    owner.record = vcn / (reader.mftRecordSize / reader.clusterSize);
  else
    owner.record = vcn * (reader.clusterSize / reader.mftRecordSize) + offsetInCluster / reader.mftRecordSize;
  return true;
}

// Every record in turn: one in use that holds the cluster wins at once, else
// the first free one that does.
bool OwnerBySearch(NtfsReader& reader, int64_t lcn, NtfsOwner& owner) {
  Progress* progress = nullptr;
  NtfsOwner candidate;
  std::vector<uint8_t> record;
  for (int64_t n = 0; n < reader.mftRecordCount; ++n) {
    if (n % kSearchProgressStep == 0) {
      ArgRecord a;
      a.u32(uint32_t(n)).u32(uint32_t(Percent32(n, reader.mftRecordCount)));
      Views().ProgressText(progress, kMsgMftSearch, &a, Percent32(n, reader.mftRecordCount));
      if (Views().ProgressAbort(progress, true)) return false;
    }
    NtfsOwner found;
    if (!ReadRecord(reader, n, record) || !FindInRecord(record, lcn, found)) continue;
    found.record = found.segment = n;
    found.base = BaseOf(record, n);
    if (NtfsRecordIsInUse(record)) {
      owner = found;
      return true;
    }
    if (candidate.base < 0) candidate = found;
  }
  if (candidate.base < 0) return false;
  owner = candidate;
  return true;
}

// The head of the attribute group that holds the segment (record, id).
int32_t HeadOf(const NtfsAttrTable& table, int64_t record, uint16_t attrId) {
  int32_t head = -1;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const NtfsAttrEntry& e = table.entries[i];
    if (!e.continuation) head = int32_t(i);
    if (e.record.number == uint32_t(record) && e.attrId == attrId) return head;
  }
  return -1;
}

}  // namespace

int64_t NtfsAddRunsToClusterMap(IntervalList& map, std::span<const uint8_t> attr, int64_t owner) {
  int64_t runs = 0;
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(attr), NtfsAttrLowestVcn(attr), NtfsAttrHighestVcn(attr));
  for (const NtfsRun& run : list.runs) {
    if (run.lcn < 0 || run.length <= 0) continue;
    map.IntervalListInsert(run.lcn, run.length, owner | (runs == 0 ? kOwnerFirstRun : 0));
    ++runs;
  }
  return runs;
}

NtfsMapBuildResult NtfsMapMftRecords(NtfsReader& reader, Progress* progress, const NtfsMapRecordTaker& take) {
  NtfsMapBuildResult result;
  const uint32_t size = reader.mftRecordSize;
  if (reader.mftRecordCount <= 0 || size == 0 || !reader.device || !reader.MftTable()) return result;
  const uint32_t chunk = std::max(DevTransferChunkBytes(*reader.device, size), size);
  const int32_t batch = int32_t(chunk / size);
  std::vector<uint8_t> buffer(size_t(batch) * size);
  for (int64_t n = 0; n < reader.mftRecordCount;) {
    const int32_t want = int32_t(std::min<int64_t>(batch, reader.mftRecordCount - n));
    int64_t buffered = 0;
    FsStatus status = kFsOk;
    const int32_t good = NtfsReadMftRecords(reader, n, want, buffer, buffered, status, ReadOptions{}, 0);
    if (status == kFsAborted) {
      result.aborted = true;
      break;
    }
    const int32_t whole = int32_t(std::min<int64_t>(buffered / size, want));
    for (int32_t i = 0; i < whole; ++i) {
      const std::span<uint8_t> r = std::span<uint8_t>(buffer).subspan(size_t(i) * size, size);
      FsStatus check = kFsOk;
      if (i < good || NtfsRecordCheck(size, n + i, r, check, kFsOk)) result.runs += take(r, n + i);
    }
    n += std::max(whole, 1);
    result.records = n;
    ArgRecord a;
    a.u32(uint32_t(n)).u32(uint32_t(Percent32(n, reader.mftRecordCount)));
    Views().ProgressText(progress, kMsgReadingMft, &a, Percent32(n, reader.mftRecordCount));
    if (Views().ProgressAbort(progress, true)) {
      result.aborted = true;
      break;
    }
  }
  return result;
}

NtfsMapBuildResult NtfsBuildPlainClusterMap(NtfsReader& reader, IntervalList& map, Progress* progress) {
  return NtfsMapMftRecords(reader, progress, [&map](std::span<uint8_t> r, int64_t number) {
    return NtfsRecordIsInUse(r) ? EnterRecord(r, number, map) : int64_t(0);
  });
}

NtfsOwner NtfsClusterOwner(NtfsReader& reader, const IntervalList* map, int64_t offsetInCluster, bool fullSearch,
                           int64_t lcn) {
  NtfsOwner owner;
  if (lcn < 0) return owner;
  if (map && OwnerFromMap(reader, *map, lcn, owner)) return owner;
  if (OwnerFromMftRuns(reader, offsetInCluster, lcn, owner)) return owner;
  if (fullSearch && OwnerBySearch(reader, lcn, owner)) return owner;
  return NtfsOwner{};
}

bool NtfsOpenAttrStream(NtfsReader& reader, FileRef& file, int64_t base, int64_t segment, uint16_t attrId) {
  FileRefClose(file);
  if (base < 0 || segment < 0) return false;
  FileRef opened;
  NtfsFileRefInit(opened, reader.device, &reader, false);
  auto* h = static_cast<NtfsFileHandle*>(opened.handle);
  if (!h) return false;
  FsStatus status = kFsOk;
  NtfsRecordRef ref;
  ref.number = uint32_t(base);
  if (!NtfsAttrTableOpen(h->table, reader, ref, status, ReadOptions{}, 0)) {
    FileRefClose(opened);
    return false;
  }
  const int32_t head = HeadOf(h->table, segment, attrId);
  if (head < 0 || !NtfsAttrEnsureLoaded(h->table, head, ReadOptions{}, status)) {
    FileRefClose(opened);
    return false;
  }
  h->stream = head;
  NtfsHandleFill(reader, *h, base);
  opened.viewMode = EditorDefaultViewMode();
  file = opened;
  return true;
}

}  // namespace zova
