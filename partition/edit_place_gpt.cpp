// Placing a GPT entry, and inserting a found volume.
#include <cstring>

#include "base/endian.h"
#include "partition/edit_ask.h"
#include "partition/edit_entry.h"
#include "partition/edit_place.h"
#include "partition/edit_remove.h"
#include "partition/edit_rules.h"
#include "partition/gpt_write.h"
#include "partition/gpt_header.h"
#include "partition/guid.h"
#include "partition/part_types.h"
#include "partition/table_write.h"

namespace zova {
namespace {

constexpr int kRowTextUnits = 511;
constexpr size_t kUniqueOffset = 16;
constexpr size_t kFirstLbaOffset = 32;
constexpr size_t kLastLbaOffset = 40;
constexpr size_t kAttributesOffset = 48;
constexpr int64_t kReplaceSlackBytes = 1048576;
constexpr const char* kIntersection = "Partition intersection.";

// The GPT data a found volume brings along: its record's entry, or what the
// volume's own entry in a GPT said.
const GptRawEntry* FoundGptData(const PartitionModel& m, int32_t found) {
  // The record's own GPT entry wins; failing that, the entry data kept with its volume is used.
  // Null, also for the index -1, means nothing is brought along. The result points into the model,
  // so it must be used before records or volumes change.
  if (found < 0 || found >= m.RecordCount()) return nullptr;
  const PartitionRecord& r = m.records[found];
  if (r.entry.source == kSourceGpt) return &r.entry.raw.gpt;
  const int32_t v = r.volume.volumeIndex;
  if (v >= 0 && v < int32_t(m.volumes.size()) && m.volumes[size_t(v)].source == kSourceGpt)
    return &m.volumes[size_t(v)].raw.gpt;
  return nullptr;
}

// The slot comes from the model and the count from the header about to be written, so the two need
// not agree. TrimTouched indexes the entries buffer by this slot.
bool SlotInArray(const PartitionRecord& r, const std::vector<uint8_t>& header) {
  return r.entry.slot >= 0 && uint32_t(r.entry.slot) < GptHeaderEntryCount(header);
}

// Touched GPT neighbours end before the new entry; the others refuse it.
bool TrimTouched(const PartitionList& list, const PartPlaceRequest& q, const std::vector<uint8_t>& header,
                 std::vector<uint8_t>& entries) {
  PartOverlapAsk ask;
  ask.allowGptTouch = true;
  for (int32_t i = 0; i < list.model.RecordCount(); ++i) {
    bool touch = false;
    const PartitionRecord& r = list.model.records[i];
    // With GPT touch allowed, a GPT entry whose unused tail is met gives no overlap but leaves
    // touch set. Such an entry can be shortened only if its slot lies in the array; otherwise it
    // counts as an intersection.
    if (PartRangeOverlaps(list, i, ask, touch, q.length, q.start) ||
        (touch && !(PartIsValidEntry(r) && PartIsGptEntry(r) && SlotInArray(r, header)))) {
      PartAskText(kIntersection, kPartError);
      return false;
    }
    if (!touch) continue;
    char16_t row[kRowTextUnits + 1];
    PartRecordRowText(list, i, row, kRowTextUnits);
    if (!PartYes("The partition entry will be shortened to the end of its volume.\nDo you wish to continue?",
                 kPartRowQuestion, row))
      return false;
    // The last LBA is inclusive: a new start of 2048 leaves 2047 here. Only the buffer changes, so
    // refusing a later neighbour also drops the shortenings already accepted.
    StoreLe64(GptEntryAt(entries, header, r.entry.slot) + kLastLbaOffset, uint64_t(q.start - 1));
  }
  return true;
}

void FillEntry(uint8_t* e, const PartPlaceRequest& q, const uint8_t* guid, const GptRawEntry* from) {
  // Clearing first leaves nothing of the slot's former attributes or name, which the basic data
  // branch does not fully set.
  std::memset(e, 0, kGptEntryBytes);
  std::memcpy(e + kUniqueOffset, guid, 16);
  StoreLe64(e + kFirstLbaOffset, uint64_t(q.start));
  // Inclusive again: start 2048 with length 1000 ends at 3047.
  StoreLe64(e + kLastLbaOffset, uint64_t(q.start + q.length - 1));
  // A zero type GUID marks an unused GPT entry, so copying it would make the new partition vanish.
  // In that case the type follows from the request instead.
  if (from && !GuidIsZero(from->typeGuid)) {
    std::memcpy(e, from->typeGuid, 16);
    StoreLe64(e + kAttributesOffset, from->attributes);
    GptPutName(e, from->name);
    return;
  }
  const GuidBytes type = PartGptTypeOf(q.type);
  std::memcpy(e, type.data(), type.size());
  GptPutName(e, kBasicDataName);
}

// Rounds up so that the tail of a volume is not cut off: with 512-byte sectors, 1000 bytes give
// (1000 + 511) / 512 = 2 sectors.
int64_t WholeSectorsUp(const PartitionModel& m, int64_t bytes) { return (bytes + m.sectorSize - 1) / m.sectorSize; }

}  // namespace

// All questions and checks come before the single write at the end; until then the changes are
// made in local copies of header and entries.
bool GptPlacePartition(PartitionList& list, const PartPlaceRequest& q) {
  const PartitionModel& m = list.model;
  if (m.style != kStyleUnknown && m.style != kStyleGpt &&
      !PartYes("Do you wish to remove existing partitions?", kPartQuestion))
    return false;
  PartOverlapAsk ask;
  ask.report = true;
  ask.removeChoice = q.removeChoice;
  ask.allowGptTouch = true;
  // This pass reports a conflict and may fill removeChoice. Tails of GPT entries pass here, since
  // TrimTouched deals with them once the entries have been read.
  if (PartRangeOverlapsAny(list, ask, q.length, q.start) >= 0) return false;
  std::vector<uint8_t> header, entries;
  if (!GptPrepareHeader(list, header)) return false;
  const int64_t first = int64_t(LoadLe64(header.data() + gpt_offset::kFirstUsable));
  const int64_t last = int64_t(LoadLe64(header.data() + gpt_offset::kLastUsable));
  // Both usable bounds are inclusive, hence the - 1: if the last usable sector is 9999, start 9000
  // with length 1000 still fits.
  if (q.length <= 0 || q.start < first || q.start + q.length - 1 > last) {
    PartAskText("Not enough space to insert partition.", kPartError);
    return false;
  }
  if (!GptReadEntries(list, header, false, entries)) return false;
  const GptRawEntry* from = FoundGptData(m, q.found);
  uint8_t guid[16] = {};
  if (from) std::memcpy(guid, from->uniqueGuid, 16);
  const int32_t slot = GptFindEntrySlot(header, entries, guid);
  if (slot < 0) {
    PartAskText("No free entries in the partition table.", kPartError);
    return false;
  }
  if (!TrimTouched(list, q, header, entries)) return false;
  // The entry goes into its slot as it is: the other entries keep their numbers.
  FillEntry(GptEntryAt(entries, header, slot), q, guid, from);
  return GptWriteTables(list, header, q.tag, entries);
}

// On return, repeat means that an overlapped entry was removed but nothing inserted yet, so the
// caller has to run the command again. With firstPass false the boot sector question is not put a
// second time.
bool PartInsertCommand(PartitionList& list, int32_t record, bool& repeat, bool firstPass) {
  repeat = false;
  const PartitionModel& m = list.model;
  if (record < 0 || record >= m.RecordCount() || !PartIsFoundVolume(m.records[record])) {
    PartAskText("Cannot insert this partition.", kPartError);
    return false;
  }
  const PartitionRecord r = m.records[record];
  const int32_t type = PartIsMbrEntry(r) ? r.entry.raw.mbr.type : PartMbrTypeForFs(list, record);
  if (type < 0) {
    PartAskText("Incompatible partition type.", kPartError);
    return false;
  }
  if (firstPass && !CopyStateStrict(r.volume.match.primary) &&
      !PartYes("Boot sector is not found or incorrect/incompatible.\nPartition will be detected as not "
               "formatted.\nDo you wish to continue anyway?",
               kPartQuestion))
    return false;
  const int64_t ss = m.sectorSize;
  const int32_t existing = PartFindVolumeRecord(list, r.start);
  // Only a sound found volume of whole sectors that fits inside the existing partition may take
  // over its entry. Otherwise the code goes on to place a new partition.
  if (existing >= 0 && r.size % ss == 0 && uint64_t(r.size / ss) < kMbrLimit && m.records[existing].size >= r.size &&
      !r.entry.startError && !r.entry.endError) {
    char16_t row[kRowTextUnits + 1];
    PartRecordRowText(list, existing, row, kRowTextUnits);
    if (!PartYes("There is already partition having the same start LBA.\nDo you wish to replace the existing "
                 "partition?",
                 kPartRowQuestion, row))
      return false;
    PartEntryChange c;
    c.newGuid = true;
    c.type = type;
    // A surplus of up to 1048576 bytes is left alone; beyond that the entry shrinks to the
    // volume's size, rounded up to whole sectors.
    if (m.records[existing].size > r.size + kReplaceSlackBytes) c.length = WholeSectorsUp(m, r.size);
    return PartSetEntryFields(list, existing, part_tag::kReplaceEntry, c);
  }
  // Tables address whole sectors, so a start cannot be rounded as the size is: byte 1000 on
  // 512-byte sectors leaves 488 over and is refused.
  if (r.start < 0 || r.start % ss != 0) {
    PartAskText("Partition is shifted relative to device sectors.", kPartError);
    return false;
  }
  int32_t remove = -1;
  PartPlaceRequest q;
  q.type = type;
  q.start = r.start / ss;
  q.length = WholeSectorsUp(m, r.size);
  q.found = record;
  q.tag = part_tag::kInsert;
  q.removeChoice = &remove;
  if (PartPlaceMbrPartition(list, q, nullptr)) return true;
  // The index is still -1 when placing failed for another reason or the user declined the removal,
  // so there is nothing to retry.
  if (remove < 0) return false;
  repeat = PartRemoveEntry(list, remove, part_tag::kInsert);
  return repeat;
}

}  // namespace zova
