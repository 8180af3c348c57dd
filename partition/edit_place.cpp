/*
 * Puts a new partition into a free sector range of an MBR disk, or hands the request to the GPT
 * code. PartPlaceMbrPartition checks the range, collects the surrounding limits in Bounds, works
 * out which kinds are possible and lets the request or the user pick one. Neighbours that reach
 * into the range are then shortened, and a primary or logical routine edits the table sectors.
 * Those routines prepare their sectors in memory and store a new EBR before the sector that links
 * to it, so a failed write between the two leaves no link to an unwritten table.
 */
#include "partition/edit_place.h"

#include <cstring>
#include <optional>

#include "partition/edit_ask.h"
#include "partition/edit_entry.h"
#include "partition/edit_rules.h"
#include "partition/fs_facts.h"
#include "partition/gpt_write.h"
#include "partition/mbr.h"
#include "partition/part_types.h"
#include "partition/table_write.h"

namespace zova {
namespace {

// Row buffers are one unit larger than this, for the terminator.
constexpr int kRowTextUnits = 511;
constexpr int64_t kMbrLimitSectors = int64_t(kMbrLimit);
constexpr int64_t kSmallStart = 4096;
constexpr int64_t kMinTableStart = 63;
constexpr uint8_t kDefaultType = 0x06;
constexpr const char* kPartitioningError = "Partitioning error found.";
constexpr const char* kNoSpaceForTable = "No space for partition table.";
// Runs parallel to kChoiceKinds: the index picked in the box selects the kind, so both must keep
// the same order and length. The order also decides which kind FirstAllowed prefers.
constexpr const char* kChoices[] = {"Primary partition (MBR)", "Logical disk (MBR)", "GUID partition (GPT)"};
constexpr int32_t kChoiceKinds[] = {kPlacePrimary, kPlaceLogical, kPlaceGpt};

// What the model says about the disk around a new range (sectors).
struct Bounds {
  // First sector, length and the sector after the last one: 2048 and 4096 give e = 6144.
  int64_t s = 0, l = 0, e = 0;
  int32_t ext = -1;
  int64_t x = 0, y = 0;  // the extended partition, or S - 1 and E
  int64_t t = 0;         // where a logical disk's table may go from
  int64_t n = 0;         // the next primary partition after X
  int64_t g = 0;         // the first sector after the used part of the extended partition
  bool entries = false;
};

// Rounds down, while SectorsUp rounds up: with 512-byte sectors 1025 bytes give 2 here and 3
// there. Ends of used space need the upper value, or a partly used last sector would count as
// free.
int64_t Sectors(const PartitionList& list, int64_t bytes) { return bytes / list.model.sectorSize; }
int64_t SectorsUp(const PartitionList& list, int64_t bytes) {
  return (bytes + list.model.sectorSize - 1) / list.model.sectorSize;
}

bool InExtended(const PartitionModel& m, const PartitionRecord& r) {
  return m.mainExtended >= 0 && PartEntryGroup(r) == m.mainExtended;
}

Bounds BoundsOf(const PartitionList& list, int64_t s, int64_t l) {
  const PartitionModel& m = list.model;
  Bounds b;
  b.s = s;
  b.l = l;
  b.e = s + l;
  b.ext = m.mainExtended;
  for (int32_t i = 1; i < m.RecordCount(); ++i) {
    const PartitionRecord& r = m.records[i];
    // The GPT record at index 1 and the main extended partition do not count as entries by
    // themselves.
    if (PartIsValidEntry(r) && !(i == 1 && r.kind == kKindGpt) && r.kind != kKindMainExtended) b.entries = true;
  }
  if (b.ext >= 0) {
    const PartitionRecord& x = m.records[b.ext];
    b.x = Sectors(list, x.start);
    b.y = b.x + Sectors(list, x.size);
    b.t = b.x;
  } else {
    // Without an extended partition x is s - 1, so the search for the next primary below starts at
    // s itself. A table for a new extended partition may go no lower than the end of the last
    // primary that starts before s, and not below kMinTableStart.
    b.x = s - 1;
    b.y = b.e;
    b.t = kMinTableStart;
    for (const PartitionRecord& r : m.records)
      if (r.kind == kKindPrimary && PartIsValidEntry(r) && Sectors(list, r.start) <= s - 1)
        b.t = std::max(b.t, Sectors(list, r.start + r.size));
  }
  // The upper limit is raised to e when the range goes beyond it, so afterwards n < e can only
  // mean that a primary partition starts inside the range. With a range from 2048 to 4096 and a
  // primary at 3000, n becomes 3000.
  int64_t n = std::min<int64_t>(m.sectorCount, kMbrLimitSectors - 1);
  if (b.e > n) n = b.e;
  for (const PartitionRecord& r : m.records) {
    if (r.kind != kKindPrimary || !PartIsValidEntry(r)) continue;
    const int64_t first = Sectors(list, r.start);
    if (first > b.x && first < n) n = first;
  }
  b.n = n;
  // Starts right after the first EBR and moves past each logical disk and each further EBR. An
  // extended partition at 1000 whose only disk covers 1063 to 1162 gives g = 1163. From g on, the
  // extended partition can be cut without losing a listed disk.
  b.g = b.x + 1;
  for (int32_t i = 0; i < m.RecordCount(); ++i) {
    const PartitionRecord& r = m.records[i];
    if (!PartIsValidEntry(r) || !InExtended(m, r)) continue;
    if (r.kind == kKindLogical) b.g = std::max(b.g, SectorsUp(list, r.start + r.size));
    if (r.kind == kKindTable) b.g = std::max(b.g, Sectors(list, r.start) + 1);
  }
  return b;
}

// With removeChoice the message becomes a Remove/Cancel question, and the record number is stored
// only on Remove; on Cancel the caller's value stays untouched. Without it the row is just shown.
void ShowRowMessage(const PartitionList& list, int32_t record, const char* text, int32_t* removeChoice) {
  char16_t row[kRowTextUnits + 1];
  PartRecordRowText(list, record, row, kRowTextUnits);
  PartMessage m;
  m.text = text;
  m.rowText = row;
  if (removeChoice) {
    m.flags = kPartRowQuestion;
    m.captions = "&Remove\0&Cancel\0";
    if (PartAsk(m) == kPartAnswerYes) *removeChoice = record;
  } else {
    m.flags = kPartRowNotice;
    PartAsk(m);
  }
}

void NoFreeEntries() {
  PartMessage m;
  m.text = "No free entries in the partition table.";
  m.description = kMbrLimitsText;
  PartAsk(m);
}

// The default when the preferred kind cannot be taken.
int32_t FirstAllowed(uint32_t allowed) {
  for (const int32_t kind : kChoiceKinds)
    if (allowed & KindBit(kind)) return kind;
  return kPlacePrimary;
}

// Works in two stages: the position of the range first decides which kinds make sense, then kinds
// that the placement could not carry out are taken away again. A false return means that the
// request ends here; where kinds are left, preset may name one that was removed, which MbrKinds
// repairs.
bool AllowedKinds(PartitionList& list, const PartPlaceRequest& q, const Bounds& b, PartPlaceKinds& k) {
  const PartitionModel& m = list.model;
  const bool gptDisk = PartIsGptStyle(m);
  const bool mbrType = q.type >= 0 && q.type < 0x100;
  const bool mbrDiskWithEntries = m.style == kStyleMbr && b.entries;
  k = PartPlaceKinds{KindBit(kPlaceGpt), kPlaceGpt};
  // An MBR disk with entries enters this branch even when the range starts past the limit. Its MBR
  // kinds are then removed further down, which leads to the 2TiB message instead of a GPT offer.
  if (((b.s < kMbrLimitSectors && mbrType) || mbrDiskWithEntries) && !(gptDisk && b.entries)) {
    // A logical disk needs a sector before it for its table, no primary partition starting inside
    // it, and a start that is not exactly at g, where the used part of the extended partition
    // leaves no gap for an EBR.
    if (b.s > b.t && b.e <= b.n && (b.ext < 0 || b.s != b.g)) {
      // Inside the used part only a logical disk is possible, because a primary partition there
      // would cut off disks that follow.
      if (b.ext >= 0 && b.x < b.s && b.s < b.g) {
        k = {KindBit(kPlaceLogical), kPlaceLogical};
      } else {
        // Primary is preferred near the start of the disk, and without an extended partition also
        // when the range ends within 4096 sectors of the disk's end; otherwise logical.
        const bool primary = b.s <= PartMinPrimaryStart(list) || b.s < kSmallStart ||
                             (b.ext < 0 && b.e + kSmallStart >= m.sectorCount);
        k = {KindBit(kPlacePrimary) | KindBit(kPlaceLogical), primary ? kPlacePrimary : kPlaceLogical};
      }
    } else {
      k = {KindBit(kPlacePrimary), kPlacePrimary};
      // Only a primary is left here, and it must not cover the used part of the extended
      // partition. A range starting at g or later passes, since PlacePrimary can shorten the
      // extended partition to make room.
      if (b.ext >= 0 && b.e > b.x && b.s < b.g) {
        if (q.removeChoice) {
          ShowRowMessage(list, b.ext,
                         "Overlapping existing partition.\nYou should remove overlapped partitions and repeat.",
                         q.removeChoice);
        } else {
          PartAskText("The partition and extended partition overlap.", kPartError);
        }
        return false;
      }
    }
  }
  if (!mbrDiskWithEntries) k.allowed |= KindBit(kPlaceGpt);
  // A GPT default only where GPT may be taken.
  if ((k.allowed & KindBit(kPlaceGpt)) && (b.e - 1 >= kMbrLimitSectors || m.sectorCount >= kMbrLimitSectors))
    k.preset = kPlaceGpt;
  // The remaining checks concern MBR entries, so a GPT disk or a type without an MBR value is done
  // here.
  if (gptDisk || !mbrType) return true;
  // What the placement would refuse later is not offered: an MBR entry
  // cannot start at 2^32 or beyond, except a logical disk that starts at
  // most 2^32 sectors after its extended partition.
  const bool pastLimit = b.s >= kMbrLimitSectors;
  if (pastLimit) k.allowed &= ~KindBit(kPlacePrimary);
  if (pastLimit && !(b.ext >= 0 && b.s <= b.x + kMbrLimitSectors)) k.allowed &= ~KindBit(kPlaceLogical);
  if (k.allowed == 0) {
    PartAskText("MBR supports up to 2TiB only.", kPartError);
    return false;
  }
  // A primary partition, and a logical disk without an extended partition
  // (which then gets one), need a free MBR slot.
  const bool newExtended = b.ext < 0 && (k.allowed & KindBit(kPlaceLogical));
  if ((k.allowed & KindBit(kPlacePrimary)) || newExtended) {
    uint8_t block[kMbrSectorBytes];
    // A one-sector trial entry in a local copy of sector 0 shows whether a slot can be had. The
    // copy is never stored. If the trial fails, a logical disk stays possible only where an
    // extended partition already exists, as that needs no new MBR slot.
    MbrEntryPlace trial;
    trial.relativeStart = b.s;
    trial.length = 1;
    trial.absoluteStart = b.s;
    trial.type = q.type ? q.type : kDefaultType;
    if (!PartReadSector(list, block, 0)) return false;
    if (!MbrPlaceEntry(list, block, 0, trial, false, false)) {
      k.allowed &= ~KindBit(kPlacePrimary);
      if (b.ext < 0) k.allowed &= ~KindBit(kPlaceLogical);
      if (k.allowed == 0) {
        NoFreeEntries();
        return false;
      }
    }
  }
  if (k.allowed & KindBit(kPlaceLogical)) {
    // The range is tested with one more sector in front, which must be free for the EBR: start
    // 2048 and length 100 test 101 sectors from 2047. The overlap is reported only when logical
    // was the last kind left; otherwise the kind just disappears from the offer.
    const bool only = k.allowed == KindBit(kPlaceLogical);
    PartOverlapAsk ask;
    ask.report = only;
    if (PartRangeOverlapsAny(list, ask, b.l + 1, b.s - 1) >= 0) {
      k.allowed &= ~KindBit(kPlaceLogical);
      if (k.allowed == 0) return false;
    }
  }
  return true;
}

// The kinds with a default that can be taken.
bool MbrKinds(PartitionList& list, const PartPlaceRequest& q, const Bounds& b, PartPlaceKinds& k) {
  if (!AllowedKinds(list, q, b, k)) return false;
  // Example: primary was preset but no MBR slot is free, and logical is still allowed, so logical
  // becomes the default.
  if (!(k.allowed & KindBit(k.preset))) k.preset = FirstAllowed(k.allowed);
  return true;
}

// The box gets all three rows, with the mask enabling the allowed ones. The answer is checked
// against the mask again, and a cancelled box or a disabled row gives -1.
int32_t PickKind(const PartPlaceKinds& k) {
  PartChoice c;
  c.text = "Select partition type";
  c.items = kChoices;
  c.count = 3;
  c.limits = kMbrLimitsText;
  c.helpId = 0x1044;
  for (int i = 0; i < c.count; ++i) {
    if (k.allowed & KindBit(kChoiceKinds[i])) c.enabledMask |= 1u << i;
    if (kChoiceKinds[i] == k.preset) c.preset = i;
  }
  const int32_t picked = PartChoose(c);
  if (picked < 0 || picked >= c.count || !(c.enabledMask & (1u << picked))) return -1;
  return kChoiceKinds[picked];
}

// A table sector in memory together with its address. Read records the address, so Store writes
// the block back to where it came from.
struct Table {
  int64_t lba = 0;
  uint8_t block[kMbrSectorBytes] = {};
};

bool Read(PartitionList& list, Table& t, int64_t lba) {
  t.lba = lba;
  return PartReadSector(list, t.block, lba);
}
bool Store(PartitionList& list, Table& t, uint16_t tag) { return PartWriteSector(list, t.block, tag, t.lba); }

// A new, empty EBR: the sector's other bytes stay.
bool NewEbr(PartitionList& list, Table& t, int64_t lba) {
  // Changes only the copy in memory; the caller has to store it.
  if (!Read(list, t, lba)) return false;
  std::memset(t.block + kMbrTableOffset, 0, kMbrSlots * kMbrEntryBytes);
  MbrSetSignature(t.block, true);
  return true;
}

// relativeStart is what the entry stores, and its base depends on the entry: sector 0 in the MBR,
// the EBR's own sector for a logical disk, and the first sector of the extended partition for a
// link. Slot -1 names no slot; callers pass one to replace a known entry.
bool Place(PartitionList& list, Table& t, int64_t relativeStart, int64_t length, int64_t absoluteStart, int32_t type,
           int32_t slot = -1) {
  MbrEntryPlace p;
  p.relativeStart = relativeStart;
  p.length = length;
  p.absoluteStart = absoluteStart;
  p.type = type;
  p.lbaType = true;
  p.slot = slot;
  return MbrPlaceEntry(list, t.block, t.lba, p, true, true);
}

uint8_t* EntryBytes(uint8_t* block, int slot) { return block + kMbrTableOffset + kMbrEntryBytes * slot; }

// The neighbours a range only runs into the slack of are shortened to their
// volume's end; the user is asked first. An NTFS volume keeps the sector
// after it, where its boot sector copy lies.
bool ShortenTouched(PartitionList& list, const Bounds& b, bool logical, uint16_t tag) {
  const PartitionModel& m = list.model;
  // For a primary partition ebr equals s, which switches off the second overlap test below. For a
  // logical disk the neighbour must also stay clear of the new EBR in front of the range.
  const int64_t ebr = logical ? PartEbrPosition(list, 0, b.s) : b.s;
  PartOverlapAsk ask;
  ask.allowMbrTouch = true;
  for (int32_t i = 0; i < list.model.RecordCount(); ++i) {
    bool touch = false, touchTable = false;
    if (PartRangeOverlaps(list, i, ask, touch, b.l, b.s) ||
        (ebr < b.s && PartRangeOverlaps(list, i, ask, touchTable, b.e - ebr, ebr))) {
      PartAskText(kPartitioningError, kPartError);
      return false;
    }
    if (!touch && !touchTable) continue;
    const PartitionRecord& r = m.records[i];
    if (!PartIsValidEntry(r) || !PartIsMbrEntry(r)) {
      PartAskText(kPartitioningError, kPartError);
      return false;
    }
    // Rounded up, so that a volume ending inside a sector keeps that sector.
    int64_t length = SectorsUp(list, PartRecordEnd(list, i) - r.start);
    const FsFacts* f = FsFactsOf(PartFsType(m, r));
    // The sector after the volume holds its backup boot sector.
    if (f && f->sizeExcludesBackup && length < Sectors(list, r.size)) ++length;
    // Even cut to its volume, the neighbour has to end at or before the new EBR, or at s for a
    // primary partition.
    if (Sectors(list, r.start) + length > ebr) {
      PartAskText(kPartitioningError, kPartError);
      return false;
    }
    char16_t row[kRowTextUnits + 1];
    PartRecordRowText(list, i, row, kRowTextUnits);
    if (!PartYes("The partition entry will be shortened to the end of its volume.\nDo you wish to continue?",
                 kPartRowQuestion, row))
      return false;
    PartEntryChange c;
    c.length = length;
    // Written at once, before the next record is examined. Declining a later question does not
    // undo it.
    if (!PartSetEntryFields(list, i, tag, c)) return false;
  }
  return true;
}

bool PlacePrimary(PartitionList& list, const PartPlaceRequest& q, const Bounds& b, int32_t type) {
  Table mbr;
  if (!Read(list, mbr, 0)) return false;
  // The range takes the unused tail of the extended partition, whose entry now ends where the new
  // partition starts. With the extended partition at 2048 and s = 6000 the new length is 3952.
  if (b.ext >= 0 && b.x < b.e && b.s < b.y) {
    const int32_t slot = list.model.records[b.ext].entry.slot;
    if (slot >= 0 && slot < kMbrSlots) MbrSetEntryLength(mbr.block, slot, uint32_t(b.s - b.x));
  }
  if (!Place(list, mbr, b.s, b.l, b.s, type)) return false;
  // A primary entry of a link type is itself an extended partition, so its first sector needs an
  // empty table; old bytes there would otherwise be read as entries.
  if (MbrTypeIsLink(type)) {
    Table ebr;
    if (!NewEbr(list, ebr, b.s) || !Store(list, ebr, q.tag)) return false;
  }
  return Store(list, mbr, q.tag);
}

bool PlaceLogicalNewExtended(PartitionList& list, const PartPlaceRequest& q, const Bounds& b, int32_t type) {
  if (b.t > b.s - 1 || b.n < b.e) {
    PartAskText("Could not fit extended partition.", kPartError);
    return false;
  }
  // Picks the sector for the first EBR, which also becomes the start of the extended partition.
  // With at = 2048, s = 4096 and l = 1000, the MBR entry gets start 2048 and length 3048, and the
  // EBR entry gets relative start 2048 and length 1000.
  const int64_t at = PartEbrPosition(list, b.t, b.s);
  if (at >= b.s) {
    PartAskText("Could not fit extended partition.", kPartError);
    return false;
  }
  if (!PartYes("Extended partition will be created.\nOnly logical disks with greater value of the first sector may "
               "later be added to the extended partition.\nDo you wish to continue?",
               kPartConfirm))
    return false;
  Table mbr, ebr;
  if (!Read(list, mbr, 0) || !NewEbr(list, ebr, at)) return false;
  if (!Place(list, mbr, at, b.e - at, at, kMbrTypeExtended)) return false;
  if (!Place(list, ebr, b.s - at, b.l, b.s, type)) return false;
  return Store(list, ebr, q.tag) && Store(list, mbr, q.tag);
}

struct Neighbours {
  int32_t before = -1;  // P
  int32_t after = -1;   // F
};

// Finds the nearest logical disk or EBR on each side within the extended partition: the greatest
// end at or before s, and the smallest start at or after e. On a tie the later record wins. -1
// means that side is empty.
Neighbours FindNeighbours(const PartitionList& list, const Bounds& b) {
  const PartitionModel& m = list.model;
  const int64_t ss = m.sectorSize;
  Neighbours n;
  int64_t bestEnd = -1, bestStart = -1;
  for (int32_t i = 0; i < m.RecordCount(); ++i) {
    const PartitionRecord& r = m.records[i];
    if ((r.kind != kKindLogical && r.kind != kKindTable) || !PartIsValidEntry(r) || !InExtended(m, r)) continue;
    const int64_t end = PartRecordEnd(list, i);
    if (end <= b.s * ss && end >= bestEnd) {
      bestEnd = end;
      n.before = i;
    }
    const int64_t first = r.start / ss;
    if (first >= b.e && (bestStart < 0 || first <= bestStart)) {
      bestStart = first;
      n.after = i;
    }
  }
  // An EBR stands for the disk it lists when that disk ends in time too.
  if (n.before >= 0 && m.records[n.before].kind == kKindTable) {
    // The loop keeps running over the table's own children although n.before changes, because a
    // range-for evaluates its range once. If no child ends in time, n.before stays an EBR and
    // PlaceAfter refuses it.
    for (int32_t c : m.records[n.before].table.childPerSlot) {
      if (c > 0 && c < m.RecordCount() && m.records[c].kind == kKindLogical && PartRecordEnd(list, c) <= b.s * ss)
        n.before = c;
    }
  }
  return n;
}

// The new disk goes first in the chain, before F in the first EBR.
bool PlaceBeforeFirst(PartitionList& list, const PartPlaceRequest& q, const Bounds& b, int32_t f, int32_t type) {
  const PartitionRecord& fr = list.model.records[f];
  const int64_t fFirst = Sectors(list, fr.start);
  // At least one sector has to lie between the new disk and F, for the EBR that will list F.
  if (b.e >= fFirst) {
    PartAskText(kNoSpaceForTable, kPartError);
    return false;
  }
  Table first, ebr;
  if (!Read(list, first, b.x)) return false;
  const int64_t at = PartEbrPosition(list, b.e, fFirst);
  if (at >= fFirst || !NewEbr(list, ebr, at)) {
    if (at >= fFirst) PartAskText(kNoSpaceForTable, kPartError);
    return false;
  }
  const int fSlot = fr.entry.slot;
  // Copied before the new disk overwrites F's slot. Example: x = 2048, new disk from 4096 to 8192,
  // F at 10240 with 1000 sectors, new EBR at 8192. F gets relative start 2048 there, and the first
  // EBR links to it with start 6144 and length 3048.
  const MbrEntry fEntry = MbrEntryAt(first.block, fSlot);
  if (!Place(list, ebr, fFirst - at, fEntry.sectorCount, fFirst, fEntry.type)) return false;
  // An existing link moves to the new EBR with its start unchanged, as link starts count from x
  // and not from the EBR holding them. Its slot in the first EBR is then reused; without a link,
  // an empty slot is needed.
  const int32_t link = MbrFindExtendedEntry(first.block);
  if (link >= 0) {
    const MbrEntry l = MbrEntryAt(first.block, link);
    if (!Place(list, ebr, l.startLba, l.sectorCount, b.x + l.startLba, kMbrTypeExtended)) return false;
  }
  const int64_t fEnd = fFirst + fEntry.sectorCount;
  if (!Place(list, first, b.s - b.x, b.l, b.s, type, fSlot)) return false;
  int32_t linkSlot = link;
  if (linkSlot < 0) {
    for (int i = 0; i < kMbrSlots && linkSlot < 0; ++i)
      if (i != fSlot && MbrEntryAt(first.block, i).type == 0) linkSlot = i;
  }
  if (linkSlot < 0 || !Place(list, first, at - b.x, fEnd - at, at, kMbrTypeExtended, linkSlot)) return false;
  return Store(list, ebr, q.tag) && Store(list, first, q.tag);
}

// F is an EBR of the chain: the new disk's EBR goes in front of it.
bool PlaceBeforeEbr(PartitionList& list, const PartPlaceRequest& q, const Bounds& b, int32_t f, int32_t type) {
  const PartitionRecord& fr = list.model.records[f];
  if (fr.kind != kKindTable || fr.entry.parent < 0 || fr.entry.slot < 0 || fr.entry.slot >= kMbrSlots) {
    PartAskText(kPartitioningError, kPartError);
    return false;
  }
  // The search starts at x + 1, since sector x holds the first EBR.
  const int64_t at = PartEbrPosition(list, b.x + 1, b.s);
  if (at >= b.s) {
    PartAskText(kNoSpaceForTable, kPartError);
    return false;
  }
  Table parent, ebr;
  if (!Read(list, parent, Sectors(list, list.model.records[fr.entry.parent].start)) || !NewEbr(list, ebr, at))
    return false;
  if (!Place(list, ebr, b.s - at, b.l, b.s, type)) return false;
  // The parent's link to F is copied byte for byte, which works because link starts count from x
  // in whichever EBR they stand. It has to happen before the next step overwrites that slot.
  std::memcpy(EntryBytes(ebr.block, 1), EntryBytes(parent.block, fr.entry.slot), kMbrEntryBytes);
  if (!Place(list, parent, at - b.x, b.e - at, at, kMbrTypeExtended, fr.entry.slot)) return false;
  return Store(list, ebr, q.tag) && Store(list, parent, q.tag);
}

// The new disk follows P: P's EBR links to the new EBR, which takes over
// P's link.
bool PlaceAfter(PartitionList& list, const PartPlaceRequest& q, const Bounds& b, int32_t p, int32_t type) {
  const PartitionModel& m = list.model;
  const PartitionRecord& pr = m.records[p];
  if (pr.kind != kKindLogical || pr.entry.parent < 0 || pr.entry.slot < 0 || pr.entry.slot >= kMbrSlots) {
    PartAskText(kPartitioningError, kPartError);
    return false;
  }
  const int64_t pEnd = SectorsUp(list, PartRecordEnd(list, p));
  // Strictly greater, because the EBR needs a sector between P's end and the new disk.
  if (b.s <= pEnd) {
    PartAskText(kNoSpaceForTable, kPartError);
    return false;
  }
  const int64_t at = PartEbrPosition(list, pEnd, b.s);
  const int32_t pTable = pr.entry.parent;
  Table own, ebr;
  if (!Read(list, own, Sectors(list, m.records[pTable].start)) || !NewEbr(list, ebr, at)) return false;
  const int64_t pFirst = Sectors(list, pr.start);
  // When the EBR falls into P's slack, P's entry is cut to end there: P at 2048 with an EBR at
  // 6100 gets length 4052.
  if (at < pFirst + Sectors(list, pr.size)) MbrSetEntryLength(own.block, pr.entry.slot, uint32_t(at - pFirst));
  // If P's EBR is not the first one, the link pointing at it spans P as well and must not reach
  // over the new EBR. With x = 1000, link start 500, length 800 and at = 2200, the length drops to
  // 700.
  std::optional<Table> upper;
  const PartitionRecord& tr = m.records[pTable];
  if (pTable != m.mainExtended && tr.entry.parent >= 0 && tr.entry.slot >= 0 && tr.entry.slot < kMbrSlots) {
    upper.emplace();
    if (!Read(list, *upper, Sectors(list, m.records[tr.entry.parent].start))) return false;
    const MbrEntry pointing = MbrEntryAt(upper->block, tr.entry.slot);
    if (b.x + pointing.startLba + pointing.sectorCount > at)
      MbrSetEntryLength(upper->block, tr.entry.slot, uint32_t(at - b.x - pointing.startLba));
  }
  if (!Place(list, ebr, b.s - at, b.l, b.s, type)) return false;
  const int32_t link = MbrFindExtendedEntry(own.block);
  if (link >= 0) {
    const MbrEntry l = MbrEntryAt(own.block, link);
    // A link that already points to the new EBR's sector is not copied, or the new EBR would link
    // to itself and the chain would loop.
    if (b.x + int64_t(l.startLba) == at) {
      PartAskText("Attention! Non-standard partitioning table.", kPartAttention);
    } else {
      std::memcpy(EntryBytes(ebr.block, 1), EntryBytes(own.block, link), kMbrEntryBytes);
    }
  }
  // P's old link slot is reused when there is one, after its content went to the new EBR;
  // otherwise an empty slot other than P's is taken.
  int32_t linkSlot = link;
  for (int i = 0; i < kMbrSlots && linkSlot < 0; ++i)
    if (i != pr.entry.slot && MbrEntryAt(own.block, i).type == 0) linkSlot = i;
  if (linkSlot < 0 || !Place(list, own, at - b.x, b.e - at, at, kMbrTypeExtended, linkSlot)) return false;
  if (!Store(list, ebr, q.tag) || !Store(list, own, q.tag)) return false;
  return !upper || Store(list, *upper, q.tag);
}

bool PlaceLogical(PartitionList& list, const PartPlaceRequest& q, const Bounds& b, int32_t type) {
  if (b.ext < 0) return PlaceLogicalNewExtended(list, q, b, type);
  const PartitionModel& m = list.model;
  // Growing the extended partition to the new end must keep its length below the limit of an MBR
  // entry's sector count.
  if (b.e > b.y && b.e - b.x >= kMbrLimitSectors) {
    PartAskText("MBR supports up to 2TiB only.", kPartError);
    return false;
  }
  const Neighbours n = FindNeighbours(list, b);
  bool placed = false;
  // With an empty chain the first EBR lists the disk itself and no new table is needed.
  if (n.before < 0 && n.after < 0) {
    Table first;
    placed = Read(list, first, b.x) && Place(list, first, b.s - b.x, b.l, b.s, type) && Store(list, first, q.tag);
  } else if (n.before < 0) {
    const PartitionRecord& f = m.records[n.after];
    // F listed directly in the first EBR has no EBR of its own to link to, so it must get one;
    // otherwise the new EBR is linked in front of F's.
    placed = f.kind == kKindLogical && f.entry.parent == b.ext ? PlaceBeforeFirst(list, q, b, n.after, type)
                                                                : PlaceBeforeEbr(list, q, b, n.after, type);
  } else {
    placed = PlaceAfter(list, q, b, n.before, type);
  }
  if (!placed) return false;
  if (b.e <= b.y) return true;
  Table mbr;
  const int32_t slot = m.records[b.ext].entry.slot;
  if (!Read(list, mbr, 0) || slot < 0 || slot >= kMbrSlots) return false;
  // The disk runs past the extended partition, so its MBR entry is lengthened last, once the chain
  // is written.
  MbrSetEntryLength(mbr.block, slot, uint32_t(b.e - b.x));
  return Store(list, mbr, q.tag);
}

}  // namespace

bool PartPlaceMbrPartition(PartitionList& list, const PartPlaceRequest& q, PartPlaceKinds* kinds) {
  const PartitionModel& m = list.model;
  // Sector 0 is refused as a start, since it holds the MBR. Comparing the length with the sectors
  // left avoids adding start and length, which could overflow.
  if (q.start <= 0 || q.start >= m.sectorCount || q.length < 0 || q.length > m.sectorCount - q.start) {
    PartAskText("Not enough space to insert partition.", kPartError);
    return false;
  }
  PartOverlapAsk ask;
  ask.report = true;
  ask.removeChoice = q.removeChoice;
  if (PartRangeOverlapsAny(list, ask, q.length, q.start) >= 0) return false;
  const Bounds b = BoundsOf(list, q.start, q.length);
  PartPlaceKinds k;
  if (!MbrKinds(list, q, b, k)) return false;
  // A caller that passes kinds only wants the offer: nothing is placed, though a refusal may
  // already have shown its message.
  if (kinds) {
    *kinds = k;
    return true;
  }
  const int32_t kind = q.kind >= 0 ? q.kind : PickKind(k);
  if (kind < 0) return false;
  if (kind == kPlaceGpt) return GptPlacePartition(list, q);
  const int32_t type = q.type ? q.type : kDefaultType;
  // A logical disk stores its start relative to its EBR, so it may begin past the limit: with x =
  // 2^32 - 100, s = 2^32 + 50 is accepted for a logical disk and refused for a primary one.
  const bool logicalNear = kind == kPlaceLogical && b.ext >= 0 && b.s <= b.x + kMbrLimitSectors;
  if (b.l >= kMbrLimitSectors || (b.s >= kMbrLimitSectors && !logicalNear)) {
    PartAskText("MBR supports up to 2TiB only.", kPartError);
    return false;
  }
  // A kind given in the request did not go through the box, so it is checked against the allowed
  // kinds here.
  if ((kind != kPlacePrimary && kind != kPlaceLogical) || !(k.allowed & KindBit(kind)) || type >= 0x100 ||
      (m.style == kStyleGpt && b.entries)) {
    PartAskText("Cannot create the partition.", kPartError);
    return false;
  }
  if (b.e - 1 >= kMbrLimitSectors &&
      !PartYes("MBR partition goes beyond 2TiB.\nAre you sure you wish to continue?", kPartQuestion))
    return false;
  // Only a GPT disk without entries gets this far. Sector 0 is stored with its signature set
  // before the placement reads it again to add the entry.
  if (m.style == kStyleGpt) {
    Table mbr;
    if (!Read(list, mbr, 0)) return false;
    MbrSetSignature(mbr.block, false);
    if (!Store(list, mbr, q.tag)) return false;
  }
  PartOverlapAsk again;
  again.report = true;
  again.removeChoice = q.removeChoice;
  again.allowMbrTouch = true;
  if (PartRangeOverlapsAny(list, again, q.length, q.start) >= 0) return false;
  // Has to run before the placement, which reads the table sectors afresh and so builds on the
  // shortened entries.
  if (!ShortenTouched(list, b, kind == kPlaceLogical, q.tag)) return false;
  return kind == kPlacePrimary ? PlacePrimary(list, q, b, type) : PlaceLogical(list, q, b, type);
}

}  // namespace zova
