/*
 * Judges MFT fragments against a volume candidate and sums up those that belong to it. The test
 * for a sure start and the size match together decide a fragment's status, and the summary then
 * keeps only the Correct and Unknown ones. A refresh classifies the whole table again, so size and
 * quality follow the fragments as they stand at that call. The list filter stands apart and looks
 * at neither votes nor candidates.
 */
#include "fs/ntfs/scan/ntfs_scan_classify.h"

#include <algorithm>

namespace zova {

namespace {

constexpr uint32_t kDefaultClusterForSize = 4096;
constexpr int32_t kSureVotes = 3;
constexpr int32_t kSystemSureVotes = 2;
constexpr int32_t kSourceMft = 0;
constexpr int32_t kSourceMirr = 1;

}  // namespace

bool MftFragHasSureStart(const MftFragment& f) {
  const StartRowCopy& r = f.start0;
  if (r.count == 0) return false;
  return r.votes >= kSureVotes || (r.votes >= kSystemSureVotes && (r.source == kSourceMft || r.source == kSourceMirr));
}

bool MftFragMatchesVolume(const MftFragment& f, const NtfsVolCandidate& c, bool strict) {
  if (c.fileSize == 0 && !MftFragHasSureStart(f)) return false;
  if (c.clusterSize && f.clusterSize && c.clusterSize != f.clusterSize) return false;
  // Unlike the cluster and index sizes, where 0 on either side passes as unknown, the record sizes
  // must be equal.
  if (c.fileSize != f.fileSize) return false;
  if (c.indexSize && f.indexSize && c.indexSize != f.indexSize) return false;
  if (strict) {
    if (c.coffs != -1 && f.coffs != -1 && c.coffs != f.coffs) return false;
    if (c.start != -1 && c.start >= f.position) return false;
  }
  return true;
}

uint32_t MftFragClassify(const NtfsVolCandidate* c, const MftFragment& f, int32_t& votes) {
  votes = 0;
  const bool sure = MftFragHasSureStart(f);
  if (!c) return sure ? kNtfsFragExtraneous | kNtfsFragUnknown : kNtfsFragUnknown;
  if ((c->start == -1 && sure) || !MftFragMatchesVolume(f, *c, false)) return kNtfsFragDisabled;
  if (c->start != -1) votes = MftFragVotesFor(f, c->start);
  // A sure fragment whose best row names another start can still hold votes for this one: 1 vote
  // gives Extraneous, 2 give Correct. Without a sure start it stays Unknown, whatever votes
  // returns.
  if (sure) return votes >= 2 ? kNtfsFragCorrect : kNtfsFragExtraneous;
  return kNtfsFragUnknown;
}

bool MftFragPassesFilter(const MftFragment& f, const MftFragFilter& flt) {
  if (!flt.enabled) return true;
  if (f.count < flt.minLength || (flt.maxLength && f.count > flt.maxLength)) return false;
  if (f.End() <= flt.minPosition) return false;
  if (flt.maxPosition && flt.maxPosition <= f.position) return false;
  if (flt.lowNumber || flt.highNumber) {
    if (f.first < 0 || int64_t(f.first) + f.count < flt.lowNumber) return false;
  }
  if (flt.highNumber && f.first >= flt.highNumber) return false;
  if (flt.clusterSize && f.clusterSize && f.clusterSize != flt.clusterSize) return false;
  return true;
}

MftFragSummary MftFragSummarize(const MftFragTable& table, const NtfsVolCandidate& c) {
  MftFragSummary s;
  const int64_t cs = c.clusterSize ? c.clusterSize : kDefaultClusterForSize;
  for (const MftFragment& f : table.frags) {
    int32_t votes = 0;
    const uint32_t status = MftFragClassify(&c, f, votes);
    if (!(status & (kNtfsFragCorrect | kNtfsFragUnknown))) continue;
    const int64_t reach = (f.maxClus + 1) * cs;
    s.votes += votes;
    // Only voting fragments extend size, while clusterEnd takes every accepted one: maxClus 9 with
    // 4096-byte clusters reaches 40960.
    if (votes) s.size = std::max(s.size, reach);
    s.clusterEnd = std::max(s.clusterEnd, reach);
    // Without a record number the length alone counts: first -1 with count 40 ends at 40, as does
    // first 30 with count 10.
    const int64_t numberEnd = f.first >= 0 ? int64_t(f.first) + f.count : f.count;
    s.recordEnd = std::max({s.recordEnd, int64_t(f.maxMftNums), numberEnd});
    if (status & kNtfsFragCorrect) {
      s.correctEnd = std::max(s.correctEnd, numberEnd);
      ++s.correctCount;
    }
    ++s.acceptedCount;
    s.acceptedRecords += f.count;
  }
  return s;
}

bool NtfsVolRefreshSummary(NtfsVolCandidate& c, const MftFragTable& table) {
  const MftFragSummary s = MftFragSummarize(table, c);
  // clusterEnd is stored even when the result is false; only quality and size count as a change.
  c.clusterEnd = s.clusterEnd;
  const int32_t quality = int32_t(std::min<int64_t>(s.votes, INT32_MAX));
  if (c.quality == quality && c.size == s.size) return false;
  c.quality = quality;
  c.size = s.size;
  c.changed = true;
  return true;
}

}  // namespace zova
