/*
 * Rates the volume candidates of a search and writes them as result rows. NtfsEvaluateVolumes
 * refreshes the candidates and calls NtfsEvaluateVolume, which lets GatherFragment sum up the MFT
 * fragments in an EvalSums and turns the sums into per mille ratings stored in the candidate.
 * NtfsPublishVolume later reads these ratings, so a search volume has to be evaluated before its
 * page means anything. The dirty, evaluated, listChanged and evaluationPending flags carry the
 * state from one call to the next. The remaining methods answer questions about the fragment
 * table: item fields, a cell text, and the record runs found for a volume.
 */
#include "fs/ntfs/scan/ntfs_scan_results.h"

#include <algorithm>
#include <unordered_set>

#include "base/endian.h"
#include "base/format.h"
#include "fs/ntfs/scan/ntfs_scan_classify.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_volumes.h"
#include "scan/cell_writer.h"
#include "scan/fs_fragment_summary.h"

namespace zova {
namespace {

constexpr int32_t kFewVolumes = 4;
constexpr int32_t kPerMille = 1000;
constexpr uint32_t kOldVersion = 0x30002;  // states before 3.2 weigh the disjoint support apart
constexpr int32_t kSystemWeight = 2;        // records 0 and 1 count twice
constexpr int32_t kColumnLength = 5;
constexpr int32_t kSureVotes = 2;
constexpr int32_t kStrayRecords = 32;  // a copy of a few records ($MFTMirr, a cache) is no volume
constexpr int32_t kSystemRecords = 16;  // the records a format writes
// The NTFS fields of a structure-table item beside the base's.
constexpr int32_t kItemFieldEndRecord = 6;
constexpr int32_t kItemFieldSecondPosition = 7;
constexpr int32_t kItemFieldReferences = 8;
constexpr int32_t kItemFieldRecordSize = 13;

// a / b per mille, truncated; 1000 for b = 0.
int32_t PerMille(int64_t a, int64_t b) {
  // The product is formed in 64 bits and the quotient capped before narrowing. The result may
  // exceed 1000 when a is greater than b, so ratings pass through Clamp1000 before they are stored
  // in 16 bits. For example 3 of 8 gives 375.
  return b == 0 ? kPerMille : int32_t(std::min<int64_t>(a * kPerMille / b, INT32_MAX));
}
int16_t Clamp1000(int64_t v) { return int16_t(std::clamp<int64_t>(v, 0, kPerMille)); }

// What one evaluation gathers over the fragments of a volume.
struct EvalSums {
  // A record number enters this set once per volume, whichever fragment brings it first; later
  // fragments naming the same number gain nothing from it.
  std::unordered_set<int32_t> referenced;  // R
  std::unordered_set<int32_t> disjoint;    // D
  int64_t unflagged = 0;                   // U
  int64_t bestStart = 0, start = 0;        // B, S
  int64_t capacity = 0, plainCapacity = 0; // C, Q
  int64_t disjointSupport = 0, bestDisjoint = 0;  // J, G
  int64_t disjointTop = 0, disjointRefs = 0;      // T, X
};

// start + cluster * cluster size, false when it overflows.
bool ClusterAt(int64_t start, int64_t cluster, int64_t cs, int64_t& at) {
  int64_t shift = 0;
  return !__builtin_mul_overflow(cluster, cs, &shift) && !__builtin_add_overflow(start, shift, &at);
}

// Row 0 is taken for the fragment's strongest start, so the vote rows have to be kept with the
// highest count first.
int32_t TopCount(const MftFragment& f) {
  return f.starts && f.starts->count > 0 ? f.starts->rows[0].votes : 0;
}

// A found structure where the reference points: an INDX record of the
// directory, or anything the search found at that position.
bool StructureAt(const NtfsScanState& s, int64_t target, int32_t record, uint16_t sequence) {
  int32_t place = 0;
  if (IndxRecFind(s, record, sequence, place, target) >= 0) return true;
  if (IndxOfsFind(s, place, target) >= 0) return true;
  // The lookup may land behind the last fragment, hence the range test; the position then has to
  // match exactly, so a target in the middle of a fragment does not count.
  const int32_t at = MftFragLowerBound(s.table, target);
  const auto& index = s.table.posIndex;
  return at < int32_t(index.size()) && s.table.frags[size_t(index[size_t(at)])].position == target;
}

// Works in two steps. First the fragment's references are resolved from the volume's start and the
// hits credited to B, S, C and Q; then its votes for that start go into the sums of fragments with
// disjoint directories.
void GatherFragment(const NtfsScanState& s, const NtfsVolCandidate& v, const MftFragment& f, EvalSums& e) {
  int32_t row = -1;
  const int32_t support = StartVoteFind(f.starts.get(), row, v.start);
  const bool entries = f.starts && f.starts->count > 0;
  const int32_t top = TopCount(f);
  const int64_t cs = v.clusterSize ? v.clusterSize : f.clusterSize;
  // Without a cluster size no reference can be turned into a byte position, and the fragment is
  // left out of the votes below as well.
  if (!cs) return;
  int64_t added = 0, addedPlain = 0;  // N, P
  int32_t special = 0, plainRefs = 0;
  // Counts a hit if its number is new to the volume. The first sighting also decides whether it
  // enters U: a number first met as flagged stays out even if a later fragment names it unflagged.
  const auto add = [&](int32_t number, bool flagged) {
    if (!e.referenced.insert(number).second) return;
    const int32_t weight = number <= 1 ? kSystemWeight : 1;
    added += weight;
    if (number <= 1 || !flagged) addedPlain += weight;
    if (!flagged) ++e.unflagged;
  };
  // Where record 0 would lie if the fragment reached back to it. A mirror fragment that begins at
  // record 1, at byte 8192 with 1024-byte records, gives 7168, which is the place the mirror
  // cluster must point to.
  const int64_t zero = f.position - int64_t(f.first) * f.fileSize;
  int64_t at = 0;
  if (f.mftCluster && f.first == 0 && ClusterAt(v.start, f.mftCluster, cs, at) && at == f.position) {
    add(0, false);
    ++special, ++plainRefs;
  }
  if (f.mirrCluster && f.first <= 1 && int64_t(f.first) + f.count > 1 && ClusterAt(v.start, f.mirrCluster, cs, at) &&
      at == zero) {
    add(1, false);
    ++special, ++plainRefs;
  }
  // The two lists are walked in parallel, so the shorter one sets the limit.
  const size_t refs = std::min(f.dirs.size(), f.dirRefs.size());
  for (size_t k = 0; k < refs; ++k) {
    const bool flagged = (f.dirs[k] & kDirNotInUse) != 0;
    // Counted before the target is looked up: misses belong to the capacity too, otherwise the
    // reference ratings could not fall.
    if (!flagged) ++plainRefs;
    const int32_t number = int32_t(f.dirs[k] & ~kDirNotInUse);
    if (ClusterAt(v.start, f.dirRefs[k].cluster, cs, at) && StructureAt(s, at, number, f.dirRefs[k].sequence))
      add(number, flagged);
  }
  // Votes for another start that outnumber the hits count against this one: with 5 top votes
  // elsewhere and 3 hits, S grows by 5 and B by nothing, which lowers B / S. With 3 top votes and
  // 3 hits both grow by 3.
  if (added > 0) {
    if (entries) {
      if (top <= added) {
        e.bestStart += added;
        e.start += added;
      } else if (f.starts->rows[0].key == v.start) {
        e.start += added;
      } else if (added >= 2) {
        e.start += top;
      }
    }
    // From a weight of 2 on, the fragment is taken to belong here and all its references enter the
    // capacity, so 2 hits among 40 references add 40. A single hit may be chance and adds just
    // itself, so it does not drag the rating down.
    if (added >= 2) {
      e.capacity += int64_t(refs) + special;
      e.plainCapacity += plainRefs;
    } else {
      e.capacity += added;
      e.plainCapacity += addedPlain;
    }
  }
  if (support <= 0) return;
  // Takes the fragment if none of its directories is in D yet. The whole list is tested before
  // anything is inserted, so a refused fragment leaves D and the sums as they were.
  const auto disjointTest = [&]() {
    if (f.dirs.empty()) return false;
    for (uint32_t d : f.dirs)
      if (e.disjoint.count(int32_t(d & ~kDirNotInUse))) return false;
    for (uint32_t d : f.dirs) e.disjoint.insert(int32_t(d & ~kDirNotInUse));
    if (entries) e.disjointTop += top;
    e.disjointRefs += int64_t(f.dirs.size());
    e.disjointSupport += support;
    return true;
  };
  if (disjointTest()) {
    if (entries && top <= support) e.bestDisjoint += support;
    return;
  }
  // A fragment that shares a directory with the set replaces it if its support is greater than J.
  // With J at 4 and a support of 6, D, J, T and X start over from this fragment; G is not reset,
  // it can only rise.
  if (e.disjointSupport >= support) return;
  e.disjoint.clear();
  e.disjointSupport = e.disjointTop = e.disjointRefs = 0;
  disjointTest();
  if (e.bestDisjoint < support && entries && top <= support) e.bestDisjoint = support;
}

// What the search itself saw of the start outweighs the ratings: a boot
// sector there, or sure votes over more records than a stray copy has. A
// small, young volume has few records and references, yet it is whole.
bool ConfirmedStart(const NtfsVolCandidate& v) {
  if (v.start < 0) return false;
  return v.bootSize > 0 || (!NtfsVolCalculated(v) && v.quality >= kSureVotes && v.filesCount > kStrayRecords);
}

// Sure votes for its start and every rating at its best, over more records
// than a format writes: a whole volume, however young, though its boot
// sectors are lost.
bool WholeVolume(const NtfsVolCandidate& v) {
  // The ratings are clamped to 1000 when a search volume is evaluated, so reaching kPerMille means
  // the best possible value.
  const auto best = [](int32_t permille) { return permille >= kPerMille; };
  return v.start >= 0 && v.quality >= kSureVotes && v.checkCount > 2 && v.filesCount > kSystemRecords &&
         best(v.startPermille) && best(v.startPermille2) && best(v.foundPermille) && best(v.refPermille) &&
         best(v.plainRefPermille);
}

// The page rule of a volume that is not small.
bool AdditionalPage(const NtfsVolCandidate& v, int32_t gate, const FsFragmentVolumeStats* summary) {
  const int64_t checks = v.checkCount, files = v.filesCount;
  if (checks <= 2 || files <= 32) return true;
  // Weak starts or weak references are enough here if the gate is below 500. PageOf passes 1000
  // for a volume of the search, so this rule can only catch calculated ones.
  if (((v.startPermille < 250 && v.startPermille2 < 250) || (v.refPermille < 100 && v.plainRefPermille < 100)) &&
      gate < 500)
    return true;
  // Here both starts and both reference ratings have to be low together, and 8192 or more files
  // exempt the volume.
  if (v.summaryPermille < 50 && files < 8192 && v.refPermille < 500 && v.plainRefPermille < 500 &&
      v.startPermille < 500 && v.startPermille2 < 500)
    return true;
  // Without a summary this last test is passed over and the volume stays on the main page.
  return summary && (summary->numberSpan <= 32 || summary->referenceRuns == 0);
}

}  // namespace

namespace {

int32_t PageOf(const NtfsScanState& s, const NtfsVolCandidate& v, const FsFragmentVolumeStats* summary,
               bool restartRunning, bool keep) {
  // Comes before every other test, so a confirmed or whole volume is on the main page even with
  // few files or while a calculation restarts.
  if (ConfirmedStart(v) || WholeVolume(v)) return 0;
  const int64_t checks = v.checkCount, files = v.filesCount;
  const int32_t gate = NtfsVolCalculated(v) ? v.analysisPermille : kPerMille;
  // Too little evidence: no more than one check, no files, or up to 16 checks with no start rating
  // or hardly any records found. While a calculation restarts, the search's own unconfirmed
  // volumes are put back here too.
  const bool small = checks <= 1 || files == 0 ||
                     (checks <= 16 && ((v.startPermille == 0 && v.startPermille2 == 0) ||
                                       (v.foundPermille <= 50 && files <= 256))) ||
                     (restartRunning && !NtfsVolCalculated(v));
  // With up to four volumes in the list even a weak one goes to the additional page; in a longer
  // list it goes to the rest page.
  if (small) return s.volumes.Count() <= kFewVolumes ? 1 : 2;
  // The last rules of AdditionalPage need the summary. Without it a calculated volume could move
  // to the main page by mistake, so -1 leaves the row where it is.
  if (keep && !summary && NtfsVolCalculated(v)) return -1;
  return AdditionalPage(v, gate, summary) ? 1 : 0;
}

}  // namespace

int32_t NtfsVolumePage(const NtfsScanState& s, const NtfsVolCandidate& v, const FsFragmentVolumeStats* summary,
                       bool restartRunning) {
  return PageOf(s, v, summary, restartRunning, true);
}

void NtfsPublishVolume(NtfsScanModule& m, int32_t n, const FsFragmentVolumeStats* summary) {
  NtfsScanState& s = *m.ntfsState;
  NtfsVolCandidate& v = s.volumes.vols[size_t(n)];
  // Cleared as the row is written; a later change has to set it again for the volume to count as
  // changed.
  v.dirty = false;
  const bool restart = m.calcJob.running && m.calcJob.restart;
  // A row that is not there yet has no page to keep.
  const int32_t page = PageOf(s, v, summary, restart, n < m.resultCount);
  // values.data points into this local array, so the values are good only until this function
  // returns.
  uint8_t extra[kNtfsResultDataBytes];
  StoreLe32(extra, v.clusterSize);
  StoreLe32(extra + 4, v.fileSize);
  StoreLe32(extra + 8, uint32_t(v.analysisIndex));
  ScanItemValues values;
  values.start = v.start;
  values.size = NtfsVolSize(v);
  values.checks = v.checkCount;
  values.files = v.filesCount;
  values.data = extra;
  values.dataLength = kNtfsResultDataBytes;
  values.quality = {v.foundPermille, v.refPermille, v.plainRefPermille, v.extraRefPermille};
  ScanModuleSetResultItem(m, n, values, page);
}

bool NtfsEvaluateVolume(NtfsScanState& s, int32_t n) {
  NtfsVolCandidate& v = s.volumes.vols[size_t(n)];
  // Set before the early returns, so that the loop in NtfsEvaluateVolumes does not come back to a
  // volume that has nothing to rate.
  v.evaluated = true;
  if (NtfsVolCalculated(v) || s.noPerVolume) return false;
  EvalSums e;
  if (v.start >= 0)
    for (const MftFragment& f : s.table.frags)
      if (f.first >= 0 && MftFragMatchesVolume(f, v, false)) GatherFragment(s, v, f, e);
  const bool old = s.version < kOldVersion;
  // The number of checks is the larger of two measures: distinct records whose references hit, and
  // the disjoint support. With 3 records and a support of 7 the volume gets 7 checks.
  int64_t a = int64_t(e.referenced.size());
  if (e.disjointSupport > a) {
    if (old && a == e.unflagged) e.unflagged = e.disjointSupport;
    a = e.disjointSupport;
  }
  e.start = std::max({e.start, a, e.disjointTop});
  if (e.bestDisjoint > e.bestStart) {
    if (old && e.start < e.bestDisjoint) e.start = e.bestDisjoint;
    e.bestStart = e.bestDisjoint;
  }
  // PerMille would give 1000 for a zero divisor, so an empty S is caught here and rates 0. Any B
  // at all rates at least 1, because PageOf treats a start rating of 0 as no evidence.
  int64_t startRating = e.start ? PerMille(e.bestStart, e.start) : 0;
  if (e.bestStart > 0) startRating = std::max<int64_t>(startRating, 1);
  const MftFragSummary sum = MftFragSummarize(s.table, v);
  const int64_t found = sum.acceptedRecords, expected = sum.recordEnd;
  const int64_t second = std::max<int64_t>(expected - sum.correctEnd, 0);
  int64_t foundRating = expected ? PerMille(found, expected) : 0;
  // Small gaps are forgiven if no records are expected past the correct end: 1900 found of 2000
  // rate 950, lie within 256 of the end and are raised to 1000.
  if (foundRating >= 945 && second == 0 && found + 256 > expected) foundRating = kPerMille;
  if (expected && foundRating == 0) foundRating = 1;
  if (e.disjointRefs > e.capacity) {
    if (old && e.capacity == e.plainCapacity) e.plainCapacity = e.disjointRefs;
    e.capacity = e.disjointRefs;
  }
  // Keeps the capacity at or above the checks, so the reference rating stays within 1000 and its
  // divisor is not zero.
  if (e.capacity < a) {
    if (old && e.capacity == e.plainCapacity) e.plainCapacity = a;
    e.capacity = a;
  }
  int64_t ref = a ? std::max<int64_t>(PerMille(a, e.capacity), 1) : 0;
  int64_t plain = e.unflagged ? std::max<int64_t>(PerMille(e.unflagged, e.plainCapacity), 1) : 0;
  int64_t extra = 0;
  // The rating of what the plain references do not explain. With a = 10, C = 20 and Q = 5 it is 5
  // of 15, or 333; if a does not exceed Q it stays 0.
  if (e.capacity <= e.plainCapacity || ref == plain)
    extra = ref;
  else if (a > e.plainCapacity)
    extra = std::max<int64_t>(PerMille(a - e.plainCapacity, e.capacity - e.plainCapacity), 1);
  if (foundRating == 0 && (ref || plain)) foundRating = 1;
  const int16_t st = Clamp1000(startRating);
  const int16_t r = Clamp1000(ref), p = Clamp1000(plain), x = Clamp1000(extra), fr = Clamp1000(foundRating);
  const int32_t files = int32_t(std::min<int64_t>(found, INT32_MAX)), checks = int32_t(std::min<int64_t>(a, INT32_MAX));
  // An unchanged rating leaves dirty and listChanged alone, so evaluating a volume again does not
  // by itself cause its row to be rewritten.
  if (v.checkCount == checks && v.startPermille == st && v.startPermille2 == st && v.refPermille == r &&
      v.plainRefPermille == p && v.extraRefPermille == x && v.foundPermille == fr && v.filesCount == files)
    return false;
  v.checkCount = checks;
  v.startPermille = v.startPermille2 = st;
  v.refPermille = r;
  v.plainRefPermille = p;
  v.extraRefPermille = x;
  v.foundPermille = fr;
  v.filesCount = files;
  v.dirty = true;
  s.listChanged = true;
  return true;
}

void NtfsEvaluateVolumes(NtfsScanModule& m, bool complete) {
  NtfsScanState& s = *m.ntfsState;
  const int32_t before = s.volumes.Count();
  const bool wasChanged = s.listChanged;
  // The flag is set aside so that the test below sees just what NtfsScanProcessVolumes changed;
  // the earlier value is joined in again afterwards.
  s.listChanged = false;
  NtfsScanProcessVolumes(s, complete);
  if (s.listChanged || s.volumes.Count() != before) s.evaluationPending = true;
  s.listChanged = s.listChanged || wasChanged;
  // A volume the search changed is rated anew.
  for (NtfsVolCandidate& v : s.volumes.vols)
    if (v.dirty && !NtfsVolCalculated(v)) v.evaluated = false;
  if (s.evaluationPending && !s.noPerVolume && !s.modeC) {
    // Cleared first and set again after one volume if the call is not complete. The next call then
    // goes on with the next volume, and the call that finds none left leaves the flag off.
    s.evaluationPending = false;
    const int32_t count = s.volumes.Count();
    for (int32_t n = 0; n < count; ++n) {
      if (s.volumes.vols[size_t(n)].evaluated) continue;
      NtfsEvaluateVolume(s, n);
      if (!complete) {
        s.evaluationPending = true;
        break;
      }
    }
  }
  // Runs on every call, also when no volume was evaluated.
  m.CalculateResults();
}

int64_t NtfsScanModule::ItemField(const ScanTable& table, int32_t entry, int32_t code) {
  if (!ntfsState || entry < 0) return ScanModuleBase::ItemField(table, entry, code);
  const NtfsScanState& s = *ntfsState;
  const int32_t fragments = s.table.Count();
  if (entry >= fragments) {
    // Entries number the fragments first and the pseudo fragments after them. With 10 fragments,
    // entry 12 is pseudo fragment 2, and its entry field reads -3, which keeps it apart from real
    // entries.
    const int64_t k = int64_t(entry) - fragments;
    if (k >= int64_t(s.table.pseudo.size())) return ScanModuleBase::ItemField(table, entry, code);
    const MftPseudoFragment& p = s.table.pseudo[size_t(k)];
    switch (code) {
      case kItemFieldEntry: return -1 - k;
      case kItemFieldSize: return int64_t(p.count) * p.fileSize;
      case kItemFieldRecordSize: return p.fileSize;
      default: return ScanModuleBase::ItemField(table, entry, code);
    }
  }
  const MftFragment& f = s.table.frags[size_t(entry)];
  switch (code) {
    // A negative first record means the number is unknown, so there is no end to report.
    case kItemFieldEndRecord: return f.first >= 0 ? int64_t(f.first) + f.count : 0;
    case kItemFieldSecondPosition: return 0;
    case kItemFieldReferences: return int64_t(f.dirRefs.size());
    case kItemFieldSize: return int64_t(f.fileSize) * f.count;
    case kItemFieldRecordSize: return f.fileSize;
    default: return ScanModuleBase::ItemField(table, entry, code);
  }
}

int32_t NtfsScanModule::FragmentCellText(const ScanTable& table, int32_t entry, int32_t column,
                                         const FsFragmentRow* row, int32_t mode, int32_t subIndex, char16_t* buffer,
                                         int32_t capacity) {
  // Pseudo fragments lie past Count() and are left to the base class, as are the other columns.
  if (column != kColumnLength || !ntfsState || entry < 0 || entry >= ntfsState->table.Count())
    return ScanModuleBase::FragmentCellText(table, entry, column, row, mode, subIndex, buffer, capacity);
  CellWriter out(buffer, capacity);
  ArgRecord args;
  args.i32(ntfsState->table.frags[size_t(entry)].count);
  out.Add("%l", args);
  return out.Length();
}

bool NtfsScanModule::FoundRuns(int64_t start, uint32_t clusterSize, uint32_t recordSize,
                               std::vector<NtfsFoundRun>& out) const {
  out.clear();
  if (!ntfsState) return false;
  // Fragments the user loaded for the volume are its own: the checked ones.
  if (const MftFragTable* own = OwnFragmentsFor(start, clusterSize, recordSize)) {
    for (const MftFragment& f : own->frags)
      if (f.checked && f.count > 0 && f.fileSize == recordSize) out.push_back({f.position, f.first, f.count});
    std::sort(out.begin(), out.end(),
              [](const NtfsFoundRun& a, const NtfsFoundRun& b) { return a.position < b.position; });
    return true;
  }
  return NtfsStateFoundRuns(*ntfsState, start, clusterSize, recordSize, out);
}

bool NtfsStateFoundRuns(const NtfsScanState& s, int64_t start, uint32_t clusterSize, uint32_t recordSize,
                        std::vector<NtfsFoundRun>& out) {
  out.clear();
  const NtfsVolCandidate* volume = nullptr;
  // Start, cluster size and record size all have to agree; if several volumes do, the last one is
  // used. Without a match the list stays empty.
  for (const NtfsVolCandidate& v : s.volumes.vols)
    if (v.start == start && v.clusterSize == clusterSize && v.fileSize == recordSize) volume = &v;
  if (!volume) return false;
  // The fragments that belong to it as its row counts them.
  for (const MftFragment& f : s.table.frags) {
    int32_t votes = 0;
    if (f.count > 0 && (MftFragClassify(volume, f, votes) & (kNtfsFragCorrect | kNtfsFragUnknown)))
      out.push_back({f.position, f.first, f.count});
  }
  std::sort(out.begin(), out.end(),
            [](const NtfsFoundRun& a, const NtfsFoundRun& b) { return a.position < b.position; });
  return true;
}

}  // namespace zova
