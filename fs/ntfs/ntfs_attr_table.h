#pragma once
// The attribute table of one NTFS file: every attribute found in its base
// record, in the records its attribute list names and in extension records,
// sorted by type and name. An attribute whose mapping pairs are spread over
// several attribute records (one per record, each a VCN range) is a group
// of consecutive entries, one per segment, headed by the first; the head
// holds the group's runs merged into one ExtentList of clusters (VCN to
// LCN), which the reader's run source reads through.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_bitmap_search.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "volume/extent_list.h"
#include "volume/fs_status.h"

namespace zova {

class NtfsReader;
struct DeviceObject;

// What the table knows of its volume for the rules that need it: the MFT's
// own table refuses a $DATA segment described by a record that lies behind
// the segment's start.
struct NtfsTableVolume {
  uint32_t clusterSize = 0;
  uint32_t recordSize = 0;
  bool isMftTable = false;
};

constexpr uint32_t kNtfsNoRecord = 0xFFFFFFFF;

// One MFT record: by its device byte position, or by its number when it has
// none.
struct NtfsRecordRef {
  int64_t position = -1;
  uint32_t number = kNtfsNoRecord;
};

bool NtfsRecordRefEqual(const NtfsRecordRef& a, const NtfsRecordRef& b);

enum class NtfsEntryState : int32_t {
  kNotLoaded = 0,
  kLoaded = 1,
  kChanged = 2,  // changed in memory by the write tools
  kRemoved = 3,  // to be taken out of its record by the write tools
};

// One segment of one attribute.
struct NtfsAttrEntry {
  std::u16string name;
  int64_t startVcn = 0;  // as the attribute list announced it; 0 for the first segment
  NtfsRecordRef record;  // the MFT record holding this segment
  uint32_t type = 0;
  uint16_t attrId = 0;
  int32_t groupCount = 0;   // head: the entries of the group; 0 in the others
  FsStatus status = kFsOk;  // head: the group's first status; segment: of reading its record
  NtfsEntryState state = NtfsEntryState::kNotLoaded;
  bool continuation = false;  // every entry of a group but the head
  bool inFreeRecord = false;  // the record holding it is not in use
  NtfsAttrHeaderFields fields;
  std::vector<uint8_t> header;  // the segment's attribute record; empty while not loaded
  int32_t offsetInRecord = -1;
  int32_t recordLength = 0;
  int32_t loadedSegments = 0;  // head: segments merged so far
  int64_t vcnSpan = 0;         // clusters this segment's runs cover; 0 while not loaded
  ExtentList runs;             // head of a non-resident group: the merged runs, in clusters
  // Head: VCN ranges of runs that point past the volume, left out of runs so
  // that nothing outside the volume is read.
  std::vector<NtfsRun> pastVolume;

  bool IsLoaded() const { return state != NtfsEntryState::kNotLoaded; }
  int64_t DataSize() const { return fields.dataSize; }
  bool NonResident() const { return fields.nonResident; }
};

struct NtfsAttrTable {
  NtfsReader* reader = nullptr;
  DeviceObject* device = nullptr;
  NtfsRecordRef baseRecord;
  uint16_t baseSequence = 0;
  std::vector<uint8_t> record;  // the base record, fixups applied
  int32_t recordSize = 0;
  FsStatus baseStatus = kFsOk;
  std::vector<NtfsAttrEntry> entries;
  std::vector<NtfsRecordRef> visited;  // records already walked, base first
  // The write tools: clusters given back once the file's records, written,
  // no longer name them.
  std::vector<NtfsClusterRange> freeAfterFlush;
};

// Where an insertion went.
struct NtfsInsertResult {
  FsStatus status = kFsOk;
  int32_t index = -1;
  bool found = false;  // the segment was there already
};

// The head of the first group with this type and name, skipping
// continuations and attributes the write tools removed; -1 when absent.
int32_t NtfsAttrFind(const NtfsAttrTable* table, uint32_t type, std::u16string_view name);

// Announces or adds one segment: from an attribute list (no header) or
// found in a record (its header, at offsetInRecord).
struct NtfsSegmentInfo {
  NtfsRecordRef record;
  std::span<const uint8_t> header;  // empty: announced only
  int32_t offsetInRecord = -1;
  int64_t startVcn = 0;
  std::u16string_view name;
  uint32_t type = 0;
  FsStatus status = kFsOk;
  uint16_t attrId = 0;
  bool inFreeRecord = false;
};
NtfsInsertResult NtfsAttrTableInsert(NtfsAttrTable& table, const NtfsSegmentInfo& info, bool findOnly,
                                     const NtfsTableVolume& volume);

// Fills an entry's fields from a valid attribute header.
void NtfsAttrEntryFromHeader(NtfsAttrEntry& entry, std::span<const uint8_t> header, int32_t offsetInRecord,
                             int32_t length);

// Merges the non-resident header copy of segment k (an index into the
// group, 0 the head) into the head's runs; runs at or past clusterCount
// clusters (0: no bound) go to pastVolume instead. False, with overlap set,
// when the header does not fit the segment; overlap is also set when it was
// clamped to fit.
bool NtfsAttrLoadSegment(NtfsAttrEntry* group, int32_t k, bool& overlap, std::vector<uint8_t> header,
                         int64_t clusterCount);
// Frees the header copies of the group and clears its runs and load state.
void NtfsAttrUnloadSegments(NtfsAttrEntry* group);

// The end VCN of the loaded runs, 0 when none.
int64_t NtfsAttrEndVcn(const NtfsAttrEntry& head);

// The cluster of a VCN: its LCN (kNtfsLcnUnmapped, kNtfsLcnSparse), the
// clusters from the VCN to the run's end and the run's status; the run's
// index, or -1 at or past the end.
struct NtfsVcnRun {
  int64_t lcn = -1;
  int64_t length = 0;
  int64_t offset = 0;  // of the VCN in its run
  int64_t gap = 0;     // NtfsRunByIndex: unmapped clusters before the run
  FsStatus status = kFsNotMapped;
};
int32_t NtfsVcnToRun(const NtfsAttrEntry& head, int64_t vcn, NtfsVcnRun& run);
int64_t NtfsVcnToLcn(const NtfsAttrEntry& head, int64_t vcn);
// Run i of the group, with the unmapped clusters before it.
bool NtfsRunByIndex(const NtfsAttrEntry& head, int32_t index, NtfsVcnRun& run);
int32_t NtfsRunTotal(const NtfsAttrEntry& head);

// The VCN that maps cluster lcn in a loaded segment of the group with this
// record number and attribute id (record kNtfsNoRecord: any segment), and
// the clusters from it to its run's end; -1 when none does.
int64_t NtfsSegmentLcnToVcn(const NtfsAttrEntry* group, uint32_t record, uint16_t attrId, int64_t& clustersLeft,
                            int64_t lcn);
int64_t NtfsLcnToVcn(const NtfsAttrEntry* group, int64_t lcn);

// Write support on the group's last loaded segment: the header copy's runs
// change and the head's runs follow.
bool NtfsAttrAppendRun(NtfsAttrEntry* group, int64_t clusters, int64_t lcn, int64_t clusterCount);
bool NtfsAttrExtendLastRun(NtfsAttrEntry* group, int64_t clusters, int64_t clusterCount);
bool NtfsAttrTruncate(NtfsAttrEntry* group, int64_t vcn, int64_t clusterCount);

}  // namespace zova
