/*
 * Searches a window of possible volume starts for those that most items of a seed agree with. The
 * context holds a list of ranges sorted by falling votes, a range's votes being the most any start
 * inside can get. Each unit evaluates the range at the cursor, then drops it or replaces it by
 * smaller parts; a pass walks the list from the front, and passes repeat until the finish rules
 * are met. Callers initialise the parameters, create or reset a context for a seed, and call the
 * step function until it returns false.
 */
#include "scan/fs_fragment_analysis.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/bits.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "scan/fs_fragment_context.h"
#include "scan/raw_file_type.h"
#include "scan/scan_module.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"
#include "scan/scan_window_link.h"

namespace zova {
namespace {

// Half the width of the smallest window, 4 TiB; smaller devices are searched this far to both
// sides of zero.
constexpr int64_t kLeastWindow = int64_t(1) << 42;
// The widest window: its width still fits a signed 64-bit difference of
// any two starts inside it plus a rounding step.
constexpr int64_t kGreatestWindow = int64_t(1) << 62;
constexpr int32_t kRangeFirstCapacity = 256;
constexpr int64_t kProgressUnits = 256;   // weighted units between progress lines
constexpr int64_t kSplitAlign = 512;      // wide ranges split at sector multiples
constexpr int32_t kUnitsPerWeight = 1024;
// Work of one step call even when running to completion, so that a long
// search (no unit limit with the long option or in continuing passes) still
// returns to the window's loop.
constexpr int64_t kStepWeightedUnits = 256;
// Items one step evaluates at most, so that a seed of a million items still
// leaves the window a step well under 200 ms.
constexpr int64_t kEvaluationSliceItems = int64_t(1) << 17;
// Limits in units: the first ends a pass and the search, the second lets the late rules apply. The
// smaller pair below serves the automatic pass.
constexpr int32_t kLimitL1 = 1024, kLimitL2 = 64;
constexpr int32_t kAutoL1 = 4, kAutoL2 = 2;
constexpr int32_t kFloorDivisorLong = 16, kFloorDivisor = 8;

// Rounds towards minus infinity, where plain division would round towards zero: -3 gives -2, and 3
// gives 1.
int64_t FloorDiv2(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Rounds up, so 10 by 4 gives 3. A divisor of zero or less returns the value undivided, and the
// 64-bit sum can't overflow.
int32_t CeilDiv(int32_t a, int32_t e) { return e <= 0 ? a : int32_t((int64_t(a) + e - 1) / e); }

// ---- the range list ----------------------------------------------------

// Behind every range whose votes are not below (primary, total).
size_t RangePosition(const std::vector<FsFragmentRange>& ranges, int32_t total, int32_t primary) {
  // Needs the list sorted by falling votes. A new range lands behind its equals, whereas an
  // alternative goes in front of them.
  return size_t(std::partition_point(ranges.begin(), ranges.end(),
                                     [&](const FsFragmentRange& r) {
                                       return !FsVotesBelow(r.primaryVotes, r.totalVotes, primary, total);
                                     }) -
                ranges.begin());
}

// Swaps the range at index at for its parts. The parts go in as one block placed by the votes of
// the first, so all must carry the same votes. With no parts the cursor stays and now points at
// the following range.
void RangeReplace(FsFragmentContext& c, size_t at, const FsFragmentRange* parts, size_t count) {
  std::vector<FsFragmentRange>& ranges = c.ranges;
  ranges.erase(ranges.begin() + std::ptrdiff_t(at));
  if (count == 0) return;
  const size_t pos = RangePosition(ranges, parts[0].totalVotes, parts[0].primaryVotes);
  ranges.insert(ranges.begin() + std::ptrdiff_t(pos), parts, parts + count);
  // The parts landed at or before the old place, so the next unvisited range moved back by count:
  // at 2 with two parts put at 1 gives cursor 4. The parts wait for the next pass.
  if (pos <= at) {
    c.cursor = at + count;
  } else if (at > 0 && !FsVotesBelow(parts[0].primaryVotes, parts[0].totalVotes, ranges[at - 1].primaryVotes,
                              ranges[at - 1].totalVotes)) {
    // The parts tie with the range before the cursor; going behind them leaves the ranges passed
    // over to a later pass.
    c.cursor = pos + count;
  } else {
    // The parts lie further back, so the next range is now at this index and the parts are reached
    // in the same pass.
    c.cursor = at;
  }
}

}  // namespace

// ---- progress --------------------------------------------------------------

bool FsFragmentAnalysisProgress(FsFragmentContext& c, bool blocking) {
  FsFragmentAnalysisParams& p = *c.params;
  // Marked before any return, so the next call is due only after another kProgressUnits, even if
  // this one shows nothing.
  p.weightedAtProgress = p.weightedUnits;
  const DeviceScanState* state = p.state;
  if (state && state->run.calcAbortRequest) c.aborted = true;
  // A held step or pending stop aborts only a blocking run whose progress is shown;
  // calcAbortRequest above aborts in both cases.
  if (state && blocking && ScanProgressShown(*state) &&
      (state->run.holdStep || state->run.runState == ScanRunState::kStopPending))
    c.aborted = true;
  if (c.aborted) return false;
  if (!p.module) return true;
  p.module->GetName(p.moduleName, kFsModuleNameUnits);
  ArgRecord args;
  args.ptr(p.moduleName)
      .i32(c.seed.alternatives.count)
      .i32(c.bestPrimary)
      .i32(c.bestTotal)
      .i32(c.seed.recordIndex)
      .i32(c.thresholds.primary)
      .i32(c.seed.PrimaryItems())
      .i32(c.thresholds.total)
      .i32(c.seed.AllItems())
      .i32(FsClampInt32(c.units))
      .i32(c.passes)
      .i32(FsClampInt32(int64_t(c.cursor)))
      .i32(FsClampInt32(int64_t(c.ranges.size())));
  // Without seeds this is 100, which also avoids dividing by zero. Seed 3 of 8 gives 37.
  const int32_t percent = p.seedCount == 0 ? 100 : FsClampInt32(int64_t(c.seedNumber) * 100 / p.seedCount);
  ScanModuleProgressTick(*p.module, kMsgCalculating, args.data(), percent, int32_t(args.size()));
  return true;
}

void FsFragmentContextDelete(FsFragmentContext* context) { delete context; }

int64_t FsFragmentSplitPoint(const FsFragmentWindow& w) {
  // Needs at least two starts in the window. The added 1 rounds the middle up, so for 0 to 2 the
  // split is 1 and both parts hold a start. For 0 to 3000 the middle 1500 becomes 1536, and for
  // -3000 to 0 it becomes -1536, as the alignment goes away from zero.
  int64_t mid = FloorDiv2(w.first + w.end + 1);
  if (mid - w.first >= kSplitAlign) {
    int64_t aligned = mid;
    const int64_t rest = mid % kSplitAlign;
    if (rest > 0)
      aligned = mid + (kSplitAlign - rest);
    else if (rest < 0)
      aligned = mid - (kSplitAlign + rest);
    // Rounding must leave both parts non-empty.
    if (aligned > w.first && aligned < w.end) mid = aligned;
  }
  return mid;
}

namespace {

// The range at the cursor after its evaluation: removed, or replaced by its
// parts; the best single start is evaluated alone first when there is one.
// False while an evaluation is left for the next step.
bool RangeEvaluated(FsFragmentContext& c, const FsFragmentEvaluation& e) {
  // A copy, because RangeReplace erases the element from the vector.
  const FsFragmentRange range = c.ranges[c.cursor];
  // No part may get more votes than the range it came from; this keeps a range's votes an upper
  // bound for everything inside it.
  int32_t total = std::min(e.total, range.totalVotes), primary = std::min(e.primary, range.primaryVotes);
  // Votes below the thresholds are treated as none, which makes the test below drop the range.
  if (FsVotesBelow(primary, total, c.thresholds.primary, c.thresholds.total)) total = primary = 0;
  int32_t bestTotal = std::min(e.bestTotal, range.totalVotes);
  if (FsVotesBelow(std::min(e.bestPrimary, range.primaryVotes), bestTotal, c.thresholds.primary, c.thresholds.total))
    bestTotal = 0;
  // A check may answer starts beyond the range; only the range's count.
  const FsFragmentWindow w{std::max(e.agree.first, range.first), std::min(e.agree.end, range.end)};
  if (total == 0 || w.Empty() || w.Single()) {
    RangeReplace(c, c.cursor, nullptr, 0);
    return true;
  }
  c.pendingCount = 0;
  auto add = [&](int64_t first, int64_t end) {
    if (first < end) c.pendingParts[c.pendingCount++] = {first, end, total, primary};
  };
  // The best start is cut out and evaluated alone: a window 100 to 200 with best start 150 leaves
  // the parts 100 to 150 and 151 to 200. At an edge one part is empty and add skips it. The parts
  // wait in pendingParts, and the range stays in the list until that evaluation is done.
  if (bestTotal > 0 && e.best.Single() && w.Holds(e.best.first)) {
    const int64_t s = e.best.first;
    add(w.first, s);
    add(s + 1, w.end);
    c.pending = FsFragmentEvaluationStart(c, {s, s + 1});
    c.pendingStage = 1;
    return false;
  }
  const int64_t mid = FsFragmentSplitPoint(w);
  add(w.first, mid);
  add(mid, w.end);
  RangeReplace(c, c.cursor, c.pendingParts, c.pendingCount);
  return true;
}

// Works on the range at the cursor for up to budget items; true when the
// range is done with (one unit).
bool ProcessRange(FsFragmentContext& c, int64_t budget) {
  // A pending evaluation is resumed before anything new starts, so one range may take several
  // steps.
  if (!c.pending) {
    const FsFragmentRange& range = c.ranges[c.cursor];
    c.pending = FsFragmentEvaluationStart(c, {range.first, range.end});
    c.pendingStage = 0;
  }
  for (;;) {
    FsFragmentEvaluation e;
    if (!FsFragmentEvaluationAdvance(*c.pending, budget, e)) return false;
    // Must be released before RangeEvaluated runs, since that may put the next evaluation into the
    // same member.
    c.pending.reset();
    // Stage 1 was the best start on its own; now the range can give way to the parts stored
    // earlier.
    if (c.pendingStage == 1) {
      RangeReplace(c, c.cursor, c.pendingParts, c.pendingCount);
      return true;
    }
    if (RangeEvaluated(c, e)) return true;
    // The best start's evaluation goes on in this step while it fits.
    budget -= c.seed.AllItems();
    // With a budget of 131072, a seed of 100000 items goes on with 31072 left, while one of 131072
    // or more leaves the rest to the next step.
    if (budget <= 0) return false;
  }
}

// ---- passes and the finish rules -----------------------------------------

void PassBegin(FsFragmentContext& c) {
  // A pending evaluation belongs to the range at the old cursor, so it is dropped when the cursor
  // returns to the front. The votes of the first range are remembered for PassDone, hence the
  // ranges must be filled before this is called.
  c.pending.reset();
  c.cursor = 0;
  c.converged = false;
  c.changed = false;
  c.passFirstTotal = c.ranges.empty() ? 0 : c.ranges[0].totalVotes;
  c.passFirstPrimary = c.ranges.empty() ? 0 : c.ranges[0].primaryVotes;
}

bool NextFragmentSet(const FsFragmentContext& c) { return c.params->state && c.params->state->run.calcNextFragment; }

bool FirstBelow(const FsFragmentContext& c, int64_t primary, int64_t total) {
  // The list must not be empty; both callers test that first.
  const FsFragmentRange& f = c.ranges[0];
  return FsVotesBelow(f.primaryVotes, f.totalVotes, FsClampInt32(primary), FsClampInt32(total));
}

bool PassDone(const FsFragmentContext& c) {
  // The tests for an empty list and for the cursor come first because the rules below index the
  // list with both 0 and the cursor.
  if (NextFragmentSet(c) || c.ranges.empty() || c.cursor >= c.ranges.size() || c.aborted) return true;
  if (c.params->m4 && c.thresholds.topBelow) return true;
  // The unit limit ends a pass too: while the top ranges tie the cursor stays
  // at the front and the pass would never end to consult it.
  if (c.limitL1 > 0 && c.units >= c.limitL1) return true;
  // The first range has the most votes, so when it is below the thresholds no other can reach
  // them.
  if (FirstBelow(c, c.thresholds.primary, c.thresholds.total)) return true;
  if (!c.converged) return false;
  const FsFragmentRange& at = c.ranges[c.cursor];
  const FsFragmentRange& f = c.ranges[0];
  // A converged pass ends when the cursor comes to ranges below the votes the pass began with, or
  // when a range above those votes has come to the front.
  return FsVotesBelow(at.primaryVotes, at.totalVotes, c.passFirstPrimary, c.passFirstTotal) ||
         FsVotesAbove(f.primaryVotes, f.totalVotes, c.passFirstPrimary, c.passFirstTotal);
}

bool LateRule(const FsFragmentContext& c) {
  // Ends a search that has long found nothing better. With limitL2 64, a best start at unit 20 and
  // a commit at 30, it holds from unit 64; a best start at unit 40 puts it off to unit 120.
  return c.limitL2 > 0 && c.units >= c.limitL2 && c.bestTotal > 0 && c.units >= 3 * c.lastBestUnit &&
         c.units >= 2 * c.lastCommitUnit;
}

bool SearchDone(const FsFragmentContext& c) {
  const FsFragmentAnalysisParams& p = *c.params;
  if (c.aborted || c.ranges.empty() || NextFragmentSet(c)) return true;
  // In continuing and partial passes only an abort, a skip request or an empty list ends the
  // search.
  if (p.m01) return false;
  const FsFragmentRange& f = c.ranges[0];
  if (FirstBelow(c, c.thresholds.primary, c.thresholds.total)) return true;
  if ((f.primaryVotes == 0 || f.primaryVotes < c.primaryFloor) && f.totalVotes < c.totalFloor) return true;
  const int64_t all = c.seed.AllItems(), primary = c.seed.PrimaryItems();
  const int64_t n = p.dominance;
  // The best start holds so large a share that no other can matter. With dominance 4 and 100
  // items, 80 votes suffice, as 4 * 20 is below 100, but 75 do not. The primary items must pass
  // the same test unless there are none.
  if (n > 0 && n * (all - c.bestTotal) < all && (primary == 0 || n * (primary - c.bestPrimary) < primary)) return true;
  // The long option stops here, so the unit limits and the rules below never end its search.
  if (p.o8) return false;
  const int64_t l1 = c.limitL1, l2 = c.limitL2;
  if (l1 > 0) {
    if (c.units >= l1) return true;
    // From three quarters of the limit, unit 768 of 1024, it is enough that the first range no
    // longer has the votes of all items.
    if (c.units >= 3 * (l1 / 4) && (c.thresholds.topBelow || FirstBelow(c, primary, all))) return true;
  }
  if (p.m4) {
    // In the automatic pass a best start with at least half of all items, or half of the primary
    // ones, is enough.
    if (c.thresholds.topBelow || FirstBelow(c, c.bestPrimary, c.bestTotal) || all <= 2 * int64_t(c.bestTotal) ||
        (c.bestPrimary > 0 && primary <= 2 * int64_t(c.bestPrimary)))
      return true;
    if (l2 > 0 && c.units >= l2 &&
        (FirstBelow(c, 3 * primary / 4, 3 * all / 4) || 3 * all / 4 <= c.sumTotal ||
         (c.sumPrimary > 0 && c.sumPrimary >= 3 * primary / 4)))
      return true;
  } else if (l1 > 0 && c.units >= l1 / 2) {
    // From half the limit on, the search ends once the first range is below the best votes;
    // earlier it must fall below three quarters of them.
    if (c.thresholds.topBelow || FirstBelow(c, c.bestPrimary, c.bestTotal)) return true;
  } else if (FirstBelow(c, 3 * int64_t(c.bestPrimary) / 4, 3 * int64_t(c.bestTotal) / 4)) {
    return true;
  }
  return LateRule(c);
}

// ---- creation ----------------------------------------------------------

int32_t PrimaryKeyCount(const KeyRec* items, int32_t count) {
  // Cuts R-flagged records off the end only, so they must be sorted behind the primary ones: two
  // primary and two flagged give 2.
  int32_t n = count;
  while (n > 0 && (items[n - 1].value & kKeyRecRFlag)) --n;
  return n;
}

const ScanGroup* SeedGroup(const ScanTable* table, const FsFragmentSeed& seed) {
  if (!table || seed.groupIndex < 0 || seed.groupIndex >= table->groupCount) return nullptr;
  return &table->groups[seed.groupIndex];
}

// The sub-items of the seed's record, or of every record of its group:
// primary ones in front, the R-flagged ones behind.
void SeedItems(FsFragmentSeed& seed, const ScanGroup* group) {
  // Without both callbacks the seed keeps the pairs it came with.
  if (!seed.items.subItemCount || !seed.items.fetch) return;
  std::vector<FsFragmentItemPair> primary, secondary;
  auto collect = [&](int32_t record) {
    const int32_t n = seed.items.subItemCount(record);
    for (int32_t j = 0; j < n; ++j) {
      uint32_t value = 0;
      KeyRec key;
      if (!seed.items.fetch(record, j, value, key)) continue;
      ((value & kKeyRecRFlag) ? secondary : primary).push_back({record, j});
    }
  };
  if (group) {
    collect(group->firstRecord);
    // recordCount includes firstRecord, so a count of 3 reads furtherRecords 0 and 1.
    for (int32_t i = 0; i + 1 < group->recordCount; ++i) collect(group->furtherRecords[i]);
  } else {
    collect(seed.recordIndex);
  }
  // Taken before the secondary pairs are appended, as the vector then no longer tells where the
  // primary ones end.
  seed.primaryPairs = int32_t(primary.size());
  primary.insert(primary.end(), secondary.begin(), secondary.end());
  seed.pairs = std::move(primary);
  seed.pairTotal = int32_t(seed.pairs.size());
}

void RangesReset(FsFragmentContext& c) {
  c.ranges.clear();
  c.ranges.reserve(kRangeFirstCapacity);
  // One range over the whole window with the votes of all items, the most any start could get.
  c.ranges.push_back({c.params->lowest, c.params->highest, c.seed.AllItems(), c.seed.PrimaryItems()});
}

void RangesFromGroup(FsFragmentContext& c, const ScanGroup* group) {
  RangesReset(c);
  // These modes check only starts the group already knows; without a group the list stays empty
  // and the search ends at once.
  if (c.params->m01) c.ranges.clear();
  if (!group) return;
  for (int32_t i = 0; i < group->alternatives.count; ++i) {
    const FsFragmentAlternative& a = group->alternatives.items[i];
    if (a.clusterValue != c.seed.clusterValue) continue;
    const uint8_t both = kAlternativeKept | kAlternativeCounted;
    // Outside those modes a known start must be both kept and counted. It is then cut out of the
    // full range as a point with its own votes.
    if (!c.params->m01 && (a.flags & both) != both) continue;
    FsFragmentRangeInsert(c, a.totalVotes, a.primaryVotes, a.start);
  }
}

bool Setup(FsFragmentContext& c, const FsFragmentSeed& seed, int32_t seedNumber, ScanTable* table) {
  FsFragmentAnalysisParams& p = *c.params;
  // Frees the list of the previous seed before the assignment overwrites it. The new seed then
  // starts with an empty list instead of sharing the one of the caller's seed.
  ScanAlternativeListFree(c.seed.alternatives);
  c.seed = seed;
  c.seed.alternatives = ScanSortedAlternatives{};
  c.seedNumber = seedNumber;
  const ScanGroup* group = SeedGroup(table, c.seed);
  if (c.seed.recordIndex == -1 && group) c.seed.recordIndex = group->firstRecord;
  if (p.state) p.state->run.calcNextFragment = false;
  c.holdRef = false;
  // The group's key records are used only when the seed stands on the group's first record.
  // holdRef then keeps FsFragmentAnalysisSetRef from replacing them.
  if (group && group->firstRecord == c.seed.recordIndex && group->keyRecCount > 0) {
    c.seed.keyItems = group->keyRecs;
    c.seed.keyItemCount = group->keyRecCount;
    c.seed.primaryKeyItems = PrimaryKeyCount(group->keyRecs, group->keyRecCount);
    c.holdRef = true;
  }
  if (!c.seed.keyItems) c.seed.keyItemCount = 0;
  c.seed.keyItemCount = std::max(c.seed.keyItemCount, 0);
  // Needs the record index settled above, and must come before the item counts and buffer sizes
  // derived from the pairs.
  SeedItems(c.seed, group);
  // One bit for each item, rounded up to bytes, so 9 items take 2. The buffers are shared through
  // the parameters and only grow here.
  const size_t keyBytes = (size_t(c.seed.keyItemCount) + 7) / 8, pairBytes = (c.seed.pairs.size() + 7) / 8;
  if (p.keyBits.size() < keyBytes) p.keyBits.resize(keyBytes);
  if (p.pairBits.size() < pairBytes) p.pairBits.resize(pairBytes);
  const int64_t all = c.seed.AllItems(), primary = c.seed.PrimaryItems();
  c.seed.minimumItems = FsFragmentMinItems(p, int32_t(all));
  if (p.m01) {
    c.totalFloor = 2;
    c.primaryFloor = 0;
  } else {
    const int64_t divisor = p.o8 ? kFloorDivisorLong : kFloorDivisor;
    // With 4000 items and a scannedShare of 256 the floor is 500, or 250 with the long option;
    // half the share halves it. It never falls below 2.
    c.totalFloor = std::max(2, FsClampInt32(all * p.scannedShare / 256 / divisor));
    c.primaryFloor = FsClampInt32(primary * p.scannedShare / 256 / divisor);
  }
  if (p.o8 || p.m01) {
    // Zero turns a limit off; each rule that uses one checks that it is above zero.
    c.limitL1 = c.limitL2 = 0;
  } else if (p.m4) {
    c.limitL1 = kAutoL1;
    c.limitL2 = kAutoL2;
  } else {
    c.limitL1 = kLimitL1;
    c.limitL2 = kLimitL2;
  }
  // Up to 1023 items weigh 1, and 5000 weigh 5, so progress and step length follow the work done
  // rather than the number of ranges.
  c.weight = all / kUnitsPerWeight + 1;
  p.lastWeight = FsClampInt32(c.weight);
  c.units = 0;
  c.passes = 0;
  c.bestTotal = c.bestPrimary = 0;
  c.sumTotal = c.sumPrimary = 0;
  c.lastBestUnit = c.lastCommitUnit = 0;
  c.aborted = false;
  c.itemsSinceProgress = 0;
  c.thresholds = FsFragmentThresholds(c.seed, p.o8, false, 0, 0, p.divisor, 0, 0);
  if (p.m01 || (!p.o38 && !p.m2 && table))
    RangesFromGroup(c, group);
  else
    RangesReset(c);
  PassBegin(c);
  return true;
}

}  // namespace

// ---- the interface ---------------------------------------------------------

void FsFragmentParamsInit(FsFragmentAnalysisParams& params, ScanModuleBase* module, DeviceScanState* state,
                          int32_t mode, uint32_t options) {
  // The bit buffers are taken out before the reset and put back at the end, so their memory is
  // reused from pass to pass.
  std::vector<uint8_t> keyBits = std::move(params.keyBits), pairBits = std::move(params.pairBits);
  params = FsFragmentAnalysisParams{};
  params.module = module;
  params.state = state;
  // Doubles until the device fits: 10 TiB gives 16 TiB. The window reaches as far below zero as
  // above, so a volume may start before the device.
  int64_t u = kLeastWindow;
  const int64_t deviceBytes = state ? state->deviceBytes : 0;
  while (u < deviceBytes && u < kGreatestWindow) u <<= 1;
  params.lowest = -u;
  params.highest = u;
  params.m4 = mode == kFsPassAutomatic;
  params.m01 = mode == kFsPassContinue || mode == kFsPassPartial;
  params.m2 = mode == kFsPassSingle;
  params.keep = mode != kFsPassContinue && mode != kFsPassPartial && mode != kFsPassSingle && mode != kFsPassAutomatic;
  params.m0 = mode == kFsPassContinue;
  params.m3 = mode == kFsPassComplete;
  params.o8 = (options & kFsOptLong) != 0;
  params.o38 = (options & (kFsOptLong | kFsOptFull | kFsOptMilestone)) != 0;
  params.o10 = (options & kFsOptFull) != 0;
  params.o40 = (options & kFsOptRecheck) != 0;
  if (state) {
    params.rangeDone = ScanStateRangeDone(*state);
    params.scannedBytes = state->run.scannedBytes;
    const int64_t range = state->run.rangeEndByte - state->run.rangeStartByte;
    // An empty range has nothing scanned to scale by.
    params.scannedShare = ScanRatio256(range, params.scannedBytes);
    // True while less than a fifth of the range is scanned; the wide type keeps the product from
    // overflowing.
    params.early = range > 0 && __int128(params.scannedBytes) * 5 < range;
  }
  keyBits.resize(std::max<size_t>(keyBits.size(), 512));
  pairBits.resize(std::max<size_t>(pairBits.size(), 512));
  params.keyBits = std::move(keyBits);
  params.pairBits = std::move(pairBits);
}

int32_t FsFragmentMinItems(const FsFragmentAnalysisParams& params, int32_t allItems) {
  const int32_t per = std::max(params.itemsPerMinimum, 1);
  const int32_t n = CeilDiv(std::max(allItems, 0), per);
  // With 10 items per minimum, 95 items give 10, cut to itemCeiling. The lower bound of 2 is
  // applied last and wins over a smaller ceiling.
  return std::max(2, std::min(n, params.itemCeiling));
}

// Derives the votes a range needs to stay of interest. The number of items the best start leaves
// unexplained decides how many alternatives are worth keeping, and the votes at that rank of the
// sorted list become the threshold. The floors count only with modeFlag.
FsFragmentThresholdsOut FsFragmentThresholds(const FsFragmentSeed& seed, bool reduced, bool modeFlag,
                                             int32_t bestTotal, int32_t bestPrimary, int32_t divisor,
                                             int32_t primaryFloor, int32_t totalFloor) {
  FsFragmentThresholdsOut out;
  const ScanSortedAlternatives& alts = seed.alternatives;
  const int64_t t = bestTotal, p = bestPrimary;
  if (alts.count > 0) {
    const int64_t h64 = std::max(int64_t(seed.keyItemCount) + seed.pairTotal - t, int64_t(seed.PrimaryItems()) - p);
    // At least 1, since zero has no logarithm.
    const uint32_t h = uint32_t(std::clamp<int64_t>(h64, 1, std::numeric_limits<int32_t>::max()));
    const int32_t lg = FloorLog2(h);
    int64_t m;
    if (reduced) {
      if (h > 32) {
        m = lg + 29;
      } else {
        const int64_t hp = h <= 1 ? 6 : h == 2 ? 8 : h <= 16 ? h + 8 : (h + 32) / 2;
        m = std::min(hp, 2 * t + 1);
      }
    } else if (modeFlag && h >= 4) {
      m = lg / 4 + 3;
    } else {
      // The rank m grows with the logarithm: 100 items left give 7 here, 4 with modeFlag and 35
      // when reduced. Few items use the small formula, so 3 give 3.
      m = h > 4 ? lg / 2 + 4 : (h + 1) / 2 + 1;
    }
    if (m < alts.count) {
      const FsFragmentAlternative& a = FsFragmentAltAt(alts, int32_t(m));
      if (FsVotesAbove(a.primaryVotes, a.totalVotes, out.primary, out.total)) {
        out.primary = a.primaryVotes;
        // One more than the votes at that rank, so mere equals fall below the threshold. If the
        // top alternative ties with rank m it falls below too, and topBelow records that.
        out.total = FsClampInt32(int64_t(a.totalVotes) + 1);
        const FsFragmentAlternative& top = FsFragmentAltAt(alts, 0);
        out.topBelow = FsVotesBelow(top.primaryVotes, top.totalVotes, out.primary, out.total);
      }
    } else if (m == alts.count) {
      // With exactly m alternatives the last one sets the threshold without the extra vote, so
      // equals still pass.
      const FsFragmentAlternative& a = FsFragmentAltAt(alts, alts.count - 1);
      if (FsVotesAbove(a.primaryVotes, a.totalVotes, out.primary, out.total)) {
        out.primary = a.primaryVotes;
        out.total = a.totalVotes;
      }
    }
  }
  if (modeFlag) {
    const int32_t share = CeilDiv(bestTotal, divisor);
    // Raises a low total to the floor, or to the best start's share if that is smaller: best 100
    // with divisor 4 and floor 40 turns 10 into 25, while floor 20 turns it into 20.
    if (out.total < totalFloor && (t == 0 || out.total < share))
      out.total = (t != 0 && share < totalFloor) ? std::max(2, share) : totalFloor;
    if (out.primary < primaryFloor && (t == 0 || out.primary < share))
      out.primary = t != 0 ? std::min(primaryFloor, CeilDiv(bestPrimary, divisor)) : primaryFloor;
  }
  // With topBelow the total may stay one above all items; capping it would let the tied
  // alternatives reach it again.
  if (!out.topBelow) out.total = std::min(out.total, seed.AllItems());
  out.primary = std::min(out.primary, seed.PrimaryItems());
  return out;
}

FsFragmentAnalysisPtr FsFragmentAnalysis(FsFragmentAnalysisParams& params, int32_t seedNumber,
                                         const FsFragmentSeed& seed, ScanTable* table) {
  FsFragmentAnalysisPtr none(nullptr, FsFragmentContextDelete);
  if (params.stop) return none;
  FsFragmentAnalysisPtr c(new FsFragmentContext, FsFragmentContextDelete);
  // The context keeps this pointer and writes through it, so the parameters must outlive it.
  c->params = &params;
  if (!Setup(*c, seed, seedNumber, table)) return none;
  return c;
}

bool FsFragmentAnalysisReset(FsFragmentContext& context, const FsFragmentSeed& seed, int32_t seedNumber,
                             ScanTable* table) {
  return Setup(context, seed, seedNumber, table);
}

// Goes on with the same seed and another cluster value. Alternatives and best votes are kept and
// feed the new thresholds, so the new size is measured against what was already found; units,
// passes and ranges start afresh.
void FsFragmentAnalysisNextSize(FsFragmentContext& c, uint32_t clusterValue, ScanTable* table) {
  FsFragmentAnalysisParams& p = *c.params;
  c.seed.clusterValue = clusterValue;
  if (p.state) p.state->run.calcNextFragment = false;
  c.units = 0;
  c.passes = 0;
  c.sumTotal = c.sumPrimary = 0;
  c.lastBestUnit = c.lastCommitUnit = 0;
  c.aborted = false;
  c.itemsSinceProgress = 0;
  c.thresholds = FsFragmentThresholds(c.seed, p.o8, false, c.bestTotal, c.bestPrimary, p.divisor, 0, 0);
  if (p.m01 || (!p.o38 && !p.m2 && table))
    RangesFromGroup(c, SeedGroup(table, c.seed));
  else
    RangesReset(c);
  PassBegin(c);
}

bool FsFragmentRangeInsert(FsFragmentContext& c, int32_t totalVotes, int32_t primaryVotes, int64_t start) {
  if (start < c.params->lowest || start >= c.params->highest) return false;
  // The evaluation under way belongs to a range that the changes below may split or move.
  c.pending.reset();
  // Every range that holds the start gives it up, also one of equal or
  // higher votes in front: otherwise its evaluation would find the start
  // again and list it twice.
  for (size_t i = 0; i < c.ranges.size();) {
    const FsFragmentRange r = c.ranges[i];
    if (!(r.first <= start && start < r.end)) {
      ++i;
      continue;
    }
    FsFragmentRange parts[2];
    size_t count = 0;
    if (r.first < start) parts[count++] = {r.first, start, r.totalVotes, r.primaryVotes};
    if (start + 1 < r.end) parts[count++] = {start + 1, r.end, r.totalVotes, r.primaryVotes};
    c.ranges.erase(c.ranges.begin() + std::ptrdiff_t(i));
    // The parts keep the votes of their range and take its place, so the order holds. Putting
    // start 40 into 0 to 100 leaves 0 to 40 and 41 to 100, plus the point itself, sorted in by its
    // own votes.
    c.ranges.insert(c.ranges.begin() + std::ptrdiff_t(i), parts, parts + count);
    i += count;
  }
  const FsFragmentRange point{start, start + 1, totalVotes, primaryVotes};
  const size_t pos = RangePosition(c.ranges, totalVotes, primaryVotes);
  c.ranges.insert(c.ranges.begin() + std::ptrdiff_t(pos), point);
  c.changed = true;
  return true;
}

void FsFragmentRangesClear(FsFragmentContext& context) {
  context.pending.reset();
  context.ranges.clear();
  context.cursor = 0;
  context.changed = true;
}

void FsFragmentAnalysisBegin(FsFragmentContext& context) { PassBegin(context); }

void FsFragmentAnalysisSetRef(FsFragmentContext& context, const FsFragmentSeed& seed) {
  // The group's records set up by Setup take precedence.
  if (context.holdRef) return;
  // Only the pointer is taken, so the caller's records must stay alive while the context uses
  // them.
  context.seed.keyItems = seed.keyItems;
  context.seed.keyItemCount = seed.keyItems ? std::max(seed.keyItemCount, 0) : 0;
  context.seed.primaryKeyItems = std::clamp(seed.primaryKeyItems, 0, context.seed.keyItemCount);
  const size_t keyBytes = (size_t(context.seed.keyItemCount) + 7) / 8;
  if (context.params->keyBits.size() < keyBytes) context.params->keyBits.resize(keyBytes);
}

// Returns true while work is left and false when the search is over. Without runToCompletion it
// handles at most one range; with it, it goes on until the weighted budget is used up, a slice is
// left over or a pass ends.
bool FsFragmentAnalysisStep(FsFragmentContext& c, bool runToCompletion) {
  FsFragmentAnalysisParams& p = *c.params;
  const int64_t budget = p.weightedUnits + kStepWeightedUnits;
  for (;;) {
    if (p.weightedUnits - p.weightedAtProgress > kProgressUnits) FsFragmentAnalysisProgress(c, runToCompletion);
    if (!c.aborted && !NextFragmentSet(c) && c.cursor < c.ranges.size()) {
      // A seed of many items is evaluated in slices, one a step.
      if (!ProcessRange(c, kEvaluationSliceItems)) return true;
      // Counted only once the range is finished; a slice returned early adds nothing.
      ++c.units;
      p.weightedUnits += c.weight;
    }
    if (PassDone(c)) {
      ++c.passes;
      if (SearchDone(c)) {
        // The skip request has served its purpose and must not also end the next seed's search.
        if (p.state) p.state->run.calcNextFragment = false;
        return false;
      }
      PassBegin(c);
      return true;
    }
    if (!runToCompletion || p.weightedUnits >= budget) return true;
  }
}

int32_t FsFragmentAltAddOutside(FsFragmentContext& c, uint32_t clusterValue, uint32_t referenceValue,
                                int32_t primaryVotes, int32_t totalVotes, int64_t start) {
  const int32_t n =
      FsFragmentAltMerge(c.seed.alternatives, clusterValue, referenceValue, primaryVotes, totalVotes, start);
  // Best votes and pair counts are raised together, so a start from outside can't have more votes
  // than the seed has items; the finish rules subtract one from the other.
  c.bestTotal = std::max(c.bestTotal, totalVotes);
  c.bestPrimary = std::max(c.bestPrimary, primaryVotes);
  c.seed.pairTotal = std::max(c.seed.pairTotal, totalVotes);
  c.seed.primaryPairs = std::max(c.seed.primaryPairs, primaryVotes);
  return n;
}

void FsFragmentRecheckGroup(FsFragmentContext& c, ScanTable& table) {
  if (c.seed.groupIndex < 0 || c.seed.groupIndex >= table.groupCount) return;
  // Also renews the kAlternativeRepeated flags that the loop reads. The count lets the loop stop
  // once the last missing start has been handled.
  int32_t missing = FsFragmentGroupAltsMissing(table, c.seed);
  const ScanAlternativeList& known = table.groups[c.seed.groupIndex].alternatives;
  for (int32_t i = 0; i < known.count && missing > 0 && !c.aborted; ++i) {
    const FsFragmentAlternative a = known.items[i];
    if (a.flags & kAlternativeRepeated) continue;
    --missing;
    // Starts outside the window are not evaluated, but were already counted off above.
    if (a.start < c.params->lowest || a.start >= c.params->highest) continue;
    FsFragmentEvaluateRange(c, {a.start, a.start + 1});
  }
}

void FsFragmentAnalysisRestart(FsFragmentContext* context, FsFragmentAnalysisParams& params) {
  if (context) context->aborted = true;
  // From now on FsFragmentAnalysis returns an empty pointer for these parameters.
  params.stop = true;
}

void FsFragmentAnalysisFree(FsFragmentAnalysisPtr& context) { context.reset(); }

void FsFragmentAnalysisFreeBuffers(FsFragmentAnalysisParams& params) {
  // Swapping with an empty vector gives the memory back, which clear would not. Setup grows the
  // buffers again when needed.
  std::vector<uint8_t>().swap(params.keyBits);
  std::vector<uint8_t>().swap(params.pairBits);
}

const FsFragmentSeed& FsFragmentAnalysisSeed(const FsFragmentContext& context) { return context.seed; }
const std::vector<FsFragmentRange>& FsFragmentAnalysisRanges(const FsFragmentContext& context) {
  return context.ranges;
}

FsFragmentAnalysisFigures FsFragmentAnalysisState(const FsFragmentContext& c) {
  return {c.units, c.passes, c.bestTotal, c.bestPrimary, c.thresholds.total, c.thresholds.primary, c.aborted};
}

}  // namespace zova
