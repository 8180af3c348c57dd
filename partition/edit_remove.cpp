/*
 * Takes an entry out of the MBR, the EBR chain or the GPT by reading the table, changing it in
 * memory and storing it after the user agrees. PartRemoveEntry checks the record and sends GPT
 * entries to GptRemoveEntry, everything else to RemoveTableEntry. The latter clears a slot, makes
 * the chain skip an EBR, or moves the next EBR's entries up into the first one. Model records give
 * the position of a table and the slot in it, while the entries are read afresh from the sector.
 * Each change on the MBR side is stored as one table sector; removing the whole GPT then clears
 * its signatures as well.
 */
#include "partition/edit_remove.h"

#include <cstring>

#include "base/endian.h"
#include "partition/edit_ask.h"
#include "partition/edit_rules.h"
#include "partition/gpt_write.h"
#include "partition/mbr.h"
#include "partition/part_types.h"
#include "partition/table_write.h"

namespace zova {
namespace {

constexpr int kRowTextUnits = 511;
constexpr const char* kCannotRemove = "Cannot remove this partition.";
constexpr const char* kPartitioningError = "Partitioning error found.";
constexpr const char* kNonStandard = "Attention! Non-standard partitioning table.";

// One table sector as read, with what its entries are.
struct TableSector {
  int64_t lba = 0;
  uint8_t block[kMbrSectorBytes] = {};
  int used = 0;
  // Stays true for an empty table too, so an EBR without entries is taken out of the chain like
  // one that only links on.
  bool onlyLinks = true;
  // The slot of the entry that links on; negative when the chain ends here.
  int32_t firstLink = -1;
};

bool ReadTable(PartitionList& list, int64_t lba, TableSector& t) {
  t.lba = lba;
  if (!PartReadSector(list, t.block, lba)) return false;
  for (int i = 0; i < kMbrSlots; ++i) {
    const uint8_t type = MbrEntryAt(t.block, i).type;
    if (type == 0) continue;
    ++t.used;
    if (!MbrTypeIsLink(type)) t.onlyLinks = false;
  }
  t.firstLink = MbrFindExtendedEntry(t.block);
  return true;
}

bool Store(PartitionList& list, TableSector& t, uint16_t tag) {
  MbrClearBootFlags(t.block);
  return PartWriteSector(list, t.block, tag, t.lba);
}

uint8_t* EntryBytes(uint8_t* block, int slot) { return block + kMbrTableOffset + kMbrEntryBytes * slot; }

// The entry of the parent pointing at a table: cleared, or taking over the
// table's own link so that the chain skips it.
void Unlink(TableSector& parent, int slot, const TableSector& table) {
  if (table.firstLink < 0) {
    MbrClearEntry(parent.block, slot);
    return;
  }
  // The link can be copied unchanged because links count from the start of the extended partition,
  // not from the EBR holding them. In a chain A, B, C, the entry of A that pointed at B gets B's
  // link and now points at C.
  std::memcpy(EntryBytes(parent.block, slot), table.block + kMbrTableOffset + kMbrEntryBytes * table.firstLink,
              kMbrEntryBytes);
}

bool Ask(const PartitionList& list, int32_t record, const char* text) {
  char16_t row[kRowTextUnits + 1];
  PartRecordRowText(list, record, row, kRowTextUnits);
  PartMessage m;
  m.text = text;
  m.rowText = row;
  m.flags = kPartRowQuestion;
  return PartAsk(m) == kPartAnswerYes;
}

int64_t Lba(const PartitionList& list, int32_t record) { return list.model.records[record].start / list.model.sectorSize; }

// An EBR that lies in the chain without a disk of its own, or whose disk can
// move up into the first EBR.
bool RemoveExtraTable(PartitionList& list, int32_t record, const TableSector& table, uint16_t tag) {
  const PartitionModel& m = list.model;
  const PartitionRecord& r = m.records[record];
  if (m.mainExtended < 0) {
    PartAskText("Unexpected partitioning.", kPartError);
    return false;
  }
  TableSector parent;
  if (!ReadTable(list, Lba(list, r.entry.parent), parent)) return false;
  const int slot = r.entry.slot;
  // A table with a disk can only be merged into the first EBR, and only if that holds nothing but
  // the link to it: the copy below replaces all four entries, so another one would be lost.
  if (!table.onlyLinks) {
    if (r.entry.parent != m.mainExtended) {
      PartAskText("Cannot remove this table.", kPartError);
      return false;
    }
    if (!MbrTypeIsLink(MbrEntryAt(parent.block, slot).type)) {
      PartAskText("Unexpected partitioning.", kPartError);
      return false;
    }
    for (int i = 0; i < kMbrSlots; ++i) {
      if (i != slot && MbrEntryAt(parent.block, i).type != 0) {
        PartAskText("Cannot remove this table.", kPartError);
        return false;
      }
    }
  }
  if (!Ask(list, record, "Remove extra table?")) return false;
  if (table.onlyLinks) {
    Unlink(parent, slot, table);
    return Store(list, parent, tag);
  }
  TableSector moved = parent;
  // Only the entry area is taken over; the remaining bytes of the parent's sector stay as they
  // were.
  std::memcpy(moved.block + kMbrTableOffset, table.block + kMbrTableOffset, kMbrSlots * kMbrEntryBytes);
  for (int i = 0; i < kMbrSlots; ++i) {
    const MbrEntry e = MbrEntryAt(moved.block, i);
    if (e.type == 0 || MbrTypeIsLink(e.type)) continue;
    // A disk's start counts from the EBR describing it, so it must be rebased. With the table at
    // 10000, the parent at 2048 and start 63, the new value is 63 + 10000 - 2048 = 8015, and 2048
    // + 8015 is again sector 10063. Links are skipped above, as their base does not change.
    const int64_t start = int64_t(e.startLba) + table.lba - parent.lba;
    // The start must fit the entry's 32-bit field. Leaving here changes nothing on the disk, since
    // only the local copy was edited.
    if (start < 0 || uint64_t(start) >= kMbrLimit) {
      PartAskText("MBR supports up to 2TiB only.", kPartError);
      return false;
    }
    MbrSetEntryStart(moved.block, i, uint32_t(start));
  }
  return Store(list, moved, tag);
}

// A logical disk of the first EBR, which links on: the next EBR's entries
// move up into it.
bool RemoveFromFirstEbr(PartitionList& list, TableSector& first, int slot, uint16_t tag) {
  const PartitionModel& m = list.model;
  const int64_t extendedLba = m.records[m.mainExtended].start / m.sectorSize;
  const MbrEntry link = MbrEntryAt(first.block, first.firstLink);
  TableSector next;
  if (!ReadTable(list, extendedLba + link.startLba, next)) return false;
  // Both the disk and the link to the next EBR go first, so that their slots are free for the
  // entries moving up.
  MbrClearEntry(first.block, slot);
  MbrClearEntry(first.block, first.firstLink);
  for (int i = 0; i < kMbrSlots; ++i) {
    const MbrEntry e = MbrEntryAt(next.block, i);
    if (e.type == 0) continue;
    MbrEntryPlace p;
    p.type = e.type;
    p.length = e.sectorCount;
    // The two kinds of entry have different bases: a link counts from the extended partition and
    // keeps its relative start, while a disk counts from its EBR and gets a new one measured from
    // the first EBR.
    if (MbrTypeIsLink(e.type)) {
      p.relativeStart = e.startLba;
      p.absoluteStart = extendedLba + e.startLba;
    } else {
      p.absoluteStart = next.lba + e.startLba;
      p.relativeStart = p.absoluteStart - first.lba;
    }
    if (!MbrPlaceEntry(list, first.block, first.lba, p, true, false)) return false;
  }
  return Store(list, first, tag);
}

bool RemoveTableEntry(PartitionList& list, int32_t record, uint16_t tag) {
  const PartitionModel& m = list.model;
  const PartitionRecord& r = m.records[record];
  if (r.entry.parent < 0 || r.entry.slot < 0 || r.entry.slot >= kMbrSlots) {
    PartAskText(kCannotRemove, kPartError);
    return false;
  }
  // For an extra table this is its own sector; for other kinds it is the parent's sector, where
  // the entry stands.
  const int32_t tableRecord = r.kind == kKindTable ? record : r.entry.parent;
  const PartitionRecord& tr = m.records[tableRecord];
  if (!(tableRecord == 0 || tr.kind == kKindTable || tr.kind == kKindMainExtended)) {
    PartAskText(kPartitioningError, kPartError);
    return false;
  }
  TableSector table;
  if (!ReadTable(list, tr.start / m.sectorSize, table)) return false;
  switch (r.kind) {
    case kKindPrimary:
    case kKindLogical:
      if (!Ask(list, record, "Do you wish to remove the partition?")) return false;
      break;
    case kKindMainExtended:
      if (!Ask(list, record, "The extended partition will be removed along with the logical disks.\nDo you wish to "
                             "continue?"))
        return false;
      break;
    case kKindTable:
      return RemoveExtraTable(list, record, table, tag);
    case kKindGpt:
      if (!Ask(list, record, "Remove GPTable with all partitions?")) return false;
      break;
    default:
      PartAskText(kCannotRemove, kPartError);
      return false;
  }
  const int slot = r.entry.slot;
  const bool inFirstEbr = tableRecord == m.mainExtended;
  // An ordinary EBR holds one disk and at most one link. Three entries, or two without a link, do
  // not fit that, so the slot is merely cleared and the chain stays as it is.
  const bool nonStandard = table.used >= 3 || (table.used == 2 && table.firstLink < 0);
  // Clearing in place also suits the MBR, and a first EBR that links nowhere: it stays behind
  // empty, because the extended partition still starts with it.
  if (tableRecord == 0 || nonStandard || (inFirstEbr && table.firstLink < 0)) {
    if (tableRecord != 0 && nonStandard) PartAskText(kNonStandard, kPartAttention);
    MbrClearEntry(table.block, slot);
    // If this store fails, the GPT signatures are left untouched.
    if (!Store(list, table, tag)) return false;
    // Without its signatures no tool takes the GPT for a table any more.
    return r.kind != kKindGpt || GptClearSignatures(list, tag);
  }
  if (inFirstEbr) return RemoveFromFirstEbr(list, table, slot, tag);
  // What remains is a later EBR whose disk goes. The whole EBR leaves the chain by a change in the
  // table before it, so that table and the slot pointing here must be known.
  if (m.mainExtended < 0 || tr.entry.parent < 0 || tr.entry.slot < 0 || tr.entry.slot >= kMbrSlots) {
    PartAskText(kPartitioningError, kPartError);
    return false;
  }
  TableSector previous;
  if (!ReadTable(list, Lba(list, tr.entry.parent), previous)) return false;
  Unlink(previous, tr.entry.slot, table);
  return Store(list, previous, tag);
}

}  // namespace

// The record index must lie within the list; PartRemoveEntry checks that before calling.
bool GptRemoveEntry(PartitionList& list, int32_t record, uint16_t tag) {
  std::vector<uint8_t> header, entries;
  if (!GptPrepareHeader(list, header)) return false;
  const PartitionRecord& r = list.model.records[record];
  if (!PartIsValidEntry(r) || !PartIsGptEntry(r) || r.entry.slot < 0 ||
      uint32_t(r.entry.slot) >= GptHeaderEntryCount(header)) {
    PartAskText(kCannotRemove, kPartError);
    return false;
  }
  if (!GptReadEntries(list, header, false, entries)) return false;
  if (!Ask(list, record, "Do you wish to remove the partition?")) return false;
  // The header's entry size is used because a GPT may have entries larger than 128 bytes. A zeroed
  // type GUID makes the slot count as unused.
  std::memset(GptEntryAt(entries, header, r.entry.slot), 0, GptHeaderEntrySize(header));
  return GptWriteTables(list, header, tag, entries);
}

bool PartRemoveEntry(PartitionList& list, int32_t record, uint16_t tag) {
  if (record < 0 || record >= list.model.RecordCount() || !PartIsValidEntry(list.model.records[record])) {
    PartAskText(kCannotRemove, kPartError);
    return false;
  }
  if (PartIsGptEntry(list.model.records[record])) return GptRemoveEntry(list, record, tag);
  return RemoveTableEntry(list, record, tag);
}

bool PartRemoveCommand(PartitionList& list, int32_t record) { return PartRemoveEntry(list, record, part_tag::kRemove); }

}  // namespace zova
