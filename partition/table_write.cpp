/*
 * Works out where a partition entry belongs in an MBR or EBR block and moves table sectors between
 * a caller's buffer and the list's device. An edit reads the sector first, changes it in memory
 * with the Mbr functions, and then stores it, since the Mbr functions touch nothing but the block
 * they are given. Throughout, a slot's type means something only while the block has its signature
 * word. The position functions at the end work in sectors and derive their step from the model's
 * granule.
 */
#include "partition/table_write.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "device/bios_backend.h"
#include "device/device_names.h"
#include "partition/edit_ask.h"
#include "partition/mbr.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"

namespace zova {
namespace {

constexpr uint16_t kSignatureWord = 0xAA55;
constexpr size_t kDiskSignatureOffset = 440;
constexpr uint32_t kStandardHeads = 255;
constexpr uint32_t kStandardSectorsPerTrack = 63;
constexpr int64_t kMaxCylinder = 1023;
constexpr int64_t kCylinderSectors = 16065;  // 255 heads × 63 sectors
constexpr int64_t kTrackSectors = 63;
constexpr int64_t kTrackSectors64 = 64;

uint8_t* Entry(uint8_t* block, int slot) { return block + kMbrTableOffset + kMbrEntryBytes * slot; }
const uint8_t* Entry(const uint8_t* block, int slot) { return block + kMbrTableOffset + kMbrEntryBytes * slot; }
uint32_t EntryStart(const uint8_t* block, int slot) { return LoadLe32(Entry(block, slot) + 8); }
uint32_t EntryLength(const uint8_t* block, int slot) { return LoadLe32(Entry(block, slot) + 12); }
uint8_t EntryType(const uint8_t* block, int slot) { return Entry(block, slot)[4]; }

struct Chs {
  int64_t cylinder = 0;
  uint32_t head = 0;
  uint32_t sector = 0;
};

// A device without a CHS geometry gets the usual translation's.
void Geometry(PartitionList& list, uint32_t& heads, uint32_t& spt) {
  const DeviceGeometry& g = list.device->Geometry();
  heads = g.heads ? g.heads : kStandardHeads;
  spt = g.sectorsPerTrack ? g.sectorsPerTrack : kStandardSectorsPerTrack;
}

// Sectors count from 1, cylinders and heads from 0: with 255 heads and 63 sectors, LBA 2048 is
// cylinder 0, head 32, sector 33. Both divisors must be nonzero, which Geometry ensures. The
// cylinder is not capped here.
Chs ChsOf(int64_t lba, uint32_t heads, uint32_t spt) {
  Chs c;
  c.cylinder = lba / spt / heads;
  c.head = uint32_t((lba / spt) % heads);
  c.sector = uint32_t(lba % spt + 1);
  return c;
}

// The cylinder is capped at 1023 because the packed field has ten bits for it; head and sector are
// stored as given.
void PutChs(uint8_t* at, Chs c) {
  const uint16_t cx = BiosChsPack(uint16_t(std::min<int64_t>(c.cylinder, kMaxCylinder)), uint8_t(c.sector));
  at[0] = uint8_t(c.head);
  at[1] = uint8_t(cx & 0xFF);
  at[2] = uint8_t(cx >> 8);
}

bool EntryUsed(const uint8_t* block, bool isSigned, int slot) { return isSigned && EntryType(block, slot) != 0; }

// Prefers a free slot that is blank or already describes exactly this range, such as one whose
// type alone was cleared. Returns -1 only for a signed block with four used entries, none of them
// starting at the same sector.
int ChooseSlot(const uint8_t* block, bool isSigned, const MbrEntryPlace& p) {
  for (int i = 0; i < kMbrSlots; ++i) {
    if (EntryUsed(block, isSigned, i)) continue;
    const uint32_t s = EntryStart(block, i);
    if (s == 0 || (s == p.relativeStart && EntryLength(block, i) == p.length)) return i;
  }
  // Used slots are not skipped here, so an entry with the same start is the one replaced.
  for (int i = 0; i < kMbrSlots; ++i)
    if (EntryStart(block, i) == p.relativeStart) return i;
  if (!isSigned) return 0;
  for (int i = kMbrSlots - 1; i >= 0; --i)
    if (!EntryUsed(block, isSigned, i)) return i;
  return -1;
}

void MoveEntry(uint8_t* block, int to, int from) { std::memcpy(Entry(block, to), Entry(block, from), kMbrEntryBytes); }

// Keeps the used entries in ascending order of their start: the new entry's
// slot moves to where it belongs, the entries it passes move aside.
int OrderSlot(uint8_t* block, bool isSigned, int slot, uint32_t start) {
  for (int j = slot + 1; j < kMbrSlots; ++j) {
    if (!EntryUsed(block, isSigned, j)) continue;
    if (EntryStart(block, j) >= start) break;
    // Example: slot 0 is chosen for start 200 while slots 1 and 2 start at 100 and 300. The 100
    // moves down to slot 0 and the new entry gets slot 1, which holds a stale copy until the
    // caller overwrites it.
    for (int k = slot; k < j; ++k) MoveEntry(block, k, k + 1);
    slot = j;
  }
  // Walking down: a free entry takes the new one as it is; used entries
  // that start after it are passed over and move up by one at the end.
  int passed = 0;
  for (int j = slot - 1; j >= 0; --j) {
    if (!EntryUsed(block, isSigned, j)) {
      slot = j;
      // Entries passed so far already lie above the free slot just taken, so they need no move.
      passed = 0;
      continue;
    }
    if (EntryStart(block, j) <= start) break;
    ++passed;
  }
  if (passed > 0) {
    const int lowest = slot - passed;
    // Copies from the top down so that no entry is overwritten before it has moved. With starts
    // 100, 300, 500 and slot 3 chosen for 200, 500 goes to slot 3, 300 to slot 2, and slot 1 is
    // returned.
    for (int k = slot; k > lowest; --k) MoveEntry(block, k, k - 1);
    slot = lowest;
  }
  return slot;
}

// An existing identifier is kept. A random value of 0 becomes 1, because 0 counts as having none.
void NewDiskSignature(uint8_t* block) {
  if (LoadLe32(block + kDiskSignatureOffset) != 0) return;
  uint8_t guid[16];
  NewRandomGuid(guid);
  uint32_t v = LoadLe32(guid);
  StoreLe32(block + kDiskSignatureOffset, v ? v : 1);
}

bool NeedsLbaType(PartitionList& list, int64_t endCylinder) {
  PartDevice& d = *list.device;
  return endCylinder > kMaxCylinder || d.IsComposite() || d.Descriptor().accessMethod != DevAccessMethod::BiosChs;
}

void ReportStoreError(DevStatus s, int64_t sector) {
  if (s == kDevErrOverlayFull) {
    PartAskText("Buffer is full.", kPartError);
    return;
  }
  PartNoticeSector("Error reading sector %~I.", sector);
}

}  // namespace

bool PartReadSector(PartitionList& list, uint8_t* buffer, int64_t lba) {
  DevStatus s = kDevOk;
  if (PartReadTableSector(list, buffer, &s, lba)) return true;
  if (s == kDevErrOverlayFull) {
    PartAskText("Buffer is full.", kPartError);
  } else {
    PartNoticeSector("Error reading sector %~I.", lba);
  }
  return false;
}

bool PartStoreBytes(PartitionList& list, const uint8_t* data, uint32_t count, uint16_t tag, int64_t position) {
  const DevStatus s = list.device->WriteVirtual(position, data, count, tag, list.editChangeSet);
  if (s == kDevOk) return true;
  ReportStoreError(s, position / list.model.sectorSize);
  return false;
}

// The position scales with the device's sector size but the count does not: with 4096-byte
// sectors, LBA 2 stores bytes 8192 to 8703.
bool PartWriteSector(PartitionList& list, const uint8_t* buffer, uint16_t tag, int64_t lba) {
  return PartStoreBytes(list, buffer, kMbrSectorBytes, tag, lba * list.model.sectorSize);
}

// Whenever this returns false the block is unchanged: the range is checked first, and slots can
// run out only in a signed block, which nothing has altered by then. A slot given by the caller is
// overwritten without any reordering.
bool MbrPlaceEntry(PartitionList& list, uint8_t* block, int64_t tableLba, const MbrEntryPlace& p, bool report,
                   bool limits) {
  if (p.relativeStart < 0 || uint64_t(p.relativeStart) >= kMbrLimit || p.length < 0 ||
      uint64_t(p.length) >= kMbrLimit) {
    if (report) PartAskText("MBR supports up to 2TiB only.", kPartError);
    return false;
  }
  const int32_t style = list.model.style;
  if (tableLba == 0 && (style == kStyleUnknown || style == kStyleNone)) {
    // Rebuilt from scratch, but a signed sector's disk identifier stays:
    // Linux names the partitions by it.
    if (LoadLe16(block + kMbrSignatureOffset) != kSignatureWord) StoreLe32(block + kDiskSignatureOffset, 0);
    // Without the signature the block takes the unsigned path below, which drops all old entries.
    StoreLe16(block + kMbrSignatureOffset, 0);
  }
  const bool isSigned = LoadLe16(block + kMbrSignatureOffset) == kSignatureWord;
  int slot = p.slot;
  if (slot < 0) {
    slot = ChooseSlot(block, isSigned, p);
    if (slot < 0) {
      if (report) {
        PartMessage m;
        m.text = "No free entries in the partition table.";
        m.description = limits ? kMbrLimitsText : nullptr;
        PartAsk(m);
      }
      return false;
    }
    slot = OrderSlot(block, isSigned, slot, uint32_t(p.relativeStart));
  }
  if (isSigned) {
    MbrClearBootFlags(block);
  } else {
    // Types must be zeroed before the signature goes on, or leftover bytes would turn into used
    // entries.
    for (int i = 0; i < kMbrSlots; ++i) {
      Entry(block, i)[0] = 0;
      Entry(block, i)[4] = 0;
    }
    StoreLe16(block + kMbrSignatureOffset, kSignatureWord);
    if (tableLba == 0) NewDiskSignature(block);
  }
  uint32_t heads = 0, spt = 0;
  Geometry(list, heads, spt);
  uint8_t* e = Entry(block, slot);
  // The slot may still hold a neighbour's copy from OrderSlot. Clearing it also leaves the new
  // entry not bootable.
  std::memset(e, 0, kMbrEntryBytes);
  const int64_t last = p.absoluteStart + p.length - 1;
  // CHS values come from the absolute position, while the 32-bit start field below takes the
  // relative one.
  const Chs start = uint64_t(p.absoluteStart) >= kMbrLimit ? Chs{kMaxCylinder, 254, 63}
                                                            : ChsOf(p.absoluteStart, heads, spt);
  // The lower bound of 0 covers an empty entry at sector 0, whose last sector would be -1.
  const Chs end = uint64_t(p.absoluteStart + p.length) >= kMbrLimit ? Chs{kMaxCylinder, 255, 63}
                                                                     : ChsOf(std::max<int64_t>(last, 0), heads, spt);
  PutChs(e + 1, start);
  PutChs(e + 5, end);
  uint8_t type = uint8_t(p.type);
  if (type == kMbrTypeExtended && p.lbaType && NeedsLbaType(list, end.cylinder)) type = kMbrTypeExtendedLba;
  e[4] = type;
  StoreLe32(e + 8, uint32_t(p.relativeStart));
  StoreLe32(e + 12, uint32_t(p.length));
  return true;
}

// A used entry keeps its 80h bit and loses the rest, so 81h becomes 80h; an entry without a type
// gets 0.
void MbrClearBootFlags(uint8_t* block) {
  for (int i = 0; i < kMbrSlots; ++i) {
    uint8_t* e = Entry(block, i);
    e[0] = e[4] != 0 ? uint8_t(e[0] & 0x80) : 0;
  }
}

int32_t MbrFindExtendedEntry(const uint8_t* block) {
  if (LoadLe16(block + kMbrSignatureOffset) != kSignatureWord) return -1;
  for (int i = 0; i < kMbrSlots; ++i)
    if (MbrTypeIsLink(EntryType(block, i))) return i;
  return -1;
}

void MbrSetEntryStart(uint8_t* block, int slot, uint32_t relativeStart) {
  StoreLe32(Entry(block, slot) + 8, relativeStart);
}
void MbrSetEntryLength(uint8_t* block, int slot, uint32_t length) { StoreLe32(Entry(block, slot) + 12, length); }
void MbrClearEntry(uint8_t* block, int slot) { std::memset(Entry(block, slot), 0, kMbrEntryBytes); }
// Switching the signature off leaves the entry bytes in place, but MbrFindExtendedEntry then
// returns -1.
void MbrSetSignature(uint8_t* block, bool on) { StoreLe16(block + kMbrSignatureOffset, on ? kSignatureWord : 0); }

// A 1 MiB granule on 512-byte sectors gives 2048. The result is at least 1, so PartEbrPosition can
// divide by it.
int64_t PartAlignmentSectors(const PartitionList& list) {
  const uint32_t ss = list.model.sectorSize ? list.model.sectorSize : kMbrSectorBytes;
  return std::max<int64_t>(1, int64_t(list.model.granule) / ss);
}

int64_t PartMinPrimaryStart(const PartitionList& list) { return 10 * PartAlignmentSectors(list); }

// The gap before the disk follows the alignment its start shows. With an alignment of 2048, start
// 4096 puts the table at 2048. Start 16128 is a multiple of 64, but 16065, 63 sectors earlier, is
// a cylinder boundary, so the table goes there. If the gap would reach below lower, lower itself
// is returned.
int64_t PartEbrPosition(const PartitionList& list, int64_t lower, int64_t start) {
  const int64_t a = PartAlignmentSectors(list);
  int64_t h = kTrackSectors;
  if (start % a == 0) {
    h = a;
  } else if (start % kTrackSectors64 == 0 && start % kCylinderSectors != 0 &&
             (start - kTrackSectors) % kCylinderSectors != 0) {
    h = kTrackSectors64;
  }
  return lower + h <= start ? start - h : lower;
}

}  // namespace zova
