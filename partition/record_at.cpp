/*
 * Searches a partition model by position and works out how far the listed records reach.
 * PartRecordAt scans the records directly, while PartComputeUsedEnd takes the largest
 * PartRecordUsedEnd and caches it in the model behind usedEndKnown.
 */
#include "partition/display_rows.h"
#include "partition/part_device.h"
#include "partition/row_text.h"

namespace zova {

// Positions are in bytes, and a size of -1 matches any size. The root or a listed record wins at
// once; otherwise the last match from a table, then the last gap, then the first match. Returns -1
// without a list or a match.
int32_t PartRecordAt(const PartDevice& device, int64_t start, int64_t size) {
  const PartitionList* list = device.partitionList;
  if (!list) return -1;
  const PartitionModel& m = list->model;
  int32_t first = -1;
  int32_t fromTable = -1;
  int32_t gap = -1;
  for (int32_t i = 0; i < m.RecordCount(); ++i) {
    const PartitionRecord& r = m.records[i];
    if (r.start != start || (size != -1 && r.size != size)) continue;
    if (i == 0 || PartIsListed(r)) return i;
    if (first < 0) first = i;
    if (PartFromTable(m, r)) fromTable = i;
    if (PartIsGap(r)) gap = i;
  }
  if (fromTable >= 0) return fromTable;
  if (gap >= 0) return gap;
  return first;
}

int64_t PartRecordUsedEnd(const PartitionModel& m, const PartitionRecord& r) {
  if (!PartIsListed(r)) return 0;
  // An extended partition with a valid table counts with its first sector alone, so its empty tail
  // does not raise the end.
  if (r.kind == kKindMainExtended && CopyStateValid(r.table.tableState) && !m.damagedStructure)
    return r.start + m.sectorSize;
  int64_t used = r.size;
  if (PartHasVolume(r)) {
    const VolumeMatch& v = r.volume.match;
    const bool trusted = CopyStateValid(v.primary) || CopyStateValid(v.backup) || r.volume.volumeIndex >= 0;
    if (v.size != 0 && v.size < r.size && trusted) used = v.size;
  }
  return r.start + used;
}

void PartComputeUsedEnd(PartitionList& list) {
  PartitionModel& m = list.model;
  if (m.usedEndKnown) return;
  PartDevice& d = *list.device;
  if (d.HasPendingChanges()) {
    // Marked known without computing, so usedEnd keeps its old value.
    if (list.readingOnDisk) m.usedEndKnown = 1;
    return;
  }
  m.usedEndKnown = 1;
  m.usedEnd = 0;
  if (d.IsComposite() || DescIsImageFile(d.Descriptor()) || DescIsDirectAtaOrCd(d.Descriptor())) return;
  for (const PartitionRecord& r : m.records) {
    const int64_t end = PartRecordUsedEnd(m, r);
    if (end > m.usedEnd) m.usedEnd = end;
  }
}

}  // namespace zova
