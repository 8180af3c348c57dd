#include <algorithm>

#include "partition/fs_module.h"
#include "partition/model.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"
#include "partition/probe.h"
#include "partition/volume_merge.h"

namespace zova {

namespace {

constexpr int64_t kTableCopyArea = 63;  // sectors below which a table sector is a copy of the one at 0

VolumeMatch MatchOf(const VolumeProbe& p, int copySlot, int64_t position) {
  VolumeMatch m;
  m.fsType = p.fsType;
  m.sectorSize = p.bytesPerSector;
  m.primary = p.primary;
  m.backup = p.copy;
  m.start = p.start;
  m.size = p.size;
  if (copySlot == kProbeSlotCopy) m.copyPosition = position;
  return m;
}

bool ReadSector(PartitionList& list, uint8_t* buffer, int32_t changeSet, uint8_t& abort, DevStatus& status,
                int64_t position) {
  status = PartReadWithProgress(*list.device, buffer, kProbeSectorBytes, changeSet, nullptr, position);
  if (status == kDevErrAborted) abort = 1;
  return !abort;
}

// The types whose backup boot structure lies a fixed distance after the
// volume start, so any sector may be one.
bool KeepsBackupAfterStart(FsTypeCode t) { return t == kFsFat || t == kFsExfat || t == kFsExt || t == kFsBtrfs; }

}  // namespace

int32_t ProbeFsTypeAt(PartitionList& list, FsTypeCode type, int32_t record, uint8_t& abort, DevStatus readStatus,
                      uint32_t count, const uint8_t* buffer, int copySlot, int64_t position) {
  PartFsModule* module = FsModuleByType(type);
  if (!module || module->noSearch) return -1;
  VolumeProbe probe;
  if (!module->ProbeBootRecord(buffer, count, nullptr, probe, copySlot, list.model.sectorSize, position, readStatus))
    return -1;
  MergeRequest q;
  q.recordHint = record;
  q.match = MatchOf(probe, copySlot, position);
  return PartMergeVolume(*list.device, q, abort);
}

void ProbeAt(PartitionList& list, uint8_t* buffer, uint8_t& abort, uint32_t flags, int64_t position) {
  const PartitionModel& m = list.model;
  if (!(flags & (kProbeTable | kProbeBoot)) || position < 0) return;
  for (int64_t o = 0; o >= 0; o = flags & kProbeBoot ? FsNextHeaderOffset(kFsRaw, o) : -1) {
    if (position + o + kProbeSectorBytes > m.deviceSize) return;
    DevStatus status = kDevOk;
    if (!ReadSector(list, buffer, list.searchChangeSet, abort, status, position + o)) return;
    bool primaryFound = false;
    for (FsTypeCode t = kFsFat; (flags & kProbeBoot) && t <= kFsLastModule && !abort; ++t) {
      if (FsHeaderOffset(t) != o) continue;
      if (ProbeFsTypeAt(list, t, -1, abort, status, kProbeSectorBytes, buffer, kProbeSlotPrimary, position) >= 0)
        primaryFound = true;
    }
    if (abort) return;
    if ((flags & kProbeTable) && o == 0 && !primaryFound)
      TestPartitionTableSector(list.model, -1, buffer, 0, position);
  }
}

void CheckTableRecord(PartitionList& list, int32_t index, uint8_t* buffer, uint8_t& abort) {
  PartitionModel& m = list.model;
  if (index < 0 || index >= m.RecordCount()) return;
  const PartitionRecord& r = m.records[index];
  if (!PartIsExtendedContainer(r) || r.table.tableState != kCopyAbsent || r.table.copyState != kCopyAbsent) return;
  const int64_t copy = r.kind == kKindTable ? r.table.tablePosition : 0;
  const int64_t start = r.start;
  if ((copy ? copy : start) + kProbeSectorBytes > m.deviceSize) return;
  DevStatus status = kDevOk;
  if (!ReadSector(list, buffer, list.searchChangeSet, abort, status, copy ? copy : start)) return;
  if (status == kDevOk) TestPartitionTableSector(m, index, buffer, copy, start);
  PartTablePart& t = m.records[index].table;
  CopyState& state = copy ? t.copyState : t.tableState;
  if (state == kCopyAbsent) state = kCopyInvalid;
}

void ScanSectorWindow(PartitionList& list, uint8_t& abort, uint8_t* buffer, uint32_t chunkBytes, int64_t limit,
                      int64_t start) {
  PartitionModel& m = list.model;
  const uint32_t step = m.sectorSize % kProbeSectorBytes == 0 ? kProbeSectorBytes : m.sectorSize;
  if (step == 0 || chunkBytes < step) return;
  limit = std::min(limit, m.deviceSize);
  for (int64_t chunk = start; chunk < limit && !abort;) {
    const uint32_t want = uint32_t(std::min<int64_t>(chunkBytes, limit - chunk));
    uint32_t got = 0;
    const DevStatus status = PartReadWithProgress(*list.device, buffer, want, list.searchChangeSet, &got, chunk);
    if (status == kDevErrAborted) abort = 1;
    if (abort) return;
    // A short read still moves the scan on by one step.
    const uint32_t done = std::max(got - got % step, step);
    for (uint32_t k = 0; k < done && !abort; k += step) {
      const int64_t p = chunk + k;
      const DevStatus s = k + step <= got ? kDevOk : status;
      for (FsTypeCode t = kFsFat; t <= kFsLastModule && !abort; ++t) {
        if (t > kFsFat && FsModuleByType(t) == FsModuleByType(t - 1)) continue;
        ProbeFsTypeAt(list, t, -1, abort, s, step, buffer + k, kProbeSlotPrimary, p);
        if (!abort && KeepsBackupAfterStart(t))
          ProbeFsTypeAt(list, t, -1, abort, s, step, buffer + k, kProbeSlotCopy, p);
      }
      if (abort || p % m.sectorSize != 0) continue;
      if (p >= kTableCopyArea * m.sectorSize)
        TestPartitionTableSector(m, -1, buffer + k, 0, p);
      else
        TestPartitionTableSector(m, -1, buffer + k, p, 0);
    }
    chunk += done;
  }
}

}  // namespace zova
