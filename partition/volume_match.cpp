/*
 * Compares a volume reading with the records and volume entries of a model and folds in what it
 * adds. PartMergeMatch tests one record and merges on the way; PartFindByKind and PartFindForMatch
 * run it over the tree order, so a search can change records it does not return. Entries are
 * looked up by VolumeEntryFind, through the file system module when there are parameters, and
 * VolumeEntryMergeStates then raises their states.
 */
#include "partition/volume_match.h"

#include "partition/fs_module.h"
#include "partition/part_types.h"

namespace zova {
namespace {

const VolumeEntry* EntryOf(const PartitionModel& m, int32_t index) {
  return index >= 0 && index < int32_t(m.volumes.size()) ? &m.volumes[index] : nullptr;
}

bool AnyValid(CopyState a, CopyState b) { return CopyStateValid(a) || CopyStateValid(b); }

// The merge step of PartMergeMatch.
void MergeInto(PartitionRecord& r, const VolumeMatch& m) {
  VolumeMatch& rm = r.volume.match;
  const bool mValid = AnyValid(m.primary, m.backup);
  // The size is settled before the states, since its test needs the record's old ones: with size
  // 1000 and no valid copy, a valid reading of 800 wins, but after the state merge the record
  // could look valid and keep 1000.
  if (mValid && (rm.size == 0 || !AnyValid(rm.primary, rm.backup))) rm.size = m.size;
  // A state moves only out of kCopyAbsent or from kCopyValidSecond to kCopyValid; a kCopyInvalid
  // stays.
  if (rm.primary == kCopyAbsent || (rm.primary == kCopyValidSecond && m.primary == kCopyValid)) rm.primary = m.primary;
  if (rm.backup == kCopyAbsent || (rm.backup == kCopyValidSecond && m.backup == kCopyValid)) rm.backup = m.backup;
  if (m.copyPosition != 0 && (rm.copyPosition == 0 || (!CopyStateStrict(rm.backup) && CopyStateStrict(m.backup))))
    rm.copyPosition = m.copyPosition;
  if (mValid) {
    if (m.fsType != kFsClassOther) rm.fsType = m.fsType;
    if (rm.sectorSize == 0) rm.sectorSize = m.sectorSize;
  }
}

}  // namespace

bool PartAcceptsFsType(const PartitionModel& m, const PartitionRecord& r, FsTypeCode type) {
  if (r.kind == kKindAppleEntry && PartHasVolume(r) && type != kFsRaw) return true;
  return FsTypesCompatible(PartFsType(m, r), type);
}

bool PartSizeFits(const PartitionRecord& r, int64_t size) {
  if (!PartHasVolume(r)) return false;
  const VolumeMatch& rm = r.volume.match;
  // With no volume known yet, the partition is only an upper bound: a record of 1000 takes a
  // reading of 800. Once a copy is valid or an entry is tied, the sizes must be equal, unless one
  // is 0.
  if (!AnyValid(rm.primary, rm.backup) && r.volume.volumeIndex < 0) return SizeNotBelow(r.size, size);
  return SizesMatch(rm.size, size);
}

bool PartMatchesVolume(const PartitionModel& m, const PartitionRecord& r, const VolumeMatch& match) {
  if (!PartHasVolume(r)) return false;
  const VolumeEntry* e = EntryOf(m, r.volume.volumeIndex);
  // A record tied to an entry with parameters refuses here a reading that shows either copy.
  if (e && e->params && (match.primary != kCopyAbsent || match.backup != kCopyAbsent)) return false;
  if (r.start != match.start) return false;
  if (!PartAcceptsFsType(m, r, match.fsType)) return false;
  const VolumeMatch& rm = r.volume.match;
  if (match.sectorSize != 0 && AnyValid(rm.primary, rm.backup) && rm.sectorSize != 0 &&
      rm.sectorSize != match.sectorSize)
    return false;
  return CopyStateCompatible(rm.primary, match.primary) && CopyStateCompatible(rm.backup, match.backup);
}

bool VolumeEntryMatches(const VolumeEntry& e, const VolumeMatch& match, bool compareSizes) {
  if (e.match.start != match.start) return false;
  if (e.params && (match.primary != kCopyAbsent || match.backup != kCopyAbsent)) return false;
  if (e.match.fsType != match.fsType) return false;
  if (!CopyStateCompatible(e.match.primary, match.primary) || !CopyStateCompatible(e.match.backup, match.backup))
    return false;
  return !compareSizes || SizesMatch(match.size, e.match.size);
}

bool VolumeEntryMatchAt(const PartitionModel& m, int32_t entry, const VolumeMatch& match, CopyState v1, CopyState v2,
                        const void* params) {
  const VolumeEntry* e = EntryOf(m, entry);
  if (!e) return false;
  if (!params) return !e->params && VolumeEntryMatches(*e, match, true);
  if (e->params == params) return true;
  if (match.fsType == kFsRaw || match.fsType != e->match.fsType || !e->params) return false;
  if (!CopyStateCompatible(e->verified1, v1) || !CopyStateCompatible(e->verified2, v2)) return false;
  const VolumeMatch& em = e->match;
  // Valid on one side and invalid on the other is a contradiction; valid against absent passes
  // here.
  if ((CopyStateValid(em.primary) && match.primary == kCopyInvalid) ||
      (CopyStateValid(em.backup) && match.backup == kCopyInvalid) ||
      (CopyStateValid(match.primary) && em.primary == kCopyInvalid) ||
      (CopyStateValid(match.backup) && em.backup == kCopyInvalid))
    return false;
  PartFsModule* module = FsModuleByType(match.fsType);
  if (!module) return false;
  // The module has the last word, as start and size are not compared on this path. The entry's
  // block goes second when the entry has a valid copy and first when it has none.
  if (AnyValid(em.primary, em.backup))
    return module->MergeParams(params, e->params, AnyValid(match.primary, match.backup));
  return module->MergeParams(e->params, params, false);
}

int32_t VolumeEntryFindByParams(const PartitionModel& m, const VolumeMatch& match, const void* params, CopyState v1,
                                CopyState v2) {
  if (!params) return -1;
  const int32_t n = int32_t(m.volumes.size());
  // Identity is tried over all entries first, so that an earlier entry which the module would
  // accept cannot win over the one that owns this block.
  for (int32_t i = 0; i < n; ++i)
    if (m.volumes[i].params == params) return i;
  if (match.fsType == kFsRaw) return -1;
  for (int32_t i = 0; i < n; ++i)
    if (VolumeEntryMatchAt(m, i, match, v1, v2, params)) return i;
  return -1;
}

int32_t VolumeEntryFind(const PartitionModel& m, const VolumeMatch& match, CopyState v1, CopyState v2,
                        const void* params) {
  if (params) return VolumeEntryFindByParams(m, match, params, v1, v2);
  for (int32_t i = 0; i < int32_t(m.volumes.size()); ++i)
    if (VolumeEntryMatchAt(m, i, match, v1, v2, nullptr)) return i;
  return -1;
}

// The start must be equal, then the kind picks the branch: table rows only fill absent states,
// kKindOther goes on to the volume tests. False does not mean untouched, since the last step can
// mark the record.
bool PartMergeMatch(PartitionModel& m, int32_t index, bool skipEntries, const VolumeMatch& match, int32_t kind) {
  PartitionRecord& r = m.records[index];
  if (r.start != match.start) return false;
  PartTablePart& t = r.table;
  const bool statesFit =
      CopyStateCompatible(t.tableState, match.primary) && CopyStateCompatible(t.copyState, match.backup);
  if (kind == kKindTable && PartIsExtendedContainer(r) && statesFit && t.tablePosition == match.copyPosition) {
    if (t.tableState == kCopyAbsent) t.tableState = match.primary;
    return true;
  }
  if (r.rowClass == kRowTable && r.kind == kind && statesFit) {
    if (t.tableState == kCopyAbsent) t.tableState = match.primary;
    if (t.copyState == kCopyAbsent) t.copyState = match.backup;
    return true;
  }
  // With skipEntries a record that has an entry is passed over. A record that no table lists must
  // have exactly the reading's size, with no allowance for 0.
  if (kind != kKindOther || !PartHasVolume(r) || (skipEntries && r.volume.volumeIndex >= 0) ||
      !PartMatchesVolume(m, r, match) || !(PartIsListed(r) || r.size == match.size))
    return false;
  VolumeMatch& rm = r.volume.match;
  if (PartSizeFits(r, match.size)) {
    MergeInto(r, match);
    return true;
  }
  // A valid primary outranks the size known from the backup alone, if it fits the partition:
  // partition 2000, backup size 900 and primary size 1000 give 1000. The old backup becomes
  // kCopyCorrected, unless the reading brings a valid one; then the position is cleared so that
  // MergeInto can take the new one.
  if (CopyStateValid(match.primary) && rm.primary == kCopyAbsent && CopyStateValid(rm.backup) &&
      SizeNotBelow(r.size, match.size)) {
    rm.size = match.size;
    if (CopyStateValid(match.backup)) {
      rm.copyPosition = 0;
    } else {
      rm.backup = kCopyCorrected;
    }
    MergeInto(r, match);
    return true;
  }
  if (CopyStateValid(match.primary) && !CopyStateValid(rm.primary)) {
    rm.primary = kCopyInvalid;
    if (PartIsListed(r)) PartMarkEntryError(m, index, false, true, false);
  }
  return false;
}

int32_t PartFindByKind(PartitionModel& m, int32_t kind, const VolumeMatch& match, bool skipEntries) {
  const bool matchValid = AnyValid(match.primary, match.backup);
  int32_t answer = -1;
  // For kKindOther with a valid copy the loop runs on after a hit, so that each matching record
  // gets the merge; the first listed one is the answer. Hits 4 (unlisted), 7 and 9 (both listed)
  // give 7.
  for (size_t k = 0; k < m.treeOrder.size(); ++k) {
    const int32_t i = m.treeOrder[k];
    if (!PartMergeMatch(m, i, skipEntries, match, kind)) continue;
    if (kind != kKindOther) return i;
    if (answer < 0) {
      answer = i;
      if (!matchValid) return answer;
    } else if (!PartIsListed(m.records[answer]) && PartIsListed(m.records[i])) {
      answer = i;
    }
  }
  return answer;
}

int32_t PartFindByKindArgs(PartitionModel& m, int32_t kind, FsTypeCode fsType, int32_t sectorSize, CopyState primary,
                           CopyState backup, int64_t start, int64_t size, int64_t copyPosition) {
  VolumeMatch match;
  match.fsType = fsType;
  match.sectorSize = sectorSize;
  match.primary = primary;
  match.backup = backup;
  match.start = start;
  match.size = size;
  match.copyPosition = copyPosition;
  return PartFindByKind(m, kind, match, false);
}

int32_t PartFindForMatch(PartitionModel& m, const VolumeMatch& match, bool alsoByCopyPosition) {
  for (size_t k = 0; k < m.treeOrder.size(); ++k) {
    const int32_t i = m.treeOrder[k];
    bool qualifies = PartMergeMatch(m, i, false, match, kKindOther);
    const PartitionRecord& r = m.records[i];
    if (!qualifies && alsoByCopyPosition)
      qualifies =
          PartHasVolume(r) && r.volume.match.copyPosition == match.copyPosition && PartMatchesVolume(m, r, match);
    if (!qualifies || !PartHasVolume(r)) continue;
    const VolumeMatch& rm = r.volume.match;
    if (r.entry.isTableEntry) return i;
    // These are the states after PartMergeMatch has merged the reading, so a valid primary in the
    // reading can itself make the record count.
    if (CopyStateValid(rm.primary) && (!alsoByCopyPosition || CopyStateValid(rm.backup))) return i;
    const VolumeEntry* e = EntryOf(m, r.volume.volumeIndex);
    if (e && AnyValid(e->verified1, e->verified2)) return i;
  }
  return -1;
}

void VolumeEntryMergeStates(VolumeEntry& e, const VolumeMatch& match, CopyState v1, CopyState v2) {
  if (v1 != kCopyAbsent) e.verified1 = v1;
  if (v2 != kCopyAbsent) e.verified2 = v2;
  PartFsModule* module = FsModuleByType(e.match.fsType);
  if (!module) return;
  // The size goes first because its test needs the old states; a backup brings its size only when
  // it is better than both known copies. Each change is also written into the parameter block,
  // with one flag per call naming the field.
  if (CopyStateBetter(match.primary, e.match.primary) ||
      (CopyStateBetter(match.backup, e.match.primary) && CopyStateBetter(match.backup, e.match.backup))) {
    e.match.size = match.size;
    if (e.params) module->SetParam(e.params, true, false, false, match.size, kCopyAbsent);
  }
  if (CopyStateBetter(match.primary, e.match.primary)) {
    e.match.primary = match.primary;
    if (e.params) module->SetParam(e.params, false, true, false, match.start, match.primary);
  }
  if (CopyStateBetter(match.backup, e.match.backup)) {
    e.match.backup = match.backup;
    e.match.copyPosition = match.copyPosition;
    if (e.params) module->SetParam(e.params, false, false, true, match.copyPosition, match.backup);
  }
}

}  // namespace zova
