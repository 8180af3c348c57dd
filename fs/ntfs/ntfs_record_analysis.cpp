/*
 * Walks the attributes of one FILE record once and gathers a summary, with Analysis carrying that
 * summary and the state of the pass from helper to helper. Resident attributes of a base record
 * can supply a missing record number and the index block size; non-resident ones have their runs
 * walked for cluster positions and a cluster size guess. The caller's firstLcn is an input that
 * must be saved before the field is reset for output. Spans in the summary point into the caller's
 * buffer, which must outlive them.
 */
#include "fs/ntfs/ntfs_record_analysis.h"

#include <string_view>

#include "base/bits.h"
#include "base/checked_math.h"
#include "base/endian.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_runlist.h"

namespace zova {
namespace {

constexpr uint32_t kRootDirectory = 5;
constexpr uint32_t kMinIndexBlock = 512;
constexpr uint32_t kMinClusterGuess = 512;
constexpr uint32_t kMaxClusterGuess = 2097152;
constexpr uint32_t kMinRootValue = 48;
constexpr int32_t kLastFixedRecord = 11;  // records up to here are system files or reserved

struct SystemFile {
  std::u16string_view name;
  int32_t record;
};

// The root, record 5, is absent: NtfsSystemFileIndex accepts only names that begin with a dollar
// sign.
constexpr SystemFile kSystemFiles[] = {
    {u"$MFT", 0},     {u"$MFTMirr", 1}, {u"$LogFile", 2}, {u"$Volume", 3},
    {u"$AttrDef", 4}, {u"$Bitmap", 6},  {u"$Boot", 7},    {u"$BadClus", 8},
};

bool IsResidentFileName(std::span<const uint8_t> a) {
  return NtfsAttrType(a) == kNtfsAttrFileName && !NtfsAttrNameLength(a) && !NtfsAttrIsNonResident(a) &&
         NtfsAttrValueLength(a) >= kNtfsFileNameMinValue;
}

// Once runListBad is set it stays set for the rest of the record, so later good runs cannot raise
// highestLcn from 0 again.
struct Analysis {
  MftRecordSummary& s;
  bool baseRecord;
  int64_t expectedLcn;
  bool runListBad = false;
};

// Walks the runs of one non-resident segment (step 5): false when they are
// bad or do not cover the segment's VCN range exactly.
bool WalkRuns(Analysis& an, std::span<const uint8_t> a, bool isDataCandidate, bool isI30) {
  const int64_t lowest = NtfsAttrLowestVcn(a);
  const int64_t highest = NtfsAttrHighestVcn(a);
  // The unsigned shifts reject negative VCNs as well as those of 2^32 and up. This exit leaves
  // runListBad alone, so highestLcn keeps what other attributes gave.
  if (highest == -1 || (uint64_t(lowest) >> 32) || (uint64_t(highest) >> 32) || highest < lowest) return false;
  if (NtfsAttrRunsOffset(a) >= a.size()) return false;
  NtfsRunCursor c{NtfsAttrRuns(a)};
  int64_t vcn = lowest;
  for (bool first = true; c.Remaining() && c.bytes[c.pos] != 0 && vcn <= highest; first = false) {
    int64_t length = 0;
    NtfsRunKind kind = NtfsRunKind::kNormal;
    const bool decoded = NtfsNextRun(c, length, kind) == 0;
    const bool sparse = kind == NtfsRunKind::kSparse;
    // A sparse run has no clusters on disk, so its LCN is not checked.
    if (!decoded || (length >> 32) || (!sparse && (uint64_t(c.lcn) >> 32))) {
      an.runListBad = true;
      an.s.highestLcn = 0;
      return false;
    }
    // Only the segment at VCN 0 holds the attribute's start. The start is taken before the
    // remaining runs are checked, so a bad run further on does not undo it.
    if (first && lowest == 0) {
      MftRecordSummary& s = an.s;
      if (isDataCandidate) {
        // In records 0 and 1 a later $DATA replaces the first one if it starts at the expected
        // cluster and the first did not.
        const bool betterForSystem =
            (s.recordNumber == 0 || s.recordNumber == 1) && c.lcn == an.expectedLcn && s.firstLcn != an.expectedLcn;
        if (s.dataAttr.empty() || betterForSystem) {
          s.dataAttr = a;
          s.firstLcn = c.lcn;
        }
      } else if (isI30) {
        s.firstLcn = c.lcn;
      }
    }
    if (!sparse && !an.runListBad) an.s.highestLcn = std::max(an.s.highestLcn, c.lcn + length - 1);
    vcn += length;
  }
  // The runs must end exactly at the last VCN: for VCNs 0 to 7 they must add up to 8 clusters.
  if (vcn != highest + 1) {
    an.runListBad = true;
    an.s.highestLcn = 0;
    return false;
  }
  return true;
}

// Divides the allocated size by the number of VCNs: 32768 bytes over VCNs 0 to 7 give 4096. A
// result that is out of range or no power of two leaves an earlier guess in place.
void GuessClusterSize(MftRecordSummary& s, std::span<const uint8_t> a) {
  const int64_t allocated = int64_t(LoadLe64(a.data() + kNtfsAttrAllocatedSizeAt));
  int64_t vcns = 0;
  if (!CheckedAdd(NtfsAttrHighestVcn(a), int64_t(1), vcns) || vcns <= 0 || allocated <= 0 || allocated % vcns) return;
  const int64_t size = allocated / vcns;
  if (size >= kMinClusterGuess && size <= kMaxClusterGuess && IsPowerOfTwo(uint32_t(size)))
    s.clusterSize = uint32_t(size);
}

void TakeResidentBase(Analysis& an, std::span<const uint8_t> a) {
  MftRecordSummary& s = an.s;
  if (IsResidentFileName(a)) {
    s.namesComplete = true;
    if (s.recordNumber == -1) s.recordNumber = NtfsSystemFileIndex(a);
  }
  if (NtfsIsI30Root(a) && (s.indexBlockSize == 0 || s.recordNumber == -1)) {
    if (s.recordNumber == -1) s.recordNumber = NtfsDirRecordFromRoot(a);
    const uint32_t blockSize = LoadLe32(NtfsAttrValue(a).data() + kNtfsRootBlockSizeAt);
    if (blockSize >= kMinIndexBlock && IsPowerOfTwo(blockSize)) s.indexBlockSize = blockSize;
  }
}

// The last attribute that qualifies wins. Named $DATA counts too, and so do the attributes of
// extension records.
void TakeContent(Analysis& an, std::span<const uint8_t> a) {
  MftRecordSummary& s = an.s;
  const bool data = NtfsAttrType(a) == kNtfsAttrData;
  if (data && !NtfsAttrIsNonResident(a)) {
    if (NtfsAttrValueLength(a)) s.contentAttr = a;
  } else if (data) {
    // A continuation segment, whose lowest VCN is above 0, counts whatever its size field says.
    if (int64_t(LoadLe64(a.data() + kNtfsAttrDataSizeAt)) > 0 || NtfsAttrLowestVcn(a) > 0) s.contentAttr = a;
  } else if ((s.recordNumber == -1 || s.recordNumber == 5 || s.recordNumber > kLastFixedRecord) &&
             IsResidentFileName(a)) {
    s.contentAttr = a;
  }
}

void TakeNonResident(Analysis& an, std::span<const uint8_t> a) {
  MftRecordSummary& s = an.s;
  const bool dataCandidate = an.baseRecord && NtfsAttrType(a) == kNtfsAttrData && !NtfsAttrNameLength(a);
  bool isI30 = false;
  // $DATA has precedence: an index allocation is not taken after it, while a $DATA met later still
  // replaces firstLcn.
  if (an.baseRecord && NtfsIsI30Allocation(a) && s.dataAttr.empty() && s.i30Allocation.empty()) {
    s.i30Allocation = a;
    s.firstLcn = -1;
    isI30 = true;
  }
  if (WalkRuns(an, a, dataCandidate, isI30) && an.baseRecord && NtfsAttrLowestVcn(a) == 0) GuessClusterSize(s, a);
}

// TakeResidentBase must come before TakeContent, which tests the record number it may have just
// found. A root name "$Bitmap" sets number 6, so that name is then not taken as content.
void TakeAttribute(Analysis& an, std::span<const uint8_t> a) {
  if (NtfsIsAttrListAttr(a)) an.s.hasAttributeList = true;
  if (an.baseRecord && !NtfsAttrIsNonResident(a)) TakeResidentBase(an, a);
  TakeContent(an, a);
  if (NtfsAttrIsNonResident(a)) TakeNonResident(an, a);
}

}  // namespace

bool NtfsAnalyzeMftRecord(std::span<uint8_t> record, bool recovering, MftRecordSummary& summary) {
  MftRecordSummary& s = summary;
  if (!s.recordSize) s.recordSize = NtfsRecordUsaSize(record, kNtfsSigFile);
  if (!s.recordSize || s.recordSize > record.size() || s.recordSize < kNtfsFileHeaderBytes) return false;
  const std::span<uint8_t> r = record.first(s.recordSize);

  const int64_t own = NtfsRecordOwnNumber(r);
  s.recordNumber = own > INT32_MAX ? -1 : int32_t(own);
  // Records 0 and 1 are base records, so a base reference here means the number cannot be relied
  // on.
  if ((s.recordNumber == 0 || s.recordNumber == 1) && LoadLe32(r.data() + kNtfsFileBaseRef) != 0) s.recordNumber = -1;
  s.clusterSize = s.indexBlockSize = 0;
  s.highestLcn = 0;
  s.i30Allocation = s.dataAttr = s.contentAttr = {};
  s.hasAttributeList = s.namesComplete = false;
  Analysis an{s, NtfsRecordIsBase(r), s.firstLcn};
  s.firstLcn = -1;

  NtfsAttrWalk w{r};
  bool sawAny = false;
  for (auto a = recovering ? NtfsFirstAttrRecovering(w) : NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w);
       a = NtfsNextAttr(w)) {
    if (a.empty()) continue;
    sawAny = true;
    TakeAttribute(an, a);
  }
  if (w.atEnd) sawAny = true;
  // With a list, the first segment may cover only part of the allocated size. If 4 of 8 clusters
  // were mapped here, 32768 / 4 would wrongly suggest 8192.
  if (s.hasAttributeList)
    s.clusterSize = 0;
  else
    s.namesComplete = true;
  return sawAny;
}

int32_t NtfsSystemFileIndex(std::span<const uint8_t> fileNameAttr) {
  const std::span<const uint8_t> a = fileNameAttr;
  const uint32_t valueOffset = NtfsAttrValueOffset(a);
  if (a.size() < size_t(valueOffset) + kNtfsFileNameMinValue || NtfsAttrLength(a) < valueOffset + kNtfsFileNameMinValue)
    return -1;
  const uint8_t* v = a.data() + valueOffset;
  if (LoadLe32(v + kNtfsFileNameParentAt) != kRootDirectory) return -1;
  const uint8_t units = v[kNtfsFileNameLengthAt];
  // Checked before any character is read; a name of 4 units needs 8 bytes from the text offset.
  if (size_t(valueOffset) + kNtfsFileNameTextAt + 2u * units > a.size()) return -1;
  if (!units || LoadLe16(v + kNtfsFileNameTextAt) != u'$') return -1;
  for (const SystemFile& f : kSystemFiles) {
    if (f.name.size() != units) continue;
    bool same = true;
    for (size_t i = 0; same && i < units; ++i) same = LoadLe16(v + kNtfsFileNameTextAt + 2 * i) == f.name[i];
    if (same) return f.record;
  }
  return -1;
}

int32_t NtfsDirRecordFromRoot(std::span<const uint8_t> indexRootAttr) {
  const std::span<const uint8_t> a = indexRootAttr;
  const uint32_t valueLength = NtfsAttrValueLength(a);
  const uint32_t valueOffset = NtfsAttrValueOffset(a);
  // The offset is compared first so that the subtraction cannot wrap.
  if (valueLength < kMinRootValue || valueOffset > a.size() || valueLength > a.size() - valueOffset) return -1;
  // This value stands for no parent found; if the node check leaves it unchanged, the result is
  // -1.
  uint32_t parent = 0xFFFFFFFF;
  if (!NtfsIndexNodeCheck(a.subspan(valueOffset, valueLength), -1, parent) || parent == 0xFFFFFFFF) return -1;
  return int32_t(parent);
}

}  // namespace zova
