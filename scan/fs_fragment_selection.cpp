#include "scan/fs_fragment_selection.h"

#include <algorithm>
#include <cstring>

#include "base/path_shorten.h"
#include "partition/fs_facts.h"
#include "scan/fs_fragment_candidates.h"
#include "scan/scan_module.h"
#include "scan/scan_table.h"

namespace zova {
namespace {

constexpr uint16_t kNoNumberHigh = 0xFFFF;
constexpr uint16_t kOwnClassFlag = 0x800;  // not a class: a record flag of the flat-list scanners
constexpr uint32_t kBestInVolume = kMemberBest | kMemberInVolume;
constexpr uint32_t kFlatProbeClasses = 0x20E;
constexpr int32_t kTitleShortened = 239;
constexpr char16_t kTitleSeparator[] = u" - ";

bool HasItemWord(const ScanTable& t, int32_t r) { return r >= 0 && r < t.itemCount; }

int32_t GroupOfRecord(const ScanTable& t, int32_t r) {
  if (!HasItemWord(t, r)) return -1;
  const uint32_t g = t.itemWords[r] & kScanItemGroupMask;
  return g == kScanNoGroup || int32_t(g) >= t.groupCount ? -1 : int32_t(g);
}

// Clears the mark of a record with an item word; the marked count follows.
void Unmark(ScanTable& t, int32_t r) {
  if (!HasItemWord(t, r) || !(t.itemWords[r] & kScanItemMarked)) return;
  t.itemWords[r] &= ~kScanItemMarked;
  t.markedCount = std::max(0, t.markedCount - 1);
}

int32_t GroupRecord(const ScanGroup& g, int32_t k) {
  if (k == 0) return g.firstRecord;
  return k < g.recordCount && g.furtherRecords ? g.furtherRecords[k - 1] : -1;
}

bool NumberKnown(const ScanRecord& r) { return r.numberHigh != kNoNumberHigh; }
int64_t NumberOf(const ScanRecord& r) { return (int64_t(r.numberHigh) << 32) | r.numberLow; }

bool Foreign(uint32_t wanted, uint32_t value) { return wanted != 0 && value != 0 && value != wanted; }

// What a row stands for.
struct Resolved {
  int32_t record = -1;
  int32_t group = -1;
  int32_t sub = -1;
  const FsFragmentAlternative* alternative = nullptr;
};

Resolved Resolve(const ScanTable& t, const ScanCandidate* c, const FsFragmentListRow& row) {
  Resolved r;
  if (row.subIndex == kFsRowRecord) {
    r.record = row.reference;
    return r;
  }
  if (row.reference >= 0) {
    if (!c || row.reference >= c->memberCount) return r;
    r.group = c->memberGroups[row.reference];
    if (r.group < 0 || r.group >= t.groupCount) return Resolved{};
    const ScanAlternativeList& alts = t.groups[r.group].alternatives;
    const int32_t j = int32_t(c->memberWords[row.reference] & kMemberAlternativeMask);
    if (j < alts.count) r.alternative = &alts.items[j];
  } else {
    r.group = ~row.reference;
    if (r.group >= t.groupCount) return Resolved{};
    const ScanAlternativeList& alts = t.groups[r.group].alternatives;
    if (alts.count > 0) r.alternative = &alts.items[0];
  }
  r.sub = row.subIndex;
  r.record = GroupRecord(t.groups[r.group], row.subIndex);
  return r;
}

// The row builder of one collection.
class Collector {
 public:
  Collector(const FsFragmentCollect& k, std::vector<FsFragmentListRow>& rows)
      : k_(k), t_(*k.table), c_(*k.criteria), rows_(rows) {}

  void Run() {
    rows_.clear();
    if (k_.presence) k_.presence[0] = k_.presence[1] = 0;
    reset_ = k_.resetMarks || !t_.marksInitialised;
    unmark_ = k_.unmarkClasses;
    if (reset_) {
      unmark_ = 0;
      t_.markedCount = 0;
      for (int32_t i = 0; i < t_.itemCount; ++i) t_.itemWords[i] &= ~kScanItemMarked;
      t_.defaultMark = (c_.markedClasses & kFsClassSmall) ? 1 : 0;
    } else if (unmark_ & kFsClassSmall) {
      t_.defaultMark = 0;
    }
    t_.marksInitialised = true;
    asked_ = c_.shownClasses | unmark_;
    if (k_.flatList) {
      Flat();
      return;
    }
    if (Runs(kFsClassBest | kFsClassCorrect)) BestAndCorrect();
    if (Runs(kFsClassRelated)) Related();
    if (Runs(kFsClassUnknown | kFsClassExtraneous)) UnknownGroups();
    if (Runs(kFsClassUnknown | kFsClassSmall))
      Records();
    else
      t_.smallCount = 0;
    if (asked_ & kFsClassDisabled) Disabled();
  }

 private:
  bool Runs(uint32_t mask) const { return (asked_ & mask) != 0 || k_.presence; }

  // The probe saw every class of the pass and none is asked for.
  bool PassSeen(uint32_t cls, uint32_t mask) {
    if (!k_.presence) return false;
    k_.presence[1] |= cls;
    return (k_.presence[1] & mask) == mask && !(asked_ & mask);
  }

  bool ForeignParameter(int32_t r) const { return Foreign(c_.parameterValue, t_.records[r].parameterValue); }

  bool PassesFilter(int32_t r) const { return !c_.filterOn || FsFragmentRecordPassesFilter(c_, t_, r); }

  bool MemberOfCandidate(int32_t g) const {
    const ScanCandidate* c = k_.candidate;
    for (int32_t v = 0; c && v < c->memberCount; ++v)
      if (c->memberGroups[v] == g && (c->memberWords[v] & kMemberInVolume)) return true;
    return false;
  }

  void UnmarkGroup(const ScanGroup& g) {
    for (int32_t k = 0; k < g.recordCount || k == 0; ++k) Unmark(t_, GroupRecord(g, k));
  }

  // A row of the class: unmarked first when the class is to lose its marks,
  // added when shown.
  void Offer(uint32_t cls, int32_t record, int32_t group, int32_t member, bool neverMarked = false) {
    if (cls & unmark_) {
      if (group >= 0)
        UnmarkGroup(t_.groups[group]);
      else
        Unmark(t_, record);
    }
    if (!(cls & c_.shownClasses)) return;
    const int32_t head = group >= 0 ? t_.groups[group].firstRecord : record;
    if (k_.onlyMarked && !ScanTableRecordMarked(t_, head)) return;
    Add(cls, record, group, member, !neverMarked && (cls & c_.markedClasses));
  }

  void Add(uint32_t cls, int32_t record, int32_t group, int32_t member, bool askMarked) {
    if (group >= 0) record = t_.groups[group].firstRecord;
    if (record < 0 || record >= t_.recordCount) return;
    if (group >= 0 && !HasItemWord(t_, record)) return;
    if (group >= 0 ? !GroupPasses(t_.groups[group]) : !PassesFilter(record)) {
      if (group >= 0)
        UnmarkGroup(t_.groups[group]);
      else
        Unmark(t_, record);
      return;
    }
    // A group listed for another record keeps the row of its first one,
    // without its mark.
    if (group >= 0 && !PassesFilter(record)) Unmark(t_, record);
    bool marked = ScanTableRecordMarked(t_, record);
    if (HasItemWord(t_, record) && reset_ && askMarked && !marked) {
      t_.itemWords[record] |= kScanItemMarked;
      marked = true;
    }
    if (marked && k_.presence) k_.presence[0] |= cls;
    const FsFragmentListRow head{group >= 0 ? (member >= 0 ? member : ~group) : record,
                                 group >= 0 ? uint16_t(0) : kFsRowRecord};
    const size_t at = Position(head);
    std::vector<FsFragmentListRow> added{head};
    if (group >= 0) {
      const ScanGroup& g = t_.groups[group];
      for (int32_t k = 1; k < g.recordCount && k < kFsRowRecord; ++k) {
        const int32_t r = GroupRecord(g, k);
        if (r < 0 || r >= t_.recordCount) continue;
        if (!PassesFilter(r)) {
          Unmark(t_, r);
          continue;
        }
        added.push_back({head.reference, uint16_t(k)});
      }
    }
    rows_.insert(rows_.begin() + std::ptrdiff_t(at), added.begin(), added.end());
    if (!reset_) return;
    for (const FsFragmentListRow& row : added) {
      const int32_t r = Resolve(t_, k_.candidate, row).record;
      if (HasItemWord(t_, r) && ScanTableRecordMarked(t_, r)) ++t_.markedCount;
    }
  }

  bool GroupPasses(const ScanGroup& g) const {
    if (!c_.filterOn) return true;
    for (int32_t k = 0; k < g.recordCount || k == 0; ++k) {
      const int32_t r = GroupRecord(g, k);
      if (r >= 0 && r < t_.recordCount && FsFragmentRecordPassesFilter(c_, t_, r)) return true;
    }
    return false;
  }

  size_t Position(const FsFragmentListRow& row) const;

  void Flat() {
    for (int32_t r = 0; r < t_.recordCount; ++r) {
      if (ForeignParameter(r)) continue;
      const uint32_t cls = t_.records[r].classWord & ~uint32_t(kOwnClassFlag);
      if (k_.presence) {
        k_.presence[1] |= cls;
        if (!(asked_ & kFlatProbeClasses)) return;
      }
      if (HasItemWord(t_, r) && (cls & unmark_)) Unmark(t_, r);
      if (!(cls & c_.shownClasses)) continue;
      if (k_.onlyMarked && !ScanTableRecordMarked(t_, r)) continue;
      Add(cls, r, -1, -1, (cls & c_.markedClasses) != 0);
    }
  }

  void BestAndCorrect() {
    const ScanCandidate* c = k_.candidate;
    if (!c || c->memberCount < 1) return;
    for (int32_t v = 0; v < c->memberCount; ++v) {
      const uint32_t word = c->memberWords[v];
      if (!(word & kMemberInVolume)) continue;
      const int32_t g = c->memberGroups[v];
      if (g < 0 || g >= t_.groupCount) continue;
      const uint32_t cls = (word & kMemberBest) ? kFsClassBest : kFsClassCorrect;
      if (PassSeen(cls, kFsClassBest | kFsClassCorrect)) return;
      Offer(cls, -1, g, v);
    }
  }

  void Related() {
    const ScanCandidate* c = k_.candidate;
    if (!c) return;
    std::vector<bool>& listed = related_;
    listed.assign(size_t(t_.groupCount), false);
    for (int32_t v = 0; v < c->memberCount; ++v) {
      const int32_t g = c->memberGroups[v];
      if ((c->memberWords[v] & kMemberInVolume) && g >= 0 && g < t_.groupCount) listed[size_t(g)] = true;
    }
    for (int32_t v = 0; v < c->memberCount; ++v) {
      if ((c->memberWords[v] & kBestInVolume) != kBestInVolume) continue;
      const int32_t g = c->memberGroups[v];
      if (g < 0 || g >= t_.groupCount) continue;
      const ScanAlternativeList& alts = t_.groups[g].alternatives;
      const int32_t chosen = int32_t(c->memberWords[v] & kMemberAlternativeMask);
      for (int32_t j = 0; j < alts.count; ++j) {
        if (j == chosen) continue;
        const int32_t other =
            ScanTableFind(t_.keys, alts.items[j].clusterValue, c_.parameterValue, alts.items[j].start);
        if (other < 0 || other == k_.candidateIndex || other >= t_.candidateCapacity) continue;
        const ScanCandidate& oc = t_.candidates[other];
        int32_t at = 0;
        while (at < oc.memberCount && oc.memberGroups[at] != g) ++at;
        if (at == oc.memberCount || (oc.memberWords[at] & kBestInVolume) != kBestInVolume) continue;
        for (int32_t w = 0; w < oc.memberCount; ++w) {
          const int32_t og = oc.memberGroups[w];
          if ((oc.memberWords[w] & kBestInVolume) != kBestInVolume || og < 0 || og >= t_.groupCount ||
              listed[size_t(og)])
            continue;
          listed[size_t(og)] = true;
          relatedFound_ = true;
          if (PassSeen(kFsClassRelated, kFsClassRelated)) return;
          Offer(kFsClassRelated, -1, og, -1);
        }
      }
    }
  }

  uint32_t GroupClass(const ScanGroup& g) const {
    const bool counted = g.alternatives.count > 0 && (g.alternatives.items[0].flags & kAlternativeCounted);
    return counted ? kFsClassExtraneous : kFsClassUnknown;
  }

  void UnknownGroups() {
    for (int32_t g = 0; g < t_.groupCount; ++g) {
      const ScanGroup& group = t_.groups[g];
      if (group.firstRecord < 0 || group.firstRecord >= t_.recordCount) continue;
      const ScanRecord& first = t_.records[group.firstRecord];
      const uint32_t cls = GroupClass(group);
      if (cls == kFsClassExtraneous && Foreign(c_.clusterValue, first.clusterValue)) continue;
      if (Foreign(c_.parameterValue, first.parameterValue) || MemberOfCandidate(g)) continue;
      // A related group is listed once, as related.
      if (relatedFound_ && related_[size_t(g)]) continue;
      if (PassSeen(cls, kFsClassUnknown | kFsClassExtraneous)) return;
      Offer(cls, -1, g, -1);
    }
  }

  void Records() {
    int32_t small = 0;
    for (int32_t r = 0; r < t_.recordCount; ++r) {
      if (ForeignParameter(r) || GroupOfRecord(t_, r) >= 0) continue;
      const bool item = HasItemWord(t_, r);
      if (!item) ++small;
      const uint32_t cls = item ? kFsClassUnknown : kFsClassSmall;
      if (PassSeen(cls, kFsClassUnknown | kFsClassSmall)) break;
      Offer(cls, r, -1, -1);
    }
    t_.smallCount = small;
  }

  void Disabled() {
    if (c_.clusterValue == 0 && c_.parameterValue == 0) return;
    for (int32_t g = 0; g < t_.groupCount; ++g) {
      const ScanGroup& group = t_.groups[g];
      if (group.firstRecord < 0 || group.firstRecord >= t_.recordCount) continue;
      const ScanRecord& first = t_.records[group.firstRecord];
      const bool foreignCluster =
          GroupClass(group) == kFsClassExtraneous && Foreign(c_.clusterValue, first.clusterValue);
      if (foreignCluster || Foreign(c_.parameterValue, first.parameterValue))
        Offer(kFsClassDisabled, -1, g, -1, true);
    }
    if (c_.parameterValue == 0) return;
    for (int32_t r = 0; r < t_.recordCount; ++r)
      if (GroupOfRecord(t_, r) < 0 && ForeignParameter(r)) Offer(kFsClassDisabled, r, -1, -1, true);
  }

  const FsFragmentCollect& k_;
  ScanTable& t_;
  const FsFragmentCriteria& c_;
  std::vector<FsFragmentListRow>& rows_;
  bool reset_ = false;
  uint32_t unmark_ = 0;
  uint32_t asked_ = 0;
  std::vector<bool> related_;  // groups of the candidate and the related ones
  bool relatedFound_ = false;
};

// The order of the rows: marked first, then by the sort column.
class RowOrder {
 public:
  explicit RowOrder(const FsFragmentCollect& k) : k_(k), t_(*k.table), c_(*k.criteria) {}

  // Negative: a before b.
  int Compare(const FsFragmentListRow& a, const FsFragmentListRow& b) const {
    const Resolved x = Head(a), y = Head(b);
    const bool mx = ScanTableRecordMarked(t_, x.record), my = ScanTableRecordMarked(t_, y.record);
    if (mx != my) return mx ? -1 : 1;
    if (c_.sortColumn == kFsColumnNone) return c_.descending ? -1 : 1;
    const int r = ByColumn(x, y);
    if (r != 0) return r;
    const bool rx = x.group < 0, ry = y.group < 0;
    if (rx != ry) return rx ? 1 : -1;
    if (!rx && (c_.sortColumn == kFsColumnVolumeStart || c_.sortColumn == kFsColumnCheck)) {
      const int alt = ByAlternative(x, y);
      if (alt != 0) return alt;
    }
    return Three(x.record, y.record);
  }

 private:
  template <class T>
  static int Three(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
  }
  int Directed(int r) const { return c_.descending ? -r : r; }

  // A group row stands for its group's first record, so that the rows of a
  // group stay together.
  Resolved Head(const FsFragmentListRow& row) const {
    Resolved r = Resolve(t_, k_.candidate, row);
    if (r.group >= 0) r.record = t_.groups[r.group].firstRecord;
    return r;
  }

  int64_t Field(const Resolved& r, int32_t column) const {
    if (r.group >= 0) {
      const ScanGroup& g = t_.groups[r.group];
      if (column == kFsColumnMaxFiles) return g.largestNumber;
      if (column == kFsColumnMaxCluster) return g.largestCluster;
      return 0;  // groups keep no reference counts
    }
    return k_.scanner ? k_.scanner->ItemField(t_, r.record, column) : 0;
  }

  int ByColumn(const Resolved& x, const Resolved& y) const {
    if (x.record < 0 || y.record < 0 || x.record >= t_.recordCount || y.record >= t_.recordCount) return 0;
    const ScanRecord& a = t_.records[x.record];
    const ScanRecord& b = t_.records[y.record];
    switch (c_.sortColumn) {
      case kFsColumnRecord: return Directed(Three(x.record, y.record));
      case kFsColumnPosition: return Directed(Three(a.position, b.position));
      case kFsColumnParameter:
      case kFsColumnCluster: {
        const uint32_t va = c_.sortColumn == kFsColumnParameter ? a.parameterValue : a.clusterValue;
        const uint32_t vb = c_.sortColumn == kFsColumnParameter ? b.parameterValue : b.clusterValue;
        if ((va == 0) != (vb == 0)) return va != 0 ? -1 : 1;
        return Directed(Three(va, vb));
      }
      case kFsColumnNumber:
        if (NumberKnown(a) != NumberKnown(b)) return NumberKnown(a) ? -1 : 1;
        return Directed(Three(NumberOf(a), NumberOf(b)));
      case kFsColumnLength: return Directed(Three(b.length, a.length));
      case kFsColumnMaxFiles:
      case kFsColumnMaxCluster:
      case kFsColumnReferences: {
        const int64_t va = Field(x, c_.sortColumn), vb = Field(y, c_.sortColumn);
        if ((va > 0) != (vb > 0)) return va > 0 ? -1 : 1;
        return Directed(Three(vb, va));
      }
      default: return 0;
    }
  }

  int ByAlternative(const Resolved& x, const Resolved& y) const {
    const FsFragmentAlternative* a = x.alternative;
    const FsFragmentAlternative* b = y.alternative;
    if (!a || !b) return a == b ? 0 : a ? -1 : 1;
    if (c_.sortColumn == kFsColumnVolumeStart) {
      if ((a->start == -1) != (b->start == -1)) return a->start != -1 ? -1 : 1;
      return Directed(Three(a->start, b->start));
    }
    return Directed(Three(b->checkCount, a->checkCount));
  }

  const FsFragmentCollect& k_;
  const ScanTable& t_;
  const FsFragmentCriteria& c_;
};

size_t Collector::Position(const FsFragmentListRow& row) const {
  const RowOrder order(k_);
  size_t lower = 0, upper = rows_.size();
  while (lower < upper) {
    const size_t mid = lower + (upper - lower) / 2;
    if (order.Compare(row, rows_[mid]) <= 0)
      upper = mid;
    else
      lower = mid + 1;
  }
  // Inside a group's rows: behind them, so that a group stays whole.
  while (lower > 0 && lower < rows_.size() && rows_[lower].subIndex != kFsRowRecord && rows_[lower].subIndex != 0)
    ++lower;
  return lower;
}

void CopyTitle(ScanFragmentSelection& s, const FsFragmentLink& link) {
  int32_t n = 0;
  if (link.title) {
    int32_t length = 0;
    while (link.title[length] && length < 0x7FFF) ++length;
    n = ShortenPathText(link.title, length, s.title, false, kTitleShortened);
  }
  if (s.itemIndex >= 0 && s.scanner) {
    if (n > 0) {
      for (const char16_t* p = kTitleSeparator; *p && n + 1 < kFsSelectionTitleUnits; ++p) s.title[n++] = *p;
      s.title[n] = 0;
    }
    if (n + 1 < kFsSelectionTitleUnits)
      s.scanner->FormatItemName(s.itemIndex, s.title + n, true, kFsSelectionTitleUnits - 1 - n);
  }
  s.title[kFsSelectionTitleUnits - 1] = 0;
}

FsFragmentCollect CollectFor(const ScanFragmentSelection& s, bool reset, uint32_t* presence) {
  FsFragmentCollect k;
  k.scanner = s.scanner;
  k.table = s.table;
  k.candidate = s.candidate;
  k.candidateIndex = s.candidateIndex;
  k.criteria = &s.criteria;
  k.resetMarks = reset;
  k.flatList = s.flatList;
  k.presence = presence;
  return k;
}

}  // namespace

void FsFragmentSelectionCollect(const FsFragmentCollect& collect, std::vector<FsFragmentListRow>& rows) {
  rows.clear();
  if (!collect.table || !collect.criteria) {
    if (collect.presence) collect.presence[0] = collect.presence[1] = 0;
    return;
  }
  Collector(collect, rows).Run();
}

bool FsFragmentRecordPassesFilter(const FsFragmentCriteria& c, const ScanTable& table, int32_t record) {
  if (record < 0 || record >= table.recordCount) return false;
  const ScanRecord& r = table.records[record];
  if (r.length < c.minLength) return false;
  if (c.maxLength != 0 && r.length > c.maxLength) return false;
  const __int128 end = __int128(r.position) + __int128(r.length) * r.parameterValue;
  if (end <= c.minPosition) return false;
  if (c.maxPosition != 0 && r.position > c.maxPosition) return false;
  if (c.lowNumber != 0 && (!NumberKnown(r) || NumberOf(r) + r.length < c.lowNumber)) return false;
  if (c.highNumber != 0 && (!NumberKnown(r) || NumberOf(r) > c.highNumber)) return false;
  if (c.clusterSize != 0 && r.clusterValue != 0 && r.clusterValue != c.clusterSize) return false;
  return true;
}

void FsFragmentCriteriaInit(FsFragmentCriteria& criteria, const FsFragmentSavedCriteria* saved,
                            const ScanTable* table, int32_t candidateIndex) {
  criteria = FsFragmentCriteria{};
  criteria.candidateIndex = candidateIndex;
  if (saved && saved->valid) {
    criteria.markedClasses = saved->markedClasses;
    criteria.shownClasses = saved->shownClasses;
    criteria.clusterValue = saved->clusterValue;
    criteria.parameterValue = saved->parameterValue;
  } else if (candidateIndex < 0 || !table || candidateIndex >= table->keys.count) {
    criteria.markedClasses = criteria.shownClasses = kFsClassesNoCandidate;
  } else {
    criteria.markedClasses = criteria.shownClasses = kFsClassesDefault;
    criteria.clusterValue = table->keys.keys[candidateIndex].clusterValue;
    criteria.parameterValue = table->keys.keys[candidateIndex].parameterValue;
  }
}

void FsFragmentSelectionBuild(ScanFragmentSelection& s, const FsFragmentLink& link, uint32_t clusterValue,
                              uint32_t parameterValue, bool resetMarks, uint32_t* presence) {
  FsFragmentSelectionFree(s);
  s.built = true;
  s.scanner = link.scanner;
  s.state = link.scanner ? link.scanner->ownerState : nullptr;
  s.linkFlag = link.flag;
  s.table = link.table;
  s.itemIndex = link.item;
  s.hasTitle = link.title != nullptr;
  s.flatList = link.flatList;
  s.smallPending = link.smallPending;
  const bool known = s.table && link.candidate >= 0 && link.candidate < s.table->keys.count &&
                     link.candidate < s.table->candidateCapacity;
  s.candidateIndex = known ? link.candidate : -1;
  s.candidate = known ? &s.table->candidates[link.candidate] : nullptr;
  CopyTitle(s, link);
  s.saved = link.saved;
  FsFragmentCriteriaInit(s.criteria, &s.saved, s.table, s.candidateIndex);
  if (!s.saved.valid && s.candidateIndex < 0 && (clusterValue != 0 || parameterValue != 0))
    s.criteria.markedClasses = kFsClassUnknown;
  if (link.classMask != 0) s.criteria.markedClasses = s.criteria.shownClasses = link.classMask;
  if (clusterValue != 0) s.criteria.clusterValue = clusterValue;
  if (parameterValue != 0) s.criteria.parameterValue = parameterValue;
  FsFragmentSelectionCollect(CollectFor(s, resetMarks, presence), s.rows);
}

FsFragmentLink FsFragmentLinkOf(const ScanLinkRecord& record) {
  FsFragmentLink link;
  link.scanner = record.module;
  link.table = record.table;
  link.item = record.item;
  link.candidate = record.subIndex >= 0 ? record.subIndex : -1;
  const FsFacts* facts = record.module ? FsFactsOfScanKind(record.module->kind) : nullptr;
  link.flatList = facts && facts->flatFragmentList;
  return link;
}

void FsFragmentSelectionFree(ScanFragmentSelection& s) {
  if (!s.built) return;
  std::vector<FsFragmentListRow>().swap(s.rows);
  FsFragmentMarksBitmapFree(s.savedMarks);
  s.built = false;
  s.scanner = nullptr;
  s.state = nullptr;
  s.table = nullptr;
  s.candidate = nullptr;
  s.candidateIndex = -1;
  s.itemIndex = -1;
  s.hasTitle = false;
  s.title[0] = 0;
  s.criteria = FsFragmentCriteria{};
  s.saved = FsFragmentSavedCriteria{};
}

FsFragmentItem FsFragmentItemLookup(const ScanFragmentSelection& s, const FsFragmentListRow& row) {
  FsFragmentItem item;
  if (!s.built || !s.table) return item;
  const Resolved r = Resolve(*s.table, s.candidate, row);
  item.record = r.record;
  item.marked = ScanTableRecordMarked(*s.table, r.record);
  if (row.subIndex != kFsRowRecord && row.reference >= 0 && r.alternative) {
    item.hasReference = true;
    item.referenceValue = r.alternative->referenceValue;
  }
  return item;
}

int32_t FsFragmentRowRecord(const ScanTable& table, const ScanCandidate* candidate, const FsFragmentListRow& row) {
  return Resolve(table, candidate, row).record;
}

bool FsFragmentRowSetMark(ScanTable& table, const ScanCandidate* candidate, const FsFragmentListRow& row,
                          int32_t mode) {
  const int32_t r = Resolve(table, candidate, row).record;
  if (!HasItemWord(table, r)) return false;
  uint32_t& word = table.itemWords[r];
  const bool marked = (word & kScanItemMarked) != 0;
  const bool want = mode == 0 ? true : mode == 1 ? false : !marked;
  if (want == marked) return false;
  word ^= kScanItemMarked;
  table.markedCount = want ? table.markedCount + 1 : std::max(0, table.markedCount - 1);
  return true;
}

void FsFragmentMarksToBitmap(const ScanTable* table, FsFragmentMarksBitmap& bitmap) {
  FsFragmentMarksBitmapFree(bitmap);
  if (!table || table->itemCount <= 0) return;
  bitmap.count = table->itemCount;
  bitmap.bits.assign((size_t(bitmap.count) + 7) / 8, 0);
  for (int32_t i = 0; i < bitmap.count; ++i)
    if (table->itemWords[i] & kScanItemMarked) bitmap.bits[size_t(i) >> 3] |= uint8_t(1u << (i & 7));
}

void FsFragmentMarksFromBitmap(ScanTable* table, const FsFragmentMarksBitmap& bitmap) {
  if (!table || table->itemCount == 0 || table->itemCount != bitmap.count) return;
  if (bitmap.bits.size() < (size_t(bitmap.count) + 7) / 8) return;
  int32_t marked = 0;
  for (int32_t i = 0; i < bitmap.count; ++i) {
    const bool on = (bitmap.bits[size_t(i) >> 3] >> (i & 7)) & 1;
    table->itemWords[i] = on ? table->itemWords[i] | kScanItemMarked : table->itemWords[i] & ~kScanItemMarked;
    marked += on;
  }
  // The count must follow the marks it stands for.
  table->markedCount = marked;
}

void FsFragmentMarksBitmapFree(FsFragmentMarksBitmap& bitmap) {
  bitmap.count = 0;
  std::vector<uint8_t>().swap(bitmap.bits);
}

void FsFragmentSelectionClearMarks(ScanTable& table) {
  for (int32_t i = 0; i < table.itemCount; ++i) table.itemWords[i] &= ~kScanItemMarked;
  table.markedCount = 0;
}

void FsFragmentSelectionSaveMarks(ScanFragmentSelection& s) {
  if (s.built) FsFragmentMarksToBitmap(s.table, s.savedMarks);
}

void FsFragmentSelectionRestoreMarks(ScanFragmentSelection& s) {
  if (s.built) FsFragmentMarksFromBitmap(s.table, s.savedMarks);
}

int32_t FsFragmentRowCellText(const ScanFragmentSelection& s, int32_t row, int32_t column, char16_t* out,
                              int32_t capacity) {
  if (capacity > 0) out[0] = 0;
  if (!s.built || !s.table || !s.scanner) return 0;
  Resolved r;
  if (!s.rows.empty()) {
    if (row < 0 || row >= int32_t(s.rows.size())) return 0;
    r = Resolve(*s.table, s.candidate, s.rows[size_t(row)]);
  } else {
    // Without rows the row is the record itself.
    r.record = row;
    r.group = GroupOfRecord(*s.table, row);
    if (s.candidate) {
      r.group = -1;
      for (int32_t v = 0; v < s.candidate->memberCount; ++v) {
        const int32_t g = s.candidate->memberGroups[v];
        if (g >= 0 && g < s.table->groupCount && s.table->groups[g].firstRecord == row) r.group = g;
      }
    }
  }
  if (r.record < 0 || r.record >= s.table->recordCount) return 0;
  return s.scanner->FragmentCellText(*s.table, r.record, column, nullptr, r.group, r.sub, out, capacity);
}

int32_t FsFragmentSelectionCellText(const ScanFragmentSelection& s, int32_t row, int32_t record, int32_t column,
                                    char16_t* out, int32_t capacity) {
  if (row >= 0) return FsFragmentRowCellText(s, row, column, out, capacity);
  if (capacity > 0) out[0] = 0;
  if (!s.built || !s.table || !s.scanner || record < 0 || record >= s.table->recordCount) return 0;
  return s.scanner->FragmentCellText(*s.table, record, column, nullptr, -1, -1, out, capacity);
}

FsFragmentSelection::Item ScanFragmentSelection::ItemLookup(int32_t item) const {
  if (item < 0 || item >= int32_t(rows.size())) return {};
  const FsFragmentItem found = FsFragmentItemLookup(*this, rows[size_t(item)]);
  return {found.record, found.marked};
}

int32_t ScanFragmentSelection::CellText(int32_t row, int32_t value, char16_t* out, int32_t capacity) const {
  return FsFragmentSelectionCellText(*this, row, value, kFsColumnRecord, out, capacity);
}

ScanModule* ScanFragmentSelection::Module() const { return scanner; }
void ScanFragmentSelection::SaveMarks() { FsFragmentSelectionSaveMarks(*this); }
void ScanFragmentSelection::RestoreMarks() { FsFragmentSelectionRestoreMarks(*this); }

}  // namespace zova
