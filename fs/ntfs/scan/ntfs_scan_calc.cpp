/*
 * Turns MFT fragments and the groups of the structure table into volume starts and result rows,
 * one pass at a time per module. NtfsCalcStart settles mode and options, has PreparePass install
 * the callbacks and the sorted position list, and queues the work; repeated NtfsCalcStep calls
 * then take items through TakeWork, advance the analysis and finish it, until NtfsCalcJobEnd
 * releases the job's memory. Through the callbacks the analysis asks NtfsCandidateRange which
 * starts a reference confirms and hands its candidates to NtfsOnCandidateVolume. The job in the
 * module and the scan state are shared by all of them, so their order within a pass matters.
 */
#include "fs/ntfs/scan/ntfs_scan_calc.h"

#include <algorithm>
#include <limits>

#include "base/command_ids.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_results.h"
#include "scan/fs_fragment_candidates.h"
#include "scan/fs_fragment_pass.h"
#include "scan/fs_fragment_summary.h"
#include "scan/scan_state.h"
#include "scan/scan_track.h"

namespace zova {
namespace {

constexpr uint32_t kOptFsStructures = 0x02;
constexpr uint32_t kOptRawSignatures = 0x04;
constexpr uint32_t kOptRestart = 0x10;
constexpr uint32_t kSingleVolumeState = 0x04;  // module-state word: one volume is recalculated
// Includes the single-volume bit, so a restarted calculation clears that mark as well.
constexpr uint32_t kCalcStateBits = 0x07;
// Growth of calcState.weightedUnits after which NtfsCalcStep returns to its caller.
constexpr int64_t kStepUnits = 64;
// A fragment of record 0 this small is a copy of $MFTMirr, not $MFT.
constexpr int32_t kMirrorRecords = 4;
// Upper record count for the second mirror test, where the whole fragment must also fit into one
// cluster.
constexpr int32_t kMirrorClusterRecords = 128;
// The votes a start from a fragment's own $MFT or $MFTMirr cluster gets at
// least; the fragment's raw files, when they count, add theirs.
constexpr int32_t kMftRangeVotes = 2;
constexpr uint32_t kDefaultIndexBytes = 4096;
// From 3.2 on a continue pass without fragment groups asks whether a whole
// calculation is due instead.
constexpr uint32_t kDueCheckVersion = 0x30002;

NtfsScanState& StateOf(NtfsScanModule& m) { return *m.ntfsState; }

// Saturates instead of wrapping, so a window shifted past the 64-bit range still has ordered
// bounds.
int64_t Clamp64(__int128 v) {
  return int64_t(std::clamp<__int128>(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
}

// A filter of 0 admits any size, but a fragment without a cluster or record size is turned down
// even then, since no start can be computed from it.
bool MatchesFilters(const NtfsCalcJob& job, const MftFragment& f) {
  if (!f.clusterSize || !f.fileSize) return false;
  return (!job.clusterFilter || f.clusterSize == job.clusterFilter) &&
         (!job.recordFilter || f.fileSize == job.recordFilter);
}

// Record 0 of the pass's fragments; a single-volume pass adds the INDX
// records of no known directory, which may stand for any of them. The INDX
// records of known owners stay in their own table, looked up by owner.
void BuildPositions(NtfsCalcJob& job, const NtfsScanState& s, int32_t firstFragment, bool single) {
  job.positions.clear();
  // An incremental pass lists only the fragments from firstFragment on; a negative index counts as
  // 0.
  for (int32_t i = std::max(firstFragment, 0); i < s.table.Count(); ++i) {
    const MftFragment& f = s.table.frags[size_t(i)];
    if (f.first != 0 && f.first != 1) continue;
    // A fragment that begins at record 1 still tells where record 0 lies, one record earlier:
    // position 5120 with 1024-byte records gives 4096.
    job.positions.push_back({f.position - int64_t(f.first) * f.fileSize, kPositionRecordZero, 1});
  }
  if (single)
    for (const int64_t p : s.indxOffsets) job.positions.push_back({p, kPositionAnyOwner, 0});
  // NtfsCandidateRange searches this list by bisection, so it must be in position order before the
  // first check.
  std::sort(job.positions.begin(), job.positions.end(),
            [](const NtfsCalcPosition& a, const NtfsCalcPosition& b) { return a.position < b.position; });
}

// Decodes a work key. Zero and up is a fragment index; a negative key names group -1 - key, so -3
// is group 2, and that group's first record stands for it. Null when the group or the fragment
// index is out of range.
const MftFragment* FragmentOfKey(const NtfsScanState& s, int32_t key) {
  int32_t n = key;
  if (key < 0) {
    const ScanTable& t = *s.structures;
    const int32_t g = -1 - key;
    if (g >= t.groupCount) return nullptr;
    n = t.groups[g].firstRecord;
  }
  return n >= 0 && n < s.table.Count() ? &s.table.frags[size_t(n)] : nullptr;
}

bool RawSignatures(const NtfsScanState& s) { return (s.structures->optionWord & kOptRawSignatures) != 0; }

// The raw files of a fragment that take part in the pass.
int32_t RawFilesOf(const NtfsScanState& s, const MftFragment& f) { return RawSignatures(s) ? f.rawFiles.count : 0; }

// Without any of these a fragment has nothing to check a start against, and TakeWork passes over
// it.
bool HasStartReference(const NtfsScanState& s, const MftFragment& f, bool fsStructures) {
  return f.mftCluster || f.mirrCluster || (fsStructures && !f.dirs.empty() && !f.dirRefs.empty()) ||
         RawFilesOf(s, f) > 0;
}

// The raw files as the seed's key items; none unless they count.
void TakeRawFiles(const NtfsScanState& s, const MftFragment& f, FsFragmentSeed& seed) {
  if (!RawSignatures(s)) return;
  seed.keyItems = f.rawFiles.records;
  seed.keyItemCount = seed.primaryKeyItems = f.rawFiles.count;
}

// Describes fragment n to the analysis; group is -1 for a fragment queued by itself. The two item
// callbacks keep the state pointer and look the fragment up by index on each call, with a range
// check, rather than hold a reference into the fragment table, which can grow between steps.
FsFragmentSeed SeedOf(NtfsScanModule& m, int32_t n, int32_t group) {
  NtfsScanState& s = StateOf(m);
  const MftFragment& f = s.table.frags[size_t(n)];
  const bool fs = (s.structures->optionWord & kOptFsStructures) != 0;
  FsFragmentSeed seed;
  seed.recordIndex = n;
  seed.groupIndex = group;
  seed.clusterValue = f.clusterSize;
  seed.parameterValue = f.fileSize;
  NtfsScanState* state = &s;
  seed.items.subItemCount = [state, fs](int32_t record) {
    if (record < 0 || record >= state->table.Count()) return 0;
    // The count is what keeps directories out when FS structures are off: the fetch below numbers
    // them regardless, but after the $MFT and $MFTMirr entries, so the lower indexes mean the same
    // either way.
    return NtfsFragCandidateCount(state->table.frags[size_t(record)], fs);
  };
  seed.items.fetch = [state](int32_t record, int32_t j, uint32_t& value, KeyRec& key) {
    if (record < 0 || record >= state->table.Count()) return false;
    NtfsFragCandidateRef ref;
    if (!NtfsFragCandidate(state->table.frags[size_t(record)], j, ref)) return false;
    key.key = uint32_t(ref.cluster);
    key.value = uint32_t(ref.record);
    // The cluster number is split, its low 32 bits in key and the next 16 here: cluster
    // 0x100000005 becomes key 5 and typeIndex 1.
    key.typeIndex = int16_t(uint16_t(uint64_t(ref.cluster) >> 32));
    value = ref.flagged ? kKeyRecRFlag : 0;
    return true;
  };
  seed.firstNumber = f.first;
  seed.numberCount = f.count;
  // One past the last record: first 16 with 8 records gives 24. When the first number is unknown
  // (negative), the count alone is used.
  seed.largestNumber = f.first >= 0 ? f.first + f.count : f.count;
  seed.largestCluster = f.maxClus;
  TakeRawFiles(s, f, seed);
  return seed;
}

// True just for a single fragment, not a group, in a continue pass over a state older than
// kNtfsStartListVersion. PrepareSeedAnalysis and FinishFragment both ask here, so that the two
// ends of an analysis agree.
bool OldStartsApply(const NtfsCalcJob& job, const NtfsScanState& s, bool plain) {
  return job.mode == kFsPassContinue && plain && s.version < kNtfsStartListVersion;
}

// Sets the ranges to search first. Old states replace them with the fragment's own voted starts; a
// group or a newer continue pass leaves the analysis as it was created; otherwise a record 0
// fragment adds the start it gives by itself. Ranges go in before FsFragmentAnalysisBegin.
void PrepareSeedAnalysis(NtfsCalcJob& job, const NtfsScanState& s, const MftFragment& f, bool plain) {
  if (OldStartsApply(job, s, plain)) {
    FsFragmentRangesClear(*job.analysis);
    for (const StartVote& v : NtfsFragOldStarts(s, f)) FsFragmentRangeInsert(*job.analysis, v.votes, v.votes, v.key);
    FsFragmentAnalysisBegin(*job.analysis);
    return;
  }
  if (job.mode == kFsPassContinue || !plain) return;
  const int64_t start = NtfsFragMftRangeStart(f);
  const int32_t votes = kMftRangeVotes + RawFilesOf(s, f);
  if (start >= 0) FsFragmentRangeInsert(*job.analysis, votes, votes, start);
  FsFragmentAnalysisBegin(*job.analysis);
}

// The next work item that made an analysis; false when the pass is over.
bool TakeWork(NtfsScanModule& m) {
  NtfsCalcJob& job = m.calcJob;
  NtfsScanState& s = StateOf(m);
  const bool fs = (s.structures->optionWord & kOptFsStructures) != 0;
  while (!job.workList.empty()) {
    // The walk ends when it comes round to endMark. With three items and endMark 0 the position
    // runs 0, 1, 2 and is 0 again; the test on processed keeps the first item from ending the pass
    // at once.
    if (job.processed > 0 && job.position == job.endMark) return false;
    const NtfsCalcWork w = job.workList[size_t(job.position)];
    job.currentKey = w.key;
    // Moves on before the checks below, so an item that is skipped still counts as visited and the
    // loop cannot stay on it.
    job.position = (job.position + 1) % int32_t(job.workList.size());
    ++job.processed;
    const MftFragment* f = FragmentOfKey(s, w.key);
    if (!f || !HasStartReference(s, *f, fs)) continue;
    // For a group this is the index of its first record, so both kinds of key lead to a seed built
    // from a fragment.
    const int32_t n = int32_t(f - s.table.frags.data());
    const bool plain = w.key >= 0;
    if (plain && NtfsFragCandidateCount(*f, fs) + RawFilesOf(s, *f) < job.calcState.agreeFloor) continue;
    const FsFragmentSeed seed = SeedOf(m, n, plain ? -1 : -1 - w.key);
    job.analysis = FsFragmentAnalysis(job.calcState, job.processed - 1, seed, s.structures.get());
    if (!job.analysis) continue;
    PrepareSeedAnalysis(job, s, *f, plain);
    return true;
  }
  return false;
}

// Readies the table, callbacks and window for a pass. The options are passed by reference because
// a forced restart is reported back through them.
void PreparePass(NtfsScanModule& m, int32_t mode, uint32_t& options, int32_t firstFragment, int32_t volume) {
  NtfsCalcJob& job = m.calcJob;
  NtfsScanState& s = StateOf(m);
  DeviceScanState& ds = *m.ownerState;
  ScanTable& t = *s.structures;
  if (mode == kFsPassSingle) {
    ds.modules.moduleStates[size_t(kNtfsScanKind)] |= kSingleVolumeState;
    const NtfsVolCandidate& v = s.volumes.vols[size_t(volume)];
    // analysisIndex is the candidate's index plus one, 0 meaning none: 5 clears candidate 4. The
    // old candidate goes before its volume is calculated again.
    if (v.analysisIndex > 0) ScanTableClearCandidate(t, v.clusterSize, v.analysisIndex - 1, v.start);
  }
  // Results gathered under other options cannot be mixed with new ones, so a change of the option
  // word restarts the calculation just as the option itself does.
  if ((mode == kFsPassComplete || mode == kFsPassAutomatic) &&
      ((options & kOptRestart) || (options & m.calcCapabilities) != t.optionWord)) {
    m.calculatedBytes = 0;
    ds.modules.moduleStates[size_t(kNtfsScanKind)] &= ~kCalcStateBits;
    // The volumes' links are indexes into the table freed below; left in place they would point at
    // unrelated candidates of the new one.
    for (NtfsVolCandidate& v : s.volumes.vols) {
      v.analysisIndex = 0;
      v.analysisLoaded = false;
    }
    ScanTableFree(t, false);
    // Lets NtfsCalcStart record the restart, on which NtfsCalcJobEnd later marks the volumes
    // without a calculation for an update.
    options |= kOptRestart;
  }
  ScanCalcPassStart(m, t, s.table.Count(), options, mode, job.calcState, false);
  job.calcState.candidateChanged = [&m](ScanModuleBase*, int32_t candidate) { NtfsOnCandidateVolume(m, candidate); };
  job.calcState.report = true;
  if (s.volumes.sorted.size() != s.volumes.vols.size()) NtfsVolRebuildIndex(s);
  BuildPositions(job, s, firstFragment, mode == kFsPassSingle);
  NtfsScanState* state = &s;
  NtfsCalcJob* j = &job;
  job.calcState.check = [state, j](const FsFragmentSeed&, int32_t record, int32_t k, FsFragmentWindow& running,
                                   FsFragmentWindow range) {
    // An unknown record gets the default answer and leaves the running window alone.
    if (record < 0 || record >= state->table.Count()) return FsFragmentCheckAnswer{};
    return NtfsCandidateRange(*state, *j, state->table.frags[size_t(record)], k, running, range);
  };
  // The job is reused between passes, so filters of an earlier single-volume pass have to be
  // dropped first.
  job.clusterFilter = job.recordFilter = 0;
  if (mode == kFsPassSingle) {
    const NtfsVolCandidate& v = s.volumes.vols[size_t(volume)];
    // Confines the pass to one start: a volume at 1048576 gives the bounds 1048576 and 1048577.
    // The filters then keep out fragments of other cluster or record sizes.
    job.calcState.lowest = v.start;
    job.calcState.highest = v.start + 1;
    job.clusterFilter = v.clusterSize;
    job.recordFilter = v.fileSize;
  }
}

}  // namespace

void NtfsCalcSortWork(std::vector<NtfsCalcWork>& list) {
  // Reversed first, so that the stable sort keeps later items before
  // earlier ones of equal value.
  std::reverse(list.begin(), list.end());
  // Values 5, 5, 7 with keys 0, 1, 2 and value 2 with key -1 come out as keys -1, 2, 1, 0: the
  // group leads despite its small value, and key 1 precedes key 0.
  std::stable_sort(list.begin(), list.end(), [](const NtfsCalcWork& a, const NtfsCalcWork& b) {
    if ((a.key < 0) != (b.key < 0)) return a.key < 0;
    return a.value > b.value;
  });
}

int32_t NtfsFragCandidateCount(const MftFragment& f, bool fsStructures) {
  // dirs and dirRefs are parallel lists, so only places present in both count.
  int32_t n = fsStructures ? int32_t(std::min(f.dirs.size(), f.dirRefs.size())) : 0;
  if (f.mirrCluster) ++n;
  if (f.mftCluster) ++n;
  return n;
}

// Candidates are numbered $MFT, $MFTMirr, then directories, and an absent one takes no number.
// With only a mirror cluster, k = 0 is the mirror and k = 1 the first directory.
// NtfsFragCandidateCount has to count by the same rule.
bool NtfsFragCandidate(const MftFragment& f, int32_t k, NtfsFragCandidateRef& out) {
  out = NtfsFragCandidateRef{};
  if (k < 0) return false;
  if (f.mftCluster) {
    if (k == 0) {
      out.cluster = f.mftCluster;
      out.mft = true;
      return true;
    }
    --k;
  }
  if (f.mirrCluster) {
    if (k == 0) {
      out.cluster = f.mirrCluster;
      out.record = 1;
      out.mirror = true;
      return true;
    }
    --k;
  }
  if (size_t(k) >= std::min(f.dirs.size(), f.dirRefs.size())) return false;
  out.cluster = f.dirRefs[size_t(k)].cluster;
  out.sequence = f.dirRefs[size_t(k)].sequence;
  // The entry carries the not-in-use mark inside the record number, so it is masked off here and
  // returned as flagged.
  out.record = int32_t(f.dirs[size_t(k)] & ~kDirNotInUse);
  out.flagged = (f.dirs[size_t(k)] & kDirNotInUse) != 0;
  return true;
}

// Subtracts the cluster's byte offset from the fragment's position. For $MFT cluster 786432 of
// 4096 bytes, a fragment at 3222274048 gives 3222274048 - 3221225472 = 1048576.
int64_t NtfsFragMftRangeStart(const MftFragment& f) {
  if (f.first != 0 || !f.clusterSize) return -1;
  const int64_t cs = f.clusterSize;
  // With 1024-byte records and 65536-byte clusters, 64 records fill one cluster and pass as a
  // mirror, while 65 do not; with 4096-byte clusters, 5 records are already too many.
  const bool mirror = f.count <= kMirrorRecords ||
                      (f.count <= kMirrorClusterRecords && int64_t(f.count) * f.fileSize <= cs);
  // Any larger fragment of record 0 is taken for $MFT's start, however
  // small the MFT: a young volume has few records.
  const int64_t cluster = mirror ? f.mirrCluster : f.mftCluster;
  if (cluster <= 0) return -1;
  int64_t shift = 0, start = 0;
  // Overflow gives -1. A cluster offset larger than the position gives some other negative number,
  // so callers test for >= 0 and not for -1.
  if (__builtin_mul_overflow(cluster, cs, &shift) || __builtin_sub_overflow(f.position, shift, &start)) return -1;
  return start;
}

// Turns a question about volume starts into one about device positions: the window moves up by the
// reference's byte offset, and positions found there move back down. Cluster 100 of 4096 bytes
// shifts by 409600, so a record 0 copy at 413696 confirms the start 4096. An unusable reference or
// an empty window returns the default answer.
FsFragmentCheckAnswer NtfsCandidateRange(const NtfsScanState& s, const NtfsCalcJob& job, const MftFragment& f,
                                         int32_t k, FsFragmentWindow& running, FsFragmentWindow range) {
  FsFragmentCheckAnswer a;
  NtfsFragCandidateRef ref;
  if (!NtfsFragCandidate(f, k, ref) || !f.clusterSize || range.Empty()) return a;
  const __int128 shift = __int128(ref.cluster) * f.clusterSize;
  const int64_t lo = Clamp64(shift + range.first), hi = Clamp64(shift + range.end);
  std::vector<int64_t> starts;
  // Collects the positions of one kind within lo to hi, hi excluded, as starts in ascending order.
  const auto listed = [&](int32_t kind) {
    auto it = std::lower_bound(job.positions.begin(), job.positions.end(), lo,
                               [](const NtfsCalcPosition& p, int64_t v) { return p.position < v; });
    for (; it != job.positions.end() && it->position < hi; ++it)
      if (it->kind == kind) starts.push_back(int64_t(__int128(it->position) - shift));
  };
  if (ref.mft || ref.mirror) {
    listed(kPositionRecordZero);
  } else {
    int32_t place = 0;
    // INT64_MIN asks for the owner's first entry, whatever its position. The loop then relies on
    // entries of one owner standing together in position order.
    IndxRecFind(s, ref.record, ref.sequence, place, INT64_MIN);
    const uint32_t step = f.indexSize ? f.indexSize : kDefaultIndexBytes;
    for (size_t i = size_t(place); i < s.indx.size(); ++i) {
      const IndxRecEntry& e = s.indx[i];
      if (e.record != ref.record || e.sequence != ref.sequence) break;
      // Skips rather than stops, so later entries of the same owner are still looked at.
      if (e.position < lo || e.position >= hi) continue;
      // An allocation's later records follow its first: only the first of
      // a run of one owner is where its first cluster points.
      if (i > 0 && s.indx[i - 1].record == e.record && s.indx[i - 1].sequence == e.sequence &&
          s.indx[i - 1].position + step == e.position)
        continue;
      // With a step of 4096, entries at 8192, 12288, 16384 and 40960 leave 8192 and 40960. The
      // comparison uses the table's previous entry even when that lies outside the window, so a
      // run cut by the window's edge gives no false first record.
      starts.push_back(int64_t(__int128(e.position) - shift));
    }
    if (job.mode == kFsPassSingle) {
      listed(kPositionAnyOwner);
      // Two sorted lists were joined, and one position may be in both. The code below needs the
      // starts in order, and duplicates would inflate the count.
      std::sort(starts.begin(), starts.end());
      starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    }
  }
  if (starts.empty()) return a;
  // Spans all confirmed starts, end excluded; it may hold gaps, which is why the number of starts
  // is returned separately.
  a.item = {starts.front(), starts.back() + 1};
  a.starts = int64_t(starts.size());
  // An empty running window means that no earlier reference has set one, so this one does.
  if (running.Empty()) {
    a.inside = true;
    running = a.item;
    return a;
  }
  // Shrinks the window to the starts inside it: running 4096 to 20481 with starts 0, 8192, 16384
  // and 40960 becomes 8192 to 16385. With none inside, the window stays as it was and inside
  // remains false.
  auto first = std::lower_bound(starts.begin(), starts.end(), running.first);
  auto end = std::lower_bound(first, starts.end(), running.end);
  if (first == end) return a;
  a.inside = true;
  running = {*first, *(end - 1) + 1};
  return a;
}

// Builds a volume record from the candidate's summary, merges it with the volume already listed,
// if there is one, and publishes the row. Candidates without a cluster or record size are ignored.
void NtfsOnCandidateVolume(NtfsScanModule& m, int32_t c) {
  NtfsScanState& s = StateOf(m);
  const ScanTable& t = *s.structures;
  if (c < 0 || c >= t.keys.count || c >= t.candidateCapacity) return;
  const ScanCandidateKey& key = t.keys.keys[c];
  if (!key.clusterValue || !key.parameterValue) return;
  const FsFragmentVolumeStats sum = FsFragmentVolumeSummary(m.ownerState, t, c);
  NtfsVolCandidate v;
  v.fileSize = key.parameterValue;
  v.clusterSize = key.clusterValue;
  v.start = key.start;
  const int64_t cs = key.clusterValue;
  // Offset of the start within a cluster, kept non-negative for starts before the device: -512
  // with 4096-byte clusters gives 3584.
  v.coffs = int32_t(((key.start % cs) + cs) % cs);
  // Cluster numbers count from 0, so the largest one plus one is the size in clusters: 999 gives
  // 1000 * 4096 = 4096000 bytes.
  v.size = cs * (sum.largestCluster + 1);
  v.clusterEnd = cs * (sum.memberLargestCluster + 1);
  v.filesCount = sum.numbers;
  v.checkCount = sum.confirmedItems;
  v.startPermille = int16_t(sum.bestTotalQuality);
  v.startPermille2 = int16_t(sum.bestPrimaryQuality);
  v.refPermille = int16_t(sum.totalAgreement);
  v.plainRefPermille = int16_t(sum.primaryAgreement);
  v.extraRefPermille = int16_t(sum.secondaryAgreement);
  v.foundPermille = int16_t(sum.numberCoverage);
  v.analysisPermille = int16_t(sum.bestQuality);
  v.summaryPermille = int16_t(sum.scaledCoverage);
  v.evaluated = false;
  v.dirty = v.changed = true;
  v.analysisIndex = c + 1;
  // The search adds its candidates without the sorted index.
  if (s.volumes.sorted.size() != s.volumes.vols.size()) NtfsVolRebuildIndex(s);
  int32_t n = NtfsVolFind(s, v);
  if (sum.numbers == 0) {
    // Nothing counted yet: it only refreshes a volume the search has.
    if (n < 0) return;
    // Zero makes the merge below keep the listed volume's existing link instead of tying it to a
    // candidate that has no numbers yet.
    v.analysisIndex = 0;
  }
  if (n >= 0) {
    // The search's own figures stay under the analysis's.
    const NtfsVolCandidate& old = s.volumes.vols[size_t(n)];
    v.indexSize = old.indexSize;
    v.bootSize = old.bootSize;
    v.recordsSize = old.recordsSize;
    v.quality = old.quality;
    if (v.analysisIndex == 0) {
      v.analysisIndex = old.analysisIndex;
      v.analysisLoaded = old.analysisLoaded;
    }
  }
  n = NtfsVolAddOrUpdate(s, v, true);
  if (n < 0) return;
  s.listChanged = true;
  NtfsPublishVolume(m, n, &sum);
  // A volume added here is the calculation's own work. Without the new count, NtfsCalcStep would
  // take it for an outside change and restart the analysis.
  m.calcJob.volumesAtStart = s.volumes.Count();
}

// Returns false without touching a running job. The fragment table, the volume index and the due
// check are settled before the job is changed, and running is set last, once there is work.
bool NtfsCalcStart(NtfsScanModule& m, int32_t mode, bool incremental, uint32_t options, int32_t volume) {
  NtfsCalcJob& job = m.calcJob;
  if (job.running || !m.ntfsState) return false;
  m.Attach();
  NtfsScanState& s = StateOf(m);
  DeviceScanState& ds = *m.ownerState;
  if (s.table.Count() == 0) {
    ScanModuleTakeRange(m, mode);
    return false;
  }
  if (mode == kFsPassSingle && (volume < 0 || volume >= s.volumes.Count() || s.volumes.vols[size_t(volume)].start < 0))
    return false;
  // Before 3.2 a continue pass goes on from the fragments' own start lists.
  if (mode == kFsPassContinue && s.version >= kDueCheckVersion && s.structures->groupCount == 0) {
    int32_t due = 0;
    uint32_t dueOptions = 0;
    // Only a due complete calculation goes ahead. It continues in automatic mode, in which
    // PreparePass may restart the table.
    if (!ScanModuleCheckCalcDue(m, s.structures.get(), due, dueOptions, -1) || due != kCalcModeComplete) return false;
    options = dueOptions & m.calcCapabilities;
    mode = kFsPassAutomatic;
  }
  if (options == 0) options = ds.modules.moduleFlags[size_t(kNtfsScanKind)] & m.calcCapabilities;
  int32_t first = 0;
  if (incremental) {
    // If 120 fragments were offered and the table now has 150, the pass begins at 120; with still
    // 120 there is nothing to do.
    if (s.table.Count() == job.fragmentsOffered) return false;
    first = job.fragmentsOffered;
  }
  job.fragmentsOffered = s.table.Count();
  ScanModuleCompleteProgress(&m, ds);
  job.mode = mode;
  PreparePass(m, mode, options, first, volume);
  // Read after PreparePass, which may have added the restart option.
  job.options = options;
  job.restart = (options & kOptRestart) != 0;
  job.module = &m;
  job.scanState = &ds;
  job.volumesAtStart = s.volumes.Count();
  FsFragmentAnalysisFree(job.analysis);
  job.endMark = job.position = job.processed = 0;
  job.currentKey = -1;
  job.workList.clear();
  ScanTable& t = *s.structures;
  job.workList.reserve(size_t(std::max(t.groupCount, 0)) + size_t(s.table.Count()));
  // An incremental pass offers just the new fragments, so the groups are left out.
  if (!incremental)
    for (int32_t g = 0; g < t.groupCount; ++g) {
      const MftFragment* f = FragmentOfKey(s, -1 - g);
      if (f && MatchesFilters(job, *f)) job.workList.push_back({t.groups[g].largestTotalVotes, -1 - g});
    }
  const bool fs = (t.optionWord & kOptFsStructures) != 0;
  for (int32_t n = first; n < s.table.Count(); ++n) {
    const MftFragment& f = s.table.frags[size_t(n)];
    if (!MatchesFilters(job, f)) continue;
    const int32_t value = NtfsFragCandidateCount(f, fs) + RawFilesOf(s, f);
    // A record-0 fragment confirms its own start through its clusters.
    const bool ownStart = mode != kFsPassContinue && NtfsFragMftRangeStart(f) >= 0;
    if ((value >= job.calcState.agreeFloor || ownStart) && !ScanTableHasItem(t, n))
      job.workList.push_back({value, n});
  }
  NtfsCalcSortWork(job.workList);
  if (job.workList.empty()) {
    // Releases what PreparePass has already built; nothing was calculated, so nothing is
    // published.
    NtfsCalcJobEnd(m, false);
    ScanModuleTakeRange(m, mode);
    return false;
  }
  job.calcState.seedCount = int32_t(job.workList.size());
  m.calcPending = true;
  job.running = true;
  return true;
}

// Votes of 1, 5, 2, 5 come back as 5, 5, 2, the two fives in table order. The row count is clamped
// to the rows that exist.
std::vector<StartVote> NtfsFragOldStarts(const NtfsScanState& s, const MftFragment& f) {
  std::vector<StartVote> out;
  if (s.version >= kNtfsStartListVersion || !f.starts) return out;
  const StartVoteTable& t = *f.starts;
  out.assign(t.rows.begin(), t.rows.begin() + std::clamp(t.count, 0, int32_t(t.rows.size())));
  std::stable_sort(out.begin(), out.end(), [](const StartVote& a, const StartVote& b) { return a.votes > b.votes; });
  const auto end = std::find_if(out.begin(), out.end(), [](const StartVote& v) { return v.votes <= 1; });
  out.erase(end, out.end());
  return out;
}

namespace {

// The fragment's analysis goes into the structure table; a state before
// 3.3 first gives it the fragment's own start candidates.
void FinishFragment(NtfsScanModule& m) {
  NtfsCalcJob& job = m.calcJob;
  NtfsScanState& s = StateOf(m);
  const int32_t key = job.currentKey;
  if (OldStartsApply(job, s, key >= 0) && key < s.table.Count()) {
    const MftFragment& f = s.table.frags[size_t(key)];
    for (const StartVote& v : NtfsFragOldStarts(s, f))
      FsFragmentAltAddOutside(*job.analysis, f.clusterSize, 0, v.votes, v.votes, v.key);
  }
  // Takes the owning pointer itself; the step loop sees an empty one as the sign to fetch the next
  // item, so the old starts have to be added before this call.
  FsFragmentAnalysisFinish(job.analysis, *s.structures, job.calcState);
}

}  // namespace

bool NtfsCalcStep(NtfsScanModule& m) {
  NtfsCalcJob& job = m.calcJob;
  if (!job.running) return false;
  NtfsScanState& s = StateOf(m);
  DeviceScanState& ds = *m.ownerState;
  // The volume list was changed from elsewhere since the last step, so the current analysis begins
  // again and the new count becomes the reference.
  if (s.volumes.Count() != job.volumesAtStart) {
    FsFragmentAnalysisRestart(job.analysis.get(), job.calcState);
    job.volumesAtStart = s.volumes.Count();
  }
  const int64_t before = job.calcState.weightedUnits;
  while (!job.calcState.stop && !ds.run.calcAbortRequest) {
    if (!job.analysis && !TakeWork(m)) break;
    // The raw-file list may have moved since the last step (the scan adds
    // to it).
    if (const MftFragment* f = RawSignatures(s) ? FragmentOfKey(s, job.currentKey) : nullptr) {
      FsFragmentSeed seed;
      TakeRawFiles(s, *f, seed);
      FsFragmentAnalysisSetRef(*job.analysis, seed);
    }
    if (!FsFragmentAnalysisStep(*job.analysis, false)) FinishFragment(m);
    // Counted from the start of this step: from 1000 units it returns at 1064 or above. An
    // unfinished analysis stays in the job and goes on with the next call.
    if (job.calcState.weightedUnits - before >= kStepUnits) return true;
  }
  // After a stop or an abort request, the analysis in progress is still brought into the table
  // before the pass is closed.
  if (job.analysis) FinishFragment(m);
  ScanCalcPassEnd(*s.structures, job.calcState);
  job.endMark = job.position;
  NtfsCalcJobEnd(m, true);
  s.listChanged = true;
  return false;
}

// Ends a job whether or not it ever ran. Publishing applies to a restarted pass, where volumes
// that got no calculation must have their rows renewed too.
void NtfsCalcJobEnd(NtfsScanModule& m, bool publish) {
  NtfsCalcJob& job = m.calcJob;
  if (publish && job.restart && m.ntfsState) {
    NtfsScanState& s = StateOf(m);
    for (NtfsVolCandidate& v : s.volumes.vols)
      if (!NtfsVolCalculated(v)) v.dirty = true;
    s.listChanged = true;
    m.CalculateResults();
  }
  job.running = false;
  m.calcPending = false;
  FsFragmentAnalysisFree(job.analysis);
  FsFragmentAnalysisFreeBuffers(job.calcState);
  job.positions.clear();
  // clear alone keeps the capacity, so shrinking is requested to give the memory back between
  // passes.
  job.positions.shrink_to_fit();
  job.workList.clear();
  job.workList.shrink_to_fit();
  ScanModuleProgressTick(m, 0, nullptr, -1, 0);
}

bool NtfsCalcCommand(NtfsScanModule& m, int32_t command) {
  if (m.calcJob.running || !m.ntfsState) return false;
  // Small volumes have no INDX records: their $MFT and $MFTMirr still
  // confirm a start, so the commands work without them.
  if (command == kCmdScanRecalcRequest) return NtfsCalcStart(m, kFsPassContinue, false, 0, -1);
  if (command != kCmdScanRecalcFsVolumes && command != kCmdScanRecalcVolume) return false;
  DeviceScanState& s = *m.ownerState;
  // The recalculation commands act on the result list in focus, so another module's focus leaves
  // this one idle.
  const bool selected = s.results.focusSlot >= 0 && s.results.focusSlot < kScanModuleSlots &&
                        s.modules.moduleSlots[size_t(s.results.focusSlot)] == &m;
  if (!selected) return false;
  int32_t volume = -1;
  if (command == kCmdScanRecalcVolume) {
    // The focused row number serves as the index into the volume list and is checked against it
    // first.
    if (s.results.focusItem < 0 || s.results.focusItem >= m.ntfsState->volumes.Count()) return false;
    volume = s.results.focusItem;
  }
  uint32_t options = 0;
  if (!ScanOptionsMenu(nullptr, m, options)) return false;
  options &= m.calcCapabilities | kCalcOptionLong;
  // Calculating all volumes anew forces the restart; the single-volume call below passes the
  // chosen options as they are, since PreparePass clears just that volume's candidate.
  if (command == kCmdScanRecalcFsVolumes) return NtfsCalcStart(m, kFsPassComplete, false, options | kOptRestart, -1);
  return NtfsCalcStart(m, kFsPassSingle, false, options, volume);
}

}  // namespace zova
