/*
 * Turns a parameter record into a flat table of candidate RAID layouts, ready for scoring.
 * RaidCalcPrepare drives the work: RaidCalcSettleParams repeats RaidCalcCheckParams until the
 * record holds, RaidCalcAxesOf counts the values on the stripe, type, delay, order and offset
 * axes, and their product sizes the table. The type sets and the order list are built beside it,
 * so that a configuration stores small indices instead of a layout. The nesting of the loops that
 * fill the table and the formula in RaidCalcConfigIndex must stay the same, since log records are
 * placed by computed index. Merging a log and listing the undefined records come last because both
 * write into the finished table.
 */
#include "scan/raid_calc_space.h"

#include <algorithm>
#include <climits>
#include <new>

#include "raid/layout.h"

namespace zova {
namespace {

constexpr uint32_t kDefaultSampleBytes = 4096;
constexpr uint32_t kDefaultStepBytes = 8192;
constexpr uint32_t kTwoDiskMinStripe = 512;
constexpr uint32_t kMinStripe = 4096;
constexpr uint32_t kMaxStripe = 0x100000;
// Floor for the delay limit: however small the double buffer, delays up to 256 stay allowed.
constexpr uint32_t kMinDelayLimit = 256;
constexpr int32_t kSettleRounds = 64;
constexpr int32_t kAxisIndexValues = 256;  // a stripe or delay index is a byte

// A configuration's typeIndex counts the selected rows only, not the rows of this table: with mask
// 0x80 alone, Raid5Forward has index 0. Reordering the rows changes which type a logged index
// means.
struct TypeChoice {
  RaidType type;
  uint32_t bit;
  int32_t level;  // 0, 4, 5 or 6
};
// Type-index order.
constexpr TypeChoice kTypeChoices[kRaidCalcMaxTypes] = {
    {RaidType::Stripe, 0x001, 0},
    {RaidType::Raid4, 0x002, 4},
    {RaidType::Raid5Forward, 0x080, 5},
    {RaidType::Raid5Backward, 0x040, 5},
    {RaidType::Raid5BackwardDynamic, 0x010, 5},
    {RaidType::Raid5ForwardDynamic, 0x020, 5},
    {RaidType::Raid6Forward, 0x800, 6},
    {RaidType::Raid6Backward, 0x400, 6},
    {RaidType::Raid6BackwardDynamic, 0x100, 6},
    {RaidType::Raid6ForwardDynamic, 0x200, 6},
};

bool IsPow2(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The first registered file system's reader of numbered records, if any.
FsFacts::NumberedRecordReader RecordRunReader() {
  for (FsTypeCode type = kFsRaw + 1; type <= kFsLastModule; ++type)
    if (const FsFacts* facts = FsFactsOf(type); facts && facts->raidRecord) return facts->raidRecord;
  return nullptr;
}

// Equality, not a set bit, decides the "all" case: once the level's part of the mask differs from
// the "all" constant, the individual rotation bits alone count.
bool Selected(const TypeChoice& c, uint32_t mask) {
  if (c.level == 5) return (mask & c.bit) || (mask & 0xF4) == kRaidCalcLevel5All;
  if (c.level == 6) return (mask & c.bit) || (mask & 0xF08) == kRaidCalcLevel6All;
  return (mask & c.bit) != 0;
}

int32_t MinDisks(int32_t level) { return level == 0 ? 1 : level == 6 ? 4 : 3; }

bool Dynamic(RaidType t) {
  return t == RaidType::Raid5BackwardDynamic || t == RaidType::Raid5ForwardDynamic ||
         t == RaidType::Raid6BackwardDynamic || t == RaidType::Raid6ForwardDynamic;
}

// Depends on the declaration order in RaidType: an enumerator added between these two ends would
// count as rotating.
bool Rotating(RaidType t) { return t >= RaidType::Raid5Forward && t <= RaidType::Raid6ForwardDynamic; }

// Tells whether whole-row data starts are worth trying for the type. The dynamic rotations qualify
// only under a fixed order.
bool RotationSensitive(RaidType t, bool fixedOrder) { return Rotating(t) && (!Dynamic(t) || fixedOrder); }

// Asks the layout code, with a stripe of one unit, which data block lies at each row and position
// of one period, and inverts the answer. For n = 3, the block at row 1, position 2 gets slot 1 x 3
// + 2 = 5.
RaidCalcTypeSet MakeTypeSet(RaidType type, int32_t n) {
  RaidCalcTypeSet set;
  set.type = type;
  set.rows = type == RaidType::Stripe ? 1 : int32_t(RaidLayoutPeriod(type, n, 1));
  // Sized for the case that every slot held data; parity makes the real count smaller, and the
  // tail is cut off below.
  std::vector<int16_t> slots(size_t(set.rows) * size_t(n), -1);
  for (int32_t r = 0; r < set.rows; ++r)
    for (int32_t pos = 0; pos < n; ++pos) {
      const int32_t block = RaidLayoutBlock(type, n, 1, pos, r);
      // Negative results carry no data block; the upper bound keeps the write inside the vector.
      if (block < 0 || block >= int32_t(slots.size())) continue;
      slots[size_t(block)] = int16_t(r * n + pos);
      set.dataBlocks = std::max(set.dataBlocks, block + 1);
    }
  slots.resize(size_t(set.dataBlocks));
  set.slotOf = std::move(slots);
  return set;
}

// Axis count: 1 + the doublings of base until it reaches or passes limit.
int32_t AxisCount(uint64_t base, uint64_t limit) {
  // base must not be 0, as doubling would never move it. 4096 up to 0x100000 gives 9 values;
  // 0x10000 up to 0x30000 gives 3, the last of them, 0x40000, lying above the limit.
  int32_t count = 1;
  for (uint64_t v = base; v < limit && count < INT32_MAX; v *= 2) ++count;
  return count;
}

// The largest sector size times a power of two that is not above minStripe, and never less than
// one sector: 6000 with 512-byte sectors gives 4096. ss must not be 0, or the doubling would not
// end.
uint32_t StripeBase(uint32_t minStripe, uint32_t ss) {
  if (uint64_t(minStripe) < 2 * uint64_t(ss)) return ss;
  uint64_t v = ss;
  while (v * 2 <= minStripe) v *= 2;
  return uint32_t(v);
}

// INT64_MAX doubles as the overflow mark. Further factors of 1 or more keep it, so a chain of
// products can be tested once at its end.
int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? INT64_MAX : r;
}

// Depth-first fill of one position after another. With n >= m, the positions left always equal the
// unused members plus missingLeft, so no branch runs dry and every row ends with exactly n - m
// missing disks.
void CollectOrders(int32_t n, int32_t m, int32_t position, int32_t missingLeft, std::vector<bool>& used,
                   std::vector<int8_t>& current, std::vector<int8_t>& out) {
  if (position == n) {
    out.insert(out.end(), current.begin(), current.end());
    return;
  }
  // The missing disk goes first because -1 sorts below every member index; this keeps the output
  // in lexicographic order.
  if (missingLeft > 0) {
    current[size_t(position)] = -1;
    CollectOrders(n, m, position + 1, missingLeft - 1, used, current, out);
  }
  for (int32_t v = 0; v < m; ++v) {
    if (used[size_t(v)]) continue;
    used[size_t(v)] = true;
    current[size_t(position)] = int8_t(v);
    CollectOrders(n, m, position + 1, missingLeft, used, current, out);
    // Frees the member for the sibling branches. current needs no such reset, as each branch
    // overwrites its position.
    used[size_t(v)] = false;
  }
}

}  // namespace

// Gives 1 for v = 0 and stops at 2^62, so that the doubling cannot wrap.
uint64_t RaidCalcFloorPow2(uint64_t v) {
  uint64_t p = 1;
  while (p * 2 <= v && p < (uint64_t(1) << 62)) p *= 2;
  return p;
}

// Gives 1 for v = 0. Above 2^62 the result stays at 2^62 and is then below v.
uint64_t RaidCalcCeilPow2(uint64_t v) {
  uint64_t p = 1;
  while (p < v && p < (uint64_t(1) << 62)) p *= 2;
  return p;
}

// Two disks start with RAID-0 alone and stripes from 512 bytes. A single disk gets one stripe size
// and no offset search.
void RaidCalcParamsDefaults(RaidCalcParams& p, int32_t n, uint32_t ss) {
  p = RaidCalcParams{};
  p.disks = n;
  p.levelMask = n == 2 ? kRaidCalcLevel0 : 0xF4;
  if (n == 1) p.levelMask |= kRaidCalcLevel0;
  p.minStripe = n == 2 ? kTwoDiskMinStripe : kMinStripe;
  p.maxStripe = kMaxStripe;
  p.minDelay = 1;
  p.maxDelay = 1;
  // The step is kept in sectors: 8192 bytes are 16 sectors of 512 or 2 of 4096. Sectors above 8192
  // bytes would divide to 0, which means "no search", hence the lower bound of 1.
  p.offsetStep = ss ? std::max<uint32_t>(kDefaultStepBytes / ss, 1) : 1;
  p.separate = true;
  p.sampleSize = std::max(kDefaultSampleBytes, ss);
  if (n == 1) {
    p.minStripe = p.maxStripe = kMinStripe;
    p.offsetStep = 0;
  }
}

// Counting and building share this loop, so the nt of the axes and the size of the type vector
// agree for the same arguments. rotationSensitive is the OR over the selected types, while each
// set keeps its own answer.
int32_t RaidCalcBuildTypeSets(int32_t n, uint32_t mask, bool fixedOrder, std::vector<RaidCalcTypeSet>* sets,
                              bool& rotationSensitive) {
  rotationSensitive = false;
  if (sets) sets->clear();
  int32_t count = 0;
  for (const TypeChoice& c : kTypeChoices) {
    if (!Selected(c, mask) || n < MinDisks(c.level)) continue;
    ++count;
    if (RotationSensitive(c.type, fixedOrder)) rotationSensitive = true;
    if (!sets) continue;
    sets->push_back(MakeTypeSet(c.type, n));
    sets->back().rotationSensitive = RotationSensitive(c.type, fixedOrder);
  }
  return count;
}

int32_t RaidCalcOffsetCount(int32_t n, uint32_t ss, bool rowOffsets, uint32_t step, int32_t& rowUnit,
                            const RaidCalcParams& p) {
  // The lowest set bit of n, its largest power-of-two divisor: 6 gives 2, 4 gives 4, 3 gives 1.
  rowUnit = n > 0 ? (n & -n) : 1;
  if (step == 0 || ss == 0) return 1;
  // Sectors in the largest stripe times the largest delay: the span on one disk that the offsets
  // have to cover.
  const int64_t x = int64_t(p.maxStripe / ss) * std::max<uint32_t>(p.maxDelay, 1);
  int64_t nk = 0;
  // A step at least as long as that span can only count rows, n / rowUnit of them: 3 for three
  // disks. Otherwise the span is cut into steps, and repeated for n rows if rows matter: 2048 / 16
  // x 9 = 1152 for nine disks with 1 MiB stripes.
  if (rowOffsets && step >= x) {
    nk = n / rowUnit;
  } else {
    nk = x / step;
    if (rowOffsets) nk = SaturatingMul(nk, n);
  }
  return int32_t(std::clamp<int64_t>(nk, 1, INT32_MAX));
}

bool RaidCalcOrderValid(const int8_t* order, int32_t n, int32_t m) {
  if (n <= 0 || n > kRaidCalcMaxDisks || m <= 0) return false;
  std::array<bool, kRaidCalcMaxDisks> seen = {};
  int32_t missing = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = order[i];
    if (v == -1) {
      ++missing;
      continue;
    }
    // The kRaidCalcMaxDisks bound protects seen when m is larger than that array.
    if (v < 0 || v >= m || v >= kRaidCalcMaxDisks || seen[size_t(v)]) return false;
    seen[size_t(v)] = true;
  }
  // Distinct members can fill at most m positions, so with n > m a passing order has exactly n - m
  // missing disks.
  return missing <= std::max(n - m, 0);
}

// Multiplies the low largest factors of top!: 4 disks of 3 members give 4 x 3 x 2 = 24, and 2
// disks of 4 members 4 x 3 = 12.
int64_t RaidCalcOrderCount(int32_t n, int32_t m) {
  if (n <= 0 || m <= 0) return 0;
  const int32_t top = std::max(n, m), low = std::min(n, m);
  int64_t count = 1;
  for (int32_t k = 0; k < low; ++k) count = SaturatingMul(count, top - k);
  return count;
}

void RaidCalcOrders(int32_t n, int32_t m, std::vector<int8_t>& out) {
  out.clear();
  if (n <= 0 || m <= 0 || n > kRaidCalcMaxDisks || m > kRaidCalcMaxDisks) return;
  std::vector<bool> used(size_t(m), false);
  std::vector<int8_t> current(size_t(n), 0);
  CollectOrders(n, m, 0, std::max(n - m, 0), used, current, out);
}

RaidCalcAxes RaidCalcAxesOf(const RaidCalcParams& p, int32_t m, uint32_t ss) {
  RaidCalcAxes a;
  const int32_t n = p.disks;
  a.s0 = StripeBase(p.minStripe, ss);
  a.ns = AxisCount(a.s0, p.maxStripe);
  a.d0 = p.minDelay ? p.minDelay : 1;
  a.nd = AxisCount(a.d0, p.maxDelay);
  // Must run before the offset count, which needs rotationSensitive to know whether rows multiply
  // it.
  a.nt = RaidCalcBuildTypeSets(n, p.levelMask, p.fixedOrder, nullptr, a.rotationSensitive);
  a.no = p.fixedOrder ? 1 : RaidCalcOrderCount(n, m);
  // A step that is no power of two is searched sector by sector here; RaidCalcCheckParams would
  // have reduced it beforehand.
  a.step = p.offsetStep == 0 ? 0 : IsPow2(p.offsetStep) ? p.offsetStep : 1;
  a.offsetSearch = a.step != 0;
  const bool rows = a.offsetSearch && a.rotationSensitive;
  // One nk serves the whole table, so types that are not rotation sensitive get the same number of
  // offset records.
  a.nk = RaidCalcOffsetCount(n, ss, rows, a.step, a.rowUnit, p);
  if (a.nk <= 1) a.offsetSearch = false;
  a.t = SaturatingMul(SaturatingMul(SaturatingMul(SaturatingMul(a.ns, a.nt), a.nd), a.no), a.nk);
  return a;
}

// Stops at the first value that needs correcting and reports it, so one call may leave later
// values unchecked. The order matters: levels depend on the disks, the delay limit on the disks,
// and the table size on all the axes.
RaidCalcCheck RaidCalcCheckParams(RaidCalcParams& p, const RaidCalcCheckInput& in) {
  const uint32_t ss = in.sectorBytes ? in.sectorBytes : 512;
  const int32_t i = in.members;
  // 1, 2: the disks.
  if (p.disks < 2) {
    p.disks = 2;
    return RaidCalcCheck::Disks;
  }
  // At most half of the disks may be missing. Ten or more disks need a fixed order, because the
  // number of arrangements grows as a factorial.
  if (p.disks > 2 * i || (p.disks >= 10 && !p.fixedOrder) || p.disks > kRaidCalcMaxDisks) {
    p.disks = std::max(2, std::min(p.disks, 2 * i));
    p.disks = std::min(p.disks, p.fixedOrder ? kRaidCalcMaxDisks : kRaidCalcMaxOrderDisks);
    return RaidCalcCheck::Disks;
  }
  // 3-5: the levels the disks allow.
  if (p.disks < 3 && (p.levelMask & ~kRaidCalcLevel0)) {
    p.levelMask &= kRaidCalcLevel0;
    return RaidCalcCheck::Levels;
  }
  // This can empty the mask. The call still reports Levels, and the next one fills in the default.
  if (p.disks < 4 && (p.levelMask & (kRaidCalcLevel6All | kRaidCalcRaid6Rotations))) {
    p.levelMask &= ~(kRaidCalcLevel6All | kRaidCalcRaid6Rotations);
    return RaidCalcCheck::Levels;
  }
  if (p.levelMask == 0) {
    p.levelMask = p.disks == 2 ? kRaidCalcLevel0 : 0xF4;
    return RaidCalcCheck::Levels;
  }
  // 6-8: stripes, powers of two from a sector up; a stripe must stay one a
  // set can hold.
  if (p.minStripe < ss || !IsPow2(p.minStripe) || p.minStripe > kRaidMaxStripeBytes) {
    p.minStripe = uint32_t(std::min<uint64_t>(p.minStripe < ss ? ss : RaidCalcFloorPow2(p.minStripe),
                                              kRaidMaxStripeBytes));
    return RaidCalcCheck::Stripe;
  }
  // Raised to the minimum before it is rounded, since the rounding below starts at minStripe and
  // doubles: 0x30000 becomes 0x40000.
  if (p.maxStripe < p.minStripe) {
    p.maxStripe = p.minStripe;
    return RaidCalcCheck::Stripe;
  }
  if (!IsPow2(p.maxStripe) || p.maxStripe > kRaidMaxStripeBytes) {
    uint64_t v = p.minStripe;
    while (v < p.maxStripe && v < uint64_t(kRaidMaxStripeBytes)) v *= 2;
    p.maxStripe = uint32_t(v);
    return RaidCalcCheck::Stripe;
  }
  // 9: delays.
  {
    // All delay corrections are made in one go, and the comparison with this copy tells whether
    // any was needed.
    const RaidCalcParams before = p;
    // Example: 0x100000 bytes / 512 / 2 disks / 2 = 512 sectors. With 8 disks it is 128, which the
    // next line lifts to 256.
    uint64_t limit = RaidCalcFloorPow2(std::max<uint64_t>(uint64_t(in.doubleBuffer) / ss / uint32_t(p.disks) / 2, 1));
    limit = std::max<uint64_t>(limit, kMinDelayLimit);
    if (p.minDelay == 0) p.minDelay = 1;
    if (!IsPow2(p.minDelay)) p.minDelay = uint32_t(RaidCalcFloorPow2(p.minDelay));
    // minDelay has been rounded by now, so limit remains a power of two and never lies below the
    // minimum.
    limit = std::max<uint64_t>(limit, p.minDelay);
    if (p.maxDelay == 0) p.maxDelay = 1;
    if (p.maxDelay < p.minDelay) p.maxDelay = p.minDelay;
    if (p.maxDelay > limit) p.maxDelay = uint32_t(limit);
    if (!IsPow2(p.maxDelay)) p.maxDelay = uint32_t(std::min<uint64_t>(RaidCalcCeilPow2(p.maxDelay), limit));
    if (!(before == p)) return RaidCalcCheck::Delay;
  }
  // 10: the offset step.
  if (p.offsetStep != 0 && !IsPow2(p.offsetStep)) {
    // Keeps the lowest set bit, 24 becoming 8, so every multiple of the old step is still a
    // multiple of the new one.
    p.offsetStep &= ~(p.offsetStep - 1);
    return RaidCalcCheck::OffsetStep;
  }
  // Both axes now hold powers of two within 32 bits, far fewer than the 256
  // values an index byte can name.
  // 12: the fixed order.
  if (p.fixedOrder) {
    if (!RaidCalcOrderValid(p.order.data(), p.disks, i)) return RaidCalcCheck::FixedOrder;
  } else {
    p.order = {};
  }
  // 13: what the table would hold.
  const RaidCalcAxes a = RaidCalcAxesOf(p, i, ss);
  // 128-bit arithmetic, because t may be close to INT64_MAX and is multiplied by 80 here.
  const __int128 bytes = __int128(kRaidCalcConfigBytes) * (2 * __int128(a.t) + a.ns);
  // Tested before the question to the user: consent cannot make a table fit.
  if (a.t == INT64_MAX || bytes > kRaidCalcTableLimit) return RaidCalcCheck::TooMany;
  if (a.t > kRaidCalcAskConfigs && !in.acceptMany) return RaidCalcCheck::AskMany;
  // 14: the sample size.
  if (p.sampleSize < ss || p.sampleSize > p.maxStripe || !IsPow2(p.sampleSize)) {
    if (p.sampleSize < ss)
      p.sampleSize = ss;
    else if (p.sampleSize > p.maxStripe)
      p.sampleSize = p.maxStripe;
    else
      p.sampleSize = uint32_t(std::min<uint64_t>(RaidCalcCeilPow2(p.sampleSize), p.maxStripe));
    return RaidCalcCheck::SampleSize;
  }
  return RaidCalcCheck::Ok;
}

// Each round corrects what one check found. The cap ends cases that never settle: with 520-byte
// sectors, minStripe would swing between 520 and 512. Running out of rounds counts as TooMany.
RaidCalcCheck RaidCalcSettleParams(RaidCalcParams& p, const RaidCalcCheckInput& in) {
  RaidCalcCheckInput accepting = in;
  accepting.acceptMany = true;
  for (int32_t round = 0; round < kSettleRounds; ++round) {
    const RaidCalcCheck c = RaidCalcCheckParams(p, accepting);
    if (c == RaidCalcCheck::Ok || c == RaidCalcCheck::FixedOrder || c == RaidCalcCheck::TooMany) return c;
  }
  return RaidCalcCheck::TooMany;
}

// Doubles the sector count until a row across m members holds the double buffer, then until one
// stripe exceeds two periods. For 4 members, 512-byte sectors, 1 MiB stripes and delay 1, the
// buffer needs 512 sectors and the 8 MiB of two periods raise that to 32768, before the final cap.
int32_t RaidCalcViewStripe(int32_t m, uint32_t ss, const RaidCalcParams& p, uint32_t doubleBuffer) {
  if (m <= 0 || ss == 0) return 1;
  uint64_t r = 1;
  while (uint64_t(m) * r * ss < doubleBuffer) r *= 2;
  const unsigned __int128 need =
      (unsigned __int128)2 * p.maxStripe * std::max<uint32_t>(p.maxDelay, 1) * uint32_t(std::max(p.disks, 1));
  while (need >= (unsigned __int128)ss * r && r < (uint64_t(1) << 40)) r *= 2;
  return int32_t(std::min<uint64_t>(r, uint64_t(kRaidMaxStripeBytes) / ss));
}

// Mixed-radix number with the offset running fastest. With nt 4, nd 2, no 6 and nk 1, stripe 1,
// type 2, delay 0, order 3 gives ((1 x 4 + 2) x 2 + 0) x 6 + 3 = 75. Indices must be in range, or
// they name another configuration.
int64_t RaidCalcConfigIndex(const RaidCalcSpace& s, int32_t stripe, int32_t type, int32_t delay, int32_t order,
                            int32_t offset) {
  const RaidCalcAxes& a = s.axes;
  return (((int64_t(stripe) * a.nt + type) * a.nd + delay) * a.no + order) * a.nk + offset;
}

int64_t RaidCalcConfigOffset(const RaidCalcSpace& s, const RaidCalcConfig& c) {
  const RaidCalcAxes& a = s.axes;
  // In row mode one index step is rowUnit stripes times the delay; otherwise it is the plain step.
  if (c.flags & kRaidConfigRowOffset)
    return (int64_t(a.s0 / s.sectorBytes) << c.stripeIndex) * a.rowUnit * c.offsetIndex *
           (int64_t(a.d0) << c.delayIndex);
  return int64_t(a.step) * c.offsetIndex;
}

int32_t RaidCalcOrderEntry(const RaidCalcSpace& s, int32_t order, int32_t position) {
  if (s.axes.no <= 1 && s.fixedOrder) return s.order[size_t(position)];
  return s.orders[size_t(order) * size_t(s.n) + size_t(position)];
}

// A space already prepared is left as it is, whatever the new parameters say. prepared is set only
// after the table is in place, so a failed attempt can be repeated.
bool RaidCalcPrepare(RaidCalcSpace& s, RaidCalcParams& p, int32_t m, uint32_t ss, int32_t viewStripe,
                     uint32_t doubleBuffer, const RaidCalcLoaded* loaded, bool& statisticsMode) {
  if (s.prepared) return true;
  s.results.clear();
  // With a log, the number of decided tests already in the space is kept.
  if (!loaded) s.decided = 0;
  if (m <= 0 || ss == 0) return false;
  if (RaidCalcSettleParams(p, {m, ss, doubleBuffer, true}) != RaidCalcCheck::Ok) return false;
  s.n = p.disks;
  s.m = m;
  s.sectorBytes = ss;
  s.axes = RaidCalcAxesOf(p, m, ss);
  s.lbaOffsetBytes = p.lbaOffset * int64_t(ss);
  // A sample may not be longer than one stripe of the view.
  s.sampleSize = std::min<uint64_t>(p.sampleSize, uint64_t(viewStripe) * ss);
  s.ntfsMft = p.ntfsMft;
  s.records = p.ntfsMft ? RecordRunReader() : nullptr;
  s.separate = p.separate;
  s.fixedOrder = p.fixedOrder;
  s.order = p.order;
  bool sensitive = false;
  if (RaidCalcBuildTypeSets(s.n, p.levelMask, p.fixedOrder, &s.types, sensitive) == 0) return false;
  if (s.fixedOrder) {
    s.orders.assign(s.order.begin(), s.order.begin() + s.n);
  } else {
    RaidCalcOrders(s.n, m, s.orders);
    // The table counts on a.no orders, so a list of another length would leave order indices
    // without a row.
    if (int64_t(s.orders.size()) != s.axes.no * s.n) return false;
  }
  const RaidCalcAxes& a = s.axes;
  // The indices are stored in narrow fields; larger axes would wrap in the casts below.
  if (a.ns > kAxisIndexValues || a.nd > kAxisIndexValues || a.nt > kRaidCalcMaxTypes || a.no > INT32_MAX || a.nk > INT32_MAX) return false;
  s.groups = s.separate ? a.ns : 1;
  std::vector<RaidCalcConfig> table;
  try {
    table.resize(size_t(a.t + s.groups));
    // Room for every index, so listing results later does not reallocate.
    s.results.reserve(table.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t at = 0;
  for (int32_t st = 0; st < a.ns; ++st)
    for (int32_t t = 0; t < a.nt; ++t) {
      const bool sensitiveType = s.types[size_t(t)].rotationSensitive;
      for (int32_t d = 0; d < a.nd; ++d) {
        // Rows or sectors is decided for each stripe and delay: a step of 8192 bytes counts rows
        // for 4096-byte stripes at delay 1, but not for 8192-byte ones.
        const bool rows = a.offsetSearch && sensitiveType &&
                          uint64_t(a.step) * ss > (uint64_t(a.d0) << d) * (uint64_t(a.s0) << st);
        for (int64_t o = 0; o < a.no; ++o)
          for (int32_t k = 0; k < a.nk; ++k) {
            RaidCalcConfig& c = table[at++];
            c.stripeIndex = uint8_t(st);
            c.typeIndex = int8_t(t);
            c.delayIndex = uint8_t(d);
            c.orderIndex = int32_t(o);
            c.offsetIndex = k;
            c.flags = rows ? kRaidConfigRowOffset : 0;
          }
      }
    }
  for (int32_t g = 0; g < s.groups; ++g) {
    RaidCalcConfig& c = table[at++];
    c.flags = kRaidConfigUndefined;
    c.typeIndex = -1;
    c.stripeIndex = uint8_t(g);
  }
  s.configs = std::move(table);
  s.prepared = true;
  statisticsMode = loaded == nullptr;
  // The log goes first: undefined records it lists keep their place in results, and the call after
  // it adds just the remaining ones.
  if (loaded) RaidCalcMergeLoaded(s, *loaded, statisticsMode);
  RaidCalcListUndefined(s);
  return true;
}

// Copies counters from a log into the slots with the same indices. A record that does not fit the
// present axes is skipped, not reported.
void RaidCalcMergeLoaded(RaidCalcSpace& s, const RaidCalcLoaded& loaded, bool& statisticsMode) {
  const int64_t t = s.axes.t;
  for (const RaidCalcConfig& r : loaded.records) {
    int64_t index = 0;
    if (r.flags & kRaidConfigUndefined) {
      index = t + (s.separate ? r.stripeIndex : 0);
      if (index >= t + s.groups) continue;
    } else {
      // Checked one by one, because an index beyond its axis could still compute to a valid
      // position of a different configuration.
      if (r.typeIndex < 0 || r.stripeIndex >= s.axes.ns || r.typeIndex >= s.axes.nt || r.delayIndex >= s.axes.nd ||
          r.orderIndex < 0 || r.orderIndex >= s.axes.no || r.offsetIndex < 0 || r.offsetIndex >= s.axes.nk)
        continue;
      index = RaidCalcConfigIndex(s, r.stripeIndex, r.typeIndex, r.delayIndex, r.orderIndex, r.offsetIndex);
      if (index >= t) continue;
    }
    RaidCalcConfig& c = s.configs[size_t(index)];
    // For undefined records this is the real identity test: without separate groups, one logged
    // for stripe 1 lands on the single slot and is dropped here.
    if (c.stripeIndex != r.stripeIndex || c.typeIndex != r.typeIndex || c.delayIndex != r.delayIndex ||
        c.orderIndex != r.orderIndex || c.offsetIndex != r.offsetIndex ||
        (c.flags & kRaidConfigUndefined) != (r.flags & kRaidConfigUndefined))
      continue;
    // Among repeated "conf" lines the first wins, which keeps results free of duplicates. Other
    // records overwrite an earlier one.
    if (loaded.confLines && (c.flags & kRaidConfigListed)) continue;
    if (r.comparisons != 0) statisticsMode = true;
    // The slot's own flags survive, since row or sector offsets follow from the present
    // parameters, not from the log.
    const uint8_t own = c.flags & (kRaidConfigUndefined | kRaidConfigRowOffset);
    c = r;
    c.flags = own;
    if (loaded.confLines) {
      c.flags |= kRaidConfigListed;
      s.results.push_back(int32_t(index));
    }
  }
}

void RaidCalcListUndefined(RaidCalcSpace& s) {
  for (size_t i = size_t(s.axes.t); i < s.configs.size(); ++i) {
    RaidCalcConfig& c = s.configs[i];
    if (c.flags & kRaidConfigListed) continue;
    // Marked as hit too, so that they count as changed for the next publication.
    c.flags |= kRaidConfigListed | kRaidConfigHit;
    s.results.push_back(int32_t(i));
  }
}

}  // namespace zova
