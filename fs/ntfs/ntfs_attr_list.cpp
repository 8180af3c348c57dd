#include "fs/ntfs/ntfs_attr_list.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_reader.h"
#include "partition/device_part.h"

namespace zova {
namespace {

constexpr uint16_t kNoSequence = 0;
// A record holds a handful of attributes: room for them at once spares the
// table the moves of growing entry by entry.
constexpr size_t kRecordAttributesRoom = 8;

void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

NtfsTableVolume VolumeOf(const NtfsAttrTable& t) { return t.reader ? t.reader->TableVolume(&t) : NtfsTableVolume(); }

int64_t ClusterCount(const NtfsAttrTable& t) { return t.reader ? t.reader->clusterBound : 0; }

bool BaseInFreeRecord(const NtfsAttrTable& t) {
  return t.record.size() >= kNtfsFileHeaderBytes && !NtfsRecordIsInUse(t.record);
}

// The record number and sequences an extension record may name for its base.
struct BaseIdentity {
  uint32_t number = kNtfsNoRecord;
  uint16_t sequences[2] = {kNoSequence, kNoSequence};
  int count = 0;
};

BaseIdentity IdentityOf(const NtfsAttrTable& t) {
  BaseIdentity id;
  if (t.record.size() < kNtfsFileHeaderBytes) return id;
  const uint64_t baseRef = NtfsRecordBaseRef(t.record);
  if (baseRef != 0) {
    id.number = uint32_t(baseRef);
    id.sequences[id.count++] = uint16_t(baseRef >> 48);
    return id;
  }
  id.number = t.baseRecord.number;
  if (id.number == kNtfsNoRecord) {
    const int64_t own = NtfsRecordOwnNumber(t.record);
    if (own >= 0) id.number = uint32_t(own);
  }
  id.sequences[id.count++] = NtfsReferenceSequence(t.record);
  id.sequences[id.count++] = t.baseSequence;
  return id;
}

bool AcceptableSequence(const BaseIdentity& id, uint16_t sequence) {
  return std::find(id.sequences, id.sequences + id.count, sequence) != id.sequences + id.count;
}

// Whether an extension record, read cleanly, belongs to the table's file.
bool BelongsToFile(const NtfsAttrTable& t, std::span<const uint8_t> r) {
  const BaseIdentity id = IdentityOf(t);
  const uint64_t baseRef = NtfsRecordBaseRef(r);
  if (baseRef == 0) {
    const int64_t own = NtfsRecordOwnNumber(r);
    if (own >= 0 && id.number != kNtfsNoRecord && uint32_t(own) != id.number) return false;
    return AcceptableSequence(id, NtfsReferenceSequence(r)) || AcceptableSequence(id, NtfsRecordSequenceField(r));
  }
  if (id.number != kNtfsNoRecord && uint32_t(baseRef) != id.number) return false;
  return AcceptableSequence(id, uint16_t(baseRef >> 48));
}

// The record of a list entry: the base record itself where the entry names
// the base's own number, so that a found base (known by its position)
// keeps its own attributes once.
NtfsRecordRef ListedRecordRef(const NtfsAttrTable& t, uint32_t number) {
  if (t.baseRecord.position >= 0 && t.record.size() >= kNtfsFileHeaderBytes && NtfsRecordBaseRef(t.record) == 0) {
    const int64_t own =
        t.baseRecord.number != kNtfsNoRecord ? int64_t(t.baseRecord.number) : NtfsRecordOwnNumber(t.record);
    if (own == int64_t(number)) return t.baseRecord;
  }
  return NtfsRecordRef{-1, number};
}

// A record the attribute list names by number, where the found records
// hold that number and the record there carries it.
bool ReadFoundByNumber(const NtfsAttrTable& t, uint32_t number, std::span<uint8_t> r, FsStatus& status,
                       ReadOptions flags) {
  status = kFsNotMapped;
  const NtfsReader* reader = t.reader;
  if (!reader || !reader->foundRecords || !reader->device || number == kNtfsNoRecord) return false;
  const int64_t position = NtfsFoundRecordPosition(*reader->foundRecords, number, reader->mftRecordSize);
  if (position < 0) return false;
  DeviceObjectPart part(*reader->device);
  FsStatus s = kFsOk;
  if (!NtfsReadRecordAt(int64_t(number), part, r.first(reader->mftRecordSize), s, flags, 0, position)) {
    if (s == kFsAborted) status = s;
    return false;
  }
  const int64_t own = NtfsRecordOwnNumber(r);
  if (own >= 0 && own != int64_t(number)) return false;
  status = s;
  return true;
}

// An extension record by its reference: at its position, or by number. A
// base record of the MFT finds it through the MFT and, past what the MFT
// reaches (its runs cut or lost), among the found records. A found base
// record looks among the found records first, and takes the MFT's record
// of that number only when it belongs to the file: the MFT may have given
// the number to another file since.
bool ReadListedRecord(const NtfsAttrTable& t, DeviceObject* device, const NtfsRecordRef& ref, std::span<uint8_t> r,
                      FsStatus& status, ReadOptions flags) {
  if (ref.position >= 0) {
    if (!device) {
      status = kFsNotMapped;
      return false;
    }
    DeviceObjectPart part(*device);
    return NtfsReadRecordAt(-1, part, r, status, flags, 0, ref.position);
  }
  if (!t.reader || r.size() < t.reader->mftRecordSize) {
    status = kFsNotMapped;
    return false;
  }
  if (t.baseRecord.position >= 0) {
    if (ReadFoundByNumber(t, ref.number, r, status, flags)) return true;
    if (status == kFsAborted || !NtfsReadMftRecord(*t.reader, ref.number, r, status, flags, 0)) return false;
    if (BelongsToFile(t, r)) return true;
    status = kFsNotMapped;
    return false;
  }
  if (NtfsReadMftRecord(*t.reader, ref.number, r, status, flags, 0)) return true;
  return status == kFsNotMapped && ReadFoundByNumber(t, ref.number, r, status, flags);
}

// The attribute of the segment in its record: at its recorded offset when
// that still holds it, else looked up by type, name and id.
std::span<uint8_t> SegmentAttr(const NtfsAttrEntry& s, std::span<uint8_t> r) {
  if (s.offsetInRecord >= 0 && size_t(s.offsetInRecord) + kNtfsResidentHeaderBytes <= r.size()) {
    const std::span<uint8_t> at = r.subspan(size_t(s.offsetInRecord));
    const uint32_t length = NtfsAttrLength(at);
    if (length <= at.size()) {
      const std::span<uint8_t> a = at.first(length);
      if (NtfsAttrHeaderValid(a) && LoadLe16(a.data() + kNtfsAttrIdAt) == s.attrId && NtfsAttrType(a) == s.type &&
          NtfsAttrNameIs(a, s.name))
        return a;
    }
  }
  bool damaged = false;
  return NtfsRecordFindAttr(r, true, damaged, false, s.name, s.type, s.attrId);
}

// Sizes of a non-resident group from where its runs end.
void SizesFromRuns(NtfsAttrTable& t, NtfsAttrEntry& head, FsStatus& status) {
  const int64_t end = NtfsAttrEndVcn(head) * t.reader->clusterSize;
  NtfsAttrHeaderFields& f = head.fields;
  if (head.startVcn > 0) {
    f.dataSize = std::max(f.dataSize, end);
    f.initializedSize = std::max(f.initializedSize, end);
  } else if (f.dataSize <= 0 && end > 0) {
    f.dataSize = end;
    if (f.initializedSize == 0) f.initializedSize = end;
    Keep(status, kFsNotMapped);
  }
  f.allocatedSize = std::max(f.allocatedSize, end);
}

}  // namespace

void NtfsAttrTableInit(NtfsAttrTable& table, NtfsReader* reader, DeviceObject* device, FsStatus& status,
                       ReadOptions flags, bool tolerant, std::span<const NtfsRecordRef> listed, FsStatus baseStatus,
                       bool build, int32_t recordSize, std::vector<uint8_t> base, const NtfsRecordRef& baseRef) {
  // A table built again keeps its arrays: a listing builds one per item.
  std::vector<NtfsAttrEntry> entries = std::move(table.entries);
  std::vector<NtfsRecordRef> visited = std::move(table.visited);
  entries.clear();
  visited.clear();
  table = NtfsAttrTable();
  table.entries = std::move(entries);
  table.visited = std::move(visited);
  table.reader = reader;
  table.device = device;
  table.baseRecord = baseRef;
  table.record = std::move(base);
  table.recordSize = recordSize;
  table.baseStatus = baseStatus;
  if (table.record.size() > kNtfsFileSequence + 1) table.baseSequence = NtfsRecordSequenceField(table.record);
  if (!build) return;
  if (!listed.empty())
    NtfsTableAddRecords(table, listed, status, flags, false, tolerant, kFsOk, {});
  else
    NtfsTableLoadBase(table, flags, status, tolerant);
}

bool NtfsVisitedAdd(NtfsAttrTable& table, const NtfsRecordRef& ref) {
  for (const NtfsRecordRef& v : table.visited)
    if (NtfsRecordRefEqual(v, ref)) return false;
  table.visited.push_back(ref);
  return true;
}

// The list's bytes in pieces, parsed as they come.
bool ReadAttrList(NtfsAttrTable& t, int32_t listIndex, FsStatus& status) {
  NtfsAttrEntry& list = t.entries[size_t(listIndex)];
  const int64_t size = std::min(list.DataSize(), kNtfsListMaxBytes);
  if (size <= 0) return true;
  if (!list.NonResident()) {
    int64_t left = size;
    return NtfsParseAttrList(t, NtfsAttrValue(list.header).first(size_t(size)), left, status, t.baseStatus);
  }
  std::vector<uint8_t> buffer(size_t(std::min(size, kNtfsListChunk)));
  int64_t pos = 0, kept = 0;
  while (pos < size) {
    const int64_t want = std::min<int64_t>(int64_t(buffer.size()) - kept, size - pos);
    if (want <= 0) return false;  // an entry longer than the buffer
    TransferCursor c{buffer.data() + kept, int32_t(want), ReadOptions{}, 0, TransferMode::Read};
    const FsStatus s = NtfsAttrRead(t.reader, &t.entries[size_t(listIndex)], c, pos);
    Keep(status, s);
    if (c.count < want) Keep(status, kFsNotMapped);
    if (c.count <= 0) return false;
    pos += c.count;
    int64_t left = kept + c.count;
    if (!NtfsParseAttrList(t, std::span<const uint8_t>(buffer.data(), size_t(left)), left, status, t.baseStatus))
      return false;
    std::memmove(buffer.data(), buffer.data() + (kept + c.count - left), size_t(left));
    kept = left;
  }
  return true;
}

void NtfsTableLoadBase(NtfsAttrTable& table, ReadOptions flags, FsStatus& status, bool tolerant) {
  if (!NtfsVisitedAdd(table, table.baseRecord)) return;
  table.entries.reserve(kRecordAttributesRoom);
  std::span<uint8_t> r(table.record);
  if (table.recordSize > 0 && size_t(table.recordSize) < r.size()) r = r.first(size_t(table.recordSize));
  int32_t listIndex = -1;
  NtfsAttrWalk w{r};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.empty()) continue;
    if (NtfsAttrType(a) > kNtfsAttrAttributeList) break;
    if (!NtfsIsAttrListAttr(a)) continue;
    NtfsSegmentInfo info;
    info.record = table.baseRecord;
    info.header = a;
    info.offsetInRecord = int32_t(a.data() - r.data());
    info.type = kNtfsAttrAttributeList;
    info.status = table.baseStatus;
    info.attrId = LoadLe16(a.data() + kNtfsAttrIdAt);
    info.inFreeRecord = BaseInFreeRecord(table);
    const NtfsInsertResult in = NtfsAttrTableInsert(table, info, false, VolumeOf(table));
    if (in.status == kFsOk) listIndex = in.index;
    break;
  }
  if (w.damaged) Keep(status, kFsDamaged);
  bool listKnown = false;
  if (listIndex >= 0) {
    FsStatus s = kFsOk;
    if (NtfsAttrEnsureLoaded(table, listIndex, flags, s)) {
      listKnown = true;
      ReadAttrList(table, listIndex, status);
      listIndex = NtfsAttrFind(&table, kNtfsAttrAttributeList, {});
      if (listIndex >= 0) NtfsAttrUnload(table.entries[size_t(listIndex)]);
    }
  }
  NtfsTableAddRecordAttrs(table, r, table.baseRecord, status, listKnown, tolerant, table.baseStatus, flags);
}

bool NtfsParseAttrList(NtfsAttrTable& table, std::span<const uint8_t> list, int64_t& bytes, FsStatus& status,
                       FsStatus recordStatus) {
  size_t at = 0;
  while (list.size() - at >= kNtfsListMinLeft) {
    const uint8_t* e = list.data() + at;
    const uint16_t length = LoadLe16(e + kNtfsListLengthAt);
    if (length > list.size() - at) break;
    if (length < kNtfsListMinEntry) {
      Keep(status, kFsDamaged);
      bytes = int64_t(list.size() - at);
      return false;
    }
    const uint8_t units = e[kNtfsListNameLengthAt];
    const uint8_t nameAt = e[kNtfsListNameOffsetAt];
    at += length;
    if (units && (nameAt >= length || 2u * units > uint32_t(length - nameAt))) continue;
    std::u16string name(units, u'\0');
    for (size_t i = 0; i < units; ++i) name[i] = char16_t(LoadLe16(e + nameAt + 2 * i));
    NtfsSegmentInfo info;
    info.record = ListedRecordRef(table, LoadLe32(e + kNtfsListRecordAt));
    info.startVcn = int64_t(LoadLe64(e + kNtfsListStartVcnAt));
    info.name = name;
    info.type = LoadLe32(e + kNtfsListTypeAt);
    info.status = recordStatus;
    info.attrId = LoadLe16(e + kNtfsListIdAt);
    info.inFreeRecord = BaseInFreeRecord(table);
    const NtfsInsertResult in = NtfsAttrTableInsert(table, info, false, VolumeOf(table));
    if (in.status != kFsOk) {
      Keep(status, in.status);
      bytes = int64_t(list.size() - at);
      return false;
    }
  }
  bytes = int64_t(list.size() - at);
  return true;
}

bool NtfsTableAddRecordAttrs(NtfsAttrTable& table, std::span<uint8_t> record, const NtfsRecordRef& ref,
                             FsStatus& status, bool listKnown, bool tolerant, FsStatus readStatus, ReadOptions flags) {
  bool added = false;
  const bool freeRecord = record.size() >= kNtfsFileHeaderBytes && !NtfsRecordIsInUse(record);
  NtfsAttrWalk w{record};
  for (auto a = tolerant ? NtfsFirstAttrRecovering(w) : NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.empty() || NtfsAttrType(a) == kNtfsAttrAttributeList) continue;
    const uint16_t id = LoadLe16(a.data() + kNtfsAttrIdAt);
    const int32_t offset = int32_t(a.data() - record.data());
    if (listKnown) {
      const int32_t announced = NtfsAttrFindById(table, ref, id);
      if (announced >= 0) {
        NtfsAttrEntry& e = table.entries[size_t(announced)];
        if (!e.IsLoaded()) NtfsAttrEntryFromHeader(e, a, offset, int32_t(NtfsAttrLength(a)));
        continue;
      }
    }
    const std::u16string name = NtfsAttrName(a);
    NtfsSegmentInfo info;
    info.record = ref;
    info.header = a;
    info.offsetInRecord = offset;
    info.startVcn = NtfsAttrIsNonResident(a) ? NtfsAttrLowestVcn(a) : 0;
    info.name = name;
    info.type = NtfsAttrType(a);
    info.status = readStatus;
    info.attrId = id;
    info.inFreeRecord = freeRecord;
    const NtfsInsertResult in = NtfsAttrTableInsert(table, info, false, VolumeOf(table));
    if (in.status != kFsOk) {
      Keep(status, in.status);
      continue;
    }
    if (in.found) continue;
    added = true;
    int32_t head = in.index;
    NtfsAttrEntry* group = NtfsAttrGroupHead(table, head);
    if (group && head != in.index && group->IsLoaded()) {
      FsStatus s = kFsOk;
      NtfsAttrLoadSegments(table, head, in.index - head, false, s, flags, record, readStatus);
      Keep(status, s);
    }
  }
  if (w.damaged) Keep(status, kFsDamaged);
  return added;
}

bool NtfsTableAddRecords(NtfsAttrTable& table, std::span<const NtfsRecordRef> refs, FsStatus& status, ReadOptions flags,
                         bool listKnown, bool tolerant, FsStatus suppliedStatus, std::span<uint8_t> supplied) {
  bool added = false;
  if (!table.record.empty() && NtfsVisitedAdd(table, table.baseRecord))
    added = NtfsTableAddRecordAttrs(table, table.record, table.baseRecord, status, listKnown, tolerant,
                                    table.baseStatus, flags);
  for (const NtfsRecordRef& ref : refs) {
    if (NtfsRecordRefEqual(ref, table.baseRecord) || !NtfsVisitedAdd(table, ref)) continue;
    FsStatus s = kFsOk;
    std::vector<uint8_t> buffer;
    std::span<uint8_t> r = supplied;
    if (r.empty()) {
      buffer.assign(size_t(table.recordSize), 0);
      r = buffer;
      if (!ReadListedRecord(table, table.device, ref, r, s, flags)) {
        Keep(status, s != kFsOk ? s : kFsNotMapped);
        continue;
      }
    } else {
      s = suppliedStatus;
    }
    Keep(status, s);
    added = NtfsTableAddRecordAttrs(table, r, ref, status, listKnown, tolerant, s, flags) || added;
  }
  return added;
}

bool NtfsAttrLoadSegments(NtfsAttrTable& table, int32_t h, int32_t first, bool appendOnly, FsStatus& status,
                          ReadOptions flags, std::span<uint8_t> supplied, FsStatus suppliedStatus) {
  NtfsAttrEntry& head = table.entries[size_t(h)];
  if (head.continuation) {
    Keep(status, kFsNotMapped);
    return false;
  }
  if (head.IsLoaded()) {
    if (head.loadedSegments <= 0 || first <= 0 || (appendOnly && first != head.loadedSegments)) {
      Keep(status, kFsNotMapped);
      return false;
    }
  } else {
    if (head.loadedSegments != 0) {
      Keep(status, kFsNotMapped);
      return false;
    }
    first = 0;
    appendOnly = true;
  }
  if (appendOnly && first < head.loadedSegments) return true;

  FsStatus kept = kFsOk;
  std::vector<uint8_t> buffer;
  NtfsRecordRef bufferRef;
  bool haveBuffer = false;
  const bool nonResidentGroup = head.NonResident();
  for (int32_t i = first; i < table.entries[size_t(h)].groupCount; ++i) {
    NtfsAttrEntry& s = table.entries[size_t(h + i)];
    std::span<uint8_t> r;
    FsStatus recordStatus = kFsOk;
    bool isBase = false;
    if (haveBuffer && NtfsRecordRefEqual(bufferRef, s.record)) {
      r = buffer;
    } else if (NtfsRecordRefEqual(s.record, table.baseRecord) && !table.record.empty()) {
      r = table.record;
      recordStatus = table.baseStatus;
      isBase = true;
    } else if (!supplied.empty() && i == first && first > 0) {
      r = supplied;
      recordStatus = suppliedStatus;
    } else {
      if (!table.reader) {
        Keep(kept, kFsNotMapped);
        if (i == 0) break;
        continue;
      }
      buffer.assign(size_t(table.recordSize), 0);
      if (!ReadListedRecord(table, table.reader->device, s.record, buffer, recordStatus, flags)) {
        Keep(kept, recordStatus != kFsOk ? recordStatus : kFsNotMapped);
        haveBuffer = false;
        if (i == 0) break;
        continue;
      }
      haveBuffer = true;
      bufferRef = s.record;
      r = buffer;
      if (s.record.position < 0 && s.record.number == kNtfsNoRecord) {
        const int64_t own = NtfsRecordOwnNumber(r);
        if (own >= 0) s.record.number = uint32_t(own);
      }
    }
    if (!isBase && recordStatus == kFsOk && !BelongsToFile(table, r)) Keep(kept, kFsNotMapped);
    const std::span<uint8_t> a = SegmentAttr(s, r);
    if (a.empty() || (NtfsAttrIsNonResident(a) && NtfsAttrLowestVcn(a) != s.startVcn)) {
      Keep(kept, kFsNotMapped);
      if (i == 0) break;
      continue;
    }
    if (i == 0) Keep(table.entries[size_t(h)].status, recordStatus);
    if (s.NonResident() && !NtfsAttrIsNonResident(a)) Keep(kept, kFsNotMapped);
    const bool recordFree = r.size() >= kNtfsFileHeaderBytes && !NtfsRecordIsInUse(r);
    if (recordFree != s.inFreeRecord) Keep(kept, kFsNotMapped);
    NtfsAttrEntryFromHeader(s, a, int32_t(a.data() - r.data()), int32_t(NtfsAttrLength(a)));
    std::vector<uint8_t> copy(a.begin(), a.end());
    NtfsAttrEntry* group = &table.entries[size_t(h)];
    if (i == 0 && !NtfsAttrIsNonResident(a)) {
      s.header = std::move(copy);
      s.state = NtfsEntryState::kLoaded;
      group->loadedSegments = 1;
      break;
    }
    bool overlap = false;
    if (!NtfsAttrLoadSegment(group, i, overlap, std::move(copy), ClusterCount(table))) {
      Keep(kept, kFsNotMapped);
      if (i == 0) break;
      continue;
    }
    if (overlap) Keep(kept, kFsNotMapped);
    if (i == 0) group->state = NtfsEntryState::kLoaded;
    if (!nonResidentGroup || !appendOnly) break;
  }
  NtfsAttrEntry& g = table.entries[size_t(h)];
  if (!g.IsLoaded()) {
    NtfsAttrUnloadSegments(&g);
    Keep(kept, kFsNotMapped);
    if (g.status == kFsOk) g.status = kept;
    Keep(status, kept);
    return false;
  }
  if (g.loadedSegments < g.groupCount) Keep(kept, kFsNotMapped);
  if (g.NonResident() && table.reader) SizesFromRuns(table, g, kept);
  if (g.status == kFsOk) g.status = kept;
  Keep(status, kept);
  if (table.reader && table.reader->MftTable() == &table && table.reader->mftData == h)
    NtfsUpdateMftRecordCount(*table.reader);
  return true;
}

bool NtfsAttrEnsureLoaded(NtfsAttrTable& table, int32_t head, ReadOptions flags, FsStatus& status) {
  NtfsAttrEntry& h = table.entries[size_t(head)];
  if (h.IsLoaded()) {
    status = h.status;
    return true;
  }
  return NtfsAttrLoadSegments(table, head, 0, true, status, flags, {}, kFsOk);
}

void NtfsAttrUnload(NtfsAttrEntry& head) {
  if (!head.IsLoaded()) return;
  NtfsAttrUnloadSegments(&head);
}

NtfsAttrEntry* NtfsAttrOpen(NtfsAttrTable& table, uint32_t type, std::u16string_view name, FsStatus& status,
                            ReadOptions flags, int32_t* index) {
  const int32_t i = NtfsAttrFind(&table, type, name);
  if (index) *index = i;
  if (i < 0) {
    status = kFsNoAttribute;
    return nullptr;
  }
  status = kFsOk;
  if (!NtfsAttrEnsureLoaded(table, i, flags, status)) return nullptr;
  return &table.entries[size_t(i)];
}

FsStatus NtfsAttrReadByName(NtfsAttrTable& table, uint32_t type, std::u16string_view name, TransferCursor& cursor,
                            int64_t pos) {
  const int32_t i = NtfsAttrFind(&table, type, name);
  if (i < 0) {
    cursor.count = 0;
    return kFsNoAttribute;
  }
  const bool wasLoaded = table.entries[size_t(i)].IsLoaded();
  FsStatus status = kFsOk;
  if (!NtfsAttrEnsureLoaded(table, i, cursor.flags, status)) {
    cursor.count = 0;
    return status;
  }
  const FsStatus read = NtfsAttrRead(table.reader, &table.entries[size_t(i)], cursor, pos);
  if (!wasLoaded) NtfsAttrUnload(table.entries[size_t(i)]);
  return read;
}

int32_t NtfsAttrFindById(const NtfsAttrTable& table, const NtfsRecordRef& ref, uint16_t attrId) {
  for (size_t i = 0; i < table.entries.size(); ++i)
    if (NtfsRecordRefEqual(table.entries[i].record, ref) && table.entries[i].attrId == attrId) return int32_t(i);
  return -1;
}

bool NtfsAttrIsExtraStream(const NtfsAttrEntry& e) {
  if (e.continuation) return false;
  return (e.type == kNtfsAttrData && !e.name.empty()) || (e.type == kNtfsAttrLoggedUtility && e.name == kNtfsNameEfs);
}

int32_t NtfsAttrFindStream(const NtfsAttrTable& table, int32_t ordinal) {
  for (size_t i = 0; i < table.entries.size(); ++i)
    if (NtfsAttrIsExtraStream(table.entries[i]) && ordinal-- == 0) return int32_t(i);
  return -1;
}

int32_t NtfsAttrFindByOffset(const NtfsAttrTable& table, const NtfsRecordRef& ref, int32_t offsetInRecord) {
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const NtfsAttrEntry& e = table.entries[i];
    if (NtfsRecordRefEqual(e.record, ref) && e.recordLength > 0 && e.offsetInRecord == offsetInRecord)
      return int32_t(i);
  }
  return -1;
}

NtfsAttrEntry* NtfsAttrGroupHead(NtfsAttrTable& table, int32_t& index) {
  if (index < 0 || size_t(index) >= table.entries.size()) return nullptr;
  int32_t h = index;
  while (h > 0 && table.entries[size_t(h)].continuation) --h;
  NtfsAttrEntry& head = table.entries[size_t(h)];
  if (head.continuation || index >= h + std::max(1, head.groupCount)) return nullptr;
  index = h;
  return &head;
}

NtfsAttrEntry* NtfsPickFileName(NtfsAttrTable& table, std::span<uint8_t> value, int32_t& index, ReadOptions flags,
                                int64_t parent) {
  constexpr uint8_t kDosOnly = 2;
  constexpr size_t kMinNameValue = 67;
  index = -1;
  int32_t chosen = -1;
  bool chosenHasParent = false, chosenDos = false;
  for (size_t i = 0; i < table.entries.size(); i += size_t(std::max(1, table.entries[i].groupCount))) {
    NtfsAttrEntry& e = table.entries[i];
    if (e.continuation || e.type < kNtfsAttrFileName) continue;
    if (e.type > kNtfsAttrFileName || !e.name.empty()) break;
    FsStatus s = kFsOk;
    if (!NtfsAttrEnsureLoaded(table, int32_t(i), flags, s)) continue;
    const int64_t size = std::min<int64_t>(table.entries[i].DataSize(), int64_t(value.size()));
    TransferCursor c{value.data(), int32_t(size), flags, 0, TransferMode::Read};
    NtfsAttrRead(table.reader, &table.entries[i], c, 0);
    if (size < int64_t(kMinNameValue)) continue;
    const bool hasParent = parent < 0 || LoadLe32(value.data() + kNtfsFileNameParentAt) == uint32_t(parent);
    const bool dos = value[kNtfsFileNameSpaceAt] == kDosOnly;
    const bool better =
        chosen < 0 || (hasParent && !chosenHasParent) || (hasParent == chosenHasParent && chosenDos && !dos);
    if (better) {
      chosen = int32_t(i);
      chosenHasParent = hasParent;
      chosenDos = dos;
    }
    if (!chosenDos && chosenHasParent) break;
  }
  index = chosen;
  return chosen >= 0 ? &table.entries[size_t(chosen)] : nullptr;
}

NtfsAttrEntry* NtfsReadFileName(NtfsAttrTable& table, int32_t index, std::span<uint8_t> value, ReadOptions flags) {
  if (index < 0 && !NtfsPickFileName(table, value, index, flags, -1)) return nullptr;
  if (index < 0 || size_t(index) >= table.entries.size()) return nullptr;
  FsStatus s = kFsOk;
  if (!NtfsAttrEnsureLoaded(table, index, flags, s)) return nullptr;
  NtfsAttrEntry& e = table.entries[size_t(index)];
  const int64_t size = std::min<int64_t>(e.DataSize(), int64_t(value.size()));
  if (size < int64_t(kNtfsFileNameMinValue)) return nullptr;
  TransferCursor c{value.data(), int32_t(size), flags, 0, TransferMode::Read};
  NtfsAttrRead(table.reader, &e, c, 0);
  const size_t wanted = kNtfsFileNameTextAt + 2u * value[kNtfsFileNameLengthAt];
  if (size_t(size) < wanted)
    std::fill(value.begin() + size, value.begin() + ptrdiff_t(std::min(wanted, value.size())), 0);
  return &e;
}

}  // namespace zova
