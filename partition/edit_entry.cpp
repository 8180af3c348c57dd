/*
 * Patches one existing partition table entry. PartSetEntryFields picks the path by the record's
 * kind: an MBR entry is changed inside its table sector, a GPT entry inside the whole entry array,
 * which goes back together with the header. Both paths check the record first, edit a copy in
 * memory and make a single write call at the end, so a refused change never reaches that write.
 */
#include "partition/edit_entry.h"

#include <cstring>

#include "base/endian.h"
#include "device/device_names.h"
#include "partition/edit_ask.h"
#include "partition/edit_rules.h"
#include "partition/gpt_write.h"
#include "partition/mbr.h"
#include "partition/part_types.h"
#include "partition/table_write.h"

namespace zova {
namespace {

constexpr GuidBytes kBasicData = GuidFromText("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
constexpr GuidBytes kHfsPlus = GuidFromText("48465300-0000-11AA-AA11-00306543ECAC");
constexpr GuidBytes kApfs = GuidFromText("7C3457EF-0000-11AA-AA11-00306543ECAC");
// Byte offsets inside a GPT entry. The type GUID sits at offset 0, so it is written through the
// entry pointer itself.
constexpr size_t kUniqueGuidOffset = 16;
constexpr size_t kFirstLbaOffset = 32;
constexpr size_t kLastLbaOffset = 40;
constexpr size_t kAttributesOffset = 48;
constexpr uint8_t kActive = 0x80;

uint8_t* MbrEntryBytes(uint8_t* block, int slot) { return block + kMbrTableOffset + kMbrEntryBytes * slot; }

bool MbrSetEntryFields(PartitionList& list, int32_t record, uint16_t tag, const PartEntryChange& c) {
  const PartitionModel& m = list.model;
  const PartitionRecord& r = m.records[record];
  if (!PartIsMbrEntry(r) || (c.type && (*c.type < 0 || *c.type >= 0x100)) || r.entry.parent < 0 ||
      r.entry.slot < 0 || r.entry.slot >= kMbrSlots) {
    PartAskText("Incompatible partition type.", kPartError);
    return false;
  }
  if (c.length && (*c.length < 0 || uint64_t(*c.length) >= kMbrLimit)) {
    PartAskText("Partition is too big for MBR layout.", kPartError);
    return false;
  }
  // The parent record is the table that lists this entry, so its start gives the sector to patch.
  const int64_t lba = m.records[r.entry.parent].start / m.sectorSize;
  uint8_t block[kMbrSectorBytes];
  if (!PartReadSector(list, block, lba)) return false;
  uint8_t* e = MbrEntryBytes(block, r.entry.slot);
  // Type goes before boot: a type of 0 or a link type clears the boot byte, others keep only its
  // 80h bit, and a boot value in the same change then has the last word.
  if (c.type) {
    e[4] = uint8_t(*c.type);
    e[0] = e[4] != 0 && !MbrTypeIsLink(e[4]) ? uint8_t(e[0] & kActive) : 0;
  }
  if (c.boot) {
    if (*c.boot & kActive)
      for (int i = 0; i < kMbrSlots; ++i) MbrEntryBytes(block, i)[0] = 0;
    e[0] = *c.boot;
  }
  if (c.length) MbrSetEntryLength(block, r.entry.slot, uint32_t(*c.length));
  return PartWriteSector(list, block, tag, lba);
}

}  // namespace

GuidBytes PartGptTypeOf(int32_t type) {
  if (type == kMbrTypeHfs) return kHfsPlus;
  if (type == kTypeApfs) return kApfs;
  return kBasicData;
}

void GptPutName(uint8_t* entry, const char16_t* name) {
  uint8_t* at = entry + kGptEntryNameOffset;
  // Clearing the whole field first keeps the tail of a longer old name out. A name of 36 units
  // fills it without a terminator.
  std::memset(at, 0, 2 * kGptNameUnits);
  for (int i = 0; i < kGptNameUnits && name[i]; ++i) StoreLe16(at + 2 * i, uint16_t(name[i]));
}

bool GptSetEntryFields(PartitionList& list, int32_t record, uint16_t tag, const PartEntryChange& c) {
  const PartitionRecord& r = list.model.records[record];
  std::vector<uint8_t> header, entries;
  if (!GptPrepareHeader(list, header)) return false;
  if (!PartIsValidEntry(r) || !PartIsGptEntry(r) || r.entry.slot < 0 ||
      uint32_t(r.entry.slot) >= GptHeaderEntryCount(header)) {
    PartAskText("Partitioning error found.", kPartError);
    return false;
  }
  if (!GptReadEntries(list, header, false, entries)) return false;
  uint8_t* e = GptEntryAt(entries, header, r.entry.slot);
  // A new GUID also resets the name to the basic data one.
  if (c.newGuid) {
    NewRandomGuid(e + kUniqueGuidOffset);
    GptPutName(e, kBasicDataName);
  }
  // The last LBA is inclusive: first 2048 with length 2048 gives 4095.
  if (c.length) StoreLe64(e + kLastLbaOffset, LoadLe64(e + kFirstLbaOffset) + uint64_t(*c.length) - 1);
  if (c.type) {
    const GuidBytes g = PartGptTypeOf(*c.type);
    std::memcpy(e, g.data(), g.size());
  }
  if (c.boot) {
    // Switching on clears the flag in the other entries, so one stays bootable; switching off
    // touches this entry alone. Other attribute bits are kept.
    const bool on = *c.boot & kActive;
    for (uint32_t i = 0; i < GptHeaderEntryCount(header); ++i) {
      uint8_t* other = GptEntryAt(entries, header, int32_t(i));
      const uint64_t attributes = LoadLe64(other + kAttributesOffset);
      if (other == e) {
        StoreLe64(other + kAttributesOffset,
                  on ? attributes | kGptAttrLegacyBootable : attributes & ~kGptAttrLegacyBootable);
      } else if (on) {
        StoreLe64(other + kAttributesOffset, attributes & ~kGptAttrLegacyBootable);
      }
    }
  }
  return GptWriteTables(list, header, tag, entries);
}

bool PartSetEntryFields(PartitionList& list, int32_t record, uint16_t tag, const PartEntryChange& change) {
  if (record < 0 || record >= list.model.RecordCount()) return false;
  // Whatever is not a GPT entry goes to the MBR path, which refuses records that are no MBR
  // entries.
  if (list.model.records[record].kind == kKindGptEntry) return GptSetEntryFields(list, record, tag, change);
  return MbrSetEntryFields(list, record, tag, change);
}

}  // namespace zova
