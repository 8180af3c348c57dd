/*
 * Keeps the table's entries sorted by type, then name, and turns the mapping pairs of a group's
 * segments into one run list held by the group's head. NtfsAttrTableInsert decides where a segment
 * belongs; NtfsAttrLoadSegment then takes its header copy and appends its runs to the head,
 * beginning with segment 0. VCN lookups read the merged runs, while LCN lookups read the header
 * copies. The write functions edit the last loaded header copy and rebuild the merged runs from
 * the copies. Group pointers point into the entries vector, so an insertion can leave them stale.
 */
#include "fs/ntfs/ntfs_attr_table.h"

#include <algorithm>

#include "base/checked_math.h"
#include "fs/ntfs/ntfs_runlist_write.h"

namespace zova {
namespace {

constexpr size_t kMinSegmentHeader = 64;
constexpr size_t kMaxSegmentHeader = 65535;

// Negative when the entry sorts before the key. Types are unsigned, so they are compared and not
// subtracted; the name counts only between equal types.
int CompareKey(const NtfsAttrEntry& e, uint32_t type, std::u16string_view name) {
  if (e.type != type) return e.type < type ? -1 : 1;
  return Utf16NameCompare(e.name, name);
}

bool HeadIsSized(const NtfsAttrEntry& h) { return h.fields.dataSize != 0; }

// A header with data: non-resident with a data size, or a non-empty value.
bool CarriesData(std::span<const uint8_t> header) {
  if (header.empty()) return false;
  if (NtfsAttrIsNonResident(header)) return NtfsParseAttrHeader(header).dataSize != 0;
  return NtfsAttrValueLength(header) != 0;
}

// Exclusive end, meaningful for a loaded segment: start 100 with a span of 15 ends at 115.
int64_t SegmentEnd(const NtfsAttrEntry& s) { return s.startVcn + s.vcnSpan; }

// Makes the entry an empty non-resident segment. Type, id and start VCN are copied back because
// the fresh fields have lost them, so the caller must have set them in the entry first. State and
// groupCount are left alone.
void ClearRunFields(NtfsAttrEntry& e) {
  e.fields = NtfsAttrHeaderFields();
  e.fields.type = e.type;
  e.fields.attrId = e.attrId;
  e.fields.nonResident = true;
  e.fields.lowestVcn = e.startVcn;
  e.header.clear();
  e.vcnSpan = 0;
  e.loadedSegments = 0;
  e.runs = ExtentList();
  e.pastVolume.clear();
}

// Where in the group starting at head the new segment goes, or an error.
FsStatus PlaceInGroup(const NtfsAttrTable& t, int32_t head, int64_t startVcn, int32_t& at) {
  // The slot is in front of the first entry with a greater start: 70 goes between 50 and 100. A
  // start below the head's leaves at on the head, which the caller takes as a change of head. An
  // equal start is refused, and so is one inside a loaded segment: a loaded 0..49 refuses 40.
  const int32_t count = t.entries[size_t(head)].groupCount;
  at = head;
  for (int32_t i = head; i < head + count; ++i) {
    const NtfsAttrEntry& s = t.entries[size_t(i)];
    if (s.startVcn > startVcn) break;
    if (s.startVcn == startVcn) return kFsNotMapped;
    if (s.IsLoaded() && SegmentEnd(s) > startVcn) return kFsNotMapped;
    at = i + 1;
  }
  return kFsOk;
}

// The MFT's $DATA in record K must lie in a record before its segment.
bool MftSegmentPlausible(const NtfsTableVolume& v, const NtfsSegmentInfo& info) {
  if (!v.isMftTable || info.type != kNtfsAttrData || !info.name.empty()) return true;
  const uint32_t k = info.record.number;
  if (k == 0 || k == kNtfsNoRecord) return true;
  // The MFT's $DATA is what locates the MFT's records, so a record describing a segment must be
  // reachable without that segment. The products are taken in 128 bits because a start VCN times
  // the cluster size can exceed 64 bits.
  return __int128(info.startVcn) * v.clusterSize > __int128(k) * v.recordSize;
}

void FillNew(NtfsAttrEntry& e, const NtfsSegmentInfo& info, bool grouped) {
  e.name.assign(info.name);
  e.startVcn = info.startVcn;
  e.record = info.record;
  e.type = info.type;
  e.attrId = info.attrId;
  e.status = info.status;
  e.inFreeRecord = info.inFreeRecord;
  e.state = NtfsEntryState::kNotLoaded;
  // A segment that joins a group or starts above VCN 0 is non-resident even when no header says
  // so.
  const bool nonResident = grouped || info.startVcn > 0 || (!info.header.empty() && NtfsAttrIsNonResident(info.header));
  ClearRunFields(e);
  e.fields.nonResident = nonResident;
  e.fields.highestVcn = -1;
  // Only the parsed fields are taken from the header. The entry stays kNotLoaded with no header
  // copy until NtfsAttrLoadSegment brings its runs in.
  if (!info.header.empty())
    NtfsAttrEntryFromHeader(e, info.header, info.offsetInRecord, int32_t(NtfsAttrLength(info.header)));
}

// Appends a run of a segment to the head's runs; the parts at or past the
// volume's clusters are kept aside.
bool AddRun(NtfsAttrEntry& head, const NtfsRun& run, int64_t clusterCount) {
  // A sparse run is valid and keeps kFsOk; another negative LCN becomes a hole marked kFsDamaged.
  if (run.lcn == kNtfsLcnSparse) return ExtentListAppend(head.runs, false, kFsOk, run.vcn, kRunUnallocated, run.length);
  if (run.lcn < 0) return ExtentListAppend(head.runs, false, kFsDamaged, run.vcn, kRunHole, run.length);
  int64_t inside = run.length;
  // The part of the run inside the volume. With 100 clusters, a run of 20 at LCN 90 has 10 inside;
  // the other 10 go to pastVolume from LCN 100, with a damaged hole over their VCNs. A run at LCN
  // 120 has none inside.
  if (clusterCount > 0) inside = run.lcn >= clusterCount ? 0 : std::min(run.length, clusterCount - run.lcn);
  if (inside < run.length) {
    head.pastVolume.push_back({run.vcn + inside, run.lcn + inside, run.length - inside});
    if (!ExtentListAppend(head.runs, false, kFsDamaged, run.vcn + inside, kRunHole, run.length - inside)) return false;
  }
  return inside == 0 || ExtentListAppend(head.runs, false, kFsOk, run.vcn, run.lcn, inside);
}

// The runs of every loaded segment again (after a write-support change).
bool RebuildRuns(NtfsAttrEntry* group, int64_t clusterCount) {
  // The header copies are the source here and the head's runs are derived from them, so the old
  // runs are dropped whole and each loaded segment's span is measured anew.
  NtfsAttrEntry& head = group[0];
  head.runs = ExtentList();
  head.pastVolume.clear();
  bool ok = true;
  for (int32_t i = 0; i < head.groupCount; ++i) {
    NtfsAttrEntry& s = group[i];
    if (!s.IsLoaded() || s.header.empty()) continue;
    const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(s.header), s.startVcn, NtfsAttrHighestVcn(s.header));
    s.vcnSpan = list.endVcn - s.startVcn;
    // AddRun stands first in the condition so that later runs are still added after one has
    // failed.
    for (const NtfsRun& run : list.runs) ok = AddRun(head, run, clusterCount) && ok;
  }
  return ok;
}

// The group's last loaded segment that write support may change: loaded,
// with no unmapped stretch after it or before the first segment.
NtfsAttrEntry* LastSegment(NtfsAttrEntry* group) {
  NtfsAttrEntry& head = group[0];
  if (head.loadedSegments <= 0 || head.startVcn != 0) return nullptr;
  NtfsAttrEntry& last = group[head.loadedSegments - 1];
  if (!last.IsLoaded() || last.header.empty()) return nullptr;
  // If the last loaded segment ends at 50 and the next one is announced at 100, VCNs 50..99 are
  // unknown and the group may not be changed.
  if (head.loadedSegments < head.groupCount && group[head.loadedSegments].startVcn > SegmentEnd(last)) return nullptr;
  return &last;
}

}  // namespace

bool NtfsRecordRefEqual(const NtfsRecordRef& a, const NtfsRecordRef& b) {
  // The first reference decides the form of the comparison: without a position the numbers are
  // compared, with one the positions are. In the insertion the first is the stored entry's.
  return a.position < 0 ? a.number == b.number : a.position == b.position;
}

int32_t NtfsAttrFind(const NtfsAttrTable* table, uint32_t type, std::u16string_view name) {
  if (!table) return -1;
  const std::vector<NtfsAttrEntry>& entries = table->entries;
  // Steps from head to head; the max keeps the loop moving if a count is 0. Several groups may
  // share a key, so the search goes on past a removed one and stops at the first greater key.
  for (size_t i = 0; i < entries.size(); i += size_t(std::max(1, entries[i].groupCount))) {
    const NtfsAttrEntry& e = entries[i];
    if (e.continuation || e.state == NtfsEntryState::kRemoved) continue;
    const int c = CompareKey(e, type, name);
    if (c == 0) return int32_t(i);
    if (c > 0) return -1;
  }
  return -1;
}

void NtfsAttrEntryFromHeader(NtfsAttrEntry& entry, std::span<const uint8_t> header, int32_t offsetInRecord,
                             int32_t length) {
  entry.fields = NtfsParseAttrHeader(header);
  entry.attrId = entry.fields.attrId;
  entry.offsetInRecord = offsetInRecord;
  entry.recordLength = length;
}

// Scans the groups in key order for one of three results: the segment is already there, it joins a
// group as a continuation or new head, or it starts a group of its own. The index returned holds
// until the next insertion.
NtfsInsertResult NtfsAttrTableInsert(NtfsAttrTable& table, const NtfsSegmentInfo& info, bool findOnly,
                                     const NtfsTableVolume& volume) {
  NtfsInsertResult r;
  if (!MftSegmentPlausible(volume, info)) {
    r.status = kFsNotMapped;
    return r;
  }
  std::vector<NtfsAttrEntry>& entries = table.entries;
  const bool withHeader = !info.header.empty();
  const bool nonResidentHeader = withHeader && NtfsAttrIsNonResident(info.header);
  int32_t at = int32_t(entries.size());
  int32_t joinHead = -1;
  for (int32_t i = 0; i < int32_t(entries.size()); i += std::max(1, entries[size_t(i)].groupCount)) {
    NtfsAttrEntry& h = entries[size_t(i)];
    const int c = CompareKey(h, info.type, info.name);
    if (c < 0) continue;
    if (c > 0) {
      at = i;
      break;
    }
    if (findOnly) {
      r.index = i;
      r.found = true;
      return r;
    }
    for (int32_t j = i; j < i + h.groupCount; ++j) {
      const NtfsAttrEntry& s = entries[size_t(j)];
      // Offsets are compared only when both are known, so a segment found in a record matches its
      // earlier announcement from the attribute list. The entry is returned as it stands, without
      // taking over the header.
      if (s.startVcn == info.startVcn && NtfsRecordRefEqual(s.record, info.record) && s.attrId == info.attrId &&
          (!withHeader || s.offsetInRecord < 0 || s.offsetInRecord == info.offsetInRecord)) {
        r.index = j;
        r.found = true;
        return r;
      }
    }
    // A start above 0 continues a group. A non-resident first segment also joins when the group
    // begins later, which happens when a continuation was seen before it.
    if (info.startVcn > 0 || (nonResidentHeader && h.startVcn > 0)) {
      if (!h.fields.nonResident) {
        // A resident value that is loaded or has a size cannot take continuations, so a later
        // group of the same key is tried. An empty placeholder is converted instead.
        if (h.IsLoaded() || HeadIsSized(h)) continue;
        ClearRunFields(h);
      }
      joinHead = i;
      break;
    }
    // A first segment of its own: before or after this group.
    bool before = false;
    // NtfsAttrFind returns the first group of a key, so a segment with data goes ahead of a head
    // without any. A non-resident header also precedes an unsized resident head. One from a record
    // not in use never goes ahead.
    if (!info.inFreeRecord && !HeadIsSized(h) && withHeader)
      before = CarriesData(info.header) || (nonResidentHeader && !h.fields.nonResident && !CarriesData(info.header));
    if (before) {
      at = i;
      break;
    }
    at = i + h.groupCount;
  }

  NtfsAttrEntry e;
  if (joinHead >= 0) {
    if ((r.status = PlaceInGroup(table, joinHead, info.startVcn, at)) != kFsOk) return r;
  }
  const bool newHead = joinHead >= 0 && at == joinHead;
  FillNew(e, info, joinHead >= 0);
  // Inserting moves the entries behind it and may reallocate, so references are taken again
  // afterwards and not carried over.
  entries.insert(entries.begin() + at, std::move(e));
  NtfsAttrEntry& added = entries[size_t(at)];
  if (joinHead < 0) {
    added.groupCount = 1;
  } else if (newHead) {
    // The new segment takes over the group: a head at 50 with two entries, joined by start 20,
    // leaves the new head counting three. The merged runs belonged to the old head, so they are
    // dropped and loading begins again at segment 0.
    NtfsAttrEntry& old = entries[size_t(at) + 1];
    added.groupCount = old.groupCount + 1;
    old.groupCount = 0;
    old.continuation = true;
    old.loadedSegments = 0;
    old.state = NtfsEntryState::kNotLoaded;
    old.header.clear();
    old.runs = ExtentList();
    old.pastVolume.clear();
  } else {
    entries[size_t(joinHead)].groupCount++;
    added.continuation = true;
  }
  r.index = at;
  return r;
}

// The checks come before anything is merged, so a refused header leaves the head's runs as they
// were, except that segment 0 first clears them. overlap is set but never cleared here; the caller
// starts it at false.
bool NtfsAttrLoadSegment(NtfsAttrEntry* group, int32_t k, bool& overlap, std::vector<uint8_t> header,
                         int64_t clusterCount) {
  NtfsAttrEntry& head = group[0];
  NtfsAttrEntry& s = group[k];
  const std::span<const uint8_t> a = header;
  if (a.size() < kMinSegmentHeader || a.size() > kMaxSegmentHeader || !NtfsAttrIsNonResident(a)) {
    overlap = true;
    return false;
  }
  const int64_t lowest = NtfsAttrLowestVcn(a);
  int64_t highest = NtfsAttrHighestVcn(a);
  // The header must start where the segment was announced. A last VCN below the first is accepted
  // only as 0 and -1, an attribute without clusters.
  if (lowest != s.startVcn || (highest < lowest && !(lowest == 0 && highest == -1)) || lowest < 0) {
    overlap = true;
    return false;
  }
  // Segment 0 must come first, and a loaded segment is not taken twice; NtfsAttrUnloadSegments
  // allows a fresh start.
  if ((k == 0) != (head.loadedSegments == 0) || s.IsLoaded()) {
    overlap = true;
    return false;
  }
  if (k == 0) {
    head.runs = ExtentList();
    head.pastVolume.clear();
  }
  for (int32_t i = 0; i < k; ++i)
    if (group[i].IsLoaded() && SegmentEnd(group[i]) > lowest) {
      overlap = true;
      return false;
    }
  // Running into the next segment is cut, not refused: with the next at 8, a header for 0..9 gets
  // highest 7, and its run of 10 is shortened to 8.
  if (k + 1 < head.groupCount && group[k + 1].startVcn <= highest) {
    highest = group[k + 1].startVcn - 1;
    overlap = true;
  }
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(a), lowest, highest);
  int64_t end = lowest;
  for (const NtfsRun& run : list.runs) {
    NtfsRun part = run;
    if (part.vcn > highest) break;
    // The last VCN comes from the header and can be as large as the type allows, so the plus one
    // saturates.
    part.length = std::min(part.length, SaturatingAdd(highest - part.vcn, int64_t(1)));
    if (!AddRun(head, part, clusterCount)) overlap = true;
    end = part.vcn + part.length;
  }
  // The span is what the runs really cover, which can be less than the header's VCN range.
  s.vcnSpan = end - lowest;
  s.header = std::move(header);
  s.state = NtfsEntryState::kLoaded;
  // One past the highest loaded index, so entries below it still need their own IsLoaded test.
  head.loadedSegments = std::max(head.loadedSegments, k + 1);
  return true;
}

void NtfsAttrUnloadSegments(NtfsAttrEntry* group) {
  NtfsAttrEntry& head = group[0];
  // Header copies marked kChanged are dropped too, so edits must be written out before this.
  for (int32_t i = 0; i < std::max(1, head.groupCount); ++i) {
    group[i].header.clear();
    group[i].state = NtfsEntryState::kNotLoaded;
    group[i].vcnSpan = 0;
  }
  head.loadedSegments = 0;
  head.runs = ExtentList();
  head.pastVolume.clear();
}

int64_t NtfsAttrEndVcn(const NtfsAttrEntry& head) { return ExtentListEnd(head.runs); }

int32_t NtfsVcnToRun(const NtfsAttrEntry& head, int64_t vcn, NtfsVcnRun& run) {
  run = NtfsVcnRun();
  ExtentRun r;
  const int32_t index = vcn < 0 ? -1 : ExtentListFind(head.runs, vcn, r);
  if (index < 0) return -1;
  // In a gap between runs, lcn and status keep their unmapped defaults and length reaches to the
  // next run.
  if (r.gap > 0) {
    run.length = r.gap;
    return index;
  }
  run.lcn = r.devPos == kRunUnallocated ? kNtfsLcnSparse : r.devPos == kRunHole ? kNtfsLcnUnmapped : r.devPos;
  run.length = r.length;
  run.offset = vcn - head.runs.items[size_t(index)].filePos;
  run.status = r.status;
  return index;
}

int64_t NtfsVcnToLcn(const NtfsAttrEntry& head, int64_t vcn) {
  NtfsVcnRun run;
  // The index is ignored: a VCN past the end gives the default LCN, the same answer as a gap.
  NtfsVcnToRun(head, vcn, run);
  return run.lcn;
}

bool NtfsRunByIndex(const NtfsAttrEntry& head, int32_t index, NtfsVcnRun& run) {
  run = NtfsVcnRun();
  ExtentRun r;
  if (!ExtentListGetRun(head.runs, index, r)) return false;
  run.lcn = r.devPos == kRunUnallocated ? kNtfsLcnSparse : r.devPos == kRunHole ? kNtfsLcnUnmapped : r.devPos;
  run.length = r.length;
  run.gap = r.gap;
  run.status = r.status;
  return true;
}

int32_t NtfsRunTotal(const NtfsAttrEntry& head) { return ExtentListCount(head.runs); }

int64_t NtfsSegmentLcnToVcn(const NtfsAttrEntry* group, uint32_t record, uint16_t attrId, int64_t& clustersLeft,
                            int64_t lcn) {
  if (lcn < 0) return -1;
  for (int32_t i = 0; i < group[0].loadedSegments; ++i) {
    const NtfsAttrEntry& s = group[i];
    if (!s.IsLoaded() || s.header.empty()) continue;
    const bool match = record == kNtfsNoRecord || (s.record.number == record && s.attrId == attrId);
    if (!match) continue;
    int64_t runLcn = 0, runLength = 0;
    // The header copies are searched because the merged runs no longer tell which record a cluster
    // came from.
    const int64_t vcn = NtfsFindVcnOfLcn(s.header, runLcn, runLength, 0, 0, lcn);
    if (vcn >= 0) {
      // For a run of 10 at 0x20, cluster 0x21 leaves 9. clustersLeft is written only on a match.
      clustersLeft = runLcn + runLength - lcn;
      return vcn;
    }
    if (record != kNtfsNoRecord) return -1;
  }
  return -1;
}

int64_t NtfsLcnToVcn(const NtfsAttrEntry* group, int64_t lcn) {
  int64_t left = 0;
  return NtfsSegmentLcnToVcn(group, kNtfsNoRecord, 0, left, lcn);
}

bool NtfsAttrAppendRun(NtfsAttrEntry* group, int64_t clusters, int64_t lcn, int64_t clusterCount) {
  NtfsAttrEntry* last = LastSegment(group);
  // Compressed attributes are refused before the header copy is touched.
  if (!last || NtfsAttrFlags(last->header) & kNtfsAttrCompressed) return false;
  if (NtfsWriteRuns(last->header, clusters, lcn) != kFsOk) return false;
  last->state = NtfsEntryState::kChanged;
  return RebuildRuns(group, clusterCount);
}

bool NtfsAttrExtendLastRun(NtfsAttrEntry* group, int64_t clusters, int64_t clusterCount) {
  NtfsAttrEntry* last = LastSegment(group);
  if (!last || NtfsExtendLastRun(last->header, clusters) != kFsOk) return false;
  last->state = NtfsEntryState::kChanged;
  return RebuildRuns(group, clusterCount);
}

bool NtfsAttrTruncate(NtfsAttrEntry* group, int64_t vcn, int64_t clusterCount) {
  NtfsAttrEntry* last = LastSegment(group);
  // Cuts only within the last loaded segment and never grows it: for 0..17, 12 is accepted and 20
  // refused. Its exact end succeeds without marking a change.
  if (!last || vcn < last->startVcn || vcn > SegmentEnd(*last)) return false;
  if (vcn == SegmentEnd(*last)) return true;
  int32_t kept = 0;
  if (NtfsTruncateRuns(last->header, kept, vcn) != kFsOk) return false;
  last->state = NtfsEntryState::kChanged;
  return RebuildRuns(group, clusterCount);
}

}  // namespace zova
