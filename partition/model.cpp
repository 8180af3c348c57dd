#include "partition/model.h"

namespace zova {

bool PartIsMbrEntry(const PartitionRecord& r) { return r.entry.isTableEntry && r.entry.source == kSourceMbr; }
bool PartIsGptEntry(const PartitionRecord& r) { return r.entry.isTableEntry && r.entry.source == kSourceGpt; }

bool PartHasVolume(const PartitionRecord& r) {
  return r.rowClass == kRowVolume && r.kind != kKindDeviceRoot && !PartIsGap(r);
}

int32_t PartEntryGroup(const PartitionRecord& r) { return r.entry.isTableEntry ? r.entry.group : -1; }

bool PartIsListed(const PartitionRecord& r) {
  if (r.kind == kKindCdTrack || r.kind == kKindLogical) return true;
  return PartEntryGroup(r) >= 0;
}

bool PartEntryFieldError(const PartitionRecord& r, bool askStart) {
  if (!r.entry.isTableEntry) return false;
  return askStart ? r.entry.startError : r.entry.endError;
}

int64_t PartVolumeExtent(const PartitionRecord& r, uint8_t line) {
  if (line < kLineBoot) return r.size;
  if (PartIsExtendedContainer(r)) return 0;
  if (PartHasVolume(r)) return r.volume.match.size;
  return r.size;
}

FsTypeCode PartFsType(const PartitionModel& m, const PartitionRecord& r) {
  if (!PartHasVolume(r)) return kFsRaw;
  const int32_t v = r.volume.volumeIndex;
  if (v >= 0 && v < int32_t(m.volumes.size())) return m.volumes[v].match.fsType;
  if (r.volume.match.fsType != kFsRaw) return r.volume.match.fsType;
  if (r.entry.isTableEntry) return r.entry.fsClass;
  return kFsRaw;
}

void PartMarkEntryError(PartitionModel& m, int32_t index, bool startBad, bool endBad, bool toParent) {
  if (index < 0 || index >= m.RecordCount()) return;
  PartitionRecord& r = m.records[index];
  if (!r.entry.isTableEntry) return;
  if (startBad) r.entry.startError = 1;
  if (endBad) r.entry.endError = 1;
  r.entry.entryError = 1;
  const int32_t parent = r.entry.parent;
  const int32_t slot = r.entry.slot;
  if (!toParent || parent < 0 || slot < 0 || parent >= m.RecordCount()) return;
  PartitionRecord& p = m.records[parent];
  if (PartIsExtendedContainer(p)) {
    if (slot >= kMbrSlots) return;
    if (startBad) p.table.slotErrorBits |= uint8_t(1 << slot);
    if (endBad) p.table.slotErrorBits |= uint8_t(1 << (kMbrSlots + slot));
  }
  if (p.rowClass == kRowTable) p.table.tableErrors = 1;
}

namespace {

int32_t VolumeIndexIn(const std::vector<PartitionRecord>& records, int32_t index) {
  if (index < 0 || index >= int32_t(records.size()) || !PartHasVolume(records[index])) return -1;
  return records[index].volume.volumeIndex;
}

}  // namespace

int32_t PartVolumeIndexOf(const PartitionModel& m, int32_t index) { return VolumeIndexIn(m.records, index); }
int32_t PartWorkVolumeIndexOf(const PartitionModel& m, int32_t index) { return VolumeIndexIn(m.work, index); }

int32_t PartRecordOfVolume(const PartitionModel& m, int32_t volume) {
  if (volume < 0) return -1;
  for (int32_t i = 0; i < m.RecordCount(); ++i)
    if (PartHasVolume(m.records[i]) && m.records[i].volume.volumeIndex == volume) return i;
  return -1;
}

int32_t PartParentTableRow(const PartitionModel& m, int32_t index) {
  if (index <= 0 || index >= m.RecordCount()) return 0;
  const int32_t depth = m.records[index].depth;
  for (int32_t i = index; i >= 1; --i)
    if (m.records[i].rowClass == kRowTable && m.records[i].depth == depth - 1) return i;
  return 0;
}

int32_t PartDisplayRowFind(const PartitionModel& m, int32_t index, uint8_t lineFlags) {
  int32_t first = -1;
  for (int32_t i = 0; i < int32_t(m.rows.size()); ++i) {
    if (m.rows[i].record != index) continue;
    if (m.rows[i].lineFlags == lineFlags) return i;
    if (first < 0) first = i;
  }
  return first;
}

int32_t PartDisplayRowForVolume(const PartitionModel& m, int32_t index, uint8_t lineFlags, int32_t volume) {
  if (index < 0) return -1;
  if (volume >= 0) {
    for (int32_t i = 0; i < int32_t(m.work.size()); ++i) {
      if (PartHasVolume(m.work[i]) && m.work[i].volume.volumeIndex == volume) {
        const int32_t row = PartDisplayRowFind(m, i, lineFlags);
        if (row >= 0) return row;
        break;
      }
    }
  }
  return PartDisplayRowFind(m, index, lineFlags);
}

int32_t PartTreePosition(const PartitionModel& m, int32_t index) {
  const int32_t last = m.treeHint.last;
  if (last >= 0 && last < int32_t(m.treeOrder.size()) && m.treeOrder[size_t(last)] == index) return last;
  for (int32_t k = 0; k < int32_t(m.treeOrder.size()); ++k)
    if (m.treeOrder[k] == index) return k;
  return -1;
}

int32_t PartCreateRoot(PartitionModel& m, bool partitioned) {
  if (!m.records.empty() || m.sectorSize == 0) return 0;
  constexpr size_t kInitialRecords = 64;
  try {
    m.records.reserve(kInitialRecords);
    m.treeOrder.reserve(kInitialRecords);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  PartitionRecord root;
  root.start = 0;
  root.size = m.deviceSize;
  root.depth = 0;
  root.kind = partitioned ? kKindTable : kKindDeviceRoot;
  root.rowClass = partitioned ? kRowTable : kRowVolume;
  root.table.tableSectorSize = m.sectorSize;
  m.records.push_back(root);
  m.treeOrder.push_back(0);
  return 0;
}

}  // namespace zova
