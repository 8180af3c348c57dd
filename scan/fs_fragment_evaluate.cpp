/*
 * Finds where the items of a seed agree that a fragment starts. Each item is tested against a
 * range of possible starts, and Vote folds its answer into an agreement window, a running window
 * and a best single start. One run object walks the items in four sweeps and can stop after any
 * item, so the same code serves a whole evaluation and one cut into slices; CommitRange ends both.
 * The bitmaps of agreeing items lie in the shared params and a run's first slice clears them, so
 * two runs over one context must not be interleaved.
 */
#include "scan/fs_fragment_context.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "scan/fs_fragment_alternatives.h"
#include "scan/raw_file_type.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"

namespace zova {
namespace {

constexpr int32_t kProgressItems = 16384;  // items between progress lines inside an evaluation


// The first index at or after lower whose position is not below target,
// searched outward from a hint: the items of a sweep come in key order, so
// that the hits they ask for mostly lie just behind the last ones.
int32_t LowerBoundFrom(const std::vector<RawFoundFile>& list, int32_t hint, int64_t target) {
  const int32_t n = int32_t(list.size());
  const auto position = [](const RawFoundFile& f) { return f.position; };
  int64_t bound = std::clamp(hint, 0, n), step = 1;
  // While the steps double, the entry at bound stays below target. With the hint at 10 and the
  // answer at 14, bound goes 10, 11, 13, and the binary search is left with 14 to 17.
  if (bound < n && list[size_t(bound)].position < target) {
    while (bound + step < n && list[size_t(bound + step)].position < target) {
      bound += step;
      step *= 2;
    }
    return ScanLowerBound64(list.data(), int32_t(bound + 1), int32_t(std::min<int64_t>(bound + step, n)), target,
                            position);
  }
  while (bound - step >= 0 && list[size_t(bound - step)].position >= target) {
    bound -= step;
    step *= 2;
  }
  return ScanLowerBound64(list.data(), int32_t(std::max<int64_t>(bound - step, 0)), int32_t(bound), target, position);
}

// The item window is the hull of the starts an item allows, and starts is their number, where 0
// means the item has no say. The inside flag tells whether it agrees with the running window.
struct ItemAnswer {
  FsFragmentWindow item;
  int64_t starts = 0;
  bool inside = false;
};

}  // namespace

// The running state of one evaluation, which a step may leave half done.
struct FsFragmentEvaluationRun {
  // The context must outlive the run. Both places that build a run fill c, range, running and e by
  // position, so these four must stay first and in this order.
  FsFragmentContext& c;
  FsFragmentWindow range;
  // The starts on which the present streak of items still agrees. When empty, the next item with
  // an answer opens a new streak.
  FsFragmentWindow running;
  FsFragmentEvaluation e;
  int32_t runTotal = 0, runPrimary = 0;
  // Where the last item's range began and ended in each type's hits.
  struct Hints {
    int32_t lo = 0, hi = 0;        // the range's hits
    int32_t runLo = 0, runHi = 0;  // those in the running window
  };
  std::vector<Hints> hints_ = std::vector<Hints>(size_t(kRawTypeSlots));

  bool NextFragment() const { return c.params->state && c.params->state->run.calcNextFragment; }

  // Sizes are compared only if both sides have one; a hit without a length fails just when the
  // type requires it. A hit length of 1000 with tolerance 24 accepts item lengths from 1000 to
  // 1024.
  static bool LengthOk(uint32_t itemValue, uint32_t hitValue, const RawFileType& type, bool sizesKnown) {
    const bool hitHasLength = !(hitValue & (kKeyRecRFlag | kKeyRecNoLength)) && (hitValue & kKeyRecValueMask) != 0;
    if (type.lengthRequired && !hitHasLength) return false;
    if (!sizesKnown || itemValue == 0 || (itemValue & kKeyRecNoLength) || !hitHasLength) return true;
    const uint64_t h = hitValue & kKeyRecValueMask;
    const uint64_t top = h + type.lengthTolerance;
    if (top > 0xFFFFFFFFu) return false;
    const uint64_t length = itemValue & kKeyRecValueMask;
    return length >= h && length <= top;
  }

  // The found files of one raw type whose start (position - signature
  // offset - item offset) lies in the range, against the running window.
  ItemAnswer RawTypeHits(int32_t slot, const RawFileType& type, __int128 offset, uint32_t itemValue,
                         bool sizesKnown, FsFragmentWindow& produced) {
    ItemAnswer a;
    const std::vector<RawFoundFile>& list = type.found;
    // The shift stays in 128 bits because key times cluster value can exceed 64. With key 2,
    // cluster value 4096 and sigBase 0 it is 8192, so a hit at 10240 means start 2048.
    const __int128 shift = offset + type.sigBase;
    auto bound = [&](int64_t start, int32_t hint) {
      return LowerBoundFrom(list, hint, FsClampInt64(__int128(start) + shift));
    };
    auto startOf = [&](int32_t i) { return int64_t(__int128(list[size_t(i)].position) - shift); };
    Hints& hints = hints_[size_t(slot)];
    // Hits from lo up to but not including hi start within the range, which needs found sorted by
    // position. The old bounds are mere hints: a poor one costs time but does not change the
    // result.
    const int32_t lo = hints.lo = bound(range.first, hints.lo);
    const int32_t hi = hints.hi = bound(range.end, std::max(hints.hi, lo));
    if (hi <= lo) return a;
    if (hi - lo == 1) {
      if (!LengthOk(itemValue, list[size_t(lo)].sizeCode, type, sizesKnown)) return a;
      const int64_t s = startOf(lo);
      a.item = {s, s + 1};
      a.starts = 1;
      a.inside = running.Empty() || running.Holds(s);
      if (a.inside) produced = a.item;
      return a;
    }
    // Several hits are not told apart by length. The item gets the hull of their starts, which may
    // hold starts that no hit has.
    a.item = {startOf(lo), startOf(hi - 1) + 1};
    a.starts = hi - lo;
    if (running.Empty()) {
      a.inside = true;
      produced = a.item;
      return a;
    }
    // Overlapping hulls do not suffice, since the running window may lie in a gap between two
    // hits. The count of hits inside it decides below, and a lone one must also pass LengthOk.
    if (!running.Overlaps(a.item)) return a;
    hints.runLo = bound(running.first, std::clamp(hints.runLo, lo, hi));
    hints.runHi = bound(running.end, std::clamp(hints.runHi, hints.runLo, hi));
    const int32_t from = std::max(lo, hints.runLo), to = std::min(hi, hints.runHi);
    if (to - from >= 2) {
      a.inside = true;
      produced = {startOf(from), startOf(to - 1) + 1};
    } else if (to - from == 1 && LengthOk(itemValue, list[size_t(from)].sizeCode, type, sizesKnown)) {
      a.inside = true;
      produced = {startOf(from), startOf(from) + 1};
    }
    return a;
  }

  // A typed key item: the raw types of its extension's chain.
  ItemAnswer RawHits(const KeyRec& item) {
    ItemAnswer answer;
    const DeviceScanState* state = c.params->state;
    if (!state) return answer;
    const RawExtIndex& idx = state->extIndex;
    if (item.typeIndex >= idx.count) return answer;
    const __int128 offset = __int128(item.key) * c.seed.clusterValue;
    FsFragmentWindow joined;
    bool anyInside = false;
    // A link that points backwards or to another key ends the chain.
    for (int32_t e = item.typeIndex;;) {
      const int32_t type = idx.rawTypes[size_t(e)];
      if (type > 0 && type < kRawTypeSlots) {
        FsFragmentWindow produced;
        // Every type of the chain is tested against the same running window, which is replaced
        // only after the loop. Narrowing it here would make the answer depend on the order of the
        // chain.
        const ItemAnswer a = RawTypeHits(type, state->rawTypes.types[size_t(type)], offset, item.value,
                                         idx.sizesKnown[size_t(e)] != 0, produced);
        if (a.starts > 0) {
          answer.item = FsWindowHull(answer.item, a.item);
          answer.starts += a.starts;
          if (a.inside) {
            joined = FsWindowHull(joined, produced);
            anyInside = true;
          }
        }
      }
      const int32_t next = idx.next[size_t(e)];
      if (next <= e || next >= idx.count || idx.keys[size_t(next)] != idx.keys[size_t(e)]) break;
      e = next;
    }
    if (anyInside) {
      answer.inside = true;
      running = joined;
    }
    return answer;
  }

  // Without a callback, or with an empty window in its answer, starts stays 0 and Vote passes the
  // item over.
  ItemAnswer Check(int32_t word1, int32_t word2) {
    ItemAnswer a;
    if (!c.params->check) return a;
    const FsFragmentCheckAnswer x = c.params->check(c.seed, word1, word2, running, range);
    a.item = x.item;
    a.starts = x.item.Empty() ? 0 : x.starts;
    a.inside = x.inside;
    return a;
  }

  // An item without starts neither supports nor breaks a streak. The agreement window only ever
  // grows, so it ends up single just when all voting items named the same one start; the running
  // window begins afresh after a disagreement.
  void Vote(const ItemAnswer& a, bool primary, std::vector<uint8_t>& bits, int32_t bit) {
    if (a.starts <= 0) return;
    e.agree = FsWindowHull(e.agree, a.item);
    if (a.inside) {
      ++e.total;
      if (primary) ++e.primary;
      if (running.Single()) {
        const int64_t t = running.first;
        // A streak that returns to the best start resumes its count. With 5 votes at 8192, a
        // secondary item at 4096 resets the streak, and the next item at 8192 then counts 6, not
        // 1.
        if (runTotal == 0 && runPrimary == 0 && e.bestTotal > 0 && e.best.Holds(t)) {
          runTotal = e.bestTotal;
          runPrimary = e.bestPrimary;
          e.best = {t, t + 1};
        }
        ++runTotal;
        if (primary) ++runPrimary;
        if (!FsVotesBelow(runPrimary, runTotal, e.bestPrimary, e.bestTotal)) {
          e.bestTotal = runTotal;
          e.bestPrimary = runPrimary;
          e.best = {t, t + 1};
        }
      }
    } else {
      if (a.item.Single()) {
        const int64_t s = a.item.first;
        const int32_t p1 = primary ? 1 : 0;
        // A lone dissenting start displaces the best one if it brings the first primary vote, or
        // if the primary counts are equal and the best has at most one vote.
        if (p1 > e.bestPrimary || (p1 == e.bestPrimary && e.bestTotal <= 1)) {
          e.bestTotal = 1;
          e.bestPrimary = p1;
          e.best = {s, s + 1};
        } else if (e.best.Single() && e.best.first == s) {
          ++e.bestTotal;
          if (primary) ++e.bestPrimary;
        }
      }
      running = FsFragmentWindow{};
      runTotal = runPrimary = 0;
    }
    if (e.total >= c.params->agreeFloor && e.agree.Single()) c.converged = true;
    // Bits set before the agreement widened stay set, but CommitRange hands the bitmaps on only if
    // the window is still single at the end.
    if (e.agree.Single() && size_t(bit >> 3) < bits.size()) bits[size_t(bit >> 3)] |= uint8_t(1u << (bit & 7));
  }

  // The counter lives in the context and runs on across slices and ranges, so small slices report
  // progress too. The call may set aborted, which the sweeps test before the next item.
  void Tick() {
    if (++c.itemsSinceProgress < kProgressItems) return;
    c.itemsSinceProgress = 0;
    FsFragmentAnalysisProgress(c, false);
  }

  void PairSweep(size_t from, size_t to, bool primary) {
    for (size_t j = from; j < to && !c.aborted; ++j) {
      const FsFragmentItemPair& pair = c.seed.pairs[j];
      Vote(Check(pair.record, pair.subItem), primary, c.params->pairBits, int32_t(j));
      Tick();
    }
  }

  void KeySweep(int32_t from, int32_t to, bool primary) {
    for (int32_t i = from; i < to && !c.aborted; ++i) {
      const KeyRec& item = c.seed.keyItems[i];
      Vote(item.typeIndex < 0 ? Check(c.seed.recordIndex, i) : RawHits(item), primary, c.params->keyBits, i);
      Tick();
    }
  }

  // The four sweeps: primary pairs, primary key items, secondary pairs,
  // secondary key items; phase and next tell where a slice stopped.
  static constexpr int32_t kSweeps = 4;
  int32_t phase = -1;
  int64_t next = 0;
  int64_t primaryPairs = 0, primaryKeys = 0;

  // A secondary sweep begins where its primary one ended, so no item votes twice: of 10 pairs with
  // 3 primary, phase 0 visits 0 to 2 and phase 2 visits 3 to 9.
  int64_t SweepFrom(int32_t k) const { return k == 2 ? primaryPairs : k == 3 ? primaryKeys : 0; }
  // The scanner may hand its key items anew between two slices
  // (FsFragmentAnalysisSetRef): the bounds follow the present count.
  int64_t SweepTo(int32_t k) const {
    const int64_t keys = std::max(c.seed.keyItemCount, 0);
    switch (k) {
      case 0: return primaryPairs;
      case 1: return std::min(primaryKeys, keys);
      case 2: return int64_t(c.seed.pairs.size());
      default: return keys;
    }
  }

  // Visits up to budget more items; true when every item was visited.
  bool Advance(int64_t budget) {
    if (phase < 0) {
      std::fill(c.params->keyBits.begin(), c.params->keyBits.end(), uint8_t(0));
      std::fill(c.params->pairBits.begin(), c.params->pairBits.end(), uint8_t(0));
      primaryPairs = int64_t(std::min(size_t(std::max(c.seed.primaryPairs, 0)), c.seed.pairs.size()));
      primaryKeys = std::clamp(c.seed.primaryKeyItems, 0, c.seed.keyItemCount);
      phase = 0;
      next = SweepFrom(0);
    }
    while (phase < kSweeps && !c.aborted) {
      const int64_t to = SweepTo(phase);
      // Fewer key items than in the last slice would leave next past the end.
      next = std::min(next, to);
      const int64_t stop = std::min(to, next + std::max<int64_t>(budget, 0));
      if (phase % 2 == 0)
        PairSweep(size_t(next), size_t(stop), phase == 0);
      else
        KeySweep(int32_t(next), int32_t(stop), phase == 1);
      // An abort counts as finished, so the caller stops asking; the votes then cover just the
      // items visited so far.
      if (c.aborted) return true;
      budget -= stop - next;
      next = stop;
      if (next < to) return false;
      if (++phase < kSweeps) next = SweepFrom(phase);
      // A spent budget answers false even if the remaining sweeps are empty. A non-empty sweep
      // moves on only with a positive budget.
      if (budget <= 0 && phase < kSweeps) return false;
    }
    return true;
  }
};

namespace {

void Recompute(FsFragmentContext& c) {
  const FsFragmentAnalysisParams& p = *c.params;
  c.thresholds = FsFragmentThresholds(c.seed, p.o8, p.early, c.bestTotal, c.bestPrimary, p.divisor,
                                      c.passFirstPrimary, c.passFirstTotal);
}

// A single agreed start with enough votes becomes an alternative.
void CommitRange(FsFragmentContext& c, FsFragmentEvaluation& e, const FsFragmentWindow& range) {
  const FsFragmentAnalysisParams& p = *c.params;
  if (FsVotesBelow(e.primary, e.total, c.thresholds.primary, c.thresholds.total)) e.total = e.primary = 0;
  if (e.agree.Single() && e.total >= p.commitFloor) {
    const FsFragmentBitmaps bitmaps{p.keyBits.data(), c.seed.keyItemCount, p.pairBits.data(),
                                    int32_t(c.seed.pairs.size())};
    FsFragmentAltAdd(c.seed.alternatives, p.state, c.seed.clusterValue, e.agree.first, 0, &c.seed, &bitmaps, e.total,
                     e.primary);
    bool raised = false;
    if (e.total >= c.bestTotal) c.bestTotal = e.total, raised = true;
    if (e.primary >= c.bestPrimary) c.bestPrimary = e.primary, raised = true;
    if (raised) c.lastBestUnit = c.units;
    c.lastCommitUnit = c.units;
    // The thresholds depend on the best votes, so they follow the update above and apply from the
    // next range on.
    if (!p.m01) Recompute(c);
    c.sumTotal += e.total;
    c.sumPrimary += e.primary;
    // These votes have gone into the alternative and the sums, so the caller gets none back for
    // this start.
    e.total = e.primary = 0;
  }
  // No item had a say, so the whole range stays open.
  if (e.agree.Empty()) e.agree = range;
  if (e.bestTotal < p.agreeFloor) e.bestTotal = e.bestPrimary = 0;
}

}  // namespace

// The largest budget does not overflow when added to next: a secondary sweep starts at an index
// whose items a primary sweep already took off the budget.
FsFragmentEvaluation FsFragmentEvaluateRange(FsFragmentContext& c, FsFragmentWindow range) {
  FsFragmentEvaluationRun run{c, range, {}, {}};
  run.Advance(std::numeric_limits<int64_t>::max());
  CommitRange(c, run.e, range);
  return run.e;
}

// The header only declares the run type; the delete needs the complete type and so stands here.
void FsFragmentEvaluationRunDeleter::operator()(FsFragmentEvaluationRun* run) const { delete run; }

FsFragmentEvaluationRunPtr FsFragmentEvaluationStart(FsFragmentContext& c, FsFragmentWindow range) {
  return FsFragmentEvaluationRunPtr(new FsFragmentEvaluationRun{c, range, {}, {}});
}

// Writes out only when it answers true. The run is then spent, as another call would send the
// adjusted votes through CommitRange again.
bool FsFragmentEvaluationAdvance(FsFragmentEvaluationRun& run, int64_t budget, FsFragmentEvaluation& out) {
  if (!run.Advance(budget)) return false;
  CommitRange(run.c, run.e, run.range);
  out = run.e;
  return true;
}

}  // namespace zova
