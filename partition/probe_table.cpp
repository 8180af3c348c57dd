/*
 * Decides whether a sector holds an MBR or EBR partition table and, if it does, enters the table
 * and its entries in the partition model. The slots are first boiled down to a few facts, which
 * are judged more strictly for a table away from position 0 and for a backup copy. The model is
 * not changed until they pass; then a table record is found or added, and its entries are matched
 * to known records or inserted. The model holds byte positions, while the entries count sectors
 * from a base that depends on their type.
 */
#include <cstring>

#include "base/endian.h"
#include "partition/insert.h"
#include "partition/mbr.h"
#include "partition/part_types.h"
#include "partition/probe.h"
#include "partition/volume_match.h"

namespace zova {

namespace {

constexpr uint16_t kTableSignature = 0xAA55;
constexpr uint8_t kActiveBit = 0x80;
constexpr uint8_t kBadStatusBits = 0x7F;
constexpr uint32_t kEntryStatus = 0;
constexpr uint32_t kEntryType = 4;
constexpr uint32_t kEntryStart = 8;
constexpr uint32_t kEntryCount = 12;
constexpr uint32_t kEbrDepth = 4;

// badEmpty notes an empty slot with status bits other than the active bit. The two ends are in
// sectors as the entries count them, and stay 0 when no entry gives one.
struct EntryFacts {
  int used = 0;
  int active = 0;
  int links = 0;
  bool badEmpty = false;
  bool unknownType = false;
  int64_t maxEnd = 0;
  int64_t maxKnownEnd = 0;
};

const uint8_t* EntryAt(const uint8_t* sector, int slot) { return sector + kMbrTableOffset + kMbrEntryBytes * slot; }

// False when an entry makes the sector no table at all.
bool GatherEntries(const PartitionModel& m, const uint8_t* sector, EntryFacts& f) {
  for (int s = 0; s < kMbrSlots; ++s) {
    const uint8_t* e = EntryAt(sector, s);
    const uint8_t status = e[kEntryStatus];
    const uint8_t type = e[kEntryType];
    // Stray status bits rule out the sector when the entry is used, but are merely noted when it
    // is empty: status 0x01 with type 0x07 ends the test, with type 0 it sets badEmpty.
    if (status & kBadStatusBits) {
      if (type != kMbrTypeEmpty) return false;
      f.badEmpty = true;
    }
    if (type == kMbrTypeEmpty) continue;
    ++f.used;
    if (status & kActiveBit) ++f.active;
    if (MbrTypeIsLink(type)) ++f.links;
    const bool known = PartTypeName(type) != nullptr;
    if (!known) f.unknownType = true;
    const int64_t start = LoadLe32(e + kEntryStart);
    // An entry that starts at or past the device's end still counts as active or as a link, but
    // gives no end. On 20000 sectors, a start of 20000 is left out and 19999 is kept.
    if (start * m.sectorSize >= m.deviceSize) continue;
    const int64_t end = start + LoadLe32(e + kEntryCount);
    if (end > f.maxEnd) f.maxEnd = end;
    if (known && end > f.maxKnownEnd) f.maxKnownEnd = end;
  }
  return f.active <= 1 && f.links <= 1;
}

// A table at position 0 may lack its signature. Elsewhere it needs one, and a bad empty slot must
// be made up for by an entry of known type. A copy may have neither unknown types nor bad empty
// slots.
bool Plausible(const EntryFacts& f, bool signed55, int64_t copyPosition, int64_t tablePosition) {
  if (f.maxEnd == 0) return false;
  if (tablePosition != 0 && (!signed55 || (f.maxKnownEnd == 0 && f.badEmpty))) return false;
  if (copyPosition != 0 && (!signed55 || f.maxKnownEnd == 0 || f.unknownType || f.badEmpty)) return false;
  return true;
}

int32_t FoundTableRecord(PartitionModel& m, CopyState primary, CopyState backup, int64_t tablePosition,
                         int64_t copyPosition, bool& existed) {
  const int32_t ss = int32_t(m.sectorSize);
  const int32_t t = PartFindByKindArgs(m, kKindTable, kFsRaw, ss, primary, backup, tablePosition, 0, copyPosition);
  existed = t >= 0;
  if (existed) return t;
  return PartAddFoundArgs(m, kKindTable, ss, primary, backup, tablePosition, 0, copyPosition);
}

// The first table of the found chain a table belongs to: a found table
// reached through the links of others. A found table that no link reaches
// is taken as the first EBR of its extended partition. The walk is bounded,
// so that links that come round in a circle end it.
int64_t FoundChainStart(const PartitionModel& m, int32_t table) {
  for (int32_t steps = 0; steps < m.RecordCount(); ++steps) {
    const PartTableEntry& e = m.records[table].entry;
    if (!e.isTableEntry || e.source != kSourceMbr || e.parent <= 0 || e.parent >= m.RecordCount() ||
        m.records[e.parent].kind != kKindTable)
      break;
    table = e.parent;
  }
  return m.records[table].start;
}

// A logical partition counts from its own EBR, a link to the next EBR from
// the start of the extended partition: the main one when the table lies in
// it, else the first table of the found chain.
int64_t EntryBase(const PartitionModel& m, int32_t table, uint8_t type, int64_t tablePosition) {
  // In an EBR at sector 9000 of an extended partition that starts at 6000, a logical start of 63
  // means sector 9063, but a link of 4000 means sector 10000.
  if (!MbrTypeIsLink(type)) return tablePosition;
  const int64_t at = m.records[table].start;
  if (m.mainExtended >= 0) {
    const PartitionRecord& x = m.records[m.mainExtended];
    if (at >= x.start && at - x.start < x.size) return x.start;
  }
  return FoundChainStart(m, table);
}

// Ties a record that had no entry yet to the slot that describes it. start is an absolute byte
// position, so startLba becomes absolute too, unlike the relative number in the sector. The old
// entry is replaced as a whole.
void AdoptEntry(PartitionModel& m, int32_t index, int32_t table, int slot, const uint8_t* e, int64_t start) {
  const uint8_t type = e[kEntryType];
  const uint8_t status = e[kEntryStatus];
  PartitionRecord& r = m.records[index];
  r.entry = PartTableEntry();
  r.entry.source = kSourceMbr;
  r.entry.isTableEntry = 1;
  r.entry.parent = table;
  r.depth = kEbrDepth;
  PartPlacementChanged(m);
  r.entry.group = -1;
  r.entry.slot = slot;
  r.entry.active = r.kind == kKindPrimary && (status & kActiveBit);
  r.entry.fsClass = PartTypeFsClass(type);
  r.entry.entryPosition = m.records[table].start + kMbrTableOffset + kMbrEntryBytes * slot;
  r.entry.raw.mbr.type = type;
  r.entry.raw.mbr.bootIndicator = status;
  r.entry.raw.mbr.startLba = start / m.sectorSize;
  r.entry.raw.mbr.sectorCount = LoadLe32(e + kEntryCount);
}

// Stops at the first entry that cannot be inserted; the entries placed before it stay in the
// model.
bool PlaceEntries(PartitionModel& m, int32_t table, const uint8_t* sector, int64_t tablePosition) {
  for (int s = 0; s < kMbrSlots; ++s) {
    const uint8_t* e = EntryAt(sector, s);
    const uint8_t type = e[kEntryType];
    if (type == kMbrTypeEmpty) continue;
    const uint32_t startLba = LoadLe32(e + kEntryStart);
    const uint32_t count = LoadLe32(e + kEntryCount);
    const int64_t p = EntryBase(m, table, type, tablePosition) + int64_t(startLba) * m.sectorSize;
    const int32_t found = PartFindByKindArgs(m, PartKindForMbrType(type), PartTypeFsClass(type), 0, kCopyAbsent,
                                             kCopyAbsent, p, int64_t(count) * m.sectorSize, 0);
    if (found >= 0) {
      // A record that already has an entry from some source keeps it, and the slot is not inserted
      // a second time.
      if (m.records[found].entry.source == kSourceNone) AdoptEntry(m, found, table, s, e, p);
      continue;
    }
    if (PartInsertEntry(m, table, s, true, e[kEntryStatus], type, PartTypeFsClass(type), p,
                        int64_t(count) * m.sectorSize) < 0)
      return false;
  }
  return true;
}

}  // namespace

PartitionKind PartKindForMbrType(uint8_t type) {
  if (type == kMbrTypeEmpty) return kKindDeviceRoot;
  if (MbrTypeIsLink(type)) return kKindTable;
  if (type == kMbrTypeGptProtective) return kKindGpt;
  return kKindOther;
}

// A negative table means a candidate that gets a record if it passes; otherwise table must be the
// index of a kKindTable record. copyPosition 0 marks the sector as the primary, another value as
// the backup. Returns the table's index, or -1.
int32_t TestPartitionTableSector(PartitionModel& m, int32_t table, const uint8_t* sector, int64_t copyPosition,
                                 int64_t tablePosition) {
  if (table >= m.RecordCount() || m.sectorSize == 0) return -1;
  if (table >= 0 && m.records[table].kind != kKindTable) return -1;
  const bool signed55 = LoadLe16(sector + kMbrSignatureOffset) == kTableSignature;
  const CopyState state = signed55 ? kCopyValid : kCopyCorrected;
  EntryFacts facts;
  if (!GatherEntries(m, sector, facts) || !Plausible(facts, signed55, copyPosition, tablePosition)) return -1;
  // Checked last: the search tests every sector of its windows.
  if (table < 0 && copyPosition == 0 && PartFindContainerAt(m, false, false, tablePosition)) return -1;
  const CopyState primary = copyPosition == 0 ? state : kCopyAbsent;
  const CopyState backup = copyPosition == 0 ? kCopyAbsent : state;
  if (table < 0) {
    bool existed = false;
    table = FoundTableRecord(m, primary, backup, tablePosition, copyPosition, existed);
    if (table < 0) return -1;
    const PartTablePart& known = m.records[table].table;
    // A table already known with a valid copy is returned as it is, so meeting its other copy does
    // not place the entries again.
    if (existed && (CopyStateValid(known.tableState) || CopyStateValid(known.copyState))) return table;
  } else {
    m.records[table].table.tableState = primary;
    m.records[table].table.copyState = backup;
  }
  return PlaceEntries(m, table, sector, tablePosition) ? table : -1;
}

}  // namespace zova
