#include "partition/fs_module.h"
#include "partition/part_types.h"
#include "partition/rebuild.h"

namespace zova {
namespace {

constexpr int64_t kCdFirstDescriptor = 16;

const VolumeEntry* EntryOf(const PartitionModel& m, const PartitionRecord& r) {
  if (!PartHasVolume(r)) return nullptr;
  const int32_t v = r.volume.volumeIndex;
  return v >= 0 && v < int32_t(m.volumes.size()) ? &m.volumes[v] : nullptr;
}

bool OpenBackup(int32_t copyChoice, CopyState primary, CopyState backup) {
  return copyChoice == 4 || (copyChoice == 0 && !CopyStateValid(primary) && CopyStateValid(backup));
}

}  // namespace

int32_t TableStyleObjectType(int32_t style) {
  switch (style) {
    case kStyleMbr:
      return kObjectPartitionTable;
    case kStyleGpt:
    case kStyleHybrid:
      return kObjectGptHeader;
    case kStyleApple:
      return kObjectAppleMap;
    default:
      return 0;
  }
}

int32_t VolumeObjectType(const PartitionList& list, const PartitionRecord& r) {
  const VolumeEntry* e = EntryOf(list.model, r);
  if (!e) return 0;
  return e->objectType ? e->objectType : kObjectDefault;
}

int32_t PartListObjectType(const PartitionList& list) {
  const PartitionModel& m = list.model;
  if (m.objectType) return m.objectType;
  if (m.style != kStyleNone) return TableStyleObjectType(m.style);
  for (const PartitionRecord& r : m.records) {
    if (r.kind == kKindDeviceRoot) continue;
    if (r.start != 0) return 0;
    return r.kind == kKindLogical ? VolumeObjectType(list, r) : 0;
  }
  return 0;
}

int32_t PartRecordObjectAt(const PartitionList& list, bool isRoot, const PartitionRecord& r, int64_t& position,
                           int32_t copyChoice) {
  const PartitionModel& m = list.model;
  if (isRoot && TableStyleObjectType(m.style)) {
    position = 0;
    return TableStyleObjectType(m.style);
  }
  if (PartIsExtendedContainer(r)) {
    if (r.start < 0 || r.start >= m.deviceSize) return 0;
    const bool useCopy = !CopyStateValid(r.table.tableState) && r.table.tablePosition != 0;
    position = useCopy ? r.table.tablePosition : r.start;
    return kObjectPartitionTable;
  }
  if (r.kind == kKindGpt) {
    const bool backup = OpenBackup(copyChoice, r.table.tableState, r.table.copyState);
    position = r.table.headerLba[backup ? 1 : 0] * m.sectorSize;
    return kObjectGptHeader;
  }
  position = r.start;
  if (r.rowClass == kRowTable) return r.kind == kKindAppleMap ? kObjectAppleMap : kObjectDefault;
  if (!PartHasVolume(r)) return kObjectDefault;
  const int32_t type = VolumeObjectType(list, r) ? VolumeObjectType(list, r) : kObjectDefault;
  const VolumeMatch& match = r.volume.match;
  if (r.kind == kKindCdTrack) {
    position = r.start + kCdFirstDescriptor * m.sectorSize;
  } else if (OpenBackup(copyChoice, match.primary, match.backup)) {
    position = match.copyPosition;
  } else {
    const VolumeEntry* e = EntryOf(m, r);
    PartFsModule* module = FsModuleByType(PartFsType(m, r));
    if (module && e && e->params) {
      std::array<int64_t, 2> locator = {};
      position = r.start + module->HeaderOffset(e->params, type, locator);
    } else {
      position = r.start + FsHeaderOffsetOf(PartFsType(m, r));
    }
  }
  return type;
}

}  // namespace zova
