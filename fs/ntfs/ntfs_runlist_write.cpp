/*
 * Edits the run list inside an attribute held as raw bytes, and rebuilds attributes between the
 * resident and non-resident forms. The run writers first pass UsableHeader, then walk the existing
 * entries to the place to change, since a delta has meaning only after the ones before it.
 * Appending and extending go through PutEntry, which may resize the attribute; truncation works
 * within the bytes already there. Each writer sets the highest VCN last, so entries and header
 * describe the same range.
 */
#include "fs/ntfs/ntfs_runlist_write.h"

#include <algorithm>
#include <limits>
#include <cstring>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_runlist.h"

namespace zova {
namespace {

constexpr size_t kAlign = 8;
constexpr size_t kMaxEntryBytes = 1 + 8 + 8;

constexpr size_t Round8(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// Where the runs of a header end: the run that ends at the last VCN.
struct RunTail {
  size_t lastEntry = 0;  // offset of the last run's entry in the attribute
  size_t end = 0;        // offset after it (where the end marker goes)
  int64_t lcn = 0;       // the running LCN after it
  int64_t lastLength = 0;
  bool lastSparse = false;
  bool empty = true;
};

// Entries are written from the runs offset on, so a name reaching past it would be overwritten. It
// may end exactly there.
bool NameBeforeRuns(std::span<const uint8_t> a) {
  const uint8_t units = NtfsAttrNameLength(a);
  return !units || size_t(LoadLe16(a.data() + kNtfsAttrNameOffsetAt)) + 2u * units <= NtfsAttrRunsOffset(a);
}

// A header valid with an empty run list may say anything of where its runs
// go: they must lie behind the header, in a segment that starts at a VCN.
bool UsableHeader(const std::vector<uint8_t>& attr) {
  if (!NtfsAttrHeaderValid(attr) || !NtfsAttrIsNonResident(attr) || !NameBeforeRuns(attr)) return false;
  const uint32_t header =
      NtfsAttrFlags(attr) & kNtfsAttrCompressed ? kNtfsCompressedHeaderBytes : kNtfsNonResidentHeaderBytes;
  const uint16_t runs = NtfsAttrRunsOffset(attr);
  const int64_t lowest = NtfsAttrLowestVcn(attr);
  const int64_t highest = NtfsAttrHighestVcn(attr);
  // A highest VCN of lowest - 1 stands for a segment without runs, as in 0 and -1. INT64_MAX is
  // refused because highest + 1 is computed later.
  return runs >= header && runs < NtfsAttrLength(attr) && lowest >= 0 && highest >= lowest - 1 && highest < INT64_MAX;
}

// Decodes the runs up to the one that ends at last VCN + 1.
bool FindTail(std::span<const uint8_t> a, RunTail& t) {
  const size_t runsAt = NtfsAttrRunsOffset(a);
  t.end = runsAt;
  const int64_t highest = NtfsAttrHighestVcn(a);
  // Nothing is mapped yet: t keeps empty set, LCN 0 and its end at the runs offset, so a first
  // run's delta is its LCN itself.
  if (highest == -1) return true;
  NtfsRunCursor c{a.subspan(runsAt, NtfsAttrLength(a) - runsAt)};
  int64_t vcn = NtfsAttrLowestVcn(a);
  // No run ends past the largest VCN, and none starts before 0.
  if (vcn < 0 || highest == std::numeric_limits<int64_t>::max()) return false;
  while (vcn <= highest) {
    const size_t entry = c.pos;
    int64_t length = 0;
    NtfsRunKind kind = NtfsRunKind::kNormal;
    // A run must not reach past the highest VCN: with vcn 4 and highest 7, a length of 4 passes
    // and 5 fails. Comparing differences avoids a sum that could overflow.
    if (NtfsNextRun(c, length, kind) != 0 || length - 1 > highest - vcn) return false;
    vcn += length;
    t = {runsAt + entry, runsAt + c.pos, c.lcn, length, kind == NtfsRunKind::kSparse, false};
  }
  return vcn == highest + 1;
}

void StoreField(uint8_t* p, int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(uint64_t(value) >> (8 * i));
}

// Writes an entry at `at` and the end marker after it; the attribute grows
// (or, with fit, takes exactly) to the end marker rounded up to 8 bytes.
void PutEntry(std::vector<uint8_t>& attr, size_t at, int64_t length, const uint8_t* delta, int deltaBytes, bool fit) {
  const int lengthBytes = NtfsRunFieldBytes(length);
  const size_t end = at + 1 + size_t(lengthBytes) + size_t(deltaBytes) + 1;
  const size_t needed = Round8(end);
  const uint32_t oldLength = NtfsAttrLength(attr);
  const size_t newLength = fit ? needed : std::max<size_t>(oldLength, needed);
  uint8_t entry[kMaxEntryBytes];
  entry[0] = uint8_t(lengthBytes | (deltaBytes << 4));
  StoreField(entry + 1, length, lengthBytes);
  std::memcpy(entry + 1 + lengthBytes, delta, size_t(deltaBytes));
  if (attr.size() < newLength) attr.resize(newLength, 0);
  std::memcpy(attr.data() + at, entry, size_t(1 + lengthBytes + deltaBytes));
  std::fill(attr.begin() + ptrdiff_t(end - 1), attr.begin() + ptrdiff_t(newLength), uint8_t(0));
  StoreLe32(attr.data() + kNtfsAttrLengthAt, uint32_t(newLength));
  if (attr.size() > newLength) attr.resize(newLength);
}

void SetHighestVcn(std::vector<uint8_t>& attr, int64_t vcn) {
  StoreLe64(attr.data() + kNtfsAttrHighestVcnAt, uint64_t(vcn));
}

}  // namespace

// Sizes a field as a signed number: 127 and -128 take one byte, 128 and -129 two. A positive
// length stored this way keeps its top bit clear. Eight bytes hold any value, so the loop needs no
// limit for them.
int NtfsRunFieldBytes(int64_t value) {
  int bytes = 1;
  while (bytes < 8) {
    const int64_t limit = int64_t(1) << (8 * bytes - 1);
    if (value >= -limit && value < limit) break;
    ++bytes;
  }
  return bytes;
}

// Appends a run after the last one; an lcn of -1 makes it sparse. Besides the run bytes, only the
// attribute length and the highest VCN change, and a refusal leaves attr untouched.
FsStatus NtfsWriteRuns(std::vector<uint8_t>& attr, int64_t length, int64_t lcn) {
  RunTail t;
  if (length <= 0 || !UsableHeader(attr) || !FindTail(attr, t)) return kFsNotMapped;
  const int64_t highest = NtfsAttrHighestVcn(attr);
  int64_t newHighest = 0;
  if (__builtin_add_overflow(highest, length, &newHighest)) return kFsNotMapped;
  uint8_t delta[8];
  int deltaBytes = 0;
  if (lcn != -1) {
    int64_t d = 0;
    // t.lcn is the LCN of the last mapped run, even when sparse runs follow it: after a run at
    // 100, one at 50 gets delta -50, the byte CE.
    if (lcn < 0 || __builtin_sub_overflow(lcn, t.lcn, &d)) return kFsNotMapped;
    deltaBytes = NtfsRunFieldBytes(d);
    StoreField(delta, d, deltaBytes);
  }
  if (t.end + kMaxEntryBytes + 1 > kNtfsMaxRecordSize) return kFsNotMapped;
  PutEntry(attr, t.end, length, delta, deltaBytes, false);
  SetHighestVcn(attr, newHighest);
  return kFsOk;
}

// The added clusters are taken to follow the last run directly on the volume, as its entry has
// only one start LCN.
FsStatus NtfsExtendLastRun(std::vector<uint8_t>& attr, int64_t clusters) {
  RunTail t;
  if (clusters <= 0 || !UsableHeader(attr) || !FindTail(attr, t) || t.empty || t.lastSparse) return kFsNotMapped;
  int64_t length = 0, highest = 0;
  if (__builtin_add_overflow(t.lastLength, clusters, &length) ||
      __builtin_add_overflow(NtfsAttrHighestVcn(attr), clusters, &highest))
    return kFsNotMapped;
  const uint8_t header = attr[t.lastEntry];
  const int deltaBytes = header >> 4;
  uint8_t delta[8];
  // The delta is saved first because a longer length shifts it: 127 + 1 clusters turns a one-byte
  // length into two. Its value stays right, as the runs before it have not changed.
  std::memcpy(delta, attr.data() + t.lastEntry + 1 + (header & 0x0F), size_t(deltaBytes));
  PutEntry(attr, t.lastEntry, length, delta, deltaBytes, true);
  SetHighestVcn(attr, highest);
  return kFsOk;
}

// Cuts the segment so that vcn is the first VCN no longer mapped. runsKept is set only on success,
// and the attribute keeps its length in bytes.
FsStatus NtfsTruncateRuns(std::vector<uint8_t>& attr, int32_t& runsKept, int64_t vcn) {
  if (!UsableHeader(attr)) return kFsNotMapped;
  const int64_t lowest = NtfsAttrLowestVcn(attr);
  const int64_t highest = NtfsAttrHighestVcn(attr);
  if (highest < lowest || vcn < lowest || vcn > highest) return kFsNotMapped;
  const size_t runsAt = NtfsAttrRunsOffset(attr);
  NtfsRunCursor c{std::span<const uint8_t>(attr).subspan(runsAt, NtfsAttrLength(attr) - runsAt)};
  int64_t start = lowest;
  for (int32_t index = 0;; ++index) {
    const size_t entry = c.pos;
    int64_t length = 0;
    NtfsRunKind kind = NtfsRunKind::kNormal;
    if (NtfsNextRun(c, length, kind) != 0) return kFsNotMapped;
    // A run that ends exactly at vcn is not skipped but rewritten with its full length, so the
    // marker can go right after it. Hence start equals vcn only when vcn is the lowest VCN.
    if (length < vcn - start) {
      start += length;
      continue;
    }
    uint8_t* at = attr.data() + runsAt + entry;
    const int lengthBytes = NtfsRunFieldBytes(vcn - start);
    // The new length can need more bytes than the old one: 200 stored as the single byte C8 is
    // written back as C8 00. The entry and its end marker must still fit.
    if (runsAt + entry + 1 + size_t(lengthBytes + (*at >> 4)) >= NtfsAttrLength(attr)) return kFsNotMapped;
    if (vcn == start) {
      // Nothing of this run stays: the list ends before it.
      *at = 0;
      runsKept = index;
    } else {
      const int deltaBytes = *at >> 4;
      uint8_t delta[8];
      std::memcpy(delta, at + 1 + (*at & 0x0F), size_t(deltaBytes));
      *at = uint8_t(lengthBytes | (deltaBytes << 4));
      StoreField(at + 1, vcn - start, lengthBytes);
      std::memcpy(at + 1 + lengthBytes, delta, size_t(deltaBytes));
      at[1 + lengthBytes + deltaBytes] = 0;
      runsKept = index + 1;
    }
    SetHighestVcn(attr, vcn - 1);
    return kFsOk;
  }
}

std::vector<uint8_t> NtfsMakeNonResidentAttr(std::span<const uint8_t> attr) {
  if (!NtfsAttrHeaderValid(attr) || NtfsAttrIsNonResident(attr)) return {};
  const bool compressed = NtfsAttrFlags(attr) & kNtfsAttrCompressed;
  const size_t header = compressed ? kNtfsCompressedHeaderBytes : kNtfsNonResidentHeaderBytes;
  const uint8_t units = NtfsAttrNameLength(attr);
  const size_t nameBytes = Round8(2u * units);
  // The extra 8 bytes hold the empty run list: their zeros are the end marker, and NtfsWriteRuns
  // puts the first run there.
  std::vector<uint8_t> out(header + nameBytes + kAlign, 0);
  std::memcpy(out.data(), attr.data(), kNtfsAttrValueLengthAt);
  StoreLe32(out.data() + kNtfsAttrLengthAt, uint32_t(out.size()));
  out[kNtfsAttrNonResidentAt] = 1;
  StoreLe16(out.data() + kNtfsAttrNameOffsetAt, uint16_t(!units && compressed ? 0 : header));
  if (units) std::memcpy(out.data() + header, attr.data() + LoadLe16(attr.data() + kNtfsAttrNameOffsetAt), 2u * units);
  StoreLe64(out.data() + kNtfsAttrHighestVcnAt, uint64_t(-1));
  // The runs follow the header and the name, also when an unnamed header
  // gives its name no offset.
  StoreLe16(out.data() + kNtfsAttrRunsOffsetAt, uint16_t(header + nameBytes));
  return out;
}

std::vector<uint8_t> NtfsResizeResidentAttr(std::span<const uint8_t> attr, uint32_t valueLength) {
  if (!NtfsAttrHeaderValid(attr) || NtfsAttrIsNonResident(attr) || valueLength > kNtfsMaxRecordSize) return {};
  const uint8_t units = NtfsAttrNameLength(attr);
  const size_t nameBytes = Round8(2u * units);
  const size_t valueAt = kNtfsResidentHeaderBytes + nameBytes;
  // The value is padded to 8 bytes while its length field keeps the exact count: 10 bytes take 16.
  // The zero fill also supplies the new bytes of a value that grows.
  std::vector<uint8_t> out(valueAt + Round8(valueLength), 0);
  std::memcpy(out.data(), attr.data(), kNtfsResidentHeaderBytes);
  StoreLe32(out.data() + kNtfsAttrLengthAt, uint32_t(out.size()));
  out[kNtfsAttrNonResidentAt] = 0;
  StoreLe16(out.data() + kNtfsAttrFlagsAt, 0);
  StoreLe16(out.data() + kNtfsAttrNameOffsetAt, uint16_t(kNtfsResidentHeaderBytes));
  StoreLe32(out.data() + kNtfsAttrValueLengthAt, valueLength);
  StoreLe16(out.data() + kNtfsAttrValueOffsetAt, uint16_t(valueAt));
  if (units)
    std::memcpy(out.data() + kNtfsResidentHeaderBytes, attr.data() + LoadLe16(attr.data() + kNtfsAttrNameOffsetAt),
                2u * units);
  const std::span<const uint8_t> old = NtfsAttrValue(attr);
  if (!old.empty()) std::memcpy(out.data() + valueAt, old.data(), std::min<size_t>(old.size(), valueLength));
  return out;
}

// Swaps a run list for an empty value and keeps the name. The old runs are not carried over, so a
// caller that needs their clusters must read them first.
std::vector<uint8_t> NtfsMakeEmptyResidentAttr(std::span<const uint8_t> attr) {
  if (!NtfsAttrHeaderValid(attr) || !NtfsAttrIsNonResident(attr)) return {};
  const uint8_t units = NtfsAttrNameLength(attr);
  const size_t nameBytes = Round8(2u * units);
  std::vector<uint8_t> out(kNtfsResidentHeaderBytes + nameBytes, 0);
  std::memcpy(out.data(), attr.data(), kNtfsAttrValueLengthAt);
  StoreLe32(out.data() + kNtfsAttrLengthAt, uint32_t(out.size()));
  out[kNtfsAttrNonResidentAt] = 0;
  StoreLe16(out.data() + kNtfsAttrNameOffsetAt, uint16_t(kNtfsResidentHeaderBytes));
  StoreLe16(out.data() + kNtfsAttrValueOffsetAt, uint16_t(out.size()));
  if (units)
    std::memcpy(out.data() + kNtfsResidentHeaderBytes, attr.data() + LoadLe16(attr.data() + kNtfsAttrNameOffsetAt),
                2u * units);
  return out;
}

}  // namespace zova
