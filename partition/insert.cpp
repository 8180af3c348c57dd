/*
 * Adds records to the partition model: each record is appended to the array and its index inserted
 * into the tree order, so stored indices stay valid while rows move. Entries whose parent has a
 * group, and gaps with a parent, go under an anchor row; the rest are placed by start offset
 * alone. Hints kept per depth in the model shorten the anchored walk and are dropped when an
 * insertion shifts the rows they describe. An append can move the array, so record references are
 * fetched again after it.
 */
#include "partition/insert.h"

#include "partition/fs_module.h"
#include "partition/mbr.h"
#include "partition/part_types.h"
#include "partition/volume_match.h"

namespace zova {
namespace {

constexpr int32_t kFoundDepth = 4;
constexpr int32_t kUnplacedDepth = 3;
constexpr uint8_t kBootActive = 0x80;
constexpr uint32_t kWholeDiskCount = 0xFFFFFFFF;

bool ParentIsContainerVolume(const PartitionModel& m, const PartitionRecord& p) {
  if (!PartHasVolume(p)) return false;
  const PartFsModule* module = FsModuleByType(PartFsType(m, p));
  return module && module->isContainer;
}

// Below the anchor: past deeper rows and rows of equal depth that start at
// or before `start`. Siblings stay in start order, so after a placement
// under the same anchor at or before start the walk goes on behind the
// record placed then.
int32_t ChildPosition(const PartitionModel& m, int32_t anchor, int32_t depth, int64_t start) {
  // With children of the anchor at starts 100 and 300, a new start of 200 passes the first, stops
  // at the second and lands between them. The hint saves walking over siblings again when entries
  // arrive in rising start order.
  int32_t k = PartTreePosition(m, anchor) + 1;
  if (depth >= 0 && depth < kHintDepths) {
    const PartPlacement& h = m.treeHint.byDepth[depth];
    if (h.anchor == anchor && h.start <= start && h.placed >= k) k = h.placed + 1;
  }
  const int32_t n = int32_t(m.treeOrder.size());
  while (k < n) {
    const PartitionRecord& r = m.records[m.treeOrder[k]];
    // A shallower row ends the anchor's subtree. An equal start does not stop the walk, so
    // duplicates stay in the order they were added.
    if (r.depth < depth || (r.depth == depth && r.start > start)) break;
    ++k;
  }
  return k;
}

// Appends a zeroed record at a tree position; its index, or -1 when memory ran out.
int32_t AppendAt(PartitionModel& m, int32_t position) {
  // Both arrays are checked for room before either changes, so a failure leaves no record without
  // a tree row.
  if (!PartGrow(m.records) || !PartGrow(m.treeOrder)) return -1;
  const int32_t index = m.RecordCount();
  m.records.emplace_back();
  m.treeOrder.insert(m.treeOrder.begin() + position, index);
  // A placement whose passed rows moved no longer holds.
  for (PartPlacement& p : m.treeHint.byDepth)
    if (position <= p.placed) p.anchor = -1;
  m.treeHint.last = position;
  return index;
}

// A zeroed record placed under the anchor (ChildPosition).
int32_t AppendChild(PartitionModel& m, int32_t anchor, int32_t depth, int64_t start) {
  const int32_t position = ChildPosition(m, anchor, depth, start);
  const int32_t index = AppendAt(m, position);
  // Stored after AppendAt, which would otherwise drop this hint at once, since its position equals
  // the one just inserted.
  if (index >= 0 && depth >= 0 && depth < kHintDepths) m.treeHint.byDepth[depth] = {anchor, start, position};
  return index;
}

// Resets the whole table part, so table states and positions must be filled in after this call.
void MakeTableRow(PartitionModel& m, PartitionRecord& r) {
  r.rowClass = kRowTable;
  r.table = PartTablePart{};
  r.table.tableSectorSize = m.sectorSize;
}

void MakeVolumeRow(PartitionRecord& r, FsTypeCode fsType, int32_t kind) {
  r.volume = PartVolumePart{};
  r.volume.match.fsType = fsType;
  r.volume.creationKind = kind;
}

// The order of the tests decides. A link type in the MBR has depth 1 but is a table, not a
// primary, because the link test comes before the depth test.
int32_t EntryKind(const PartitionModel& m, const PartitionRecord& parent, int32_t parentIndex, int32_t slot,
                  bool fromTable, int32_t type, int32_t group, int32_t depth, bool inContainer) {
  if (fromTable) {
    if (type == kTypeGptHeaderRow) return kKindGpt;
    if (MbrTypeIsLink(type)) return kKindTable;
    if (group == -1) return kKindOther;
    if (depth == 1) return kKindPrimary;
    if (group == m.mainExtended) return kKindLogical;
    return kKindOther;
  }
  if (slot < 0 && parentIndex == 0 && type == kTypeGptHeaderRow) return kKindGpt;
  if (group < 0) return kKindOther;
  if (inContainer) return kKindContained;
  if (parent.kind == kKindAppleMap) return kKindAppleEntry;
  return kKindGptEntry;
}

}  // namespace

// An entry is accepted in one of three ways: as a GPT header row without a slot, as a numbered
// slot of a fitting table, or under a volume whose file system module is a container. Nothing in
// the model changes before that is settled.
int32_t PartInsertEntry(PartitionModel& m, int32_t parent, int32_t slot, bool fromTable, uint8_t bootIndicator,
                        int32_t type, FsTypeCode fsClass, int64_t start, int64_t size) {
  if (parent < 0 || parent >= m.RecordCount()) return -1;
  const PartitionRecord p = m.records[parent];  // a copy: the array may move below
  bool accepted = false;
  if (slot < 0 && !fromTable && type == kTypeGptHeaderRow) {
    accepted = true;
  } else if (slot >= 0) {
    accepted =
        fromTable ? slot < kMbrSlots && PartIsExtendedContainer(p) : p.kind == kKindGpt || p.kind == kKindAppleMap;
  }
  const bool inContainer = !accepted && ParentIsContainerVolume(m, p);
  if (!accepted && !inContainer) return -1;

  // The root counts as group 0. A parent with group -1 belongs to no table tree, so its entries
  // are placed by start alone at depth 4.
  const int32_t g = parent == 0 ? 0 : PartEntryGroup(p);
  int32_t depth = kFoundDepth;
  int32_t index;
  if (g == -1) {
    int32_t position;
    PartFindInsertPos(m, position, start);
    index = AppendAt(m, position);
  } else {
    int32_t anchor = parent;
    if (parent == 0) {
      depth = 1;
    } else if (fromTable && MbrTypeIsLink(type)) {
      depth = 2;
      // Links of a chain are siblings under the group's first-level record. A link read from an
      // EBR at depth 2 is anchored at g and also gets depth 2, while the logical disk of that EBR
      // goes below it at depth 3.
      if (p.depth != 1) anchor = g;
    } else if (p.entry.isTableEntry) {
      depth = p.depth + 1;
    } else {
      depth = kUnplacedDepth;
    }
    index = AppendChild(m, anchor, depth, start);
  }
  if (index < 0) return -1;
  // A depth 1 record starts a group of its own, named by its own index, which is why the group is
  // known only after the append.
  const int32_t group = g == -1 ? -1 : depth == 1 ? index : g;
  const int32_t kind = EntryKind(m, p, parent, slot, fromTable, type, group, depth, inContainer);

  PartitionRecord& r = m.records[index];
  r.kind = kind;
  r.start = start;
  r.size = size;
  r.depth = depth;
  PartTableEntry& e = r.entry;
  e.isTableEntry = 1;
  e.group = group;
  e.parent = parent;
  e.slot = slot;
  e.fsClass = fsClass;
  e.entryError = slot < 0;
  if (fromTable) {
    // With 16-byte entries from byte 446, slot 2 of a table at offset 0 lies at 446 + 32 = 478.
    e.entryPosition = p.start + kMbrTableOffset + int64_t(kMbrEntryBytes) * slot;
    e.source = kSourceMbr;
    // Holds the absolute start in sectors, not the relative number that an EBR stores.
    e.raw.mbr.startLba = m.sectorSize ? start / m.sectorSize : 0;
    e.raw.mbr.type = uint8_t(type);
    e.raw.mbr.bootIndicator = bootIndicator;
    e.raw.mbr.sectorCount = uint32_t(m.sectorSize ? size / m.sectorSize : 0);
    e.active = kind == kKindPrimary && (bootIndicator & kBootActive);
    if (fsClass == kFsRaw) e.fsClass = PartTypeFsClass(uint8_t(type));
  } else if (slot >= 0 && p.kind == kKindAppleMap) {
    e.entryPosition = p.start + int64_t(slot) * m.sectorSize;
    e.source = kSourceApple;
  } else if (slot >= 0 && p.kind == kKindGpt) {
    // The array position is in sectors but the entry size is in bytes: LBA 2 with 512-byte sectors
    // and 128-byte entries puts slot 5 at 1024 + 640 = 1664.
    e.entryPosition = int64_t(m.sectorSize) * p.table.entryArrayLba + int64_t(slot) * p.table.entrySize;
    e.source = kSourceGpt;
  } else {
    e.source = kSourceOther;
  }
  // The test looks at r itself, so it has to follow the assignments above.
  if (PartIsExtendedContainer(r) || kind == kKindGpt) {
    MakeTableRow(m, r);
  } else {
    MakeVolumeRow(r, e.fsClass, kind);
  }
  // Written through the array because p is a copy. PartRecordEnd later reads these indices to find
  // how far an EBR's disks reach.
  if (fromTable && PartIsExtendedContainer(p)) m.records[parent].table.childPerSlot[slot] = index;
  return index;
}

int32_t PartInsertTableEntry(PartitionModel& m, int32_t parent, int32_t slot, uint8_t bootIndicator, uint8_t type,
                             FsTypeCode fsClass, uint32_t startSector, uint32_t sectorCount) {
  if (parent < 0 || parent >= m.RecordCount()) return -1;
  const int64_t ss = m.sectorSize;
  // A protective entry with the all-ones count gets size 0 instead of nearly 2 TiB at 512-byte
  // sectors. The products are 64-bit because ss is.
  const int64_t size = type == kMbrTypeGptProtective && sectorCount == kWholeDiskCount ? 0 : sectorCount * ss;
  const int64_t offset = startSector * ss;
  const PartitionRecord& p = m.records[parent];
  const bool link = MbrTypeIsLink(type);
  int64_t base = 0;
  if (parent == 0) {
    base = 0;
  } else if (PartEntryGroup(p) >= 0) {
    // Links count from the start of the extended partition, logical disks from their own EBR. With
    // the extended partition at sector 2048 and the EBR at 10240, a link value of 12288 means
    // sector 14336, and a disk value of 2048 means 12288.
    base = link && p.depth > 1 ? m.records[p.entry.group].start : p.start;
  } else if (!link) {
    base = p.start;
  } else if (m.mainExtended >= 0) {
    const PartitionRecord& ext = m.records[m.mainExtended];
    // A link in a table outside the tree counts from the main extended partition only if the table
    // lies inside it; otherwise the base stays 0.
    if (p.start >= ext.start && p.start < ext.start + ext.size) base = ext.start;
  }
  return PartInsertEntry(m, parent, slot, true, bootIndicator, type, fsClass, base + offset, size);
}

int32_t PartInsertGap(PartitionModel& m, int32_t parent, int64_t start, int64_t size) {
  if (m.records.empty()) return -1;
  int32_t depth = kFoundDepth;
  int32_t index;
  if (parent >= 0 && parent < m.RecordCount()) {
    depth = m.records[parent].depth + 1;
    index = AppendChild(m, parent, depth, start);
  } else {
    int32_t position;
    PartFindInsertPos(m, position, start);
    index = AppendAt(m, position);
  }
  if (index < 0) return -1;
  PartitionRecord& r = m.records[index];
  r.kind = kKindGap;
  r.start = start;
  r.size = size;
  r.depth = depth;
  // For a gap the group field holds the parent argument itself, not the group of that parent.
  r.entry.group = parent;
  MakeVolumeRow(r, kFsRaw, kKindGap);
  return index;
}

int32_t PartFindInsertPos(const PartitionModel& m, int32_t& position, int64_t start) {
  const int32_t n = int32_t(m.treeOrder.size());
  if (n == 0) {
    position = 0;
    return -1;
  }
  int32_t limit = n;
  for (int32_t k = n - 1; k >= 0; --k) {
    const PartitionRecord& r = m.records[m.treeOrder[k]];
    // The scan runs backwards, so limit ends at the first such row in tree order. The new row must
    // not go behind a later primary or the rows below it.
    if ((r.kind == kKindPrimary || r.kind == kKindMainExtended) && r.start > start) limit = k;
  }
  const PartitionRecord& root = m.records[m.treeOrder[0]];
  if (start == root.start) {
    int32_t k = 0;
    while (k < n && m.records[m.treeOrder[k]].start <= start) ++k;
    position = k;
    return 0;
  }
  if (start >= root.start + root.size) {
    position = limit < 1 ? 1 : limit;
    return -1;
  }
  int32_t result = -1;
  int32_t k = 0;
  // Rows that are neither gaps nor listed are passed whatever their start. For rows at 0, 100 and
  // 300, a start of 300 returns 2 and sets position 3, behind the equal row.
  for (; k < limit; ++k) {
    const PartitionRecord& r = m.records[m.treeOrder[k]];
    if (!PartIsGap(r) && !PartIsListed(r)) continue;
    if (r.start > start) break;
    if (r.start == start) result = k;
  }
  // Position 0 belongs to the root, so nothing is placed ahead of it.
  position = k < 1 ? 1 : k;
  return result;
}

// Returns an existing record where one already stands for the find, so repeated searches add no
// second row for the same volume index.
int32_t PartAddFound(PartitionModel& m, int32_t kind, const VolumeMatch& match, int32_t volumeIndex, bool skipEntries) {
  if (kind != kKindOther && kind != kKindTable && kind != kKindGpt && kind != kKindAppleMap && kind != kKindCdTrack)
    return -1;
  if (m.records.empty()) return -1;
  if (volumeIndex >= 0) {
    const int32_t shown = PartRecordOfVolume(m, volumeIndex);
    if (shown >= 0) return shown;
  }
  if (CopyStateValid(match.primary) || CopyStateValid(match.backup) || kind == kKindOther) {
    const int32_t found = PartFindByKind(m, kind, match, skipEntries);
    if (found >= 0) {
      if (volumeIndex < 0) return found;
      PartitionRecord& f = m.records[found];
      // A matching record is claimed only while it has no volume. If another volume holds it, a
      // new record is added.
      if (PartHasVolume(f) && f.volume.volumeIndex == -1) {
        f.volume.volumeIndex = volumeIndex;
        return found;
      }
    }
  }
  int32_t position;
  PartFindInsertPos(m, position, match.start);
  const int32_t index = AppendAt(m, position);
  if (index < 0) return -1;
  PartitionRecord& r = m.records[index];
  r.kind = kind;
  r.start = match.start;
  r.size = match.size;
  r.depth = kFoundDepth;
  if (kind == kKindTable || kind == kKindGpt || kind == kKindAppleMap) {
    MakeTableRow(m, r);
    if (kind == kKindTable) r.table.tablePosition = match.copyPosition;
    r.table.tableState = match.primary;
    r.table.copyState = match.backup;
  } else {
    MakeVolumeRow(r, match.fsType, kind);
    // The full match replaces the one MakeVolumeRow began, so this line must come second.
    r.volume.match = match;
    r.volume.volumeIndex = volumeIndex;
  }
  return index;
}

int32_t PartAddFoundArgs(PartitionModel& m, int32_t kind, int32_t sectorSize, CopyState primary, CopyState backup,
                         int64_t start, int64_t size, int64_t copyPosition) {
  VolumeMatch match;
  match.sectorSize = sectorSize;
  match.primary = primary;
  match.backup = backup;
  match.start = start;
  match.size = size;
  match.copyPosition = copyPosition;
  return PartAddFound(m, kind, match, -1, false);
}

bool PartFindContainerAt(const PartitionModel& m, bool wantValid, bool wantExamined, int64_t position) {
  for (const PartitionRecord& r : m.records) {
    if (!PartIsExtendedContainer(r) || r.start != position) continue;
    if (!wantValid || CopyStateStrict(r.table.tableState)) return true;
    // A table that fails the strict test still counts if its state is not absent and, with
    // wantExamined, only once it has been searched.
    if (r.table.tableState != kCopyAbsent && !(wantExamined && !r.searched)) return true;
  }
  return false;
}

}  // namespace zova
