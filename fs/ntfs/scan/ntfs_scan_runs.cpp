/*
 * Compares the cluster runs of an $MFT with the record fragments a search found.
 * MftFragCheckRecord reads each fragment that may hold record 0 and ranks it by
 * MftFragCountRunMatches, which decodes the runs found by NtfsFindRunAttr and counts the records
 * that lie where they say. MftFragBuildRuns goes the other way: given decoded runs, it takes the
 * mark from fragments those runs already cover. Both convert between clusters, record numbers and
 * device bytes, and both rely on the table's position index being in order.
 */
#include "fs/ntfs/scan/ntfs_scan_runs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/scan/ntfs_scan_classify.h"
#include "fs/ntfs/scan/ntfs_scan_record.h"

namespace zova {

// Returns the first match in attribute order: the unnamed non-resident data attribute or, with
// index set, the $I30 index allocation. The walk is confined to recordSize, so bytes that follow
// the record in the buffer are not read as attributes.
std::span<const uint8_t> NtfsFindRunAttr(std::span<uint8_t> record, uint32_t recordSize, bool index) {
  NtfsAttrWalk w{record.first(std::min<size_t>(record.size(), recordSize))};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (a.empty() || !NtfsAttrIsNonResident(a)) continue;
    if (NtfsAttrType(a) == kNtfsAttrData && NtfsAttrNameLength(a) == 0) return a;
    if (index && NtfsAttrIs(a, kNtfsAttrIndexAllocation, u"$I30")) return a;
  }
  return {};
}

namespace {

bool Chosen(const MftFragment& f, const NtfsVolCandidate& c, bool useMarks) {
  // With useMarks the marks alone decide; otherwise the fragment is classified against the volume,
  // and one of unknown class still counts.
  if (useMarks) return f.checked;
  int32_t votes = 0;
  return (MftFragClassify(&c, f, votes) & (kNtfsFragCorrect | kNtfsFragUnknown)) != 0;
}

bool UserChose(MftFragChoice chosen, int32_t i) { return i >= 0 && size_t(i) < chosen.size() && chosen[size_t(i)]; }

// Of a fragment the user chose only its place is asked: the volume cannot
// begin behind its own MFT.
bool Counts(const MftFragTable& t, int32_t i, const NtfsVolCandidate& c, bool useMarks, MftFragChoice chosen) {
  const MftFragment& f = t.frags[size_t(i)];
  if (!chosen.empty()) return UserChose(chosen, i) && f.position > c.start;
  return Chosen(f, c, useMarks) && MftFragMatchesVolume(f, c, true);
}

// A fragment that may hold the volume's record 0.
bool MayHoldRecordZero(const MftFragTable& t, int32_t i, const NtfsVolCandidate& c, MftFragChoice chosen) {
  const MftFragment& f = t.frags[size_t(i)];
  if (f.first != 0 || f.clusterSize != c.clusterSize) return false;
  if (chosen.empty()) return Chosen(f, c, false) && MftFragMatchesVolume(f, c, true);
  // A value of -1 on either side agrees with anything; two other values have to be equal.
  const bool coffsAgree = f.coffs == -1 || c.coffs == -1 || f.coffs == c.coffs;
  return UserChose(chosen, i) && f.fileSize == c.fileSize && coffsAgree && f.position > c.start;
}

// Total length of the union of the ranges.
int64_t UnionLength(std::vector<std::pair<int64_t, int64_t>>& ranges) {
  // Sorting by lower bound lets one pass do, with end as the furthest point covered so far. The
  // ranges 0-10, 5-12 and 20-25 give 10 + 2 + 5 = 17.
  std::sort(ranges.begin(), ranges.end());
  int64_t total = 0, end = INT64_MIN;
  for (const auto& [lo, hi] : ranges) {
    const int64_t from = std::max(lo, end);
    if (hi > from) total += hi - from;
    end = std::max(end, hi);
  }
  return total;
}

}  // namespace

RunMatches MftFragCountRunMatches(std::span<uint8_t> record, const MftFragTable& table, bool useMarks,
                                  int32_t ownFragment, const NtfsVolCandidate& c, MftFragChoice chosen) {
  RunMatches out;
  if (c.start == -1 || c.clusterSize == 0 || c.fileSize == 0) return out;
  const std::span<const uint8_t> attr = NtfsFindRunAttr(record, c.fileSize, false);
  if (attr.empty()) return out;
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(attr), NtfsAttrLowestVcn(attr), NtfsAttrHighestVcn(attr));
  // Runs come from a record on the device and may hold any numbers, so the products are formed in
  // 128 bits and checked before they are narrowed.
  const __int128 cs = c.clusterSize, file = c.fileSize;
  for (const NtfsRun& run : list.runs) {
    if (run.length <= 0) break;
    if (run.lcn < 0) continue;  // sparse: only the VCN moves on
    // Rounded up here and down at the end, so that only whole records inside the run count. With
    // 512-byte clusters and 1024-byte records, a run of 4 clusters at VCN 3 covers record 2 alone,
    // 512 bytes into the run.
    const __int128 first = (__int128(run.vcn) * cs + file - 1) / file;
    const __int128 end = __int128(run.vcn + run.length) * cs / file;
    if (first >= end || end > INT32_MAX) continue;
    const int64_t r = int64_t(first), k = int64_t(end - first);
    const __int128 p128 = c.start + __int128(run.lcn) * cs + first * file - __int128(run.vcn) * cs;
    if (p128 < 0 || p128 > INT64_MAX / 2) continue;
    const int64_t p = int64_t(p128), spanEnd = p + k * c.fileSize;
    // The run list says the MFT begins exactly where the record holding it was read, which is
    // strong evidence for that fragment.
    if (run.vcn == 0 && ownFragment >= 0 && ownFragment < table.Count() &&
        table.frags[size_t(ownFragment)].position == p)
      out.startsHere = true;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    int32_t from = 0, to = 0;
    // Starts with the fragments that reach over p from before it, since their later records may
    // lie in this run.
    MftFragCoveringFirst(table, from, to, p);
    const int32_t last = MftFragUpperBound(table, spanEnd - 1);
    for (int32_t e = from; e < last; ++e) {
      const int32_t i = table.posIndex[size_t(e)];
      const MftFragment& f = table.frags[size_t(i)];
      if (f.first < 0 || f.fileSize != c.fileSize || f.position >= spanEnd || f.End() <= p) continue;
      // Record numbers and bytes have to advance together: if the fragment begins at record 100
      // and the run at 110, p must lie 10 records behind the fragment's position.
      if ((int64_t(r) - f.first) * c.fileSize != p - f.position) continue;  // out of step with the run
      if (!Counts(table, i, c, useMarks, chosen)) continue;
      const int64_t lo = std::max<int64_t>(r, f.first), hi = std::min<int64_t>(r + k, int64_t(f.first) + f.count);
      if (hi > lo) ranges.emplace_back(lo, hi);
    }
    // Fragments may overlap, so the union is taken; adding up their lengths would count shared
    // records twice.
    out.records += UnionLength(ranges);
  }
  return out;
}

RecordZeroChoice MftFragCheckRecord(NtfsScanState& s, const NtfsVolCandidate& c, MftFragChoice chosen) {
  RecordZeroChoice out;
  if (c.start == -1 || c.clusterSize == 0 || c.fileSize == 0) return out;
  std::vector<uint8_t> record(c.fileSize);
  bool bestHere = false;
  int64_t runnerCount = 0;
  for (int32_t i = 0; i < s.table.Count(); ++i) {
    const MftFragment& f = s.table.frags[size_t(i)];
    if (!MayHoldRecordZero(s.table, i, c, chosen)) continue;
    // A short read leaves zeros at the end of the buffer, so it is refused just like a record that
    // fails its check.
    if (NtfsScanRead(s, record.data(), c.fileSize, f.position) < c.fileSize || !NtfsRecordCheckFile(record, c.fileSize))
      continue;
    const RunMatches m = MftFragCountRunMatches(record, s.table, false, i, c, chosen);
    if (m.records <= 0) continue;
    // A record whose runs begin at its own place beats any that do not, whatever their counts;
    // then more matched records win, then the longer fragment. So 50 matches with startsHere win
    // over 5000 without.
    const bool better = out.best < 0 || (m.startsHere && !bestHere) ||
                        (m.startsHere == bestHere &&
                         (m.records > out.bestCount ||
                          (m.records == out.bestCount && f.count > s.table.frags[size_t(out.best)].count)));
    if (better) {
      out.runnerUp = out.best;
      runnerCount = out.bestCount;
      out.best = i;
      out.bestCount = m.records;
      bestHere = m.startsHere;
    } else if (m.records > runnerCount) {
      out.runnerUp = i;
      runnerCount = m.records;
    }
  }
  return out;
}

namespace {

struct Span {
  int64_t vcn = 0, lcn = 0, length = 0;
};

// With a bitmap, bit i stands for fragment i and the checked marks are neither read nor changed,
// so it needs a bit for each fragment in the table.
bool Considered(const MftFragTable& t, const std::vector<uint8_t>* bitmap, int32_t i) {
  return bitmap ? ((*bitmap)[size_t(i) / 8] >> (i % 8)) & 1 : t.frags[size_t(i)].checked;
}

void Unmark(MftFragTable& t, std::vector<uint8_t>* bitmap, int32_t i) {
  if (bitmap)
    (*bitmap)[size_t(i) / 8] &= uint8_t(~(1u << (i % 8)));
  else
    t.frags[size_t(i)].checked = false;
}

// The spans of physically adjacent runs, from the run holding startVcn
// (joined with the adjacent runs before it) up to the VCN limit.
std::vector<Span> MftSpans(const std::vector<NtfsRun>& runs, int64_t limit, int64_t startVcn) {
  std::vector<Span> out;
  if (runs.empty()) return out;
  size_t at = 0;
  if (startVcn != 0) {
    if (limit && startVcn >= limit) return out;
    while (at < runs.size() && runs[at].vcn + runs[at].length <= startVcn) ++at;
    // If no run holds startVcn, the walk begins at the first run instead.
    if (at == runs.size() || runs[at].vcn > startVcn) at = 0;
    while (at > 0 && runs[at - 1].lcn >= 0 && runs[at].lcn >= 0 && runs[at - 1].lcn + runs[at - 1].length == runs[at].lcn)
      --at;
  }
  for (size_t i = at; i < runs.size();) {
    // Joining adjacent runs keeps a record whole that crosses from one into the next: LCN 100 with
    // length 8 and LCN 108 with length 4 become one span of 12. Sparse runs are not joined.
    Span sp{runs[i].vcn, runs[i].lcn, runs[i].length};
    ++i;
    while (sp.lcn >= 0 && i < runs.size() && runs[i].lcn == sp.lcn + sp.length) sp.length += runs[i++].length;
    // Only the beginning of a span is held against the limit; one that begins before it keeps its
    // full length.
    if (limit && sp.vcn >= limit) break;
    out.push_back(sp);
  }
  return out;
}

}  // namespace

void MftFragBuildRuns(MftFragTable& t, const MftMapView& mft, bool byNumbers, std::vector<uint8_t>* bitmap,
                      int64_t vcnLimit, int64_t startVcn) {
  if (!mft.runs || !mft.clusterSize || !mft.fileSize) return;
  NtfsVolCandidate c;
  c.fileSize = mft.fileSize;
  c.clusterSize = mft.clusterSize;
  c.indexSize = mft.indexSize;
  c.start = mft.start;
  // The second modulo brings a negative start into range: -512 with 4096-byte clusters gives 3584.
  c.coffs = int32_t(((mft.start % mft.clusterSize) + mft.clusterSize) % mft.clusterSize);
  const int64_t cs = mft.clusterSize, file = mft.fileSize;
  const int64_t mftBytes = mft.mftRecords * file;
  // The limit is lowered to the clusters the MFT's records fill, so runs allocated beyond them are
  // not considered.
  if (vcnLimit == 0 || mftBytes < vcnLimit * cs) vcnLimit = mftBytes / cs;
  for (const Span& sp : MftSpans(mft.runs->runs, vcnLimit, startVcn)) {
    if (sp.lcn < 0) continue;
    int64_t p = mft.start + sp.lcn * cs;
    int64_t j = cs >= file ? cs / file * sp.vcn : sp.vcn * cs / file;
    // With 512-byte clusters and 1024-byte records, VCN 3 lies 512 bytes inside record 1, so j
    // becomes 2 and p moves on by 512.
    const int64_t inside = (sp.vcn * cs) % file;
    // A span that begins inside a record: its first whole record is the
    // next one, the rest of the record further on.
    if (inside) {
      ++j;
      p += file - inside;
    }
    const int64_t bytes = sp.length * cs - (inside ? file - inside : 0);
    if (bytes <= 0) continue;
    // Goes by record numbers alone: a fragment whose records all lie in the span's range loses its
    // mark wherever it is on the device.
    if (byNumbers) {
      for (int32_t e = 0; e < int32_t(t.posIndex.size()); ++e) {
        const int32_t i = t.posIndex[size_t(e)];
        const MftFragment& f = t.frags[size_t(i)];
        if (!Considered(t, bitmap, i) || !MftFragMatchesVolume(f, c, true)) continue;
        if (f.first >= j && (int64_t(f.first) - j + f.count) * f.fileSize <= bytes) Unmark(t, bitmap, i);
      }
      continue;
    }
    for (int32_t e = MftFragLowerBound(t, p); e < int32_t(t.posIndex.size()); ++e) {
      const int32_t i = t.posIndex[size_t(e)];
      const MftFragment& f = t.frags[size_t(i)];
      // The index is ordered by position, so no later fragment can lie in the span.
      if (f.position >= p + bytes) break;
      if (!Considered(t, bitmap, i) || !MftFragMatchesVolume(f, c, true)) continue;
      if (f.End() - f.fileSize >= p + bytes) continue;  // its last record lies beyond the span
      // Without a record number, lying on the span's record grid is enough; a numbered fragment
      // must also be at the exact place of its first record.
      const int64_t distance = f.position - p;
      if ((f.first < 0 && distance % file == 0) || (f.first >= j && (int64_t(f.first) - j) * file == distance))
        Unmark(t, bitmap, i);
    }
  }
}

}  // namespace zova
