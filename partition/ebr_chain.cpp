/*
 * Inserts the partition of one MBR slot and, if it is an extended partition whose table is not yet
 * known, follows its chain of EBRs. EbrWalk reads one EBR at a time, inserts its logical disks and
 * links as records and goes on through the first usable link until there is none, a table is bad
 * or the user stops. Range errors are kept twice, as slot bits in the table and as flags on the
 * entry. Records are reached by index after an insertion, because it can move the vector and leave
 * references dangling.
 */
#include <cstring>
#include <unordered_set>

#include "partition/insert.h"
#include "partition/mbr.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"
#include "partition/table_read.h"
#include "partition/volume_match.h"

namespace zova {
namespace {

// Start errors take the low four bits and end errors the high four: slot 2 has 0x04 and 0x40.
uint8_t StartBit(int slot) { return uint8_t(1 << slot); }
uint8_t EndBit(int slot) { return uint8_t(1 << (kMbrSlots + slot)); }

void MarkSlot(PartitionRecord& table, uint8_t bit) {
  table.table.slotErrorBits |= bit;
  table.table.tableErrors = 1;
}

// Reads the bits that MarkSlot left in the table, so the range checks have to run first.
void CopySlotErrors(PartitionRecord& r, const PartitionRecord& table, int slot, bool checkFailed) {
  r.entry.entryError = checkFailed;
  r.entry.startError = (table.table.slotErrorBits & StartBit(slot)) != 0;
  r.entry.endError = (table.table.slotErrorBits & EndBit(slot)) != 0;
}

// One extended partition's chain of EBRs, starting at the partition itself.
class EbrWalk {
 public:
  EbrWalk(PartitionList& list, int32_t extended, int slot, uint8_t& abort)
      : list_(list), m_(list.model), extended_(extended), slot_(slot), abort_(abort) {
    extStart_ = m_.records[extended].entry.raw.mbr.startLba;
    extCount_ = m_.records[extended].entry.raw.mbr.sectorCount;
    // Collected before the walk, so that a link back to any table already in the model is
    // recognised, the extended partition itself included.
    for (const PartitionRecord& r : m_.records)
      if (PartIsExtendedContainer(r)) containers_.insert(r.start);
  }

  void Run() {
    if (extStart_ == 0 || extStart_ >= m_.sectorCount) {
      PartitionRecord& ext = m_.records[extended_];
      ext.table.unreadable = 1;
      ext.table.tableState = kCopyInvalid;
      return;
    }
    int32_t container = extended_;
    // The first EBR may use the whole extended partition; each later one only the length that its
    // link stated.
    int64_t limit = extCount_;
    int64_t offset = 0;
    while (!abort_) {
      int32_t next = -1;
      int64_t nextLimit = 0;
      // Links count from the start of the extended partition, logical disks from their own EBR.
      // With the partition at 34816, a link of 18432 leads to the EBR at 53248, and a logical
      // start of 2048 there means sector 55296.
      const int64_t ebrSector = extStart_ + offset;
      if (!ReadEbr(container, ebrSector)) return;
      offset = 0;
      int logicals = 0;
      int links = 0;
      for (int e = 0; e < kMbrSlots; ++e) {
        const MbrEntry entry = MbrEntryAt(sector_, e);
        if (entry.type == kMbrTypeEmpty) continue;
        if (!MbrTypeIsLink(entry.type)) {
          ++logicals;
          // An entry that could not be inserted ends the walk; one that is merely out of range is
          // inserted with its error and the walk goes on.
          if (!InsertLogical(container, e, entry, ebrSector, limit)) return;
          continue;
        }
        const int32_t link = InsertLink(container, e, entry, links++ > 0);
        if (link >= 0) {
          next = link;
          nextLimit = entry.sectorCount;
          offset = entry.startLba;
        }
      }
      // A linked EBR has to describe exactly one logical disk. The first EBR is exempt and may
      // hold none.
      if (logicals != 1 && container != extended_) m_.records[container].table.tableErrors = 1;
      if (next < 0) return;
      // Polled once per EBR, before the next read, so that a long chain can be stopped.
      if (list_.device->ProgressPoll()) {
        abort_ = 1;
        return;
      }
      container = next;
      limit = nextLimit;
    }
  }

 private:
  bool ReadEbr(int32_t container, int64_t lba) {
    std::memset(sector_, 0, sizeof sector_);
    const DevStatus s = PartReadTableEntries(list_, sector_, lba);
    if (s == kDevErrAborted) abort_ = 1;
    // Clears what a failed read may have left, so that the signature test below fails and the
    // table is marked unreadable.
    if (s != kDevOk) std::memset(sector_, 0, sizeof sector_);
    PartitionRecord& c = m_.records[container];
    if (!MbrHasSignature(sector_)) {
      c.table.unreadable = 1;
      c.table.tableState = kCopyInvalid;
      return false;
    }
    c.table.tableState = kCopyValid;
    return true;
  }

  bool InsertLogical(int32_t container, int e, const MbrEntry& entry, int64_t ebrSector, int64_t limit) {
    const int64_t absolute = int64_t(entry.startLba) + ebrSector;
    bool failed = true;
    if (absolute >= extStart_ + extCount_ || entry.startLba >= limit) {
      MarkSlot(m_.records[container], StartBit(e));
    } else if (entry.sectorCount > limit - entry.startLba) {
      // The subtraction cannot go negative, as the branch above has caught starts at or past the
      // limit.
      MarkSlot(m_.records[container], EndBit(e));
    } else {
      failed = false;
    }
    const int32_t index = PartInsertTableEntry(m_, container, e, entry.bootIndicator, entry.type, kFsRaw,
                                               entry.startLba, entry.sectorCount);
    if (index < 0) {
      m_.records[container].table.tableErrors = 1;
      return false;
    }
    CopySlotErrors(m_.records[index], m_.records[container], e, failed);
    return true;
  }

  // Inserts a link; its index when the walk follows it, else -1.
  int32_t InsertLink(int32_t container, int e, const MbrEntry& entry, bool secondLink) {
    const int64_t p = entry.startLba;
    bool failed = true;
    // An offset of 0 would lead back to the first EBR.
    if (p == 0 || p >= extCount_) {
      MarkSlot(m_.records[container], StartBit(e));
    } else if (p + entry.sectorCount > extCount_) {
      MarkSlot(m_.records[container], EndBit(e));
      // The extended partition is itself too short for this link, so its record and the slot's
      // copy of it are both flagged.
      m_.records[extended_].entry.endError = 1;
      m_.slotRecords[slot_].entry.endError = 1;
    } else {
      failed = false;
    }
    const int64_t target = extStart_ + p;
    // Compared in bytes, as the set holds record starts. This must come before the link's own
    // start is added below, or every link would look like a loop.
    const bool loops = target >= m_.sectorCount || p == 0 || containers_.count(target * m_.sectorSize) != 0;
    const int32_t index = PartInsertTableEntry(m_, container, e, entry.bootIndicator, entry.type, kFsRaw,
                                               entry.startLba, entry.sectorCount);
    if (index < 0) {
      m_.records[container].table.tableErrors = 1;
      return -1;
    }
    PartitionRecord& link = m_.records[index];
    containers_.insert(link.start);
    CopySlotErrors(link, m_.records[container], e, failed);
    if (loops) {
      MarkSlot(m_.records[container], StartBit(e));
      link.table.tableState = kCopyInvalid;
      link.entry.startError = 1;
      return -1;
    }
    // Only the first link of an EBR is followed; a looping one counts as the first too. Further
    // ones stay in the model as records with an error.
    if (secondLink) {
      MarkSlot(m_.records[container], StartBit(e));
      link.table.tableErrors = 1;
      return -1;
    }
    return index;
  }

  PartitionList& list_;
  PartitionModel& m_;
  int32_t extended_;
  int slot_;
  uint8_t& abort_;
  int64_t extStart_ = 0;
  int64_t extCount_ = 0;
  // Where the model has tables: a link to one of them closes a loop. The
  // walk adds each link it inserts.
  std::unordered_set<int64_t> containers_;
  uint8_t sector_[kMbrSectorBytes] = {};
};

}  // namespace

// Returns the index of the inserted record, or -1 if the model is empty or the insertion failed.
// The slot's record in slotRecords is kept in step with the one in records.
int32_t PartReadEbrChain(PartitionList& list, int slot, uint8_t& abort) {
  PartitionModel& m = list.model;
  if (m.records.empty()) return -1;
  PartitionRecord& sr = m.slotRecords[slot];
  const MbrRawEntry raw = sr.entry.raw.mbr;
  const int64_t start = raw.startLba;
  PartitionRecord& root = m.records[0];
  if (start >= m.sectorCount) {
    sr.entry.startError = sr.entry.endError = sr.entry.entryError = 1;
    MarkSlot(root, StartBit(slot));
  }
  if (start + raw.sectorCount > m.sectorCount) {
    sr.entry.endError = sr.entry.entryError = 1;
    MarkSlot(root, EndBit(slot));
  }
  const bool link = MbrTypeIsLink(raw.type);
  bool tableExisted = false;
  // Looked up before the insertion, which would otherwise make the new record find itself.
  if (link && m.mainExtended >= 0)
    tableExisted =
        PartFindByKindArgs(m, kKindTable, kFsRaw, 0, kCopyAbsent, kCopyAbsent, start * m.sectorSize, 0, 0) >= 0;
  const int32_t index =
      PartInsertTableEntry(m, 0, slot, raw.bootIndicator, raw.type, sr.entry.fsClass, raw.startLba, raw.sectorCount);
  if (index < 0) return -1;
  PartitionRecord& r = m.records[index];
  r.entry.startError = sr.entry.startError;
  r.entry.endError = sr.entry.endError;
  r.entry.entryError = sr.entry.entryError;
  r.entry.group = index;
  sr = r;
  if (!link) return index;
  // Just the first extended partition of an MBR disk becomes the main one. Another one is flagged
  // as an error, but its chain is still walked unless its table is already in the model or the
  // disk is not plain MBR.
  if (m.mainExtended < 0 && m.style == kStyleMbr && r.kind == kKindTable) {
    m.mainExtended = index;
    r.kind = kKindMainExtended;
    sr.kind = kKindMainExtended;
  } else {
    r.entry.entryError = 1;
    sr.entry.entryError = 1;
    sr.entry.group = -1;
    m.records[0].table.tableErrors = 1;
    if (m.style != kStyleMbr || tableExisted) {
      if (tableExisted) r.table.tableState = kCopyInvalid;
      return index;
    }
  }
  EbrWalk(list, index, slot, abort).Run();
  return index;
}

}  // namespace zova
