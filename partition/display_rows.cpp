/*
 * Turns the model's records into list rows. PartBuildDisplayRows copies the records to m.work,
 * walks treeOrder, drops the records that the hiding rules reject and adds up to three lines for
 * each of the rest; PartDisplayRowsFinish then fills in the volume states and picks the selected
 * row. The predicates read through Work(), so they also answer before a first build.
 * manyFoundVolumes is settled by the build and read by PartRowHidden, which outside a build
 * therefore uses the last count. The two DisplayRow functions need finished rows.
 */
#include "partition/display_rows.h"

#include "partition/fs_module.h"
#include "partition/part_types.h"

namespace zova {
namespace {

// A gap is hidden at up to 4 MiB or below 2048 sectors, whichever reaches further. With 512-byte
// sectors the byte limit decides (2048 sectors are only 1 MiB), with 4096-byte sectors the sector
// limit does (8 MiB).
constexpr int64_t kSmallGapBytes = 4194304;
constexpr int64_t kSmallGapSectors = 2048;
constexpr int64_t kFsLineSlackBytes = 8388608;
constexpr int kManyFoundVolumes = 8;
constexpr int32_t kFoundDepth = 4;

// The display builder works on the working copy; before the first build the
// records stand in for it.
const std::vector<PartitionRecord>& Work(const PartitionModel& m) {
  // Only the sizes are compared: a record changed in place after a build shows up here at the next
  // build, while an added one switches reading back to the records at once.
  return m.work.size() == m.records.size() ? m.work : m.records;
}

bool AnyValid(CopyState a, CopyState b) { return CopyStateValid(a) || CopyStateValid(b); }

const VolumeEntry* EntryOf(const PartitionModel& m, const PartitionRecord& r) {
  // Null for a record without a volume and for an index outside m.volumes, so callers test the
  // result.
  if (!PartHasVolume(r)) return nullptr;
  const int32_t v = r.volume.volumeIndex;
  return v >= 0 && v < int32_t(m.volumes.size()) ? &m.volumes[v] : nullptr;
}

const PartFsModule* ModuleOf(const PartitionModel& m, const PartitionRecord& r) {
  return FsModuleByType(PartFsType(m, r));
}

void AddRow(PartitionModel& m, int32_t record, uint8_t flags, int32_t indent) {
  PartitionDisplayRow row;
  row.record = record;
  row.lineFlags = flags;
  // The field is unsigned: without the clamp an indent of -1 would be stored as 255.
  row.indent = uint8_t(indent < 0 ? 0 : indent);
  m.rows.push_back(row);
}

bool IsCurrentVolume(const PartitionModel& m, const PartitionRecord& r) {
  return m.currentVolume >= 0 && PartHasVolume(r) && r.volume.volumeIndex == m.currentVolume;
}

}  // namespace

bool PartFromTable(const PartitionModel& m, const PartitionRecord& r) {
  if (!PartHasVolume(r) || PartIsListed(r)) return false;
  // The kind noted at creation is enough; only when it is kKindOther does the kind in the volume
  // entry decide.
  if (r.volume.creationKind != kKindOther) return true;
  const VolumeEntry* e = EntryOf(m, r);
  return e && e->kind != kKindOther;
}

bool PartHasBrokenTwin(const PartitionModel& m, const PartitionRecord& r) {
  if (!PartHasVolume(r) || PartIsListed(r)) return false;
  // The twin is a listed partition with the same start whose primary copy is not valid. The found
  // volume is then the better description of that place, and basic mode keeps it.
  for (const PartitionRecord& o : Work(m))
    if (PartHasVolume(o) && PartIsListed(o) && o.start == r.start && !CopyStateValid(o.volume.match.primary))
      return true;
  return false;
}

bool PartModuleUsable(const PartitionModel& m, const PartitionRecord& r) {
  const PartFsModule* module = ModuleOf(m, r);
  return module && !module->isContainer;
}

bool PartVolumeUsable(const PartitionModel& m, int32_t index) { return PartRecordUsable(m, Work(m)[index]); }

bool PartRecordUsable(const PartitionModel& m, const PartitionRecord& r) {
  if (!PartHasVolume(r)) return false;
  if (PartIsListed(r)) return true;
  const VolumeMatch& v = r.volume.match;
  // Counts the evidence: table entry, valid primary, valid backup. A found volume with both copies
  // valid has n = 2 and passes with a suitable module alone; with just the primary, n = 1, it also
  // needs a volume entry that is verified or a label from the module.
  const int n =
      (r.entry.isTableEntry ? 1 : 0) + (CopyStateValid(v.primary) ? 1 : 0) + (CopyStateValid(v.backup) ? 1 : 0);
  const PartFsModule* module = ModuleOf(m, r);
  if (module && !module->innerVolume && (n >= 2 || r.start == 0)) return true;
  const VolumeEntry* e = EntryOf(m, r);
  if (!e) return false;
  if (AnyValid(e->verified1, e->verified2)) return true;
  if (!module || module->innerVolume) return false;
  // Reached only when neither verified copy is valid, so a valid verified2 has already outweighed
  // an invalid verified1.
  if (e->verified1 == kCopyInvalid) return false;
  return r.volume.labelFromModule && n >= 1;
}

bool PartRowHidden(const PartitionModel& m, int32_t index) {
  const std::vector<PartitionRecord>& work = Work(m);
  const PartitionRecord& r = work[index];
  // These two filters come before showAllRows: in the plain display small gaps stay hidden even
  // when all rows are asked for.
  if (!m.expandedDisplay) {
    if (PartIsGap(r) && (r.size <= kSmallGapBytes || r.size < kSmallGapSectors * m.sectorSize)) return true;
    if (m.manyFoundVolumes && PartHasVolume(r) && !PartVolumeUsable(m, index)) return true;
  }
  if (m.showAllRows || index == 0) return false;
  if (r.kind == kKindMainExtended) return false;
  if (r.rowClass == kRowVolume) {
    const PartFsModule* module = PartHasVolume(r) ? ModuleOf(m, r) : nullptr;
    // A container volume that is neither listed nor from a table does not return here but falls
    // through to the listed test below, which hides it.
    const bool hiddenContainer =
        module && module->isContainer && !m.containerDetail && !PartIsListed(r) && !PartFromTable(m, r);
    if (!hiddenContainer) return false;
  }
  if (r.kind == kKindGpt && m.style == kStyleHybrid) return false;
  // What gets past this line is listed structure, such as tables and links. It is hidden while
  // healthy and shown as soon as an entry, a table copy or a slot carries an error.
  if (!PartIsListed(r)) return true;
  if (r.entry.isTableEntry && (r.entry.startError || r.entry.endError || r.entry.entryError)) return false;
  if (r.rowClass == kRowTable) {
    // An absent second copy is no reason to show the table, but one that exists and fails the
    // strict test is.
    const PartTablePart& t = r.table;
    if (t.tableErrors || t.unreadable || !CopyStateStrict(t.tableState) ||
        (t.copyState != kCopyAbsent && !CopyStateStrict(t.copyState)))
      return false;
  }
  if (PartIsExtendedContainer(r) && r.table.slotErrorBits) return false;
  return true;
}

bool PartParentRowHidden(const PartitionModel& m, int32_t index) {
  if (m.showAllRows) return false;
  const PartitionRecord& r = Work(m)[index];
  // A table entry knows its parent; a gap has none recorded and looks up the table row it lies
  // under.
  if (r.entry.isTableEntry && r.entry.parent >= 0) return PartRowHidden(m, r.entry.parent);
  if (PartIsGap(r)) return PartRowHidden(m, PartParentTableRow(m, index));
  return false;
}

int32_t PartDisplayIndent(const PartitionModel& m, int32_t index) {
  const PartitionRecord& r = Work(m)[index];
  if (r.kind == kKindCdTrack) return 1;
  // Closes the hole a hidden link leaves: a logical disk at depth 3 is drawn at 2, directly below
  // the extended partition.
  if (r.depth == 3 && (r.kind == kKindLogical || r.kind == kKindGap) && PartParentRowHidden(m, index)) return 2;
  if (PartIsListed(r) && r.kind != kKindTable && r.entry.isTableEntry && r.entry.parent >= 0) {
    const int32_t parentIndent = PartDisplayIndent(m, r.entry.parent);
    // A hidden parent passes on its own indent, so the child takes its place; a visible one pushes
    // the child a level deeper.
    return PartRowHidden(m, r.entry.parent) ? parentIndent : parentIndent + 1;
  }
  if (r.depth == 2 && r.kind == kKindGap && PartParentRowHidden(m, index)) return r.depth - 1;
  if (r.depth == kFoundDepth && !m.showAllRows && !m.damagedStructure) return 3;
  return r.depth;
}

bool PartShowFsLine(const PartitionRecord& r, bool force) {
  if (!PartHasVolume(r) || !r.entry.isTableEntry) return false;
  const VolumeMatch& v = r.volume.match;
  if (!AnyValid(v.primary, v.backup)) return false;
  const int64_t f = v.size;
  const int64_t p = r.size;
  // Equal sizes end the test before force is looked at, so force cannot add a line that says
  // nothing new.
  if (f == p) return false;
  // Both limits must be met: 8 MiB and 0.5 percent. In a 1000 MiB partition a file system of 990
  // MiB gets a line, one of 995 MiB does not. The 10 percent rule below covers small partitions:
  // 57 MiB in 64 MiB is only 7 MiB short but still gets one.
  if (p >= f + kFsLineSlackBytes && 200 * f <= 199 * p) return true;
  if (10 * f <= 9 * p) return true;
  return f > p || force || r.entry.endError;
}

bool PartTailHoldsVolume(const PartitionModel& m, const PartitionRecord& r) {
  if (!PartHasVolume(r) || !PartIsListed(r)) return false;
  const int64_t found = r.volume.match.size;
  // Without a known, smaller size there is no tail to search.
  if (found == 0 || found >= r.size) return false;
  const std::vector<PartitionRecord>& work = Work(m);
  for (int32_t i : m.treeOrder) {
    const PartitionRecord& o = work[i];
    if (!PartHasVolume(o) || !AnyValid(o.volume.match.primary, o.volume.match.backup)) continue;
    const VolumeEntry* e = EntryOf(m, o);
    if (e && e->kind == kKindLogical && e->verified2 == kCopyInvalid) continue;
    // The tail is half open. For a partition at 1 GiB with a size of 100 GiB and a file system of
    // 60 GiB, volumes starting from 61 GiB up to but not including 101 GiB count.
    if (o.start >= r.start + found && o.start < r.start + r.size) return true;
  }
  return false;
}

void PartBuildDisplayRows(PartitionModel& m) {
  m.rows.clear();
  m.selectedVolume = m.selectedRow = -1;
  // Must precede the loops: they index m.work, and the predicates they call read the same copy.
  m.work = m.records;
  m.rows.reserve(3 * m.records.size());
  int found = 0;
  m.manyFoundVolumes = 0;
  // Runs ahead of the row loop because PartRowHidden needs the answer for the first record
  // already. The ninth unlisted volume sets the flag.
  for (int32_t i : m.treeOrder) {
    const PartitionRecord& r = m.work[i];
    if (PartHasVolume(r) && !PartIsListed(r) && ++found > kManyFoundVolumes) {
      m.manyFoundVolumes = 1;
      break;
    }
  }
  for (size_t k = 0; k < m.treeOrder.size(); ++k) {
    const int32_t i = m.treeOrder[k];
    const PartitionRecord& r = m.work[i];
    // The current volume passes by both filters, so it keeps a row to select.
    if (!IsCurrentVolume(m, r)) {
      // Modes 0 and 1 leave out found volumes unless a table or a broken twin speaks for them.
      if (m.requestedMode <= 1 && k > 0 && !PartIsGap(r) && !PartIsListed(r) && !PartFromTable(m, r) &&
          !PartHasBrokenTwin(m, r))
        continue;
      if (PartRowHidden(m, i)) continue;
    }
    const int32_t indent = PartDisplayIndent(m, i);
    const VolumeMatch& v = r.volume.match;
    const bool hasVolume = PartHasVolume(r);
    if (!m.expandedDisplay) {
      AddRow(m, i, kLineMain, indent);
      const bool force = m.requestedMode >= 2 && PartTailHoldsVolume(m, r);
      if (hasVolume && PartShowFsLine(r, force))
        AddRow(m, i, uint8_t((CopyStateValid(v.primary) ? kLineBoot : 0) | (CopyStateValid(v.backup) ? kLineCopy : 0)),
               indent + 1);
      continue;
    }
    if (r.entry.isTableEntry) AddRow(m, i, kLineEntry, indent);
    const int nested = k > 0 ? 1 : 0;
    // A found volume with both copies invalid has no boot or copy line to offer and gets a single
    // main line.
    if (hasVolume && r.kind == kKindOther && !r.entry.isTableEntry && v.primary == kCopyInvalid &&
        v.backup == kCopyInvalid) {
      AddRow(m, i, kLineMain, indent + nested);
      continue;
    }
    const uint8_t flags = PartIsGap(r) ? kLineMain : kLineBoot;
    AddRow(m, i, flags, indent + (k > 0 && flags > 1 ? 1 : 0));
    const bool copyValid =
        r.rowClass == kRowTable ? CopyStateValid(r.table.copyState) : hasVolume && CopyStateValid(v.backup);
    if (copyValid) AddRow(m, i, kLineCopy, indent + nested);
  }
  PartDisplayRowsFinish(m);
}

void PartDisplayRowsFinish(PartitionModel& m) {
  m.currentVolumeSet = 0;
  m.selectedVolume = m.currentVolume;
  m.selectedRow = -1;
  for (int32_t n = 0; n < int32_t(m.rows.size()); ++n) {
    PartitionDisplayRow& row = m.rows[n];
    const PartitionRecord& r = m.work[row.record];
    row.listed = PartIsListed(r);
    const VolumeEntry* e = EntryOf(m, r);
    if (e) {
      row.verified1 = e->verified1;
      row.verified2 = e->verified2;
      row.matchPrimary = e->match.primary;
      row.matchBackup = e->match.backup;
      row.moduleUsable = PartModuleUsable(m, r);
    } else {
      // Rows are reset here too, so that a row without a volume entry reads as having no copies.
      row.verified1 = row.verified2 = row.matchPrimary = row.matchBackup = kCopyAbsent;
      row.moduleUsable = 0;
    }
    if (m.selectedRow >= 0 || m.selectedVolume < 0 || !e || r.volume.volumeIndex != m.selectedVolume) continue;
    const bool primary = CopyStateValid(row.matchPrimary);
    const bool backup = CopyStateValid(row.matchBackup);
    // The first fitting row wins. A boot or copy line fits only if that copy is valid; a volume
    // with neither valid takes its first row of whatever type.
    if (row.lineFlags == kLineMain || (row.lineFlags == kLineBoot && primary) ||
        (row.lineFlags == kLineCopy && backup) || (!primary && !backup))
      m.selectedRow = n;
  }
}

namespace {

constexpr int32_t kDrawnLevels = 4;

bool RowShown(const PartitionModel& m, const PartitionDisplayRow& row) { return m.showAllRows || row.listed; }

}  // namespace

bool DisplayRowSiblingFollows(const PartitionModel& m, int32_t depth, int32_t row) {
  for (size_t k = size_t(row) + 1; k < m.rows.size(); ++k) {
    const PartitionDisplayRow& r = m.rows[k];
    // Deeper rows, extra lines of a record and rows not shown are passed over; the first row left
    // decides. With indents 1, 2, 2, 1, depth 1 continues from the first row, but depth 2 ends at
    // the third.
    if (r.indent > depth || r.lineFlags > kLineEntry || !RowShown(m, r)) continue;
    return r.indent == depth;
  }
  return false;
}

bool DisplayRowAtDepth(const PartitionModel& m, int32_t depth, int32_t row) {
  if (row < 0 || row >= int32_t(m.rows.size())) return false;
  const PartitionDisplayRow& r = m.rows[size_t(row)];
  return depth < kDrawnLevels && r.indent == depth && RowShown(m, r) && r.lineFlags <= kLineEntry;
}

}  // namespace zova
