/*
 * Fills the partition model from the device, by one path for CDs and another for disks. A CD gets
 * one record per track, refined from its volume descriptors. A disk gets a root, then its Apple
 * map or its GPT, MBR slots and EBR chains, and last the layout check that marks conflicts and
 * adds gap rows. The abort flag runs through all steps: once it is set, further table reads are
 * skipped and tablesRead is not set.
 */
#include <cstring>

#include "base/codepage_convert.h"
#include "base/endian.h"
#include "partition/apple_map.h"
#include "partition/gpt_read.h"
#include "partition/insert.h"
#include "partition/mbr.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"
#include "partition/rebuild.h"
#include "partition/table_read.h"

namespace zova {
namespace {

constexpr uint32_t kCdSectorBytes = 2048;
constexpr int64_t kFirstDescriptor = 16;
constexpr int64_t kDescriptorLimit = 32;
constexpr int64_t kMinTrackSectors = 18;
constexpr uint8_t kPrimaryDescriptor = 1;
constexpr uint8_t kSupplementaryDescriptor = 2;
constexpr uint8_t kTerminator = 255;
constexpr size_t kVolumeId = 40;
constexpr size_t kVolumeIdBytes = 32;
constexpr size_t kVolumeSpaceSize = 80;
constexpr uint8_t kBootActive = 0x80;

// ISO 9660 puts the type in byte 0 and this identifier right behind it.
bool IsDescriptor(const uint8_t* s) { return std::memcmp(s + 1, "CD001", 5) == 0; }

void CdLabel(PartitionRecord& r, const uint8_t* s) {
  PartVolumePart& v = r.volume;
  if (s[0] == kPrimaryDescriptor) {
    // Trailing spaces pad the field, so a blank label ends with length 0.
    int n = int(kVolumeIdBytes);
    while (n > 0 && s[kVolumeId + n - 1] == ' ') --n;
    v.nameLength = OemToWideN(reinterpret_cast<const char*>(s + kVolumeId), v.name, n, kNameUnits);
    return;
  }
  int n = int(kVolumeIdBytes / 2);
  while (n > 0 && LoadLe16(s + kVolumeId + 2 * (n - 1)) == 0x0020) --n;
  for (int i = 0; i < n; ++i) v.name[i] = char16_t(LoadLe16(s + kVolumeId + 2 * i));
  v.name[n] = 0;
  v.nameLength = n;
}

// The volume descriptors of one track; false when the user stopped.
bool ReadTrackDescriptors(PartitionList& list, int32_t index, uint8_t& abort) {
  PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  if (d.ProgressPoll()) {
    abort = 1;
    return false;
  }
  uint8_t sector[kCdSectorBytes];
  bool read = false;
  // Tries sectors 16 to 31 of the track. Other descriptor types are passed over: with a boot
  // record in sector 16 and a primary descriptor in 17, the latter is used.
  for (int64_t j = kFirstDescriptor; j < kDescriptorLimit; ++j) {
    const DevStatus s = PartReadWithProgress(d, sector, kCdSectorBytes, list.cdChangeSet, nullptr,
                                             m.records[index].start + j * m.sectorSize);
    if (s == kDevErrAborted) abort = 1;
    if (s != kDevOk) break;
    read = true;
    if (!IsDescriptor(sector) || sector[0] == kPrimaryDescriptor || sector[0] == kSupplementaryDescriptor ||
        sector[0] == kTerminator)
      break;
  }
  PartitionRecord& r = m.records[index];
  // The read flag keeps this test away from a buffer that no read has filled.
  if (read && IsDescriptor(sector) && (sector[0] == kPrimaryDescriptor || sector[0] == kSupplementaryDescriptor)) {
    // The descriptor's size goes into the match only; the record keeps its own size.
    r.volume.match.size = int64_t(m.sectorSize) * LoadLe32(sector + kVolumeSpaceSize);
    r.volume.match.primary = kCopyValid;
    CdLabel(r, sector);
    return !abort;
  }
  // The next track's start (the device end for the last).
  int64_t next = m.deviceSize;
  for (int32_t k = index + 1; k < m.RecordCount(); ++k) {
    if (m.records[k].kind == kKindCdTrack) {
      next = m.records[k].start;
      break;
    }
  }
  const int64_t minimum = kMinTrackSectors * m.sectorSize;
  const int64_t end = r.start + r.size;
  // The size is kept only if it exceeds 18 sectors and ends within both the device and the next
  // track's start. A track at sector 1000 with size 0 and the next at 5000 becomes 4000 sectors
  // long.
  if (!(r.size > minimum && end <= m.deviceSize && end <= next)) {
    r.size = next - r.start;
    if (r.size < minimum) r.size = minimum;
  }
  return !abort;
}

void ReadCdLayout(PartitionList& list, uint8_t& abort) {
  PartitionModel& m = list.model;
  if (m.requestedMode < 0) m.requestedMode = 1;
  m.completedLevel = m.highestLevelRun = 0;
  if (!PartListFromCdToc(list)) {
    // Without a table of contents the whole device becomes one track. The root comes first because
    // PartAddFound refuses an empty model.
    PartCreateRoot(m, false);
    VolumeMatch whole;
    whole.size = m.deviceSize;
    PartAddFound(m, kKindCdTrack, whole, -1, false);
  }
  for (int32_t i = 0; i < m.RecordCount(); ++i)
    if (m.records[i].kind == kKindCdTrack && !ReadTrackDescriptors(list, i, abort)) break;
  // Pending changes matter only when reading what is on the disk itself; then the tables do not
  // count as read.
  if (!abort && !(list.readingOnDisk && list.device->HasPendingChanges())) list.tablesRead = 1;
  m.completedLevel = m.highestLevelRun = 1;
}

// Keeps a plain view of one MBR slot beside the record tree, empty slots included, which become
// gaps.
void FillSlotRecord(PartitionModel& m, int slot, const MbrEntry& e) {
  PartitionRecord& r = m.slotRecords[slot];
  r = PartitionRecord{};
  const int64_t ss = m.sectorSize;
  r.kind = e.type == kMbrTypeEmpty           ? kKindGap
           : e.type == kMbrTypeGptProtective ? kKindGpt
           : MbrTypeIsLink(e.type)           ? kKindMainExtended
                                             : kKindPrimary;
  // MBR entries count from the start of the disk, so no base is added.
  r.start = ss * e.startLba;
  r.size = ss * e.sectorCount;
  r.depth = 1;
  PartTableEntry& t = r.entry;
  t.source = kSourceMbr;
  t.isTableEntry = 1;
  // The group here is the slot number, not a record index as in PartInsertEntry.
  t.group = e.type == kMbrTypeEmpty ? -1 : slot;
  t.parent = 0;
  t.slot = slot;
  t.active = r.kind == kKindPrimary && (e.bootIndicator & kBootActive);
  t.entryPosition = kMbrTableOffset + int64_t(kMbrEntryBytes) * slot;
  t.raw.mbr.bootIndicator = e.bootIndicator;
  t.raw.mbr.type = e.type;
  t.raw.mbr.startLba = e.startLba;
  t.raw.mbr.sectorCount = e.sectorCount;
  t.fsClass = PartTypeFsClass(e.type);
  if (r.kind == kKindMainExtended || r.kind == kKindGpt) {
    r.rowClass = kRowTable;
  } else {
    r.volume.creationKind = r.kind;
    r.volume.match.fsType = t.fsClass;
    r.volume.match.size = r.size;
  }
}

void ReadDiskLayout(PartitionList& list, uint8_t& abort) {
  PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  const DeviceGeometry& geo = d.Geometry();
  const int64_t ss = m.sectorSize;
  const int64_t chsEnd = geo.cylinders * geo.heads * geo.sectorsPerTrack * ss;
  const int64_t granules = m.granule ? m.deviceSize / m.granule : 0;
  // With a 64 MiB device and a 1 MiB granule this is 63 MiB. The layout check turns a final gap
  // that starts here or at chsEnd into surplus space.
  const int64_t lastGranuleStart = granules > 0 ? (granules - 1) * m.granule : 0;
  const bool tableStyle = m.style == kStyleMbr || m.style == kStyleGpt || m.style == kStyleHybrid;
  PartCreateRoot(m, tableStyle);
  if (m.records.empty() || m.style == kStyleNone) return;
  if (d.ProgressPoll()) abort = 1;
  d.SearchProgressShow(0, 0);
  // Cleared first because the chain loop below reads all slots even when none were filled from the
  // sector.
  for (PartitionRecord& s : m.slotRecords) s = PartitionRecord{};
  if (m.style == kStyleApple) {
    if (!abort) AppleMapRead(list, false, abort, 1);
  } else {
    uint8_t sector[kMbrSectorBytes] = {};
    const DevStatus s = PartReadTableEntries(list, sector, 0);
    if (s == kDevErrAborted) abort = 1;
    // A failed read leaves zeros, which carry no signature, so a table root is marked unreadable
    // instead of being judged on stale bytes.
    if (s != kDevOk) std::memset(sector, 0, sizeof sector);
    bool mbrValid = false;
    PartitionRecord& root = m.records[0];
    // For a root that is not a table row mbrValid stays false, and the slot records stay cleared.
    if (root.rowClass == kRowTable) {
      mbrValid = MbrHasSignature(sector);
      root.table.tableState = mbrValid ? kCopyValid : kCopyInvalid;
      root.table.unreadable = !mbrValid;
    }
    // The first protective entry is handed to GptRead and skipped by the chain loop, so it is not
    // handled twice.
    int protective = -1;
    if (m.style == kStyleGpt || m.style == kStyleHybrid)
      for (int j = 0; j < kMbrSlots && protective < 0; ++j)
        if (MbrEntryAt(sector, j).type == kMbrTypeGptProtective) protective = j;
    if (!abort && (m.style == kStyleGpt || m.style == kStyleHybrid || m.style == kStyleUnknown))
      GptRead(list, 0, protective, 1, abort);
    if (mbrValid && !abort)
      for (int j = 0; j < kMbrSlots; ++j) FillSlotRecord(m, j, MbrEntryAt(sector, j));
    for (int j = 0; j < kMbrSlots && !abort; ++j)
      if (j != protective && m.slotRecords[j].entry.raw.mbr.type != kMbrTypeEmpty) PartReadEbrChain(list, j, abort);
  }
  // Runs last because gaps and overlaps can be judged only when the records are in place.
  PartLayoutCheck(m, chsEnd, lastGranuleStart);
}

}  // namespace

void PartListReadLayout(PartitionList& list, uint8_t& abort) {
  if (abort) return;
  PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  if (PartDeviceIsCd(d)) {
    ReadCdLayout(list, abort);
    return;
  }
  ReadDiskLayout(list, abort);
  if (!abort && (!d.HasPendingChanges() || !list.readingOnDisk)) list.tablesRead = 1;
  if (m.requestedMode < 0) m.requestedMode = 1;
  // A damaged or hybrid layout shows all rows, since its tables may not agree.
  if (m.damagedStructure || m.style == kStyleHybrid) m.showAllRows = 1;
}

}  // namespace zova
