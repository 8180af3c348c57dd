/*
 * Changes the contents and sizes of a file's attributes in its in-memory table, while bytes kept
 * in clusters go out through NtfsAttrHeldWrite. A write first asks for room, and the size change
 * behind it resizes the value in its record, moves it out to clusters, or grows or cuts its run
 * list. Changed entries are marked and stay loaded until the file is written. Clusters cut from an
 * attribute wait in the table's freeAfterFlush, while clusters taken by a growth that fails go
 * back at once. Most steps that can overflow the record keep a copy of the entry and restore it.
 */
#include "fs/ntfs/ntfs_write_attr.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_clusters.h"
#include "fs/ntfs/ntfs_reader.h"
#include "fs/ntfs/ntfs_runlist_write.h"
#include "fs/ntfs/ntfs_write_flush.h"
#include "fs/ntfs/ntfs_write_held.h"

namespace zova {
namespace {

constexpr size_t kNextAttrIdAt = 40;  // of a FILE record
// Upper bound of the buffer ZeroFill allocates, however long the gap is.
constexpr uint32_t kZeroPiece = 65536;

// Rounds up to a multiple of 8: 13 gives 16, 16 stays 16 and 0 stays 0.
constexpr uint32_t Round8(uint32_t n) { return (n + 7) / 8 * 8; }

int64_t ClusterSize(const NtfsAttrTable& f) { return f.reader->clusterSize; }

// The mark also keeps NtfsFileWriteAttr from unloading the entry, which would drop the change.
void MarkChanged(NtfsAttrEntry& e) { e.state = NtfsEntryState::kChanged; }

// The header of a resident value keeps its flag word when it is rebuilt.
std::vector<uint8_t> ResizedResident(const NtfsAttrEntry& e, uint32_t size) {
  // An empty result means the header could not be rebuilt; the caller turns that into
  // kFsNotMapped.
  std::vector<uint8_t> h = NtfsResizeResidentAttr(e.header, size);
  if (!h.empty()) StoreLe16(h.data() + kNtfsAttrFlagsAt, e.fields.flags);
  return h;
}

// Makes the entry match a new resident header, for a resized value as well as for a non-resident
// attribute that became empty. Runs are dropped here without freeing their clusters, so the caller
// must have dealt with those before.
void TakeResidentHeader(NtfsAttrEntry& e, std::vector<uint8_t> header) {
  e.header = std::move(header);
  const NtfsAttrHeaderFields f = NtfsParseAttrHeader(e.header);
  e.fields.nonResident = false;
  e.fields.dataSize = e.fields.initializedSize = f.dataSize;
  // The room for the value inside the attribute, padding included. An attribute 40 bytes long with
  // a 13-byte value at offset 24 has 16.
  e.fields.allocatedSize = f.dataSize == 0 ? 0 : int64_t(NtfsAttrLength(e.header)) - f.valueOffset;
  e.fields.valueOffset = f.valueOffset;
  e.fields.lowestVcn = 0;
  // 0 to -1 is the empty VCN range.
  e.fields.highestVcn = -1;
  e.runs = ExtentList();
  e.pastVolume.clear();
  e.vcnSpan = 0;
  e.loadedSegments = 1;
  MarkChanged(e);
}

FsStatus SetResidentSize(NtfsAttrTable& file, NtfsAttrEntry& e, int64_t size) {
  if (e.groupCount != 1 || e.header.empty()) return kFsNotMapped;
  // Such a value can't fit in any case, and the test has to come before size is narrowed to 32
  // bits.
  if (size > file.recordSize) return kFsRecordFull;
  std::vector<uint8_t> resized = ResizedResident(e, uint32_t(size));
  if (resized.empty()) return kFsNotMapped;
  const NtfsAttrEntry saved = e;
  TakeResidentHeader(e, std::move(resized));
  // Measured with the new header in place, since the limit applies to the whole record and not to
  // this attribute alone. On overflow the old entry returns, and kFsRecordFull tells
  // NtfsAttrSetSize to try clusters.
  if (NtfsFileMaxRecordSize(file) > file.recordSize) {
    e = saved;
    return kFsRecordFull;
  }
  return kFsOk;
}

// The head segment's VCN range follows its runs.
void TakeRunsEnd(NtfsAttrEntry& e) {
  // highestVcn is inclusive, so 5 clusters give 4. With several segments the end of the group is
  // not the end of the head, and the head is left alone.
  if (e.groupCount == 1) e.fields.highestVcn = NtfsAttrEndVcn(e) - 1;
}

// Shrinks a non-resident attribute of one segment to the clusters that hold
// size bytes. The clusters cut off are given back after the file is
// written: until then its record on the disk still names them.
FsStatus ShrinkNonResident(NtfsAttrTable& file, NtfsAttrEntry& e, int64_t size) {
  if (e.groupCount > 1) return kFsNotSupported;
  if (e.loadedSegments < 1 || e.header.empty()) return kFsNotMapped;
  const int64_t cs = ClusterSize(file);
  // Rounded up: with 4096-byte clusters, 5000 bytes keep 2 and 0 bytes keep none.
  const int64_t keep = (size + cs - 1) / cs;
  const int64_t end = NtfsAttrEndVcn(e);
  std::vector<NtfsClusterRange> cut;
  // The ranges are collected before the truncation, after which the runs no longer name them.
  // Holes have a negative LCN and nothing to give back, and a run of length 0 would stall the
  // loop, so it is an error.
  for (int64_t vcn = keep; vcn < end;) {
    NtfsVcnRun run;
    if (NtfsVcnToRun(e, vcn, run) < 0 || run.length <= 0) return kFsNotMapped;
    if (run.lcn >= 0) cut.push_back({run.lcn, run.lcn + run.length});
    vcn += run.length;
  }
  // Often there is nothing to cut: going from 8000 to 5000 bytes needs 2 clusters of 4096 both
  // times.
  if (keep < end && !NtfsAttrTruncate(&e, keep, file.reader->clusterBound)) return kFsNotMapped;
  TakeRunsEnd(e);
  file.freeAfterFlush.insert(file.freeAfterFlush.end(), cut.begin(), cut.end());
  e.fields.allocatedSize = keep * cs;
  e.fields.dataSize = std::min(e.fields.dataSize, e.fields.allocatedSize);
  return kFsOk;
}

FsStatus SetNonResidentSize(NtfsAttrTable& file, NtfsAttrEntry& e, int64_t size) {
  FsStatus s = kFsOk;
  if (size < e.fields.dataSize) {
    s = ShrinkNonResident(file, e, size);
  } else {
    // A copy, because the growth raises it to the end of the last cluster, while dataSize must
    // become exactly size.
    int64_t target = size;
    s = NtfsAttrGrowAllocation(file, e, target, 0);
  }
  if (s != kFsOk) return s;
  e.fields.dataSize = size;
  // Never beyond the data. When the attribute grows it stays where it was, so the added bytes
  // count as not yet written.
  e.fields.initializedSize = std::min(e.fields.initializedSize, size);
  MarkChanged(e);
  return size == 0 ? NtfsAttrMakeEmptyResident(e) : kFsOk;
}

// Zeros over [from, to) of a non-resident attribute: what lay behind its
// initialised size is not data.
FsStatus ZeroFill(NtfsReader& reader, const NtfsAttrEntry& e, int64_t from, int64_t to) {
  // Needs from < to, since a negative difference would become a huge buffer size. A gap of 150000
  // bytes is written as 65536, 65536 and 18928.
  const std::vector<uint8_t> zeros(size_t(std::min<int64_t>(kZeroPiece, to - from)), 0);
  for (int64_t at = from; at < to;) {
    const int32_t n = int32_t(std::min<int64_t>(int64_t(zeros.size()), to - at));
    const FsStatus s = NtfsAttrHeldWrite(reader, e, zeros.data(), n, at);
    if (s != kFsOk) return s;
    at += n;
  }
  return kFsOk;
}

void GiveBack(NtfsReader& reader, int64_t first, int64_t count) {
  // NtfsFreeClusters takes the count before the first cluster, the other way round from this
  // function.
  if (count > 0) NtfsFreeClusters(reader, count, first);
}

// One run of clusters taken and put at the end of the group's runs: the
// last run grows when the run follows it on the disk.
FsStatus TakeRun(NtfsReader& reader, NtfsAttrEntry* group, int64_t& count, uint32_t flags,
                 std::vector<NtfsClusterRange>& taken) {
  const int64_t end = NtfsAttrEndVcn(*group);
  // The cluster right behind the last one: after LCN 99 the hint is 100. If the allocator returns
  // 100 the last run is lengthened, otherwise a new run is appended. An empty run list gives no
  // hint.
  const int64_t hint = end > 0 ? NtfsVcnToLcn(*group, end - 1) + 1 : -1;
  int64_t first = hint > 0 ? hint : -1;
  const FsStatus s = NtfsAllocClusters(reader, first, count, flags);
  if (s != kFsOk) return s;
  // Noted before the run is placed, so the caller can give the clusters back even when placing
  // them fails.
  taken.push_back({first, first + count});
  const bool placed = first == hint ? NtfsAttrExtendLastRun(group, count, reader.clusterBound)
                                    : NtfsAttrAppendRun(group, count, first, reader.clusterBound);
  return placed ? kFsOk : kFsNotMapped;
}

// count clusters at the end of the group's runs: in one run where there is
// one, else, unless the caller wants one run, in the longest free runs.
FsStatus TakeRuns(NtfsReader& reader, NtfsAttrEntry* group, int64_t count, uint32_t flags,
                  std::vector<NtfsClusterRange>& taken) {
  int64_t whole = count;
  FsStatus s = TakeRun(reader, group, whole, flags | kNtfsAllocWhole, taken);
  // Only a lack of free space leads on to several runs; other errors, and callers that insist on
  // one run, end here.
  if (s != kFsNoFreeSpace || (flags & kNtfsAllocWhole)) return s;
  // The allocator lowers whole to what it took. Wanting 10 with free runs of 6 and 4 takes two
  // rounds. If a later round fails, the earlier pieces stay in taken for the caller to undo.
  for (int64_t left = count; left > 0; left -= whole) {
    whole = left;
    if ((s = TakeRun(reader, group, whole, flags, taken)) != kFsOk) return s;
  }
  return kFsOk;
}

}  // namespace

// Any flag on the attribute blocks writing, except on a resident index root, whose flag word
// ResizedResident carries over.
bool NtfsAttrWritable(const NtfsAttrEntry& head) {
  return head.fields.flags == 0 || (head.type == kNtfsAttrIndexRoot && !head.NonResident());
}

// cursor.count is the wanted length on entry and the written length on return. A write that finds
// too little room is cut short and still returns kFsOk, so callers that need all of it must
// compare the count or use NtfsAttrWriteAll.
FsStatus NtfsAttrWrite(NtfsAttrTable& file, NtfsAttrEntry& e, TransferCursor& cursor, int64_t pos) {
  cursor.mode = TransferMode::DirectWrite;
  int64_t count = cursor.count;
  // Cleared first, so that each early return reports nothing written.
  cursor.count = 0;
  if (count <= 0) return kFsOk;
  if (!NtfsAttrWritable(e)) return kFsNotSupported;
  if (!e.IsLoaded() || pos < 0) return kFsNotMapped;
  // For a non-resident attribute the room is its allocated clusters, so a write into the slack of
  // the last cluster needs no new size.
  const int64_t room = e.NonResident() ? e.fields.allocatedSize : e.fields.dataSize;
  if (pos + count > room && NtfsAttrSetSize(file, e, pos + count) != kFsOk) {
    // Read again after the failed resize. With 4096 bytes of room, 200 bytes at 4000 are cut to
    // 96.
    const int64_t fits = e.NonResident() ? e.fields.allocatedSize : e.fields.dataSize;
    if (pos >= fits) return kFsOk;
    count = fits - pos;
  }
  // Asked only now, because making room may have turned a resident value into a non-resident one.
  if (e.NonResident()) {
    // Writing at 5000 with 1000 bytes initialised first puts zeros over 1000 to 5000. Without them
    // the raised initializedSize would turn old cluster contents into file data.
    if (pos > e.fields.initializedSize) {
      const FsStatus s = ZeroFill(*file.reader, e, e.fields.initializedSize, pos);
      if (s != kFsOk) return s;
    }
    if (pos + count > e.fields.initializedSize || pos + count > e.fields.dataSize) {
      e.fields.initializedSize = std::max(e.fields.initializedSize, pos + count);
      e.fields.dataSize = std::max(e.fields.dataSize, pos + count);
      MarkChanged(e);
    }
    const FsStatus s = NtfsAttrHeldWrite(*file.reader, e, cursor.buffer, int32_t(count), pos);
    if (s != kFsOk) return s;
  } else {
    const FsStatus s = NtfsResidentWrite(pos, e, int32_t(count), cursor.buffer);
    if (s != kFsOk) return s;
  }
  cursor.count = int32_t(count);
  return kFsOk;
}

FsStatus NtfsFileWriteAttr(NtfsAttrTable& file, uint32_t type, std::u16string_view name, TransferCursor& cursor,
                           int64_t pos) {
  const int32_t i = NtfsAttrFind(&file, type, name);
  if (i < 0) {
    cursor.count = 0;
    return kFsNotMapped;
  }
  NtfsAttrEntry& e = file.entries[size_t(i)];
  // Remembered so that an attribute loaded just for this write can be unloaded again, while one
  // the caller had loaded stays.
  const bool wasLoaded = e.IsLoaded();
  FsStatus s = kFsOk;
  if (!NtfsAttrEnsureLoaded(file, i, ReadOptions{}, s)) {
    cursor.count = 0;
    // A failed load that gives no status still returns an error, so it can't pass for a finished
    // write.
    return s != kFsOk ? s : kFsNotMapped;
  }
  s = NtfsAttrWrite(file, file.entries[size_t(i)], cursor, pos);
  // An attribute changed in memory stays loaded until its file is written.
  if (!wasLoaded && file.entries[size_t(i)].state == NtfsEntryState::kLoaded) NtfsAttrUnload(file.entries[size_t(i)]);
  return s;
}

// All or nothing for the caller: a write cut short for want of room becomes kFsNotMapped. The
// length has to fit in 32 signed bits.
FsStatus NtfsAttrWriteAll(NtfsAttrTable& file, NtfsAttrEntry& head, std::span<const uint8_t> bytes, int64_t pos) {
  TransferCursor c{const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), ReadOptions{}, 0, TransferMode::DirectWrite};
  const FsStatus s = NtfsAttrWrite(file, head, c, pos);
  return s == kFsOk && c.count != int32_t(bytes.size()) ? kFsNotMapped : s;
}

// The same rule for an attribute given by type and name, which is loaded first when needed.
FsStatus NtfsFileWriteAll(NtfsAttrTable& file, uint32_t type, std::u16string_view name,
                          std::span<const uint8_t> bytes, int64_t pos) {
  TransferCursor c{const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), ReadOptions{}, 0, TransferMode::DirectWrite};
  const FsStatus s = NtfsFileWriteAttr(file, type, name, c, pos);
  return s == kFsOk && c.count != int32_t(bytes.size()) ? kFsNotMapped : s;
}

FsStatus NtfsAttrSetSize(NtfsAttrTable& file, NtfsAttrEntry& e, int64_t size) {
  if (!NtfsAttrWritable(e) || size < 0) return kFsNotSupported;
  if (size == e.fields.dataSize) return kFsOk;
  if (!e.NonResident()) {
    const FsStatus s = SetResidentSize(file, e, size);
    // Success and every other error leave here; only a full record goes on to clusters.
    if (s != kFsRecordFull) return s;
    // Only $DATA and $BITMAP are moved out to clusters. For other types the full record is the
    // answer.
    if (e.type != kNtfsAttrData && e.type != kNtfsAttrBitmap) return s;
    const FsStatus made = NtfsAttrMakeNonResident(file, e, size);
    if (made != kFsOk) return made;
  }
  // Also reached right after a conversion. Growing 300 resident bytes to 5000 has by then taken 2
  // clusters of 4096 and written the 300 bytes; this call sets dataSize to 5000 and leaves 300
  // initialised.
  return SetNonResidentSize(file, e, size);
}

// Adds whole clusters until target bytes are covered and raises target to the size really
// allocated. dataSize stays as it was and is up to the caller. After an error the group's entries
// are as before.
FsStatus NtfsAttrGrowAllocation(NtfsAttrTable& file, NtfsAttrEntry& e, int64_t& target, uint32_t flags) {
  if (!NtfsAttrWritable(e)) return kFsNotSupported;
  if (!e.NonResident()) return kFsNotMapped;
  if (target <= e.fields.allocatedSize) return kFsOk;
  NtfsReader& reader = *file.reader;
  const int64_t cs = reader.clusterSize;
  const int64_t end = NtfsAttrEndVcn(e);
  // Appending at the end of the runs is right only when they account for the whole allocation;
  // otherwise part of the mapping isn't in memory.
  if (e.loadedSegments < 1 || e.fields.allocatedSize != end * cs) return kFsNotMapped;
  // Rounded up: from 4096 to a target of 10000 with 4096-byte clusters takes 2 more, which makes
  // 12288.
  const int64_t count = (target - e.fields.allocatedSize + cs - 1) / cs;
  if (count == 0) return kFsOk;
  // The group's segments follow its head in the table.
  NtfsAttrEntry* group = &e;
  // The whole group is copied, not just the head, since appended runs can change its other
  // segments.
  const std::vector<NtfsAttrEntry> saved(group, group + std::max(1, e.groupCount));
  std::vector<NtfsClusterRange> taken;
  FsStatus s = TakeRuns(reader, group, count, flags, taken);
  // A longer run list makes the attribute longer, so it can push the record past its size even
  // when space was found.
  if (s == kFsOk && NtfsFileMaxRecordSize(file) > file.recordSize) s = kFsRecordFull;
  if (s != kFsOk) {
    std::copy(saved.begin(), saved.end(), group);
    // These can be freed at once, unlike the clusters of a shrink, because the record on the disk
    // never named them.
    for (const NtfsClusterRange& r : taken) GiveBack(reader, r.first, r.end - r.first);
    return s;
  }
  e.fields.allocatedSize += count * cs;
  TakeRunsEnd(e);
  MarkChanged(e);
  target = e.fields.allocatedSize;
  return kFsOk;
}

FsStatus NtfsAttrMakeNonResident(NtfsAttrTable& file, NtfsAttrEntry& e, int64_t size) {
  if (!e.IsLoaded() || e.groupCount != 1 || e.header.empty() || e.NonResident()) return kFsNotMapped;
  std::vector<uint8_t> header = NtfsMakeNonResidentAttr(e.header);
  if (header.empty()) return kFsNotMapped;
  const std::span<const uint8_t> value = NtfsAttrValue(e.header);
  // A copy, since the span points into e.header, which is replaced below.
  const std::vector<uint8_t> oldValue(value.begin(), value.end());
  const NtfsAttrEntry saved = e;
  e.header = std::move(header);
  e.fields = NtfsParseAttrHeader(e.header);
  e.runs = ExtentList();
  e.pastVolume.clear();
  e.vcnSpan = 0;
  e.loadedSegments = 1;
  MarkChanged(e);
  int64_t target = size;
  FsStatus s = NtfsAttrGrowAllocation(file, e, target, 0);
  // The clusters are allocated first, so the old value finds its room and this write does not come
  // back to NtfsAttrSetSize.
  if (s == kFsOk && !oldValue.empty()) s = NtfsAttrWriteAll(file, e, oldValue, 0);
  if (s == kFsOk) return kFsOk;
  // Clusters that no record on the disk names yet go back at once.
  NtfsAttrFreeClusters(file, e);
  // Restored only after the freeing, which needs the runs of the new entry. If the growth itself
  // failed, it has already returned its clusters and there are no runs left to free.
  e = saved;
  return s;
}

FsStatus NtfsAttrMakeEmptyResident(NtfsAttrEntry& e) {
  // The runs are dropped with the old header, so their clusters must already be queued for
  // freeing. SetNonResidentSize gets here only after the shrink to 0 has done that.
  if (e.fields.dataSize != 0) return kFsNotSupported;
  std::vector<uint8_t> header = NtfsMakeEmptyResidentAttr(e.header);
  if (header.empty()) return kFsNotMapped;
  TakeResidentHeader(e, std::move(header));
  return kFsOk;
}

FsStatus NtfsFileAddResidentAttr(NtfsAttrTable& file, uint32_t type, std::u16string_view name,
                                 std::span<const uint8_t> value, int32_t& index) {
  // Stays -1 on every failure and is set only once the attribute is complete.
  index = -1;
  // The name's length is stored in a single byte, hence at most 255 units. The size limit also
  // keeps the 32-bit sums below from overflowing.
  if (file.visited.size() != 1 || int64_t(value.size()) > file.recordSize || name.size() > 255)
    return kFsNotSupported;
  const uint32_t nameBytes = Round8(uint32_t(2 * name.size()));
  // Name and value are each padded to 8 bytes. With a 24-byte header, a name of 4 units and a
  // 13-byte value this is 24 + 8 + 16 = 48.
  const uint32_t length = kNtfsResidentHeaderBytes + nameBytes + Round8(uint32_t(value.size()));
  const uint32_t base = file.baseRecord.number;
  // Tested before the table is touched, so there is nothing to undo.
  if (NtfsRecordUsedSize(file, base) + length > uint32_t(file.recordSize)) return kFsRecordFull;
  if (NtfsAttrFind(&file, type, name) >= 0) return kFsExists;
  const uint16_t id = LoadLe16(file.record.data() + kNextAttrIdAt);
  std::vector<uint8_t> a(length, 0);
  StoreLe32(a.data() + kNtfsAttrTypeAt, type);
  StoreLe32(a.data() + kNtfsAttrLengthAt, length);
  a[kNtfsAttrNameLengthAt] = uint8_t(name.size());
  StoreLe16(a.data() + kNtfsAttrNameOffsetAt, uint16_t(kNtfsResidentHeaderBytes));
  StoreLe16(a.data() + kNtfsAttrIdAt, id);
  StoreLe32(a.data() + kNtfsAttrValueLengthAt, uint32_t(value.size()));
  StoreLe16(a.data() + kNtfsAttrValueOffsetAt, uint16_t(kNtfsResidentHeaderBytes + nameBytes));
  // File names are the attributes a directory index refers to, and this byte marks them so.
  a[kNtfsAttrIndexedAt] = type == kNtfsAttrFileName ? 1 : 0;
  for (size_t i = 0; i < name.size(); ++i) StoreLe16(a.data() + kNtfsResidentHeaderBytes + 2 * i, name[i]);
  if (!value.empty()) std::memcpy(a.data() + kNtfsResidentHeaderBytes + nameBytes, value.data(), value.size());

  NtfsSegmentInfo info;
  info.record = file.baseRecord;
  info.header = a;
  info.name = name;
  info.type = type;
  info.attrId = id;
  const NtfsInsertResult in = NtfsAttrTableInsert(file, info, false, file.reader->TableVolume(&file));
  if (in.status != kFsOk || in.found) return in.status != kFsOk ? in.status : kFsExists;
  NtfsAttrEntry& e = file.entries[size_t(in.index)];
  e.header = std::move(a);
  e.fields = NtfsParseAttrHeader(e.header);
  // The attribute has no place in the record yet, so there is no offset or old length to give.
  e.offsetInRecord = -1;
  e.recordLength = 0;
  e.loadedSegments = 1;
  MarkChanged(e);
  // The record's counter moves on only after the insert succeeded, so a refused attribute uses up
  // no id.
  StoreLe16(file.record.data() + kNextAttrIdAt, uint16_t(id + 1));
  index = in.index;
  return kFsOk;
}

}  // namespace zova
