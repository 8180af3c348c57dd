/*
 * Classifies the fragments of a table against one volume candidate, updating their checked and
 * disabled flags and filling whichever outputs the caller asked for: an ordered list, the Correct
 * fragments and a summary. The main pass goes in table order and gathers the other starts of
 * Correct fragments; a second pass then takes in the Extraneous fragments that waited because they
 * might share one. The public classify functions mostly fill in an argument struct for this one
 * engine. Around it stand the list sorts, the step from summary to status line numbers, and the
 * unchecking of fragments whose record numbers overlap, where list order decides who keeps the
 * mark.
 */
#include "fs/ntfs/scan/ntfs_mft_classify.h"

#include <algorithm>

#include "fs/ntfs/scan/ntfs_scan_settings.h"

namespace zova {

namespace {

// Used to turn cluster counts into bytes when there is no candidate or its cluster size is zero.
constexpr uint32_t kDefaultClusterForSize = 4096;
// Small is taken out for the classification because MftFragStatsOf adds the pseudo fragments
// itself, from the full mask.
constexpr uint32_t kStatusMaskNoSmall = ~kNtfsFragSmall;

// What the orders by start candidate compare of one listed item, taken
// once so that sorting a million of them does not chase the fragments.
struct SortItem {
  int64_t start = -1;  // key of row 0 of the start table
  int32_t first = -1;
  int32_t count = 0;
  int32_t votes = 0;  // of row 0
  int32_t references = 0;
  int32_t ref = 0;
};

// A pseudo fragment brings just its record count; its start and number stay -1, which sorts it
// behind items that have them.
SortItem ItemOf(const MftFragTable& t, int32_t ref) {
  SortItem it;
  it.ref = ref;
  if (ref < 0) {
    it.count = t.pseudo[size_t(PseudoIndex(ref))].count;
    return it;
  }
  const MftFragment& f = t.frags[size_t(ref)];
  it.first = f.first;
  it.count = f.count;
  it.references = int32_t(f.dirRefs.size());
  if (f.start0.count > 0) {
    it.start = f.start0.key;
    it.votes = f.start0.votes;
  }
  return it;
}

// -1 a before b, 1 after, 0 equal.
int Compare(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Known numbers come before unknown ones, then lower numbers, then longer fragments: 5 with 10
// records, 5 with 3, 7, unknown.
int ByNumber(const SortItem& a, const SortItem& b) {
  const bool ka = a.first >= 0, kb = b.first >= 0;
  if (ka != kb) return ka ? -1 : 1;
  if (int c = Compare(a.first, b.first)) return c;
  return Compare(b.count, a.count);
}

// Items with a start come before those without. By quality, 6 votes at 0x300000 go ahead of 3
// votes at 0x100000; by position the order is the reverse. Items without a start are ranked by
// references under quality alone, and remaining ties go to ByNumber.
int ByVolumeStart(const SortItem& a, const SortItem& b, bool quality) {
  const bool ka = a.start != -1, kb = b.start != -1;
  if (ka != kb) return ka ? -1 : 1;
  if (ka) {
    if (quality)
      if (int c = Compare(b.votes, a.votes)) return c;
    if (int c = Compare(a.start, b.start)) return c;
  } else if (quality) {
    if (int c = Compare(b.references, a.references)) return c;
  }
  return ByNumber(a, b);
}

// The orders by start candidate (7, 8), which one key cannot decide.
int CompareItems(const SortItem& a, const SortItem& b, int32_t sortType) {
  return ByVolumeStart(a, b, sortType == kFragSortQuality);
}

// One past the last record number. A fragment of unknown number counts as if it began at 0, so its
// end is its record count.
int64_t NumberEnd(const MftFragment& f) { return f.first >= 0 ? int64_t(f.first) + f.count : f.count; }

// The flag is raised but not lowered here, so one variable can gather the result of many calls.
void SetChecked(MftFragment& f, bool on, bool& changed) {
  if (f.checked == on) return;
  f.checked = on;
  changed = true;
}

}  // namespace

bool MftFragSortTypeKnown(int32_t t) {
  return t == kFragSortTable || t == kFragSortNumber || t == kFragSortLength || t == kFragSortPosition ||
         t == kFragSortVolumePosition || t == kFragSortQuality;
}

FragIndexList FragIndexListAlloc(const MftFragTable& table) {
  FragIndexList list;
  list.refs.reserve(size_t(table.Count()) + table.pseudo.size());
  return list;
}

namespace {

constexpr uint64_t kTopBit = uint64_t(1) << 63;
constexpr uint32_t kCountBits = 32;

// The orders that one 64-bit key decides (ties by list place): file
// number, length, disk position and table order.
bool HasFlatKey(int32_t sortType) {
  // An unknown sort type counts as flat too, and the default branch of FlatKey then orders it by
  // file number.
  return sortType == kFragSortNumber || sortType == kFragSortLength || sortType == kFragSortPosition ||
         sortType == kFragSortTable || !MftFragSortTypeKnown(sortType);
}

uint64_t FlatKey(const MftFragTable& t, int32_t ref, int32_t sortType) {
  int64_t position = 0;
  int32_t first = -1, count = 0;
  if (ref < 0) {
    const MftPseudoFragment& p = t.pseudo[size_t(PseudoIndex(ref))];
    position = p.position;
    count = p.count;
  } else {
    const MftFragment& f = t.frags[size_t(ref)];
    position = f.position;
    first = f.first;
    count = f.count;
  }
  // Kept as a separate bit above the number, so that unknown numbers sort last instead of mixing
  // with record 0.
  const uint64_t unknown = first < 0 ? 1 : 0;
  const uint64_t number = first < 0 ? 0 : uint64_t(first);
  // Subtracting turns a larger count into a smaller key: 64 records give 0xFFFFFFBF, 2 records
  // 0xFFFFFFFD. A negative count is taken as 0.
  const uint64_t fewer = uint64_t(UINT32_MAX - uint32_t(std::max(count, 0)));  // more records first
  switch (sortType) {
    // Bit 32 lies above any fragment index, so pseudo fragments follow all fragments, in their own
    // table order.
    case kFragSortTable: return ref < 0 ? (uint64_t(1) << kCountBits) | uint32_t(PseudoIndex(ref)) : uint64_t(ref);
    // A known number is a non-negative int32_t and needs 31 bits, which leaves bit 31 free for the
    // unknown flag.
    case kFragSortLength: return fewer << kCountBits | unknown << 31 | number;
    // Flipping the sign bit makes unsigned comparison follow signed order: -1 becomes 0x7FFF...
    // and 0 becomes 0x8000..., just above it.
    case kFragSortPosition: return uint64_t(position) ^ kTopBit;
    // Number 16 with 64 records gives 0x00000010FFFFFFBF: the number decides, and the inverted
    // count breaks ties.
    default: return unknown << 63 | number << kCountBits | fewer;
  }
}

struct FlatItem {
  uint64_t key;
  int32_t ref;
};

// Stable: items of equal keys keep their order. Byte places where every
// key agrees are passed over.
void RadixSort(std::vector<FlatItem>& items) {
  constexpr int kBytes = 8;
  constexpr size_t kBuckets = 256;
  uint64_t all = ~uint64_t(0), any = 0;
  for (const FlatItem& it : items) {
    all &= it.key;
    any |= it.key;
  }
  // A bit is set where at least two keys differ: it is then missing from the AND but present in
  // the OR.
  const uint64_t varying = all ^ any;
  std::vector<FlatItem> other(items.size());
  for (int b = 0; b < kBytes; ++b) {
    const int shift = 8 * b;
    if (((varying >> shift) & 0xFF) == 0) continue;
    size_t counts[kBuckets] = {};
    for (const FlatItem& it : items) ++counts[(it.key >> shift) & 0xFF];
    size_t at = 0;
    // Turns the counts into the first output place of each bucket: counts 3, 0, 2 become 0, 3, 3.
    for (size_t& c : counts) {
      const size_t n = c;
      c = at;
      at += n;
    }
    for (const FlatItem& it : items) other[counts[(it.key >> shift) & 0xFF]++] = it;
    // Swapping after each round leaves the latest order in items, however many byte places were
    // skipped.
    items.swap(other);
  }
}

}  // namespace

void FragIndexListSort(const MftFragTable& table, FragIndexList& list, int32_t sortType) {
  if (HasFlatKey(sortType)) {
    std::vector<FlatItem> flat;
    flat.reserve(list.refs.size());
    for (const int32_t r : list.refs) flat.push_back(FlatItem{FlatKey(table, r, sortType), r});
    const auto less = [](const FlatItem& a, const FlatItem& b) { return a.key < b.key; };
    // A list already in order, ties included, is left as it is, which saves the second buffer and
    // the byte rounds.
    if (!std::is_sorted(flat.begin(), flat.end(), less)) RadixSort(flat);
    for (size_t i = 0; i < flat.size(); ++i) list.refs[i] = flat[i].ref;
    return;
  }
  std::vector<SortItem> items;
  items.reserve(list.refs.size());
  for (const int32_t r : list.refs) items.push_back(ItemOf(table, r));
  // The comparison must be a strict one, below zero and not equal, and the stable sort keeps ties
  // in list order.
  std::stable_sort(items.begin(), items.end(),
                   [sortType](const SortItem& a, const SortItem& b) { return CompareItems(a, b, sortType) < 0; });
  for (size_t i = 0; i < items.size(); ++i) list.refs[i] = items[i].ref;
}

// Rounded up to whole bytes, 9 fragments taking 2. The vector has at least one byte, so Classifier
// can read an empty own_ as no bitmap in use.
std::vector<uint8_t> ScanBitmapAlloc(const MftFragTable& table) {
  return std::vector<uint8_t>(std::max<size_t>(1, (size_t(table.Count()) + 7) / 8), 0);
}

bool StartVoteCollectOthers(std::unique_ptr<StartVoteTable>& collect, const MftFragment& f, bool onlyNew,
                            int64_t candidateStart) {
  if (!f.starts || !MftFragHasSureStart(f)) return false;
  // A single row for the candidate (the common Correct fragment) adds no
  // other start, and its table need not be read.
  if (f.start0.count == 1 && f.start0.key == candidateStart) return false;
  bool reached = false;
  for (int32_t r = 0;; ++r) {
    const int64_t key = StartVoteKeyAt(f.starts.get(), r);
    if (key == -1) break;
    if (key == candidateStart) continue;
    // Made when the first other start turns up, so a null table tells the caller that none was
    // met.
    if (!collect) collect = StartVoteTableCreate(NtfsScanSettingsInForce().maxNtfsProcStarts);
    int32_t row = -1;
    const int32_t before = StartVoteFind(collect.get(), row, key);
    // With onlyNew, a key that already has 2 votes gets no more from this fragment.
    if (onlyNew && before >= 2) continue;
    StartVoteAdd(collect.get(), -1, f.starts->rows[size_t(r)].votes, 0, 0, key);
    // True just for the step across the threshold; a key that stood at 2 or more before does not
    // count as reached.
    if (before < 2 && StartVoteFind(collect.get(), row, key) >= 2) reached = true;
  }
  return reached;
}

namespace {

// Holds one run's state and keeps references to the table, the arguments and the filter, so these
// must outlive it.
class Classifier {
 public:
  Classifier(MftFragTable& t, const MftFragClassifyArgs& a)
      : t_(t), a_(a), flt_(*a.filter), c_(a.candidate),
        clusterSize_(c_ && c_->clusterSize ? c_->clusterSize : kDefaultClusterForSize) {}

  bool Run() {
    // The outputs are emptied before the early return, so an empty table does not leave a former
    // result in them.
    if (a_.list) a_.list->refs.clear();
    if (a_.correct) a_.correct->refs.clear();
    if (a_.summary) *a_.summary = MftFragSummary{};
    if (t_.frags.empty() && t_.pseudo.empty()) return false;
    // A summary alone does not start the Related pass; it takes a list or a change of marks. With
    // a bitmap or markedOnly the caller has already chosen the fragments.
    const bool related = (flt_.statusMask & kNtfsFragRelated) && c_ && !a_.bitmap && !a_.markedOnly &&
                         (a_.unmark || a_.mark || a_.list);
    // With a Related pass to come, a fragment not accepted now may still be accepted later. Its
    // unmarking is put off: accepted fragments are noted in this bitmap and the rest unchecked at
    // the end, so a Related fragment keeps its mark and no false change is reported.
    if (related && a_.unmark && !t_.frags.empty()) own_ = ScanBitmapAlloc(t_);
    for (int32_t i = 0; i < t_.Count(); ++i) Pass(i, related);
    if (collect_ && collect_->count > 0) RelatedPass();
    waiting_.clear();
    collect_.reset();
    if (!own_.empty())
      for (int32_t i = 0; i < t_.Count(); ++i)
        if (!ScanBitmapGet(own_, i)) SetChecked(t_.frags[size_t(i)], false, changed_);
    // With a candidate, pseudo fragments of another record size stay out of the list.
    if (a_.list && (flt_.statusMask & kNtfsFragSmall))
      for (size_t k = 0; k < t_.pseudo.size(); ++k)
        if (!c_ || t_.pseudo[k].fileSize == c_->fileSize) a_.list->refs.push_back(PseudoRef(int32_t(k)));
    // Sorting waits until here because the Related pass and the pseudo fragments append behind the
    // table-order entries.
    if (a_.list) FragIndexListSort(t_, *a_.list, flt_.sortType);
    if (a_.list && a_.correct && flt_.sortType == kFragSortNumber) SortedCorrect();
    return changed_;
  }

 private:

  // A bitmap takes precedence: the checked marks are not asked when one is given.
  bool Selected(int32_t i) const {
    if (a_.bitmap) return ScanBitmapGet(*a_.bitmap, i);
    return !a_.markedOnly || t_.frags[size_t(i)].checked;
  }

  void Pass(int32_t i, bool related) {
    MftFragment& f = t_.frags[size_t(i)];
    // Read before the marks are changed below, since with markedOnly the selection depends on this
    // fragment's own mark.
    const bool selected = Selected(i);
    int32_t votes = 0;
    uint32_t status = kNtfsFragUnknown;
    // When the caller chose the fragments and neither the summary nor onlyCorrect needs a status,
    // classification is skipped. The status then stays Unknown, and a selected fragment has its
    // disabled flag cleared below.
    if (!((a_.bitmap || a_.markedOnly) && !a_.summary && !flt_.onlyCorrect)) status = MftFragClassify(c_, f, votes);
    bool accepted = false;
    if (selected && status == kNtfsFragDisabled) {
      f.disabled = true;
      SetChecked(f, false, changed_);
    } else if (selected) {
      f.disabled = false;
      if (related && status == kNtfsFragCorrect && f.starts) StartVoteCollectOthers(collect_, f, false, c_->start);
      // Fragments chosen by bitmap or mark are accepted without asking the status mask or the
      // filter, unless they are Disabled.
      accepted = a_.bitmap || a_.markedOnly || ((status & flt_.statusMask) && MftFragPassesFilter(f, flt_));
    }
    if (!accepted) {
      if (a_.unmark && own_.empty()) SetChecked(f, false, changed_);
      // Correct fragments further on may still add starts, so an Extraneous one cannot be judged
      // yet and has to wait for the whole pass.
      if (related && selected && status == kNtfsFragExtraneous && MftFragPassesFilter(f, flt_)) Wait(i, f);
      return;
    }
    if (a_.mark) SetChecked(f, true, changed_);
    if (!own_.empty() && a_.unmark) ScanBitmapSet(own_, i);
    // Without a candidate nothing can be matched to a volume start, and Extraneous fragments take
    // the place of Correct ones.
    const bool correct = status == kNtfsFragCorrect || (!c_ && (status & kNtfsFragExtraneous));
    // onlyCorrect narrows the list, but not the marks or the summary.
    if (a_.list && (!flt_.onlyCorrect || correct)) a_.list->refs.push_back(i);
    if (a_.correct && correct) a_.correct->refs.push_back(i);
    if (a_.summary) Accumulate(f, votes, correct);
  }

  void Accumulate(const MftFragment& f, int32_t votes, bool correct) {
    MftFragSummary& s = *a_.summary;
    // maxClus is the highest cluster, so one is added to get the end in bytes: cluster 99 at 4096
    // bytes reaches 409600.
    const int64_t reach = (f.maxClus + 1) * int64_t(clusterSize_);
    s.votes += votes;
    if (votes) s.size = std::max(s.size, reach);
    AccumulateReach(f, reach);
    if (correct) {
      s.correctEnd = std::max(s.correctEnd, NumberEnd(f));
      ++s.correctCount;
    }
    if (votes > 0) {
      s.positiveVotes += votes;
      // Takes the larger of votes and references: 6 votes with 9 references add 9, while
      // positiveVotes grows by 6.
      s.weightedVotes += std::max<int64_t>(votes, int64_t(f.dirRefs.size()));
    }
  }

  // What a Related fragment adds too.
  void AccumulateReach(const MftFragment& f, int64_t reach) {
    MftFragSummary& s = *a_.summary;
    s.clusterEnd = std::max(s.clusterEnd, reach);
    s.recordEnd = std::max({s.recordEnd, int64_t(f.maxMftNums), NumberEnd(f)});
    ++s.acceptedCount;
    s.acceptedRecords += f.count;
  }

  // The Correct fragments in the list's order, which is the one the
  // status line wants: their sort is done already.
  void SortedCorrect() {
    // The list holds each Correct fragment whatever onlyCorrect says, so filtering it through this
    // bitmap loses none of them.
    std::vector<uint8_t> correct = ScanBitmapAlloc(t_);
    for (const int32_t r : a_.correct->refs) ScanBitmapSet(correct, r);
    a_.correct->refs.clear();
    for (const int32_t r : a_.list->refs)
      if (r >= 0 && ScanBitmapGet(correct, r)) a_.correct->refs.push_back(r);
  }

  // An Extraneous fragment the status pass did not take: its start keys
  // wait for the collecting table, kept here while its rows are at hand.
  void Wait(int32_t i, const MftFragment& f) {
    // The cached row 0 is enough for a single start, which must have 2 votes to count. With more
    // rows, the key of each is put down.
    if (f.start0.count == 1) {
      if (f.start0.votes >= 2) waiting_.push_back(Waiting{i, f.start0.key});
      return;
    }
    for (int32_t r = 0;; ++r) {
      const int64_t key = StartVoteKeyAt(f.starts.get(), r);
      if (key == -1) break;
      waiting_.push_back(Waiting{i, key});
    }
  }

  // Takes the waiting fragments that have at least one key in the collecting table. They add to
  // the summary's reach and record counts, but not to its votes or its Correct numbers.
  void RelatedPass() {
    int32_t taken = -1;
    for (const Waiting& w : waiting_) {
      // Keys of one fragment stand next to each other, so remembering the last one taken is enough
      // to keep it from being listed and counted twice.
      if (w.index == taken) continue;
      int32_t row = -1;
      if (StartVoteFind(collect_.get(), row, w.key) <= 0) continue;
      taken = w.index;
      MftFragment& f = t_.frags[size_t(w.index)];
      if (a_.mark) SetChecked(f, true, changed_);
      if (!own_.empty() && a_.unmark) ScanBitmapSet(own_, w.index);
      if (a_.list && !flt_.onlyCorrect) a_.list->refs.push_back(w.index);
      if (a_.summary) AccumulateReach(f, (f.maxClus + 1) * int64_t(clusterSize_));
    }
  }

  struct Waiting {
    int32_t index;
    int64_t key;
  };

  MftFragTable& t_;
  const MftFragClassifyArgs& a_;
  const MftFragFilter& flt_;
  const NtfsVolCandidate* c_;
  // Initialised from c_, which therefore has to stay declared above it.
  const uint32_t clusterSize_;
  std::vector<uint8_t> own_;     // the private bitmap of the accepted fragments
  std::vector<Waiting> waiting_;  // in fragment order
  std::unique_ptr<StartVoteTable> collect_;
  bool changed_ = false;
};

}  // namespace

bool MftFragClassifyAll(MftFragTable& table, const MftFragClassifyArgs& args) {
  // Tested before the Classifier is built, because its constructor already dereferences the
  // filter.
  if (!args.filter) return false;
  return Classifier(table, args).Run();
}

bool MftFragClassifyMarks(MftFragTable& table, FragIndexList* list, MftFragSummary* summary,
                          const MftFragFilter& filter, const NtfsVolCandidate* candidate, bool markedOnly,
                          const std::vector<uint8_t>* bitmap) {
  MftFragClassifyArgs a;
  a.list = list;
  a.summary = summary;
  a.filter = &filter;
  a.candidate = candidate;
  a.unmark = true;
  a.markedOnly = markedOnly;
  a.bitmap = bitmap;
  return MftFragClassifyAll(table, a);
}

bool MftFragClassifyRange(MftFragTable& table, const NtfsVolCandidate* candidate, bool mark, uint32_t mask) {
  MftFragFilter filter;
  filter.statusMask = mask;
  MftFragClassifyArgs a;
  a.filter = &filter;
  a.candidate = candidate;
  // Without mark both flags are off and there is no list, so the Related pass does not run either.
  a.unmark = a.mark = mark;
  return MftFragClassifyAll(table, a);
}

FragIndexList MftFragCountFor(int32_t sortType, MftFragTable& table) {
  FragIndexList list = FragIndexListAlloc(table);
  MftFragFilter filter;
  filter.statusMask = kFragDefaultMask;
  filter.sortType = sortType;
  MftFragClassifyArgs a;
  a.list = &list;
  a.filter = &filter;
  // With neither a summary nor onlyCorrect, these fragments are not classified, and their marks
  // stay as they are.
  a.markedOnly = true;
  MftFragClassifyAll(table, a);
  return list;
}

// The table is not const because classifying refreshes the disabled flags and unchecks Disabled
// fragments.
MftFragStats MftFragStatsFor(MftFragTable& table, uint32_t mask, const NtfsVolCandidate* candidate, bool markedOnly) {
  MftFragFilter filter;
  filter.statusMask = mask & kStatusMaskNoSmall;
  FragIndexList correct = FragIndexListAlloc(table);
  MftFragSummary sum;
  MftFragClassifyArgs a;
  a.correct = &correct;
  a.summary = &sum;
  a.filter = &filter;
  a.candidate = candidate;
  a.markedOnly = markedOnly;
  // The Related pass counts in the summary; it runs for a list.
  FragIndexList unused;
  if (candidate && (mask & kNtfsFragRelated) && !markedOnly) a.list = &unused;
  MftFragClassifyAll(table, a);
  return MftFragStatsOf(table, sum, correct, mask);
}

MftFragStats MftFragStatsOf(const MftFragTable& table, const MftFragSummary& sum, FragIndexList& correct,
                            uint32_t mask) {
  // The coverage below measures gaps in list order, so the fragments must go by rising number
  // first.
  FragIndexListSort(table, correct, kFragSortNumber);
  // Sums are kept in 64 bits and limited to the int32_t range here, instead of wrapping in the
  // status line.
  const auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  MftFragStats st;
  int64_t gaps = 0;
  st.covered = clamp(FragIndexListCoverage(table, correct, gaps));
  st.gaps = clamp(gaps);
  st.correctEnd = clamp(sum.correctEnd);
  st.correctCount = sum.correctCount;
  st.acceptedCount = clamp(sum.acceptedCount + ((mask & kNtfsFragSmall) ? int64_t(table.pseudo.size()) : 0));
  st.acceptedRecords = clamp(sum.acceptedRecords);
  st.positiveVotes = clamp(sum.positiveVotes);
  st.weightedVotes = clamp(sum.weightedVotes);
  return st;
}

// Keeps the furthest end reached and adds up the jumps beyond it. Records 0-3, 2-5 and 10-11 give
// end 12 and gaps 4, so 8 are covered. Numbers before the first fragment count as a gap, since the
// end begins at 0.
int64_t FragIndexListCoverage(const MftFragTable& table, const FragIndexList& list, int64_t& gaps) {
  int64_t end = 0;
  gaps = 0;
  for (const int32_t r : list.refs) {
    if (r < 0) continue;
    const MftFragment& f = table.frags[size_t(r)];
    if (f.first < 0) continue;
    if (f.first > end) gaps += f.first - end;
    end = std::max(end, NumberEnd(f));
  }
  return end - gaps;
}

namespace {

// Half-open: end is one past the last number held.
struct NumberRange {
  int64_t start = 0, end = 0;
};

// mode 0 unchecks any overlap, mode 1 only a range held whole.
bool UnmarkOverlaps(const FragIndexList& list, MftFragTable& table, bool checkedOnly, bool anyOverlap) {
  std::vector<NumberRange> ranges;  // disjoint, not touching, by start
  bool changed = false;
  for (const int32_t r : list.refs) {
    if (r < 0 || r >= table.Count()) continue;
    MftFragment& f = table.frags[size_t(r)];
    if (checkedOnly && !f.checked) continue;
    // Without a number it cannot be compared with the others, so it loses its mark and adds no
    // range.
    if (f.first < 0) {
      SetChecked(f, false, changed);
      continue;
    }
    // Widened to 64 bits so that adding the count cannot overflow.
    const int64_t first = f.first, end = first + f.count;
    // Equal starts: the longer range first.
    auto at = std::lower_bound(ranges.begin(), ranges.end(), NumberRange{first, end}, [](const NumberRange& a,
                                                                                      const NumberRange& b) {
      return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    if (anyOverlap && at != ranges.end() && at->start < end) {
      SetChecked(f, false, changed);
      continue;
    }
    // As the ranges neither overlap nor touch, the one just before is the only earlier range that
    // can reach this fragment.
    if (at != ranges.begin() && std::prev(at)->end >= first) {
      auto prev = std::prev(at);
      if (anyOverlap ? first < prev->end : prev->end >= end) {
        SetChecked(f, false, changed);
        continue;
      }
      prev->end = std::max(prev->end, end);
      at = prev;
    } else {
      at = ranges.insert(at, NumberRange{first, end});
    }
    auto next = std::next(at);
    auto swallowed = next;
    // The grown range may now reach later ones, which are folded in to keep the ranges apart. With
    // 0-4 and 8-12 held (ends excluded), a fragment 4-8 first extends the former to 0-8 and then
    // swallows the latter, leaving 0-12.
    while (swallowed != ranges.end() && swallowed->start <= at->end) {
      at->end = std::max(at->end, swallowed->end);
      ++swallowed;
    }
    ranges.erase(next, swallowed);
  }
  return changed;
}

}  // namespace

bool MftFragUnmarkIntersections(const FragIndexList& list, MftFragTable& table, bool checkedOnly) {
  return UnmarkOverlaps(list, table, checkedOnly, true);
}

bool MftFragUnmarkDuplicates(const FragIndexList& list, MftFragTable& table, bool checkedOnly) {
  return UnmarkOverlaps(list, table, checkedOnly, false);
}

namespace {

constexpr int32_t kExpertColumnsBefore = 1;  // "#"
constexpr int32_t kExpertColumnsAfterPosition = 3;
constexpr int32_t kPositionColumn = 2;       // of the plain list

}  // namespace

// In expert mode sort type 2 is column 3, but 3 is column 7, behind the three extra columns. Table
// order, being negative, belongs to "#" at column 0.
int32_t MftFragColumnFromSort(int32_t t, bool expert) {
  if (!expert) return t;
  if (t < 0) return 0;
  return t <= kPositionColumn ? t + kExpertColumnsBefore : t + kExpertColumnsBefore + kExpertColumnsAfterPosition;
}

// The way back from MftFragColumnFromSort. Expert columns 4 to 6 have no sort type of their own
// and sort by disk position; column 7 gives 7 - 1 - 3 = 3.
int32_t MftFragSortFromColumn(int32_t c, bool expert) {
  if (!expert) return c;
  if (c <= 0) return kFragSortTable;
  const int32_t plain = c - kExpertColumnsBefore;
  if (plain <= kPositionColumn) return plain;
  if (plain <= kPositionColumn + kExpertColumnsAfterPosition) return kPositionColumn;
  return plain - kExpertColumnsAfterPosition;
}

}  // namespace zova
