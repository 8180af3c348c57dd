/*
 * Carries results of an earlier, deeper search over into the current list and gives records to
 * volumes that are known but not yet shown. ReuseDeeperResults walks the work list and routes each
 * old record by its kind: flags for a GPT, ReuseTable for an extended container, ReuseVolume for a
 * volume. AddVolumeEntryRecord works on one entry of the model's volume list. Both volume paths
 * reset the copy ratings to absent before they hand the match on.
 */
#include "partition/insert.h"
#include "partition/probe.h"
#include "partition/search.h"
#include "partition/search_run.h"
#include "partition/volume_match.h"
#include "partition/volume_merge.h"

namespace zova {

namespace {

bool AnyValid(CopyState a, CopyState b) { return CopyStateValid(a) || CopyStateValid(b); }

// A record shows the entry, or (when asked) the same volume as match.
bool VolumeEntryRepresented(const PartitionModel& m, int32_t entry, bool sameVolume, const VolumeMatch& match) {
  // Identity by index is tested before the comparison of the volumes, and records without a volume
  // count for neither.
  for (const PartitionRecord& r : m.records) {
    if (!PartHasVolume(r)) continue;
    if (r.volume.volumeIndex == entry) return true;
    if (sameVolume && PartMatchesVolume(m, r, match)) return true;
  }
  return false;
}

void ReuseTable(PartitionModel& m, const PartitionRecord& old) {
  const PartTablePart& t = old.table;
  // A copy rating counts only together with a position; position 0 means no copy is known.
  const bool copyKnown = t.copyState != kCopyInvalid && t.tablePosition != 0;
  if (t.tableState == kCopyInvalid && !copyKnown) return;
  const int32_t ss = int32_t(m.sectorSize);
  // The lookup uses the same key as the insertion below, so a table already listed is not added
  // twice.
  if (PartFindByKindArgs(m, kKindTable, kFsRaw, ss, kCopyAbsent, kCopyAbsent, old.start, 0, t.tablePosition) >= 0)
    return;
  PartAddFoundArgs(m, kKindTable, ss, kCopyAbsent, kCopyAbsent, old.start, 0, t.tablePosition);
}

void ReuseVolume(PartitionModel& m, const PartitionRecord& old) {
  const VolumeMatch& om = old.volume.match;
  // Volumes that have an entry in the volume list are left out here, as are those with no valid
  // copy.
  if (old.volume.volumeIndex >= 0 || !AnyValid(om.primary, om.backup)) return;
  if (m.requestedMode < kSearchExtended && old.volume.creationKind == kKindOther) return;
  VolumeMatch match = om;
  match.primary = match.backup = kCopyAbsent;
  const int32_t x = PartAddFound(m, kKindOther, match, -1, false);
  if (x < 0) return;
  // Taken only after PartAddFound, because adding a record can move the array.
  PartitionRecord& r = m.records[x];
  if (r.volume.creationKind == kKindOther && old.volume.creationKind != kKindOther)
    r.volume.creationKind = old.volume.creationKind;
  VolumeMatch& rm = r.volume.match;
  // Old facts fill in only a record that has no valid copy and no volume entry of its own.
  if (om.fsType == kFsClassOther || AnyValid(rm.primary, rm.backup) || r.volume.volumeIndex >= 0) return;
  rm.fsType = om.fsType;
  // A zero in the old match means unknown and must not overwrite what the record holds.
  if (om.sectorSize != 0) rm.sectorSize = om.sectorSize;
  if (om.size != 0) rm.size = om.size;
  if (om.copyPosition != 0) rm.copyPosition = om.copyPosition;
}

}  // namespace

void ReuseDeeperResults(SearchRun& run) {
  PartitionModel& m = run.list.model;
  // A copy, since the loop adds to the model while it walks.
  const std::vector<PartitionRecord> old = m.work;
  for (const PartitionRecord& r : old) {
    if (r.kind == kKindGpt) {
      if (CopyStateValid(r.table.tableState)) m.validBootSeen = 1;
      if (CopyStateValid(r.table.copyState)) m.validCopySeen = 1;
    } else if (PartIsExtendedContainer(r)) {
      ReuseTable(m, r);
    } else if (PartHasVolume(r)) {
      ReuseVolume(m, r);
    }
  }
}

void AddVolumeEntryRecord(SearchRun& run, int32_t entry) {
  PartitionList& list = run.list;
  PartitionModel& m = list.model;
  if (PartRecordOfVolume(m, entry) >= 0) return;
  const VolumeEntry& e = m.volumes[entry];
  if (AnyValid(e.match.primary, e.match.backup)) return;
  MergeRequest q;
  q.match = e.match;
  q.match.primary = q.match.backup = kCopyAbsent;
  // The current volume is matched by index alone; other entries also count as shown when a record
  // matches their volume.
  if (VolumeEntryRepresented(m, entry, entry != m.currentVolume, q.match)) return;
  q.params = e.params;
  q.paramsSize = e.paramsSize;
  q.volumeHint = entry;
  const int32_t x = PartMergeVolume(*list.device, q, run.abort);
  if (x < 0 || run.abort || m.requestedMode < kSearchExtended) return;
  ProbeRequest p;
  // A negative sector size becomes 0 here instead of a huge unsigned unit.
  p.unit = uint32_t(q.match.sectorSize > 0 ? q.match.sectorSize : 0);
  p.record = x;
  p.flags = kProbeBoot;
  p.second = q.match.copyPosition;
  p.hint = PartFsType(m, m.records[x]);
  p.position = q.match.start;
  ProbePosition(list, run.buffer.data(), run.abort, p);
}

}  // namespace zova
