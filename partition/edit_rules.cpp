/*
 * Decides which edit a row allows, whether a sector range collides with existing entries and which
 * record lies at a position, and starts the writing of pending changes. PartRangeOverlapsAny runs
 * PartRangeOverlaps over the records; that relies on PartRangeHitsRecord and PartRecordEnd to tell
 * space in use from an entry's tail behind its volume, called a touch. Records hold bytes while
 * the ranges asked about are in sectors, so these are multiplied by the sector size before
 * comparing. The only request to write is in PartApplyChanges.
 */
#include "partition/edit_rules.h"

#include "device/change_questions.h"
#include "partition/boot_code.h"
#include "device/device.h"
#include "device/device_settings.h"
#include "partition/mbr.h"
#include "partition/edit_ask.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"
#include "partition/partition_settings.h"
#include "partition/row_text.h"

namespace zova {
namespace {

constexpr int kRowTextUnits = 511;
constexpr int64_t kGptHeaderSpan = 92;

// A model read under another sector size or capacity would turn its byte positions into wrong
// sectors, so PartEditAction offers nothing then.
bool Stale(PartitionList& list) {
  const PartitionModel& m = list.model;
  return m.sectorSize != list.device->BlockSize() || m.sectorCount != list.device->TotalSectors();
}

bool HasTable(const PartitionModel& m) { return m.style != kStyleNone; }

bool IsVolume(const PartitionRecord& r) { return PartHasVolume(r); }

bool DeviceRowAction(PartitionList& list, int32_t asked, int32_t& result) {
  if (asked == kActionGptOff) {
    result = kActionGptOff;
    return true;
  }
  if (asked == kActionNone || asked == kActionGptOn) {
    const int32_t g = PartGptState(list);
    // With nothing asked for, whichever GPT switch the sector allows becomes the default; an
    // explicit kActionGptOn must match it. False lets PartEditAction try its other rules.
    if (asked == kActionNone ? g != 0 : g == kActionGptOn) {
      result = g;
      return true;
    }
  }
  return false;
}

bool BootSignatureApplies(const PartitionRecord& r, int32_t index, int32_t asked) {
  if (r.kind == kKindDeviceRoot || index == 0) return true;
  const bool container = PartIsExtendedContainer(r) || IsVolume(r);
  // An extended partition or volume gets this by default only at byte 0; elsewhere it has to be
  // asked for.
  return container && (asked == kActionBootSignature || r.start == 0);
}

bool BootableApplies(const PartitionRecord& r) {
  if (r.kind == kKindGptEntry && PartIsGptEntry(r)) return true;
  if (!PartIsMbrEntry(r)) return false;
  return r.kind == kKindPrimary || (r.entry.raw.mbr.bootIndicator & 0x80);
}

int64_t SectorEnd(const PartitionList& list, const PartitionRecord& r) {
  const int64_t ss = list.model.sectorSize;
  // Covers at least the partition's own first sector and reaches to the start of its farthest
  // child; nested tables do not count. With the extended partition at 2048 and a disk at 2111, the
  // end is max(2049, 2111) = 2111.
  int64_t end = r.start / ss + 1;
  for (int32_t c : r.table.childPerSlot) {
    if (c <= 0 || c >= list.model.RecordCount()) continue;
    const PartitionRecord& child = list.model.records[c];
    if (child.kind == kKindTable) continue;
    end = std::max(end, child.start / ss);
  }
  return end * ss;
}

}  // namespace

bool PartIsValidEntry(const PartitionRecord& r) { return r.entry.isTableEntry && PartIsListed(r); }

// The opposite of a valid entry as to being listed, so no record can be both.
bool PartIsFoundVolume(const PartitionRecord& r) { return r.kind == kKindOther && !PartIsListed(r); }

// Returns the switch on offer, not the present state: a protective entry in a sector with a
// signature can be turned off, one without can be turned on. 0 means a failed read or no
// protective entry.
int32_t PartGptState(PartitionList& list) {
  uint8_t block[kMbrSectorBytes];
  if (!PartReadTableSector(list, block, nullptr, 0)) return 0;
  for (int i = 0; i < kMbrSlots; ++i) {
    if (MbrEntryAt(block, i).type != kMbrTypeGptProtective) continue;
    return MbrHasSignature(block) ? kActionGptOff : kActionGptOn;
  }
  return 0;
}

// t is the action asked about, and kActionNone asks for the row's default. The order of the tests
// therefore ranks the defaults, and moving one changes what a row offers first.
int32_t PartEditAction(PartitionList& list, int32_t index, int32_t t) {
  PartitionModel& m = list.model;
  if (m.style == kStyleApple || Stale(list) || index < 0 || index >= m.RecordCount()) return kActionNone;
  const PartitionRecord& r = m.records[index];
  int32_t result = kActionNone;
  if (index == 0 && HasTable(m) && DeviceRowAction(list, t, result)) return result;
  if (r.kind == kKindDeviceRoot && HasTable(m) && t == kActionNone) return kActionBootSignature;
  if ((r.kind == kKindGap && ((t == kActionNone && HasTable(m)) || t == kActionCreate)) ||
      (r.kind == kKindDeviceRoot && t == kActionCreate))
    return kActionCreate;
  // A sound backup is needed in any case. It is the default only when the primary copy is invalid
  // or corrected; on request it is allowed for other states too.
  if (IsVolume(r) && CopyStateStrict(r.volume.match.backup) &&
      ((t == kActionNone && (r.volume.match.primary == kCopyInvalid || r.volume.match.primary == kCopyCorrected)) ||
       t == kActionRestoreBoot))
    return kActionRestoreBoot;
  if (PartIsFoundVolume(r) && r.start > 0 && r.size > 0 && (t == kActionNone || t == kActionInsert))
    return HasTable(m) ? kActionInsert : kActionNone;
  if (PartIsValidEntry(r) && (t == kActionNone || t == kActionRemove)) return kActionRemove;
  if ((t == kActionNone || t == kActionBootSignature) && BootSignatureApplies(r, index, t))
    return kActionBootSignature;
  if (t == kActionBootable && BootableApplies(r)) return kActionBootable;
  if (t == kActionBootCode && PartCanWriteBootCode(list, index)) return kActionBootCode;
  return kActionNone;
}

int64_t PartRecordEnd(const PartitionList& list, int32_t index) {
  const PartitionRecord& r = list.model.records[index];
  if (index != 0 && PartIsExtendedContainer(r) && PartIsValidEntry(r)) return SectorEnd(list, r);
  // Either valid boot sector copy lets the volume's own size replace the entry's. A volume of 900
  // sectors in an entry of 1000 thus leaves a tail of 100.
  const bool bootLength = IsVolume(r) && (CopyStateValid(r.volume.match.primary) ||
                                          CopyStateValid(r.volume.match.backup));
  return r.start + (bootLength && r.volume.match.size > 0 ? r.volume.match.size : r.size);
}

// True means only that the position lies before the end in use, perhaps even before the record's
// start; PartRangeOverlaps compares the other end. For an entry at 2048 of 1000 sectors with a
// volume of 900, position 100 gives true, 3000 sets touch and 3048 gives plain false.
bool PartRangeHitsRecord(const PartitionList& list, int32_t index, int64_t position, bool& touch) {
  const PartitionRecord& r = list.model.records[index];
  if (index == 0 || !PartIsValidEntry(r)) return false;
  const int64_t at = position * list.model.sectorSize;
  if (at >= r.start + r.size) return false;
  if (at >= PartRecordEnd(list, index) && r.kind != kKindTable) {
    touch = true;
    return false;
  }
  return true;
}

void PartRecordRowText(const PartitionList& list, int32_t record, char16_t* out, int maxUnits) {
  PartFormatRow(list.model, nullptr, record, false, maxUnits, out);
}

bool PartRangeOverlaps(const PartitionList& list, int32_t index, const PartOverlapAsk& ask, bool& touch,
                       int64_t length, int64_t start) {
  const PartitionModel& m = list.model;
  const PartitionRecord& r = m.records[index];
  touch = false;
  // The device, the GPT as record 1 and the main extended partition enclose other entries, so
  // lying inside them is no conflict. Nested EBRs are still checked.
  if (index == 0 || !PartIsValidEntry(r) || (index == 1 && r.kind == kKindGpt) || r.kind == kKindMainExtended)
    return false;
  const int64_t ss = m.sectorSize;
  const bool hits = PartRangeHitsRecord(list, index, start, touch);
  const bool allowed = (ask.allowGptTouch && PartIsGptEntry(r)) || (ask.allowMbrTouch && PartIsMbrEntry(r));
  // The range's end is exclusive: start 1000 with length 1048 stops at 2048 and may adjoin an
  // entry beginning there. A permitted touch returns false with touch still set, which tells the
  // caller to deal with the tail.
  const bool conflict = (hits && (start + length) * ss > r.start) || (!hits && touch && !allowed);
  if (!conflict) return false;
  int32_t reported = index;
  // For an EBR the user is shown its first logical disk that ends beyond the range's start, or the
  // EBR itself if there is none.
  if (r.kind == kKindTable) {
    for (int32_t c : r.table.childPerSlot) {
      if (c <= 0 || c >= m.RecordCount() || m.records[c].kind != kKindLogical) continue;
      if (PartRecordEnd(list, c) > start * ss) {
        reported = c;
        break;
      }
    }
  }
  if (ask.report) {
    char16_t row[kRowTextUnits + 1];
    PartRecordRowText(list, reported, row, kRowTextUnits);
    PartMessage msg;
    msg.text = "Overlapping existing partition.\nYou should remove overlapped partitions and repeat.";
    msg.rowText = row;
    if (ask.removeChoice) {
      msg.flags = kPartRowQuestion;
      // Captions are separated by zeros; the explicit last one and the literal's own terminator
      // together end the list.
      msg.captions = "&Remove\0&Cancel\0";
      // Written only on consent, so the caller must preset it to an invalid index. The overlap is
      // returned either way.
      if (PartAsk(msg) == kPartAnswerYes) *ask.removeChoice = reported;
    } else {
      msg.flags = kPartRowNotice;
      PartAsk(msg);
    }
  }
  return true;
}

// Stops at the first conflict, so at most one message appears. Touches are not passed on.
int32_t PartRangeOverlapsAny(const PartitionList& list, const PartOverlapAsk& ask, int64_t length, int64_t start) {
  for (int32_t i = 0; i < list.model.RecordCount(); ++i) {
    bool touch = false;
    if (PartRangeOverlaps(list, i, ask, touch, length, start)) return i;
  }
  return -1;
}

int32_t PartFindVolumeRecord(const PartitionList& list, int64_t start) {
  const PartitionModel& m = list.model;
  for (int32_t i = 0; i < m.RecordCount(); ++i) {
    const PartitionRecord& r = m.records[i];
    if (PartIsValidEntry(r) && IsVolume(r) && r.start == start) return i;
  }
  return -1;
}

// With includeTables an extended partition answers only for its first sector and the GPT only for
// its header, so positions deeper inside can reach the volumes there. Other records keep a span of
// 0, which matches nothing.
int32_t PartRecordAtPosition(const PartitionList& list, bool includeTables, int64_t position) {
  const PartitionModel& m = list.model;
  for (int32_t i = 1; i < m.RecordCount(); ++i) {
    const PartitionRecord& r = m.records[i];
    if (!PartIsValidEntry(r)) continue;
    int64_t span = 0;
    if (includeTables && PartIsExtendedContainer(r)) {
      span = m.sectorSize;
    } else if (includeTables && r.kind == kKindGpt) {
      span = kGptHeaderSpan;
    } else if (IsVolume(r)) {
      span = r.size;
    }
    if (position >= r.start && position < r.start + span) return i;
  }
  return -1;
}

bool PartHasPartitioningChanges(PartDevice& device) {
  DeviceObject* d = device.Object();
  return d && DevChangeLevelQuery(*d, kEditChangeSet);
}

// False can mean nothing to apply, a declined question, a refused permission or a failed write.
// The warnings come first, and the milder one about the gap appears only without the graver
// errors.
bool PartApplyChanges(PartitionList& list, bool otherChanges) {
  DeviceObject* d = list.device->Object();
  if (!d || !PartHasPartitioningChanges(*list.device)) return false;
  const PartitionModel& m = list.model;
  if (m.layoutConflict || m.damagedStructure) {
    if (!PartYes("There are errors detected in partitioning to apply.\nDo you wish to continue anyway?",
                 kPartQuestion))
      return false;
  } else if (m.chainOverlap) {
    if (!PartYes("There is too small a gap detected before partition.\nThis may cause problems later if you change "
                 "partitioning using other tools.\nDo you wish to continue anyway?",
                 kPartQuestion))
      return false;
  }
  const PartitionSettings& ps = PartSettings();
  const DeviceSettings& ds = DevSettings();
  WritePermissionAsk ask;
  // The partitioning setting counts only when no other kinds of change are written along; the
  // device setting counts regardless. The partitioning setting for direct writing in turn needs
  // keepAsking.
  ask.keepAsking = ds.applyIoParams || (ps.applyIoParams && !otherChanges && PartHasPartitioningChanges(*list.device));
  ask.offerDirectWrite = ds.applyEditMode || (ask.keepAsking && ps.applyEditMode);
  // Nothing reaches a disk that may not be written, whatever the question offers.
  if (!CheckWriteAllowed(d, ask.keepAsking)) return false;
  return DevWriteChangesAsk(*d, ask) == 0;
}

}  // namespace zova
