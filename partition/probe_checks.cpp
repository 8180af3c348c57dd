/*
 * Answers questions about records already in the model: whether a backup boot record can be
 * tested, whether a module can recognise the volume, whether it is confirmed, and whether another
 * record shows the same one. These checks read the record's own volume part and, through its
 * volumeIndex, the model's volume entry with the module's parameters. PromoteFoundVolume is the
 * one function here that changes records.
 */
#include "partition/fs_module.h"
#include "partition/part_device.h"
#include "partition/part_types.h"
#include "partition/probe.h"

namespace zova {
namespace {

// A registered file system may fill a partition of the class.
bool Fits(FsTypeCode fsClass) {
  for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t)
    if (FsClassAccepts(fsClass, t)) return true;
  return false;
}

// Null when the record's index is negative or past the end, so callers must test it. The pointer
// leads into m.volumes and should not be kept while volumes are added.
const VolumeEntry* EntryOf(const PartitionModel& m, const PartitionRecord& r) {
  const int32_t v = r.volume.volumeIndex;
  return v >= 0 && v < int32_t(m.volumes.size()) ? &m.volumes[v] : nullptr;
}

bool AnyValid(CopyState a, CopyState b) { return CopyStateValid(a) || CopyStateValid(b); }

}  // namespace

bool BackupCheckApplies(const PartitionModel& m, const PartitionRecord& r) {
  if (!PartHasVolume(r)) return false;
  const FsTypeCode type = PartFsType(m, r);
  // This class covers more than one file system and so has no single module to ask; one registered
  // type that fits is enough.
  if (type == kFsClassNtfsMbr) return Fits(type);
  PartFsModule* module = FsModuleByType(type);
  if (!module) return false;
  const FsTypeCode mbrClass = PartIsMbrEntry(r) ? r.entry.fsClass : kFsRaw;
  const VolumeEntry* e = EntryOf(m, r);
  return module->HasBackupRecord(mbrClass, e ? e->params : nullptr);
}

bool RecogniserExists(const PartitionModel& m, const PartitionRecord& r) {
  const FsTypeCode type = PartFsType(m, r);
  if (FsIsModuleType(type)) return FsModuleByType(type) != nullptr;
  if (type == kFsClassFat16Mbr || type == kFsClassNtfsMbr) return Fits(type);
  return false;
}

bool PartVolumeConfirmed(const PartitionModel& m, const PartitionRecord& r) {
  if (!PartHasVolume(r)) return false;
  const VolumeMatch& v = r.volume.match;
  if (CopyStateValid(v.primary) && CopyStateValid(v.backup)) return true;
  const VolumeEntry* e = EntryOf(m, r);
  return e && AnyValid(e->verified1, e->verified2);
}

int32_t FindSameVolume(const PartitionModel& m, int32_t index, bool requireValidCopy) {
  if (index < 0 || index >= m.RecordCount()) return -1;
  const PartitionRecord& r = m.records[index];
  if (r.kind == kKindCdTrack || PartIsListed(r) || !PartHasVolume(r)) return -1;
  const VolumeEntry* mine = EntryOf(m, r);
  const FsTypeCode type = PartFsType(m, r);
  PartFsModule* module = FsModuleByType(type);
  // A volume already confirmed is not searched for a twin.
  if (!mine || !module || PartVolumeConfirmed(m, r)) return -1;
  for (int32_t i : m.treeOrder) {
    if (i == index) continue;
    const PartitionRecord& o = m.records[i];
    const VolumeEntry* other = EntryOf(m, o);
    // Two records that share one volume entry do not count as a match; the entry must be a
    // different one of the same type.
    if (!PartHasVolume(o) || !other || other == mine || PartFsType(m, o) != type) continue;
    if (requireValidCopy && !AnyValid(other->match.primary, other->match.backup)) continue;
    if (module->SameVolume(mine->params, other->params)) return i;
  }
  return -1;
}

void PromoteFoundVolume(PartitionList& list, int32_t index, bool throughContainer) {
  PartitionModel& m = list.model;
  if (index < 0 || index >= m.RecordCount()) return;
  PartitionRecord& r = m.records[index];
  if (!PartHasVolume(r) || r.start != 0 || !CopyStateValid(r.volume.match.primary)) return;
  const VolumeEntry* e = EntryOf(m, r);
  PartFsModule* module = e ? FsModuleByType(e->match.fsType) : nullptr;
  const void* params = e ? e->params : nullptr;
  // Only a record of kind other is promoted. Without a module or parameters there is nothing to
  // ask, and the usability check is passed over.
  if ((!module || !params || module->IsUsable(params, throughContainer)) && r.kind == kKindOther) {
    r.kind = kKindLogical;
    r.depth = 1;
    PartPlacementChanged(m);
  }
  PartDevice& d = *list.device;
  if (!module || !module->isContainer) {
    if (!r.volume.driveLetter && !d.IsComposite() && d.Descriptor().isLogicalVolume)
      r.volume.driveLetter = d.Descriptor().driveLetter;
    return;
  }
  // Entries inside a container go through the same checks, so only those that also start at 0 with
  // a valid primary are changed.
  for (int32_t i = 0; i < m.RecordCount(); ++i)
    if (i != index && m.records[i].entry.isTableEntry && m.records[i].entry.parent == index)
      PromoteFoundVolume(list, i, true);
}

}  // namespace zova
