/*
 * Turns the starts that voting found for one seed into members of table candidates, and keeps the
 * sums and summaries of those candidates in step. FsFragmentAnalysisFinish copies the best votes
 * into params, then an Assignment selects the alternatives, attaches each to the candidate of its
 * cluster value, parameter value and start, and judges whether it counts. A candidate has the same
 * index as its key, whose resultWords hold total votes, primary votes, item total, primary total
 * and unrefuted primary votes, in that order. ScanCalcPassEnd comes after the seeds of a pass,
 * because it folds the snapshots into the candidates and frees them.
 */
#include "scan/fs_fragment_candidates.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "base/bits.h"
#include "base/mem.h"
#include "scan/fs_fragment_context.h"
#include "scan/scan_module.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"
#include "scan/seed_groups.h"

namespace zova {
namespace {

// Both byte sizes feed only memoryCounter; no allocation is sized by them.
constexpr int64_t kCandidateBytes = 104;
constexpr int64_t kAlternativeBytes = 40;
constexpr int64_t kReportUnits = 512;     // weighted units between periodic reports
constexpr int32_t kMemberStep = 512;
constexpr int32_t kNearTopMost = 3;
constexpr int32_t kPerMille = 1000;
constexpr int32_t kSmallExtrapolation = 512;
constexpr int32_t kCommitFloorShare = 20;  // the commit floor grows with the primary total beyond 20 x

// x * 1000 / y, the integer part, within 0 .. 1000; 1000 for y <= 0.
int32_t PerMilleOf(int64_t x, int64_t y) {
  if (y <= 0) return kPerMille;
  // The product is formed in 128 bits because x may be any 64-bit value and times 1000 would
  // overflow.
  const __int128 v = __int128(std::max<int64_t>(x, 0)) * kPerMille / y;
  return int32_t(std::min<__int128>(v, kPerMille));
}

// Rounds up for a non-negative a, so 1000 by 3 gives 334. A divisor of zero or less leaves a
// undivided instead of trapping.
int32_t CeilDiv(int64_t a, int64_t b) { return b <= 0 ? FsClampInt32(a) : FsClampInt32((a + b - 1) / b); }

// sum + delta, never below 0.
void AddFloored(int32_t& sum, int64_t delta) { sum = std::max(0, FsClampInt32(int64_t(sum) + delta)); }

bool SameVotes(const FsFragmentAlternative& a, const FsFragmentAlternative& b) {
  return a.totalVotes == b.totalVotes && a.primaryVotes == b.primaryVotes;
}

bool AtLeast(const FsFragmentAlternative& a, int32_t primary, int32_t total) {
  return !FsVotesBelow(a.primaryVotes, a.totalVotes, primary, total);
}

// The candidate array follows the key capacity; new candidates are empty.
bool CandidatesGrow(ScanTable& t) {
  // Candidates are addressed by key index, so the array must reach the key capacity before a newly
  // made key is used. On failure the old array and its capacity stay valid and the caller skips
  // the start.
  const int32_t want = t.keys.capacity;
  if (t.candidateCapacity >= want) return true;
  if (!ScanResizeBlock(t.candidates, size_t(want))) return false;
  for (int32_t i = t.candidateCapacity; i < want; ++i) t.candidates[i] = ScanCandidate{};
  t.memoryCounter += kCandidateBytes * (want - t.candidateCapacity);
  t.candidateCapacity = want;
  return true;
}

// Null for a candidate that joined the table after the snapshots were taken, and for all of them
// when there are none.
ScanCandidateSnapshot* SnapshotOf(ScanTable& t, int32_t k) {
  return k >= 0 && k < t.candidateSnapshotCount ? &t.candidateSnapshots[k] : nullptr;
}

const ScanGroupSnapshot* GroupSnapshotOf(const ScanTable& t, int32_t g) {
  return g >= 0 && g < t.groupSnapshotCount ? &t.groupSnapshots[g] : nullptr;
}

struct VoteDelta {
  int32_t total = 0, primary = 0, unrefuted = 0;
};

// A member found again takes a's votes: with the full option as they are,
// otherwise only where they grew. The change is what the sums must follow.
VoteDelta UpdateVotes(FsFragmentAlternative& y, const FsFragmentAlternative& a, bool replace) {
  VoteDelta d;
  auto take = [&](int32_t& field, int32_t value, int32_t& delta) {
    if (replace) {
      // With replace the change may be negative: 12 votes replaced by 9 give -3, while without it
      // the field stays 12 and the change is 0.
      delta = FsClampInt32(int64_t(value) - field);
      field = value;
    } else if (value > field) {
      delta = value - field;
      field = value;
    }
  };
  take(y.totalVotes, a.totalVotes, d.total);
  take(y.primaryVotes, a.primaryVotes, d.primary);
  take(y.unrefutedPrimary, a.unrefutedPrimary, d.unrefuted);
  return d;
}

void SummaryAccepted(FsCandidateSummary& s, const FsFragmentAlternative& x, const ScanGroup& g,
                     FsFragmentQualities q) {
  // Equal votes are decided by the larger item total, so the stored pair always comes from one and
  // the same group.
  if (x.totalVotes > s.bestTotal || (x.totalVotes == s.bestTotal && g.itemTotal > s.bestTotalItems)) {
    s.bestTotal = x.totalVotes;
    s.bestTotalItems = g.itemTotal;
  }
  if (x.primaryVotes > s.bestPrimary || (x.primaryVotes == s.bestPrimary && g.primaryTotal > s.bestPrimaryItems)) {
    s.bestPrimary = x.primaryVotes;
    s.bestPrimaryItems = g.primaryTotal;
  }
  s.bestTotalQuality = std::max(s.bestTotalQuality, q.total);
  s.bestPrimaryQuality = std::max(s.bestPrimaryQuality, q.primary);
  s.largestNumber = std::max(s.largestNumber, g.largestNumber);
  s.largestCluster = std::max(s.largestCluster, g.largestCluster);
}

void SummaryMember(FsCandidateSummary& s, const ScanGroup& g, FsFragmentQualities q, int32_t scaled,
                   int32_t member) {
  s.memberLargestCluster = std::max(s.memberLargestCluster, g.largestCluster);
  s.memberTotalQuality = std::max(s.memberTotalQuality, q.total);
  s.memberPrimaryQuality = std::max(s.memberPrimaryQuality, q.primary);
  // The top member is the one with the most scaled numbers, and equal counts go to the larger
  // largestNumber. On a full tie the earlier member stays.
  if (scaled > s.topNumbers || (scaled == s.topNumbers && g.largestNumber > s.topLargestNumber)) {
    s.topNumbers = scaled;
    s.topLargestNumber = g.largestNumber;
    s.topMember = member;
  }
}

void MarkChanged(ScanTable& t, ScanCandidate& c) {
  // Both flags are needed: the table's lets a report return at once when nothing changed, the
  // candidate's picks out the entries to send.
  c.changed = true;
  t.candidatesChanged = true;
}

// The assignment of one seed; see FsFragmentAssignCandidates.
class Assignment {
 public:
  Assignment(ScanTable& table, FsFragmentAnalysisParams& params, FsFragmentSeed& seed)
      : t_(table), p_(params), seed_(seed) {}
  // Frees the new list when it was never handed to the group; after ReplaceList it is empty.
  ~Assignment() { ScanGroupAlternativesFree(fresh_); }

  void Run() {
    group_ = seed_.groupIndex >= 0 && seed_.groupIndex < t_.groupCount ? seed_.groupIndex : -1;
    D_ = p_.lastBestTotal;
    E_ = p_.lastBestPrimary;
    // A group known up front can raise both references before Select derives its thresholds from
    // them.
    if (group_ >= 0) PrepareGroup();
    Select();
    if (selection_.count > 0 && TakeGroup()) {
      for (int32_t rank = 0; rank < selection_.count; ++rank) AssignRank(rank);
    }
    // The ranks are read from this list, so it can go only after the last AssignRank.
    ScanAlternativeListFree(seed_.alternatives);
    // Must precede ReplaceList: the words of members not yet reassigned still index the group's
    // old list, which the replacement frees.
    if (group_ >= 0) RemoveUnkept();
    if (p_.keep && group_ >= 0) ReplaceList();
    ReportList();
    if (t_.candidatesChanged && p_.weightedUnits - p_.weightedAtReport > kReportUnits) {
      FsCandidateReport(t_, p_, false);
      p_.weightedAtReport = p_.weightedUnits;
    }
  }

 private:
  ScanGroup& Group() { return t_.groups[group_]; }
  ScanAlternativeList& Target() { return p_.keep ? fresh_ : Group().alternatives; }

  void PrepareGroup() {
    ScanGroup& g = Group();
    if (!g.totalsSet) ScanGroupSetTotals(g, FsFragmentSeedTotals(seed_));
    if (g.alternativesLoaded) {
      // Starts from a scan log are voted on anew.
      g.alternativesLoaded = false;
      ScanGroupAlternativesFree(g.alternatives);
      g.largestTotalVotes = g.largestPrimaryVotes = 0;
    }
    // A seed is measured against the best votes the group has had so far, even when its own search
    // ended lower.
    D_ = std::max(D_, g.largestTotalVotes);
    E_ = std::max(E_, g.largestPrimaryVotes);
    // Clears the marks of an earlier assignment, so that a mark set from here on means the start
    // was found again by this one.
    for (int32_t i = 0; i < g.alternatives.count; ++i) g.alternatives.items[i].flags &= uint8_t(~kAlternativeKept);
  }

  void Select() {
    // In this mode every alternative is taken whatever its votes. The selection with zero
    // thresholds is made only for its nearTop count, which Accepted still needs.
    if (p_.m01) {
      selection_.count = seed_.alternatives.count;
      selection_.nearTop = FsFragmentSelectAlternatives(seed_, 0, 0).nearTop;
      return;
    }
    const FsFragmentThresholdsOut th = FsFragmentThresholds(seed_, p_.o8, !p_.rangeDone, D_, E_, p_.divisor,
                                                            p_.lastFirstPrimary, p_.lastFirstTotal);
    // When even the best alternative is below the bar the selection stays empty: no rank is
    // assigned, but the group's earlier starts still go through RemoveUnkept.
    if (!th.topBelow) selection_ = FsFragmentSelectAlternatives(seed_, th.total, th.primary);
  }

  // The seed's group, made when it has none, ready to take members.
  bool TakeGroup() {
    if (group_ < 0) {
      const ScanSeedTotals totals = FsFragmentSeedTotals(seed_);
      // Must be asked before ScanGroupOfItem, which makes a group for a record without one;
      // afterwards an old group could not be told from a new one.
      const bool had = ScanTableHasItem(t_, seed_.recordIndex);
      group_ = ScanGroupOfItem(t_, seed_.recordIndex, &totals);
      if (group_ < 0) return false;
      seed_.groupIndex = group_;
      // The record's group from an earlier pass: its starts are judged anew.
      if (had) PrepareGroup();
    }
    ScanAlternativeList& target = Target();
    // Reserves room for the whole selection in one step. If that fails the capacity stays 0, and a
    // later append that finds no room shows it by a negative index.
    if (target.capacity == 0 && ScanResizeBlock(target.items, size_t(selection_.count)))
      target.capacity = selection_.count;
    ScanGroup& g = Group();
    // Stored in the group so that its next assignment starts from references at least this high.
    g.largestTotalVotes = std::max(g.largestTotalVotes, D_);
    g.largestPrimaryVotes = std::max(g.largestPrimaryVotes, E_);
    if (p_.listReport) reported_.reserve(size_t(selection_.count));
    return true;
  }

  // The end of the run of equal votes that the alternative at rank c is in.
  int32_t TieEnd(int32_t c) {
    const ScanSortedAlternatives& alts = seed_.alternatives;
    const FsFragmentAlternative& a = FsFragmentAltAt(alts, c);
    // The cached end is valid only if the ranks are asked in ascending order without gaps. With
    // votes 9, 5, 5, 2 the ranks 0 to 3 give 1, 3, 3, 4.
    if (c > 0 && SameVotes(a, FsFragmentAltAt(alts, c - 1))) return tieEnd_;
    tieEnd_ = c + 1;
    while (tieEnd_ < alts.count && SameVotes(FsFragmentAltAt(alts, tieEnd_), a)) ++tieEnd_;
    return tieEnd_;
  }

  bool Accepted(const FsFragmentAlternative& x, int32_t rank) {
    const ScanGroup& g = Group();
    const DeviceScanState* state = p_.state;
    const int64_t T = x.totalVotes, P = x.primaryVotes;
    // Votes are projected from the scanned part to the whole range, capped at the group's totals,
    // so an unfinished scan is judged by the same shares as a finished one.
    const int64_t NA = FsFragmentExtrapolate(state, T, g.itemTotal);
    const int64_t NB = FsFragmentExtrapolate(state, P, g.primaryTotal);
    const int32_t S = FsFragmentScaledNumbers(g, x.totalVotes, x.primaryVotes);
    int64_t F = p_.commitFloor;
    // The floor is at least a twentieth of the primary total, rounded up: with a commitFloor of 10
    // and 1000 primaries, 200 <= 1000 holds and the floor becomes 50.
    if (kCommitFloorShare * F <= g.primaryTotal) F = CeilDiv(g.primaryTotal, kCommitFloorShare);
    // Only ranks near the top can count. When too many starts are about equally good nearTop is 0
    // and none of them does.
    if (NA < F || rank >= selection_.nearTop) return false;
    const int64_t items = g.itemTotal, primaries = g.primaryTotal, floor = p_.memberFloor;
    // One sign is enough: numbers beyond a quarter of the largest one, three quarters of the items
    // from at least 4 votes, or half of them from memberFloor votes. A start that equals the best
    // reference needs less, a sixteenth of the items or an eighth of the primaries. With 200
    // items, 160 votes on a full scan pass the three-quarter test, as 160 >= 150.
    return (g.largestNumber > 0 && FsFragmentExtrapolate(state, S, g.numberCount) > g.largestNumber / 4) ||
           (T >= 4 && NA >= 3 * items / 4) || (P >= 4 && NB >= 3 * primaries / 4) ||
           (T >= floor && ((T == D_ && NA >= items / 16) || NA >= items / 2)) ||
           (P >= floor && ((P == E_ && NB >= primaries / 8) || NB >= primaries / 2));
  }

  // A newly counted member adds its full votes and group totals. For one already counted the
  // caller has added the vote changes, so only the growth of the group since its snapshot remains:
  // a group snapshotted with 80 items that now has 100 adds 20.
  void MemberAccept(int32_t k, int32_t v, int32_t w, int32_t scaled, bool newly, const FsFragmentAlternative& x) {
    ScanCandidate& c = t_.candidates[k];
    int32_t* sums = t_.keys.keys[k].resultWords;
    const ScanGroup& g = Group();
    if (newly) {
      c.memberWords[v] |= kMemberBest;
      AddFloored(sums[0], x.totalVotes);
      AddFloored(sums[1], x.primaryVotes);
      AddFloored(sums[2], g.itemTotal);
      AddFloored(sums[3], g.primaryTotal);
      AddFloored(sums[4], x.unrefutedPrimary);
      AddFloored(c.included, g.numberCount);
    } else if (const ScanGroupSnapshot* gs = GroupSnapshotOf(t_, group_)) {
      AddFloored(sums[2], int64_t(g.itemTotal) - gs->itemTotal);
      AddFloored(sums[3], int64_t(g.primaryTotal) - gs->primaryTotal);
      AddFloored(c.included, int64_t(g.numberCount) - gs->numberCount);
    }
    const FsFragmentQualities q = FsFragmentQuality(x, D_, E_, w, g.primaryTotal, g.itemTotal);
    ScanCandidateSnapshot* snap = SnapshotOf(t_, k);
    SummaryAccepted(c.summary, x, g, q);
    if (snap) SummaryAccepted(snap->summary, x, g, q);
    // The numbers go to one summary only, the snapshot's where there is one, because that one
    // replaces the candidate's at the end of the pass.
    FsCandidateSummary& numbers = snap ? snap->summary : c.summary;
    numbers.numbersSum = FsClampInt32(int64_t(numbers.numbersSum) + scaled);
  }

  // The member's votes leave the sums; d is what they grew by in this
  // assignment (0 when the whole of x leaves).
  void MemberReject(int32_t k, int32_t v, VoteDelta d, const FsFragmentAlternative& x) {
    ScanCandidate& c = t_.candidates[k];
    int32_t* sums = t_.keys.keys[k].resultWords;
    c.memberWords[v] &= ~kMemberBest;
    // x already includes the growth d, which never reached the sums, so the amount to take out is
    // x minus d. A member raised from 10 to 14 votes takes out 10.
    AddFloored(sums[0], int64_t(d.total) - x.totalVotes);
    AddFloored(sums[1], int64_t(d.primary) - x.primaryVotes);
    AddFloored(sums[4], int64_t(d.unrefuted) - x.unrefutedPrimary);
    const ScanGroup& g = Group();
    const ScanGroupSnapshot* gs = GroupSnapshotOf(t_, group_);
    // The sums hold the group totals as they were at the snapshot, so those are taken out; without
    // a snapshot the current ones are.
    const ScanGroupSnapshot values = gs ? *gs : ScanGroupSnapshot{g.itemTotal, g.primaryTotal, g.numberCount};
    AddFloored(sums[2], -int64_t(values.itemTotal));
    AddFloored(sums[3], -int64_t(values.primaryTotal));
    AddFloored(c.included, -int64_t(values.numberCount));
  }

  // A start the seed lists twice (found by the search and added from
  // outside) makes its group a member once.
  bool Repeated(const FsFragmentAlternative& a) {
    return !assigned_.insert({a.start, a.clusterValue, a.referenceValue}).second;
  }

  void AssignRank(int32_t rank) {
    const FsFragmentAlternative a = FsFragmentAltAt(seed_.alternatives, rank);
    // Comes before the early returns below, since a skipped rank may be the first of a run of
    // equal votes and the next rank relies on the end found here.
    const int32_t w = TieEnd(rank);
    if (Repeated(a)) return;
    const int32_t k = FsCandidateKeyFor(t_, a.clusterValue, seed_.parameterValue, a.start, 0, a);
    // A start that gets no key or no candidate slot is dropped, and the remaining ranks go on.
    if (k < 0 || !CandidatesGrow(t_)) return;
    if (p_.listReport) reported_.push_back(k);
    ScanCandidate& c = t_.candidates[k];
    const FsMemberMatch found = FsCandidateFindMember(t_, c, group_, a);
    int32_t v = found.member, j = found.alternative;
    // Remembered before anything is overwritten: it decides whether the sums take the whole member
    // or just its change, and with Keep the new entry does not carry the flag over.
    const bool countedBefore = v >= 0 && (Group().alternatives.items[j].flags & kAlternativeCounted);
    VoteDelta d;
    if (v < 0) {
      v = c.memberCount;
      // Array room and the list entry are secured before memberCount rises, so a failure leaves
      // the candidate's member list as it was.
      if (!FsCandidateMembersGrow(c, v)) return;
      j = ScanAlternativeAppend(Target(), a);
      if (j < 0) return;
      t_.memoryCounter += kAlternativeBytes;
      c.memberGroups[v] = group_;
      // The low bits of the word are the index into the target list; the member flags are added to
      // it further down.
      c.memberWords[v] = uint32_t(j);
      ++c.memberCount;
      if (!p_.keep) ++kept_;
    } else {
      FsFragmentAlternative& y = Group().alternatives.items[j];
      y.flags |= kAlternativeKept;
      ++kept_;
      d = UpdateVotes(y, a, p_.o10);
      if (p_.keep) {
        const int32_t n = ScanAlternativeAppend(fresh_, a);
        if (n < 0) {
          // Left for the removal below, so that no word points into the old list.
          y.flags &= uint8_t(~kAlternativeKept);
          --kept_;
          return;
        }
        j = n;
        c.memberWords[v] = uint32_t(j) | (countedBefore ? kMemberBest : 0);
      }
    }
    FsFragmentAlternative& x = Target().items[j];
    if (Accepted(x, rank)) {
      if (countedBefore) {
        int32_t* sums = t_.keys.keys[k].resultWords;
        // Brings the sums up to the member's new votes. A rejected member skips this, and
        // MemberReject allows for the missing change.
        AddFloored(sums[0], d.total);
        AddFloored(sums[1], d.primary);
        AddFloored(sums[4], d.unrefuted);
      }
      MemberAccept(k, v, w, FsFragmentScaledNumbers(Group(), x.totalVotes, x.primaryVotes), !countedBefore, x);
      x.flags |= kAlternativeCounted;
    } else {
      if (countedBefore) MemberReject(k, v, d, x);
      x.flags &= uint8_t(~kAlternativeCounted);
    }
    // FsCandidateFindMember passes over seen members. With Keep this also matters because their
    // words now index the new list, while that function looks into the group's old one.
    c.memberWords[v] |= kMemberInVolume | kMemberSeen;
    const ScanGroup& g = Group();
    const FsFragmentQualities q = FsFragmentQuality(x, D_, E_, w, g.primaryTotal, g.itemTotal);
    const int32_t scaled = FsFragmentScaledNumbers(g, x.totalVotes, x.primaryVotes);
    SummaryMember(c.summary, g, q, scaled, v);
    if (ScanCandidateSnapshot* snap = SnapshotOf(t_, k)) SummaryMember(snap->summary, g, q, scaled, v);
    if (p_.report && !p_.listReport) MarkChanged(t_, c);
  }

  // With Keep the member leaves its candidate; the summary's top member
  // falls back to the snapshot's or to none.
  void LeaveCandidate(int32_t k, int32_t v) {
    ScanCandidate& c = t_.candidates[k];
    ScanCandidateSnapshot* snap = SnapshotOf(t_, k);
    FsCandidateSummary& s = c.summary;
    // The top member is about to vanish, so its numbers must not stay in the summary. The
    // snapshot's top member stands in unless it is the same one.
    if (s.topMember == v && (s.topNumbers != 0 || s.topLargestNumber != 0)) {
      const FsCandidateSummary* from = nullptr;
      if (snap && (snap->summary.topNumbers != 0 || snap->summary.topLargestNumber != 0) &&
          snap->summary.topMember != v)
        from = &snap->summary;
      s.topNumbers = from ? from->topNumbers : 0;
      s.topLargestNumber = from ? from->topLargestNumber : 0;
      s.topMember = from ? from->topMember : 0;
    }
    const size_t behind = size_t(c.memberCount - v - 1);
    // The two arrays run in parallel and have to be moved alike, or a group would be paired with
    // another group's word.
    std::memmove(c.memberGroups + v, c.memberGroups + v + 1, behind * sizeof(int32_t));
    std::memmove(c.memberWords + v, c.memberWords + v + 1, behind * sizeof(uint32_t));
    // Members behind v move down by one, so a top member of 5 becomes 4 when member 2 leaves.
    if (s.topMember > v) --s.topMember;
    --c.memberCount;
    if (snap) {
      // Only noted here; the arrays are shrunk once, at the end of the pass.
      snap->membersRemoved = true;
      if (snap->summary.topMember > v) --snap->summary.topMember;
    }
  }

  // The group's starts that this assignment did not keep leave their
  // candidates (with Keep) or the volume.
  void RemoveUnkept() {
    ScanAlternativeList& own = Group().alternatives;
    for (int32_t i = own.count - 1; i >= 0 && kept_ < own.count; --i) {
      FsFragmentAlternative& y = own.items[i];
      if (y.flags & kAlternativeKept) continue;
      ++kept_;
      const int32_t k = ScanTableFind(t_.keys, y.clusterValue, seed_.parameterValue, y.start);
      if (k < 0 || k >= t_.candidateCapacity) continue;
      ScanCandidate& c = t_.candidates[k];
      const FsMemberMatch m = FsCandidateFindMember(t_, c, group_, y);
      // The member must point to exactly this entry, otherwise the votes of another one would be
      // taken out of the sums.
      if (m.member < 0 || m.alternative != i) continue;
      // Only counted members are in the sums, so only they are subtracted.
      if (y.flags & kAlternativeCounted) {
        MemberReject(k, m.member, VoteDelta{}, y);
        y.flags &= uint8_t(~kAlternativeCounted);
      }
      if (p_.keep)
        LeaveCandidate(k, m.member);
      else
        c.memberWords[m.member] &= ~kMemberInVolume;
      if (p_.report) MarkChanged(t_, c);
    }
  }

  void ReplaceList() {
    ScanAlternativeList& own = Group().alternatives;
    if (fresh_.capacity > own.capacity) t_.memoryCounter += kAlternativeBytes * (fresh_.capacity - own.capacity);
    ScanGroupAlternativesFree(own);
    own = fresh_;
    // The group now owns the block; without this reset the destructor would free it under the
    // group.
    fresh_ = ScanAlternativeList{};
  }

  void ReportList() {
    if (!p_.listReport || reported_.empty() || !p_.candidateList) return;
    p_.candidateList(p_.module, group_, reported_.data(), int32_t(reported_.size()));
  }

  ScanTable& t_;
  FsFragmentAnalysisParams& p_;
  FsFragmentSeed& seed_;
  int32_t group_ = -1;
  int32_t D_ = 0, E_ = 0;  // the total and primary references
  FsAlternativeSelection selection_;
  ScanAlternativeList fresh_;  // the target list with Keep
  int32_t kept_ = 0;
  int32_t tieEnd_ = 0;
  std::vector<int32_t> reported_;
  std::set<std::tuple<int64_t, uint32_t, uint32_t>> assigned_;
};

void FreeMembers(ScanCandidate& c) {
  MemFreeAndNil(c.memberGroups);
  MemFreeAndNil(c.memberWords);
  c.memberCapacity = 0;
}

void ScanCalcPassEndCandidates(ScanTable& t, FsFragmentAnalysisParams& p) {
  // Candidates made during the pass have no snapshot and are left as they are.
  const int32_t n = std::min({t.keys.count, t.candidateCapacity, t.candidateSnapshotCount});
  for (int32_t k = 0; k < n; ++k) {
    ScanCandidate& c = t.candidates[k];
    const ScanCandidateSnapshot& snap = t.candidateSnapshots[k];
    if (snap.membersRemoved) {
      // FsCandidateMembersGrow takes the highest member index in use, not a count, hence the minus
      // one: 5 members ask for index 4 and get room for 8.
      if (c.memberCount > 0)
        FsCandidateMembersGrow(c, c.memberCount - 1);
      else
        FreeMembers(c);
    }
    const bool numbers = snap.summary.topNumbers != 0 || snap.summary.topLargestNumber != 0;
    // A snapshot whose top values are both zero has gathered no numbers in this pass, so the
    // candidate keeps its own summary.
    if (numbers && !(snap.summary == c.summary)) {
      c.summary = snap.summary;
      if (p.report) MarkChanged(t, c);
    }
  }
  MemFreeAndNil(t.candidateSnapshots);
  t.candidateSnapshotCapacity = 0;
  t.candidateSnapshotCount = 0;
  MemFreeAndNil(t.groupSnapshots);
  t.groupSnapshotCount = 0;
  // Runs after the loop so that the summaries just replaced are reported in their final form,
  // along with those held back earlier.
  if (t.candidatesChanged || t.reportDeferred) {
    FsCandidateReport(t, p, true);
    p.weightedAtReport = p.weightedUnits;
  }
}

}  // namespace

FsAlternativeSelection FsFragmentSelectAlternatives(const FsFragmentSeed& seed, int32_t totalThreshold,
                                                    int32_t primaryThreshold) {
  FsAlternativeSelection out;
  const ScanSortedAlternatives& alts = seed.alternatives;
  if (alts.count <= 0) return out;
  const FsFragmentAlternative& top = FsFragmentAltAt(alts, 0);
  // Near the top means at least nine tenths of the best votes: a top of 100 total and 50 primary
  // votes sets the bars to 90 and 45.
  int32_t barPrimary = top.primaryVotes - top.primaryVotes / 10, barTotal = top.totalVotes - top.totalVotes / 10;
  // If the fourth alternative still reaches the bars, the field is too close, and only full
  // equality with the top counts as near.
  if (alts.count > kNearTopMost && AtLeast(FsFragmentAltAt(alts, kNearTopMost), barPrimary, barTotal)) {
    barPrimary = top.primaryVotes;
    barTotal = top.totalVotes;
  }
  while (out.count < alts.count && AtLeast(FsFragmentAltAt(alts, out.count), primaryThreshold, totalThreshold))
    ++out.count;
  for (int32_t i = 0; i < out.count; ++i)
    if (AtLeast(FsFragmentAltAt(alts, i), barPrimary, barTotal)) ++out.nearTop;
  // More than three equals at the top cannot be told apart, so none is near the top and Accepted
  // will turn them all down.
  if (out.nearTop > kNearTopMost) out.nearTop = 0;
  return out;
}

int32_t FsFragmentExtrapolate(const DeviceScanState* state, int64_t count, int64_t limit) {
  __int128 v = count;
  if (state) {
    const int64_t s = state->run.scannedBytes;
    const __int128 range = __int128(state->run.rangeEndByte) - state->run.rangeStartByte;
    // Projects only while part of the range is unscanned: 30 votes from a quarter of the range
    // become 120, and a limit of 100 cuts that to 100. A limit of zero or less sets no cap.
    if (s > 0 && range > s) {
      const uint64_t sectors = uint64_t(state->run.rangeEndSector - state->run.rangeFirstSector);
      if ((sectors >> 32) == 0 || count <= kSmallExtrapolation)
        v = __int128(count) * range / s;
      else if (16 * __int128(count) < s)
        v = range / (s / count);
      else
        v = range / s * count;
    }
  }
  if (limit > 0 && v > limit) v = limit;
  return FsClampInt32(FsClampInt64(v));
}

int32_t FsFragmentScaledNumbers(const ScanGroup& group, int32_t totalVotes, int32_t primaryVotes) {
  // Starts from outside may carry no votes: they scale nothing down.
  int64_t c = totalVotes > 0 ? group.itemTotal / totalVotes : 1;
  // The smaller divisor wins, so the better share of votes decides. With 100 items at 30 votes and
  // 40 primaries at 20 votes the divisors are 3 and 2, and 25 numbers scale to 13.
  if (primaryVotes > 0) c = std::min<int64_t>(c, group.primaryTotal / primaryVotes);
  if (c <= 0) c = 1;
  return CeilDiv(std::max(group.numberCount, 0), c);
}

int32_t FsFragmentPerMille(int32_t reference, int32_t value, int32_t limit) {
  if (value == 0 || limit == 0) return 0;
  if (value == reference) return kPerMille;
  const int64_t a = std::min(reference, limit);
  // Values within half a reference of the limit are pulled back to that distance. With reference
  // 100 and limit 60, a is 60 and a value of 50 becomes 30, giving 500; any non-zero value gives
  // at least 1.
  const int64_t x = int64_t(value) + a / 2 > limit ? limit - a / 2 : value;
  return std::max(PerMilleOf(x, a), 1);
}

FsFragmentQualities FsFragmentQuality(const FsFragmentAlternative& alternative, int32_t bestTotal,
                                      int32_t bestPrimary, int32_t tieEnd, int32_t primaryTotal, int32_t itemTotal) {
  // Starts that share their votes with many others are worth less: a run ending at 8 divides by 3,
  // so 1000 becomes 334, while an end of up to 3 leaves the value whole.
  const int32_t f = tieEnd <= 2 ? 1 : FloorLog2(uint32_t(tieEnd));
  FsFragmentQualities q;
  q.total = uint16_t(CeilDiv(FsFragmentPerMille(bestTotal, alternative.totalVotes, itemTotal), f));
  q.primary = uint16_t(CeilDiv(FsFragmentPerMille(bestPrimary, alternative.primaryVotes, primaryTotal), f));
  return q;
}

FsMemberMatch FsCandidateFindMember(const ScanTable& table, const ScanCandidate& candidate, int32_t group,
                                    const FsFragmentAlternative& a) {
  if (group < 0 || group >= table.groupCount) return {};
  const ScanAlternativeList& alts = table.groups[group].alternatives;
  for (int32_t v = 0; v < candidate.memberCount; ++v) {
    if (candidate.memberGroups[v] != group) continue;
    const uint32_t word = candidate.memberWords[v];
    if (word & kMemberSeen) continue;
    const int32_t j = int32_t(word & kMemberAlternativeMask);
    // A word may hold an index beyond the group's present list, so it is checked before the entry
    // is read.
    if (j >= alts.count) continue;
    const FsFragmentAlternative& y = alts.items[j];
    if (y.start == a.start && y.clusterValue == a.clusterValue && y.referenceValue == a.referenceValue)
      return {v, j};
  }
  return {};
}

bool FsCandidateMembersGrow(ScanCandidate& candidate, int32_t n) {
  if (n < 0 || n >= std::numeric_limits<int32_t>::max() - kMemberStep) return false;
  int64_t room = candidate.memberCapacity;
  // Capacity doubles up to 512 members and then grows in steps of 512: index 4 gives room for 8,
  // index 512 for 1024 and index 1024 for 1536. Any other index keeps the present room if that
  // suffices.
  if (n == 0)
    room = 1;
  else if (n % kMemberStep == 0)
    room = int64_t(n) + kMemberStep;
  else if (IsPowerOfTwo(uint32_t(n)))
    room = 2 * int64_t(n);
  // The arrays never fall short of member n, whatever they held before.
  room = std::max<int64_t>(room, int64_t(n) + 1);
  if (room == candidate.memberCapacity) return true;
  const bool shrink = room < candidate.memberCapacity;
  // A shrink that fails is no error, because the larger block still holds every member.
  if (!ScanResizeBlock(candidate.memberGroups, size_t(room))) return shrink;
  // After a failed growth both arrays still hold the old room; after a
  // failed shrink both hold at least the new one.
  if (!ScanResizeBlock(candidate.memberWords, size_t(room)) && !shrink) return false;
  candidate.memberCapacity = int32_t(room);
  return true;
}

void FsCandidateReport(ScanTable& table, FsFragmentAnalysisParams& params, bool forced) {
  if (!params.report) return;
  if (!table.candidatesChanged && !(forced && table.reportDeferred)) return;
  // Cleared before the callbacks are made, so a change marked by one of them is not lost.
  table.candidatesChanged = false;
  if (forced) table.reportDeferred = false;
  for (int32_t i = 0; i < table.keys.count; ++i) {
    const int32_t k = table.keys.index[i];
    if (k >= table.candidateCapacity) continue;
    ScanCandidate& c = table.candidates[k];
    if (!c.changed) continue;
    // A candidate without top numbers is held back and stays marked as changed; the forced report
    // at the end of the pass sends it.
    if (!forced && c.summary.topNumbers == 0 && c.summary.topLargestNumber == 0) {
      table.reportDeferred = true;
      continue;
    }
    c.changed = false;
    if (params.listReport) {
      if (params.candidateList) params.candidateList(params.module, -1, &k, 1);
    } else if (params.candidateChanged) {
      params.candidateChanged(params.module, k);
    }
  }
}

bool FsFragmentAssignCandidates(ScanTable& table, FsFragmentAnalysisParams& params, FsFragmentSeed& seed) {
  // Ranks that could not be stored are skipped inside Run, and the result is true in that case
  // too.
  Assignment(table, params, seed).Run();
  return true;
}

bool FsFragmentAnalysisFinish(FsFragmentAnalysisPtr& analysis, ScanTable& table, FsFragmentAnalysisParams& params) {
  if (!analysis) return !params.stop;
  FsFragmentContext& c = *analysis;
  // The recheck can add known starts to the seed, so it has to come before the best votes are read
  // and the alternatives assigned.
  if (params.o40) FsFragmentRecheckGroup(c, table);
  // The assignment takes its references and threshold floors from these four values, so they must
  // be set before the call below.
  params.lastBestTotal = c.bestTotal;
  params.lastBestPrimary = c.bestPrimary;
  params.lastFirstTotal = c.passFirstTotal;
  params.lastFirstPrimary = c.passFirstPrimary;
  params.stop = c.aborted;
  // An aborted analysis still has the alternatives it found assigned; the false result tells the
  // caller to stop afterwards.
  FsFragmentAssignCandidates(table, params, c.seed);
  analysis.reset();
  return !params.stop;
}

void ScanCalcPassEnd(ScanTable& table, FsFragmentAnalysisParams& params) {
  if (params.m2) return;
  DeviceScanState* state = params.state;
  ScanModuleBase* module = params.module;
  // Guards the array index below. Without a known kind moduleState is null and each use of it is
  // skipped.
  const bool kindKnown = module && state && module->kind >= 0 && module->kind < kScanKindCount;
  uint32_t* moduleState = kindKnown ? &state->modules.moduleStates[size_t(module->kind)] : nullptr;
  // After a stop the results are incomplete, so the module loses its complete and long marks and
  // calculatedBytes does not advance.
  if (params.stop) {
    if (module) module->calcItemCount = 0;
    if (moduleState) *moduleState &= ~(kModuleCalcComplete | kModuleCalcLong);
    return;
  }
  ScanCalcPassEndCandidates(table, params);
  if (!module) return;
  if (params.m0) {
    // The progress is withheld in one case only: the range is done but the module is not marked
    // complete.
    if (!(params.rangeDone && moduleState && !(*moduleState & kModuleCalcComplete)))
      module->calculatedBytes = params.scannedBytes;
  } else if (params.m3) {
    module->calculatedBytes = params.scannedBytes;
    if (params.rangeDone && moduleState) {
      *moduleState |= kModuleCalcComplete;
      // The long mark is set or cleared together with completion, so it describes the pass that
      // completed last.
      if (params.o8)
        *moduleState |= kModuleCalcLong;
      else
        *moduleState &= ~kModuleCalcLong;
    }
  } else if (params.m01) {
    // Progress of this mode is kept apart from calculatedBytes, which stays unchanged.
    module->partialCalcBytes = params.scannedBytes;
  }
}

}  // namespace zova
