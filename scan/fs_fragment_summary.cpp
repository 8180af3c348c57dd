/*
 * Turns the stored sums and summary of one candidate volume into the clamped totals and per-mille
 * qualities of its result item. Nothing in the table is changed: wide working sums are copied out
 * and the best members are walked for their number span and reference runs. If the figures are too
 * thin, the top member fills them in. The qualities are computed last, from the unclamped sums, so
 * they need every earlier step to have run.
 */
#include "scan/fs_fragment_summary.h"

#include <algorithm>

#include "scan/fs_fragment_candidates.h"
#include "scan/fs_fragment_context.h"
#include "scan/scan_table.h"

namespace zova {
namespace {

constexpr int32_t kPerMille = 1000;
// Keeps the run count within the uint8_t that returns it.
constexpr int32_t kMostReferenceRuns = 255;
constexpr uint32_t kBestInVolume = kMemberBest | kMemberInVolume;

// x * 1000 / y, the integer part, within 0 .. 1000; 1000 for y <= 0.
int32_t PerMilleOf(int64_t x, int64_t y) {
  if (y <= 0) return kPerMille;
  // The product is formed in 128 bits because x * 1000 can exceed int64_t. A negative x counts as
  // 0; 1 of 3 gives 333.
  return int32_t(std::min<__int128>(__int128(std::max<int64_t>(x, 0)) * kPerMille / y, kPerMille));
}

// A member's group and chosen alternative, when both exist.
struct MemberRef {
  const ScanGroup* group = nullptr;
  const FsFragmentAlternative* alternative = nullptr;
};
// memberGroups and memberWords are parallel arrays indexed by v. A bad member or group index
// leaves both pointers null, while a bad alternative index still yields the group, so callers must
// test what they use. The pointers refer into the table and own nothing.
MemberRef ResolveMember(const ScanTable& t, const ScanCandidate& c, int32_t v) {
  MemberRef r;
  if (v < 0 || v >= c.memberCount) return r;
  const int32_t g = c.memberGroups[v];
  if (g < 0 || g >= t.groupCount) return r;
  r.group = &t.groups[g];
  const int32_t j = int32_t(c.memberWords[v] & kMemberAlternativeMask);
  if (j < r.group->alternatives.count) r.alternative = &r.group->alternatives.items[j];
  return r;
}

struct Sums {
  int64_t D = 0, E = 0, F = 0, G = 0;  // total votes, primary votes, item totals, primary totals
  int64_t numbers = 0, scaled = 0;
  int64_t bestTotal = 0, bestTotalItems = 0, bestPrimary = 0, bestPrimaryItems = 0;
};

// Walks the best members: the span of their numbers and the runs of
// equal reference values.
void WalkBestMembers(const ScanTable& t, const ScanCandidate& c, FsFragmentVolumeStats& out) {
  int64_t widest = 0, lowest = 0, highest = 0;
  bool seen = false;
  int32_t runs = 0;
  uint32_t lastReference = 0;
  for (int32_t v = 0; v < c.memberCount; ++v) {
    if ((c.memberWords[v] & kBestInVolume) != kBestInVolume) continue;
    const MemberRef m = ResolveMember(t, c, v);
    if (!m.group) continue;
    const ScanGroup& g = *m.group;
    // A first number of -1 means the group has no known place, so only its length can count.
    // Placed groups 100..150 and 300..320 span 220; an unplaced group of 500 numbers would raise
    // the result to 500.
    if (g.firstNumber == -1) {
      widest = std::max<int64_t>(widest, g.numberCount);
    } else {
      const int64_t first = g.firstNumber, end = first + g.numberCount;
      lowest = seen ? std::min(lowest, first) : first;
      highest = seen ? std::max(highest, end) : end;
      seen = true;
    }
    // The last member with no run before it makes exactly one run, whatever its reference value.
    if (runs == 0 && v == c.memberCount - 1) {
      runs = 1;
      break;
    }
    const uint32_t reference = m.alternative ? m.alternative->referenceValue : 0;
    // Only neighbouring best members are compared, so the values 7, 7, 9, 7 make three runs. A
    // member without an alternative counts as value 0.
    if (runs == 0 || reference != lastReference) {
      lastReference = reference;
      if (++runs >= kMostReferenceRuns) break;
    }
  }
  const int64_t span = seen ? highest - lowest : 0;
  out.numberSpan = FsClampInt32(std::max(span, widest));
  out.referenceRuns = uint8_t(runs);
}

// A candidate without usable best members takes its figures from the
// member with the most numbers.
void FallBackToTop(const ScanTable& t, const ScanCandidate& c, Sums& s,
                   FsFragmentVolumeStats& out) {
  const FsCandidateSummary& S = c.summary;
  const MemberRef m = ResolveMember(t, c, S.topMember);
  if (!m.group || !m.alternative) return;
  const ScanGroup& tg = *m.group;
  const FsFragmentAlternative& ta = *m.alternative;
  s.D = std::max<int64_t>(s.D, ta.totalVotes);
  s.E = std::max<int64_t>(s.E, ta.primaryVotes);
  s.F = std::max<int64_t>(s.F, tg.itemTotal);
  s.G = std::max<int64_t>(s.G, tg.primaryTotal);
  const int64_t scaled = FsFragmentScaledNumbers(tg, ta.totalVotes, ta.primaryVotes);
  // Tested before largestNumber is updated below. With neither a number nor a quality so far, the
  // top member's figures are added; otherwise the larger value wins, so that it is not counted on
  // top of the existing sums.
  if (out.largestNumber != 0 || out.bestQuality != 0) {
    s.numbers = std::max<int64_t>(s.numbers, tg.numberCount);
    s.scaled = std::max(s.scaled, scaled);
    out.largestNumber = std::max(out.largestNumber, tg.largestNumber);
  } else {
    s.numbers += tg.numberCount;
    s.scaled += scaled;
    out.largestNumber = tg.largestNumber;
  }
  out.largestCluster = std::max(out.largestCluster, tg.largestCluster);
  out.memberLargestCluster = std::max(out.memberLargestCluster, tg.largestCluster);
  // Votes and items move as a pair, since their ratio becomes a quality. On equal votes the
  // smaller item total wins: 8 of 10 beats 8 of 20.
  if (ta.totalVotes > s.bestTotal || (ta.totalVotes == s.bestTotal && tg.itemTotal < s.bestTotalItems)) {
    s.bestTotal = ta.totalVotes;
    s.bestTotalItems = tg.itemTotal;
  }
  if (ta.primaryVotes > s.bestPrimary || (ta.primaryVotes == s.bestPrimary && tg.primaryTotal < s.bestPrimaryItems)) {
    s.bestPrimary = ta.primaryVotes;
    s.bestPrimaryItems = tg.primaryTotal;
  }
  if (out.largestNumber == 0 && out.bestQuality == 0)
    out.bestQuality = std::max(S.memberTotalQuality, S.memberPrimaryQuality);
  if (out.numberSpan == 0) out.numberSpan = tg.numberCount;
}

// Keeps a small non-zero share apart from none: 3 of 10000 rounds down to 0 per mille and is
// reported as 1.
uint16_t AtLeastOne(int64_t value, int32_t pm) { return uint16_t(value > 0 ? std::max(pm, 1) : pm); }

void Qualities(const DeviceScanState* state, const ScanCandidate& c, const Sums& s, FsFragmentVolumeStats& out) {
  // Zero items must be caught here, because PerMilleOf would return 1000 for them.
  out.bestTotalQuality =
      uint16_t(s.bestTotalItems == 0 ? 0 : s.bestTotal >= s.bestTotalItems ? kPerMille
                                                                            : PerMilleOf(s.bestTotal, s.bestTotalItems));
  out.bestPrimaryQuality = uint16_t(s.bestPrimaryItems == 0   ? 0
                                    : s.bestPrimary >= s.bestPrimaryItems ? kPerMille
                                                                          : PerMilleOf(s.bestPrimary, s.bestPrimaryItems));
  out.totalAgreement = s.D == 0 ? 0 : AtLeastOne(s.D, PerMilleOf(s.D, s.F));
  // No primary totals with primary votes: as full as the totals' rule says.
  out.primaryAgreement = s.E == 0 ? 0 : AtLeastOne(s.E, PerMilleOf(s.E, s.G));
  // The secondary share is what remains without the primary part. With D=60, E=20, F=100, G=50 it
  // is 40 of 50, or 800, beside a total of 600 and a primary of 400. When G reaches F there is no
  // positive divisor left, so the total's figure stands in.
  if (s.G >= s.F || out.primaryAgreement == out.totalAgreement)
    out.secondaryAgreement = out.totalAgreement;
  else if (s.E >= s.D)
    out.secondaryAgreement = 0;
  else
    out.secondaryAgreement = uint16_t(std::max(PerMilleOf(s.D - s.E, s.F - s.G), 1));
  const int64_t N = out.largestNumber;
  if (N != 0) {
    const int64_t reached = s.scaled >= N ? N : FsFragmentExtrapolate(state, s.scaled, N);
    out.scaledCoverage = reached == 0 ? 0 : AtLeastOne(reached, PerMilleOf(reached, N));
    out.numberCoverage =
        uint16_t(s.numbers >= N ? kPerMille : s.numbers == 0 ? 0 : std::max(PerMilleOf(s.numbers, N), 1));
  } else {
    // Without a largest number there is nothing to measure coverage against, so the better of the
    // primary and total vote shares is used.
    int32_t scaled = s.G == 0 ? 0 : PerMilleOf(FsFragmentExtrapolate(state, s.E, s.G), s.G);
    if (s.F > 0) scaled = std::max(scaled, PerMilleOf(FsFragmentExtrapolate(state, s.D, s.F), s.F));
    out.scaledCoverage = uint16_t(scaled);
    out.numberCoverage = uint16_t(c.memberCount > 0 ? kPerMille : 0);
  }
}

}  // namespace

FsFragmentVolumeStats FsFragmentVolumeSummary(const DeviceScanState* state, const ScanTable& table,
                                              int32_t candidate) {
  FsFragmentVolumeStats out;
  // Keys and candidates are separate arrays under one index, so both bounds are checked.
  if (candidate < 0 || candidate >= table.keys.count || candidate >= table.candidateCapacity) return out;
  const ScanCandidateKey& K = table.keys.keys[candidate];
  const ScanCandidate& C = table.candidates[candidate];
  const FsCandidateSummary& S = C.summary;
  Sums s;
  s.D = K.resultWords[0];
  s.E = K.resultWords[1];
  s.F = K.resultWords[2];
  s.G = K.resultWords[3];
  s.numbers = C.included;
  s.scaled = S.numbersSum;
  out.largestNumber = S.largestNumber;
  out.largestCluster = S.largestCluster;
  out.memberLargestCluster = S.memberLargestCluster;
  s.bestTotal = S.bestTotal;
  s.bestTotalItems = S.bestTotalItems;
  s.bestPrimary = S.bestPrimary;
  s.bestPrimaryItems = S.bestPrimaryItems;
  out.bestQuality = std::max(S.bestTotalQuality, S.bestPrimaryQuality);
  // Runs before the fallback, which sets numberSpan only if it is still 0.
  WalkBestMembers(table, C, out);
  const bool thin = (out.largestNumber == 0 && out.bestQuality == 0) || s.numbers == 0 || s.D == 0 || s.F == 0;
  if (thin && (S.topNumbers != 0 || S.topLargestNumber != 0)) FallBackToTop(table, C, s, out);
  out.totalVotes = FsClampInt32(s.D);
  out.primaryVotes = FsClampInt32(s.E);
  out.itemTotals = FsClampInt32(s.F);
  out.primaryTotals = FsClampInt32(s.G);
  // Read after the fallback, which may have raised bestTotal.
  out.confirmedItems = FsClampInt32(std::max<int64_t>(K.buffers.recordTotal, s.bestTotal));
  out.numbers = FsClampInt32(s.numbers);
  Qualities(state, C, s, out);
  return out;
}

}  // namespace zova
