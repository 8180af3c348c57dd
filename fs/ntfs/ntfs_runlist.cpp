/*
 * Turns NTFS mapping pairs into runs and answers cluster questions about them. NtfsDecodeRun reads
 * one entry and moves the cursor; NtfsNextRun and NtfsDecodeRunList both call it in wide mode, and
 * the latter gathers a segment's runs with their VCNs. Bad input shows up in return codes or in
 * the list's malformed and badLcn flags, so callers must look at those. NtfsFindVcnOfLcn decodes
 * the attribute's runs anew on each call and searches them in order.
 */
#include "fs/ntfs/ntfs_runlist.h"

#include "fs/ntfs/ntfs_attr.h"

namespace zova {
namespace {

constexpr int kNarrowFieldBytes = 4;
constexpr int kWideFieldBytes = 8;

uint64_t LoadUnsigned(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

int64_t LoadSigned(const uint8_t* p, int n) {
  const uint64_t v = LoadUnsigned(p, n);
  if (n == kWideFieldBytes || !(p[n - 1] & 0x80)) return int64_t(v);
  // Sign extension: the single byte F0 becomes -16. Eight bytes have returned above, since a shift
  // by 64 would be undefined.
  return int64_t(v | (~uint64_t(0) << (8 * n)));
}

}  // namespace

int NtfsDecodeRun(NtfsRunCursor& c, bool wide, NtfsRunKind& kind, int64_t& length) {
  if (c.Remaining() < 1) return -1;
  const uint8_t header = c.bytes[c.pos];
  if (header == 0) {
    ++c.pos;
    return 0;
  }
  const int lengthBytes = header & 0x0F;
  const int deltaBytes = header >> 4;
  if (lengthBytes == 0) return -1;
  if (!wide && (lengthBytes > kNarrowFieldBytes || deltaBytes > kNarrowFieldBytes)) return -1;
  if (c.Remaining() < size_t(1 + lengthBytes + deltaBytes)) return -1;
  const uint8_t* p = c.bytes.data() + c.pos + 1;
  // The cursor moves before the last checks, so an entry with nine length bytes is refused yet
  // counted as consumed.
  c.pos += size_t(1 + lengthBytes + deltaBytes);
  if (lengthBytes > kWideFieldBytes || deltaBytes > kWideFieldBytes) return -1;
  const uint64_t raw = LoadUnsigned(p, lengthBytes);
  if (raw > uint64_t(INT64_MAX)) return -1;
  length = int64_t(raw);
  if (deltaBytes == 0) {
    kind = NtfsRunKind::kSparse;
    return 1;
  }
  kind = NtfsRunKind::kNormal;
  int64_t lcn = 0;
  if (__builtin_add_overflow(c.lcn, LoadSigned(p + lengthBytes, deltaBytes), &lcn)) return -1;
  c.lcn = lcn;
  return 1;
}

int NtfsNextRun(NtfsRunCursor& c, int64_t& length, NtfsRunKind& kind) {
  if (NtfsDecodeRun(c, true, kind, length) != 1 || length <= 0) return -1;
  return 0;
}

NtfsRunList NtfsDecodeRunList(std::span<const uint8_t> pairs, int64_t lowestVcn, int64_t lastVcn) {
  NtfsRunList list;
  list.endVcn = lowestVcn;
  // VCNs count from 0; a segment said to start before is damage (and its
  // VCNs could not be told from "not found").
  if (lowestVcn < 0) {
    list.malformed = true;
    return list;
  }
  NtfsRunCursor c{pairs};
  // When the runs reach lastVcn the loop ends without reading the end marker: 11 04 10 11 04 10 00
  // with lastVcn 7 gives bytesUsed 6.
  while (list.endVcn <= lastVcn) {
    NtfsRunKind kind = NtfsRunKind::kNormal;
    int64_t length = 0;
    const int r = NtfsDecodeRun(c, true, kind, length);
    if (r == 0) break;
    int64_t end = 0;
    if (r < 0 || length <= 0 || __builtin_add_overflow(list.endVcn, length, &end)) {
      list.malformed = true;
      break;
    }
    const bool sparse = kind == NtfsRunKind::kSparse;
    int64_t lastLcn = 0;
    // Flagged but not fatal: the run is still listed and the VCNs go on.
    if (!sparse && (c.lcn < 0 || __builtin_add_overflow(c.lcn, length - 1, &lastLcn))) list.badLcn = true;
    list.runs.push_back({list.endVcn, sparse ? kNtfsLcnSparse : c.lcn, length});
    list.endVcn = end;
  }
  list.bytesUsed = c.pos;
  return list;
}

bool NtfsRunListInsideVolume(const NtfsRunList& list, int64_t clusterCount) {
  if (list.badLcn) return false;
  // Subtracting keeps the test from overflowing: with 40 clusters, a run of 4 at LCN 36 fits and
  // one of 5 does not.
  for (const NtfsRun& run : list.runs)
    if (run.lcn != kNtfsLcnSparse && (run.lcn >= clusterCount || run.length > clusterCount - run.lcn)) return false;
  return true;
}

int64_t NtfsFindVcnOfLcn(std::span<const uint8_t> attr, int64_t& runLcn, int64_t& runLength, int64_t windowEnd,
                         int64_t windowStart, int64_t lcn) {
  if (!NtfsAttrIsNonResident(attr)) return -1;
  const int64_t lowest = NtfsAttrLowestVcn(attr);
  const int64_t highest = NtfsAttrHighestVcn(attr);
  if (highest < windowStart || (windowEnd != 0 && lowest > windowEnd)) return -1;
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(attr), lowest, highest);
  for (const NtfsRun& run : list.runs) {
    // The first test skips sparse runs, whose LCN is negative.
    if (run.lcn < 0 || lcn < run.lcn || lcn - run.lcn >= run.length) continue;
    runLcn = run.lcn;
    runLength = run.length;
    return lcn - run.lcn + run.vcn;
  }
  return -1;
}

int64_t NtfsVcnOfLcn(std::span<const uint8_t> attr, int64_t lcn) {
  int64_t runLcn = 0, runLength = 0;
  return NtfsFindVcnOfLcn(attr, runLcn, runLength, 0, INT64_MIN, lcn);
}

}  // namespace zova
