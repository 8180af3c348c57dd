/*
 * Runs the boot and GPT repairs as a fixed sequence: check the record, read what is needed, ask
 * the user, then store. A refused question returns false before the repair writes anything, and a
 * failed step returns false too, so callers cannot tell the two apart by the result. The boot
 * restore patches the copy in memory before it overwrites the primary place. The signature and GPT
 * switches change a sector buffer and write it back, and the GPT switch then goes on to the
 * tables.
 */
#include "partition/edit_boot.h"

#include <vector>

#include "partition/edit_ask.h"
#include "partition/edit_entry.h"
#include "partition/edit_remove.h"
#include "partition/edit_rules.h"
#include "partition/fs_facts.h"
#include "partition/gpt_write.h"
#include "partition/mbr.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"
#include "partition/table_write.h"

namespace zova {
namespace {

constexpr int kRowTextUnits = 511;
constexpr uint8_t kActive = 0x80;

bool IsBootable(const PartitionRecord& r) {
  if (r.kind == kKindGptEntry) return r.entry.raw.gpt.attributes & kGptAttrLegacyBootable;
  return r.entry.raw.mbr.bootIndicator & kActive;
}

// An MBR entry that is not primary is accepted only while its active bit is set, so a stray flag
// on a logical disk can be reset but not newly set there.
bool BootableTarget(const PartitionRecord& r) {
  if (r.kind == kKindGptEntry && PartIsGptEntry(r)) return true;
  return PartIsMbrEntry(r) && (r.kind == kKindPrimary || (r.entry.raw.mbr.bootIndicator & kActive));
}

// What was found at the target: the module's check says only that the volume
// can be read, which it also can through the copy.
bool ValidBootThere(const PartitionModel& m, const PartitionRecord& r) {
  // The model's volume entry is preferred. Without a valid index the match stored in the record
  // itself decides.
  const int32_t v = r.volume.volumeIndex;
  if (v >= 0 && v < int32_t(m.volumes.size())) return CopyStateStrict(m.volumes[size_t(v)].match.primary);
  return CopyStateStrict(r.volume.match.primary);
}

// A record other than this one holds the target: offer to remove a volume's
// entry, refuse over a table.
bool TargetTaken(PartitionList& list, int32_t record, int64_t target, bool& repeat, bool& removed) {
  // Taken means by another record: no record at the target, or this record itself, lets the
  // restore go on.
  const int32_t other = PartRecordAtPosition(list, true, target);
  if (other < 0 || other == record) return false;
  const PartitionRecord& o = list.model.records[other];
  if (!PartHasVolume(o)) {
    PartAskText("Sector is being used by another volume or table.", kPartError);
    return true;
  }
  char16_t row[kRowTextUnits + 1];
  PartRecordRowText(list, other, row, kRowTextUnits);
  PartMessage m;
  m.text = "Sector is being used by another partition.\nYou should remove overlapped partition entries.";
  m.rowText = row;
  m.flags = kPartRowQuestion;
  m.captions = "&Remove\0&Cancel\0";
  if (PartAsk(m) == kPartAnswerYes) {
    removed = PartRemoveEntry(list, other, part_tag::kRestoreBoot);
    // Even after a removal the function returns true, which ends this pass. The restore then
    // starts over on fresh tables instead of going on with record numbers found before the change.
    repeat = removed;
  }
  return true;
}

// One protective entry in whatever slot is enough, so a table that also holds ordinary entries
// counts.
bool HasProtectiveEntry(const uint8_t* block) {
  for (int i = 0; i < kMbrSlots; ++i)
    if (MbrEntryAt(block, i).type == kMbrTypeGptProtective) return true;
  return false;
}

bool GptOn(PartitionList& list, const uint8_t* sector0) {
  // Header and entries are both read before the style is touched or a table is written, so a
  // failed read leaves everything as it was.
  std::vector<uint8_t> header, entries;
  if (!GptPrepareHeader(list, header) || !GptReadEntries(list, header, true, entries)) return false;
  // The protective MBR just signed again stays as it was; a disk seen
  // without any table keeps its disk signature in the new one.
  int32_t& style = list.model.style;
  const int32_t seen = style;
  if (HasProtectiveEntry(sector0)) {
    style = kStyleGpt;
  } else if (style == kStyleUnknown || style == kStyleNone) {
    style = kStyleMbr;
  }
  const bool written = GptWriteTables(list, header, part_tag::kGptSwitch, entries);
  // The style was changed just for the write above. It is put back whether or not the write
  // succeeded, since the model still describes the disk as it was last read.
  style = seen;
  return written;
}

}  // namespace

// An unknown file system, or one whose facts give no size, gets the size of one MBR sector.
uint32_t PartBootRecordBytes(FsTypeCode type) {
  const FsFacts* f = FsFactsOf(type);
  return f && f->bootRecordBytes ? f->bootRecordBytes : kMbrSectorBytes;
}

void PartPatchBootCopy(FsTypeCode type, uint8_t* record, uint32_t bytes, int64_t primaryOffset) {
  const FsFacts* f = FsFactsOf(type);
  if (f && f->patchBootCopy) f->patchBootCopy(record, bytes, primaryOffset);
}

bool PartRestoreBootSector(PartitionList& list, int32_t record, bool& repeat, bool firstPass) {
  // Cleared before the first return, so the caller can read it after a failure as well.
  repeat = false;
  const PartitionModel& m = list.model;
  if (record < 0 || record >= m.RecordCount()) return false;
  const PartitionRecord& r = m.records[record];
  if (!PartHasVolume(r) || !CopyStateStrict(r.volume.match.backup)) {
    PartAskText("Volume or boot sector copy is not found.", kPartError);
    return false;
  }
  const int64_t ss = m.sectorSize;
  if (r.start < 0 || r.start % ss != 0) {
    PartAskText("Partition is shifted relative to device sectors.", kPartError);
    return false;
  }
  const FsTypeCode type = PartFsType(m, r);
  const int64_t offset = FsHeaderOffsetOf(type);
  // The boot structure need not lie at the partition's start. The file system's header offset is
  // added here and passed to the patch below, so both refer to the same place.
  const int64_t target = r.start + offset;
  if (ValidBootThere(m, r)) {
    // This warning comes in each pass, while the plain confirmation below is left out when the
    // restore is repeated, as the user has already agreed to it.
    if (!PartYes("A valid boot sector already exists.\nDo you wish to continue anyway?", kPartQuestion)) return false;
  } else if (firstPass && !PartYes("Restore boot sector from the copy?", kPartConfirm)) {
    return false;
  }
  bool removed = false;
  // True here means that an overlapping entry was removed and repeat is set, not that the boot
  // sector was restored.
  if (TargetTaken(list, record, target, repeat, removed)) return removed;
  const int64_t copy = r.volume.match.copyPosition;
  const uint32_t bytes = PartBootRecordBytes(type);
  std::vector<uint8_t> data(bytes);
  if (copy <= 0 ||
      PartReadWithProgress(*list.device, data.data(), bytes, list.tableChangeSet, nullptr, copy) != kDevOk) {
    PartNoticeSector("Error reading sector %~I.", copy / ss);
    return false;
  }
  // The patch must come between read and store: the copy still carries the fields of its own
  // position.
  PartPatchBootCopy(type, data.data(), bytes, offset);
  return PartStoreBytes(list, data.data(), bytes, part_tag::kRestoreBoot, target);
}

bool PartToggleBootable(PartitionList& list, int32_t record) {
  // The range check has to stand before BootableTarget, which is given a reference to the record.
  if (record < 0 || record >= list.model.RecordCount() || !BootableTarget(list.model.records[record])) {
    PartAskText("Not a primary/basic partition.", kPartError);
    return false;
  }
  const bool bootable = IsBootable(list.model.records[record]);
  if (!PartYes(bootable ? "Reset bootable (active) partitition status?" : "Set bootable (active) partitition status?",
               kPartConfirm))
    return false;
  PartEntryChange c;
  c.boot = bootable ? 0 : kActive;
  return PartSetEntryFields(list, record, part_tag::kBootable, c);
}

bool PartToggleBootSignature(PartitionList& list, int32_t record) {
  if (record < 0 || record >= list.model.RecordCount()) return false;
  const int64_t ss = list.model.sectorSize;
  // Record 0 stands for the whole device, so its signature is the one in sector 0.
  const int64_t start = record == 0 ? 0 : list.model.records[record].start;
  if (start < 0 || start % ss != 0) return false;
  uint8_t block[kMbrSectorBytes];
  if (!PartReadSector(list, block, start / ss)) return false;
  const bool on = MbrHasSignature(block);
  // On a disk that is one volume, sector 0 is that volume's boot sector:
  // resetting its signature hides the volume, so No is the default there.
  const bool volumeBoot = record == 0 && list.model.style == kStyleNone && list.model.wholeDeviceFs != kFsRaw;
  if (on && volumeBoot) {
    if (!PartYes("Sector 0 is the boot sector of the volume on the whole disk, not an MBR.\n"
                 "Reset its boot signature (VBR Off)?",
                 kPartQuestion))
      return false;
  } else if (!PartYes(on ? "Reset boot signature (MBR/VBR/EBR Off)?" : "Set boot signature (MBR/VBR/EBR On)?",
                      kPartConfirm)) {
    return false;
  }
  // The new state is the opposite of what was just read from the disk, not of what the model
  // remembers.
  MbrSetSignature(block, !on);
  return PartWriteSector(list, block, part_tag::kBootSignature, start / ss);
}

bool PartSetGpt(PartitionList& list, bool on) {
  uint8_t block[kMbrSectorBytes];
  if (!PartReadSector(list, block, 0)) return false;
  // Only the buffer changes here. Sector 0 is stored after the user agrees, and GptOn is given
  // this same buffer with the signature already set.
  MbrSetSignature(block, on);
  if (!PartYes(on ? "Set GPT+MBR signatures (GPT On)?" : "Reset GPT+MBR signatures (GPT Off)?", kPartConfirm))
    return false;
  // Sector 0 goes first, and the GPT is left alone if that write fails. After this point a false
  // result no longer means that nothing was stored.
  if (!PartWriteSector(list, block, part_tag::kGptSwitch, 0)) return false;
  if (on) return GptOn(list, block);
  return GptClearSignatures(list, part_tag::kGptSwitch);
}

}  // namespace zova
