#include "partition/gpt_read.h"

#include <algorithm>
#include <cstring>

#include "base/crc.h"
#include "base/endian.h"
#include "partition/gpt_header.h"
#include "partition/guid.h"
#include "partition/insert.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"

namespace zova {
namespace {

constexpr uint64_t kAttrLegacyBootable = uint64_t(1) << 2;
constexpr uint64_t kMaxLbaHigh = 0xFFFFF;  // LBAs of 2^52 and more read as 0
constexpr size_t kEntryUniqueGuid = 16;
constexpr size_t kEntryFirstLba = 32;
constexpr size_t kEntryLastLba = 40;
constexpr size_t kEntryAttributes = 48;
constexpr size_t kEntryName = 56;

bool Usable(CopyState s) { return CopyStateValid(s); }

CopyState& RoleState(PartitionRecord& r, bool primaryRole) {
  return primaryRole ? r.table.tableState : r.table.copyState;
}

GptHeaderFields Fields(const GptCopy& c) { return GptHeaderRead(c.header.data()); }

// A GPT record with the same header positions (an unknown backup position
// matches any).
int32_t FindGptRecord(const PartitionModel& m, int64_t primaryPosition, int64_t backupPosition) {
  for (int32_t i = 0; i < m.RecordCount(); ++i) {
    const PartitionRecord& r = m.records[i];
    if (r.kind != kKindGpt || r.start != primaryPosition) continue;
    const int64_t recordBackup = r.table.headerLba[1] * m.sectorSize;
    if (recordBackup == 0 || backupPosition == 0 || recordBackup == backupPosition) return i;
  }
  return -1;
}

int64_t EntryLba(const uint8_t* p) {
  const uint64_t v = LoadLe64(p);
  return (v >> 32) > kMaxLbaHigh ? 0 : int64_t(v);
}

// A found volume of the class at the same place, or -1.
int32_t FindFoundVolume(const PartitionModel& m, FsTypeCode fsClass, int64_t start, int64_t size) {
  for (int32_t i = 0; i < m.RecordCount(); ++i) {
    const PartitionRecord& r = m.records[i];
    if (r.kind == kKindOther && PartHasVolume(r) && r.start == start && r.size == size &&
        r.volume.match.fsType == fsClass)
      return i;
  }
  return -1;
}

int32_t AddTopLevelGpt(PartitionModel& m) {
  return PartInsertEntry(m, 0, -1, false, 0, kTypeGptHeaderRow, kFsRaw, m.sectorSize, 0);
}

void FillEntry(PartitionRecord& r, const uint8_t* e) {
  GptRawEntry& g = r.entry.raw.gpt;
  std::memcpy(g.typeGuid, e, 16);
  std::memcpy(g.uniqueGuid, e + kEntryUniqueGuid, 16);
  g.attributes = LoadLe64(e + kEntryAttributes);
  for (int i = 0; i < kGptNameUnits; ++i) g.name[i] = char16_t(LoadLe16(e + kEntryName + 2 * i));
  g.name[kGptNameUnits] = 0;
  r.entry.active = (g.attributes & kAttrLegacyBootable) != 0;
}

void FlagBounds(PartitionModel& m, int32_t index, int64_t first, int64_t last, int64_t length,
                const GptHeaderFields& h) {
  const int64_t total = m.sectorCount;
  if (first >= total) PartMarkEntryError(m, index, true, false, true);
  if (first < h.firstUsable) PartMarkEntryError(m, index, true, false, true);
  if (first > h.lastUsable) PartMarkEntryError(m, index, true, false, false);
  if (length == 0 || last >= total) PartMarkEntryError(m, index, false, true, true);
  if (last > h.lastUsable) PartMarkEntryError(m, index, false, true, true);
}

void FreeEntries(GptCopy& c) { c.entries = {}; }

// The CRC of the entry array a copy stands for: of the array it read, or,
// when its record listed the array before, the one its valid header gives
// (the array it was listed from matched it). 0 when neither is known.
uint32_t ListedEntriesCrc(const GptCopy& c) {
  if (!c.entries.empty()) return c.entriesCrc;
  return c.headerRead && CopyStateStrict(c.rating) ? Fields(c).entryArrayCrc : 0;
}

}  // namespace

void GptReadCopy(PartitionList& list, int32_t r, GptCopy& c, bool keep, int32_t changeSetId, uint8_t& abort,
                 int64_t lba) {
  PartitionModel& m = list.model;
  PartDevice& d = *list.device;
  const uint32_t ss = m.sectorSize;
  c.lba = lba;
  c.record = r;
  c.header.assign(std::max(ss, kGptHeaderBytes), 0);
  c.rating = kCopyInvalid;
  c.headerRead = true;
  if (lba >= 0 && lba < m.sectorCount) {
    const DevStatus s = PartReadWithProgress(d, c.header.data(), ss, changeSetId, nullptr, lba * ss);
    if (s == kDevErrAborted) abort = 1;
    if (s != kDevOk) std::fill(c.header.begin(), c.header.end(), 0);
    c.rating = GptHeaderCheck(c.header.data(), c.header.size(), ss, false, lba, m.sectorCount);
  }
  if (!Usable(c.rating)) GptHeaderBuild(c.header.data(), ss, lba, m.sectorCount);

  const GptHeaderFields h = Fields(c);
  c.primary = h.entryArrayLba >= h.ownLba;
  c.primaryRating = c.primary ? c.rating : kCopyAbsent;
  c.backupRating = c.primary ? kCopyAbsent : c.rating;
  c.primaryPosition = c.primary ? lba * ss : h.alternateLba * ss;
  c.backupPosition = c.primary ? 0 : lba * ss;

  if (Usable(c.rating) && r < 0) {
    r = FindGptRecord(m, c.primaryPosition, c.backupPosition);
    if (r >= 0) {
      const CopyState held = RoleState(m.records[r], c.primary);
      if (held != kCopyAbsent &&
          ((CopyStateStrict(held) && !CopyStateStrict(c.rating)) || Usable(held) != Usable(c.rating)))
        r = -1;
    }
  }
  c.bytesRead = 0;
  c.entries = {};
  if (!keep && !Usable(c.rating)) {
    c.rating = kCopyInvalid;
    return;
  }
  if (!abort && (r < 0 || !m.records[r].table.entriesRead)) {
    const uint32_t bytes = h.entryCount * h.entrySize;
    try {
      c.entries.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      c.entries = {};
    }
    if (!c.entries.empty()) {
      const DevStatus s =
          PartReadWithProgress(d, c.entries.data(), bytes, changeSetId, &c.bytesRead, h.entryArrayLba * ss);
      if (s == kDevErrAborted) abort = 1;
      if (c.bytesRead > bytes) c.bytesRead = bytes;
      c.entriesCrc = Crc32(c.entries.data(), c.entries.size());
    }
  }
  if (Usable(c.rating) && !c.entries.empty() && c.entriesCrc != h.entryArrayCrc) {
    c.rating = kCopyCorrected;
    (c.primary ? c.primaryRating : c.backupRating) = kCopyCorrected;
    if (r >= 0 && CopyStateStrict(RoleState(m.records[r], c.primary)))
      RoleState(m.records[r], c.primary) = kCopyCorrected;
  }
  c.record = r;
}

int32_t GptCopyToRecord(PartitionList& list, GptCopy& a, GptCopy* b) {
  PartitionModel& m = list.model;
  const uint32_t ss = m.sectorSize;
  bool created = false;
  if (a.record < 0) {
    const int32_t before = m.RecordCount();
    a.record =
        PartAddFoundArgs(m, kKindGpt, 0, a.primaryRating, a.backupRating, a.primaryPosition, 0, a.backupPosition);
    created = m.RecordCount() > before;
  }
  if (a.record < 0 || !PartIsGptTable(m.records[a.record])) return -1;
  const GptHeaderFields h = Fields(a);
  {
    PartitionRecord& r = m.records[a.record];
    CopyState& own = RoleState(r, a.primary);
    if (created || r.table.entrySize == 0 || own == kCopyAbsent) {
      own = a.rating == kCopyInvalid ? kCopyCorrected : a.rating;
      const int64_t primaryLba = a.primary ? a.lba : h.alternateLba;
      const int64_t backupLba = a.primary ? h.alternateLba : a.lba;
      r.start = primaryLba * ss;
      PartPlacementChanged(m);
      r.size = (backupLba - primaryLba + 1) * ss;
      r.table.headerLba[0] = primaryLba;
      r.table.headerLba[1] = backupLba;
      r.table.firstUsableLba = h.firstUsable;
      r.table.lastUsableLba = h.lastUsable;
      std::memcpy(r.table.diskGuid, h.diskGuid, 16);
      r.table.entryArrayLba = h.entryArrayLba;
      r.table.entryCount = h.entryCount;
      r.table.entrySize = h.entrySize;
    }
    if (!created && RoleState(r, !a.primary) != kCopyAbsent) return a.record;
  }
  if (!b) return a.record;
  CopyState& other = RoleState(m.records[a.record], !a.primary);
  other = b->rating;
  if (!Usable(b->rating)) return a.record;
  if (b->entriesCrc == a.entriesCrc) {
    b->record = a.record;
    const GptHeaderFields bh = Fields(*b);
    if (h.ownLba != bh.alternateLba || h.alternateLba != bh.ownLba) other = kCopyCorrected;
  } else {
    other = kCopyInvalid;
    if (b->record == a.record) b->record = -1;
  }
  return a.record;
}

void GptEntriesToRecords(PartitionList& list, GptCopy& c, GptCopy* other, uint8_t& abort, bool noSearch) {
  PartitionModel& m = list.model;
  const int64_t ss = m.sectorSize;
  const GptHeaderFields h = Fields(c);
  for (uint32_t i = 0; i < h.entryCount && uint64_t(i + 1) * h.entrySize <= c.bytesRead; ++i) {
    const uint8_t* e = c.entries.data() + size_t(i) * h.entrySize;
    const FsTypeCode fsClass = PartGptTypeClass(e);
    if (fsClass == kFsRaw) continue;
    if (!Usable(c.rating) && !PartGptTypeKnown(e)) continue;
    if (c.record < 0) c.record = GptCopyToRecord(list, c, other);
    if (c.record < 0) return;
    const int64_t first = EntryLba(e + kEntryFirstLba);
    const int64_t last = EntryLba(e + kEntryLastLba);
    const int64_t length = last >= first ? last - first + 1 : 0;
    int32_t index = noSearch ? -1 : FindFoundVolume(m, fsClass, first * ss, length * ss);
    if (index >= 0) {
      PartitionRecord& f = m.records[index];
      if (f.entry.source != kSourceNone || (m.style == kStyleNone && index == 1 && f.start == 0)) continue;
      f.entry = PartTableEntry{};
      f.entry.isTableEntry = 1;
      f.entry.parent = c.record;
      f.entry.slot = int32_t(i);
      f.entry.fsClass = fsClass;
      f.entry.source = kSourceGpt;
      f.entry.entryPosition = h.entryArrayLba * ss + int64_t(i) * h.entrySize;
    } else {
      index = PartInsertEntry(m, c.record, int32_t(i), false, 0, 0, fsClass, first * ss, length * ss);
      if (index < 0) {
        abort = 1;
        return;
      }
    }
    FillEntry(m.records[index], e);
    FlagBounds(m, index, first, last, length, h);
  }
  if (c.record >= 0 && !abort && uint64_t(h.entryCount) * h.entrySize <= c.bytesRead)
    m.records[c.record].table.entriesRead = 1;
}

int32_t GptRead(PartitionList& list, int32_t parent, int32_t slot, int64_t lba, uint8_t& abort) {
  PartitionModel& m = list.model;
  const bool searchMode = parent < 0;
  if (slot < 0) parent = -1;
  const bool mainRead = lba == 1;
  const int32_t context = mainRead ? list.tableChangeSet : list.cdChangeSet;

  int32_t record = -1;
  if (parent >= 0) {
    record = PartInsertEntry(m, parent, slot, true, 0, kTypeGptHeaderRow, kFsRaw, m.sectorSize, 0);
    if (record < 0 || !PartIsGptTable(m.records[record])) return -1;
  }
  GptCopy a;
  GptReadCopy(list, record, a, searchMode, context, abort, lba);

  GptCopy b;
  b.header.assign(std::max(m.sectorSize, kGptHeaderBytes), 0);
  if (a.record >= 0) {
    PartitionRecord& r = m.records[a.record];
    b.rating = RoleState(r, !a.primary);
    b.primaryRating = r.table.tableState;
    b.backupRating = r.table.copyState;
    if (Usable(b.rating)) b.record = a.record;
  }
  GptCopy* auth = &a;
  GptCopy* other = &b;
  if (!abort && (a.primary || Usable(a.rating))) {
    const int64_t alternate = Fields(a).alternateLba;
    if (alternate != lba && b.rating == kCopyAbsent) {
      GptReadCopy(list, b.record, b, searchMode, context, abort, alternate);
      if ((!Usable(a.rating) && Usable(b.rating)) || (a.rating == kCopyCorrected && CopyStateStrict(b.rating))) {
        auth = &b;
        other = &a;
      }
    }
  }
  if (!Usable(a.rating) && !Usable(b.rating)) {
    if (a.record >= 0) {
      const int32_t index = GptCopyToRecord(list, a, &a);
      if (index >= 0) m.records[index].table.tableState = m.records[index].table.copyState = kCopyInvalid;
      return index;
    }
    a.record = b.record = -1;
  }
  if (Usable(auth->rating)) {
    if (mainRead && auth->record < 0) auth->record = AddTopLevelGpt(m);
    auth->record = GptCopyToRecord(list, *auth, other);
  }
  const uint32_t listedCrc = ListedEntriesCrc(*auth);
  if (!auth->entries.empty() && !abort) GptEntriesToRecords(list, *auth, other, abort, mainRead);
  FreeEntries(*auth);
  if (Usable(other->rating) && other->headerRead && other->record != auth->record) {
    if (mainRead && other->record < 0) other->record = AddTopLevelGpt(m);
    other->record = GptCopyToRecord(list, *other, nullptr);
  }
  if (!other->entries.empty() && !abort && other->entriesCrc != listedCrc)
    GptEntriesToRecords(list, *other, nullptr, abort, mainRead);
  FreeEntries(*other);
  return a.record >= 0 ? a.record : b.record;
}

}  // namespace zova
