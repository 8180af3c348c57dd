/*
 * Computes parity layouts from one formula, RaidLayoutBlock, which gives the content of a single
 * cell. RaidBuildRotationMap evaluates it for each cell of a period to fill a set's map, and
 * RaidDetectRotation compares a given map with it, type by type. Data blocks are numbered on from
 * row to row, n - 1 per row for RAID-4 and RAID-5 and n - 2 for RAID-6.
 */
#include "raid/layout.h"

namespace zova {
namespace {

// Detection steps through RaidType by number, so the types from Raid4 to Raid6ForwardDynamic must
// stay contiguous, with the RAID-5 types before the RAID-6 ones.
constexpr RaidType kFirstDetected = RaidType::Raid4;
constexpr RaidType kLastRaid5 = RaidType::Raid5ForwardDynamic;
constexpr RaidType kLastRaid6 = RaidType::Raid6ForwardDynamic;

// The result is never negative for a positive n: Mod(-1, 4) is 3, where % alone gives -1.
int32_t Mod(int64_t a, int32_t n) { return int32_t(((a % n) + n) % n); }

// The parity position of row r: r / delay, within the period.
int32_t Position(int32_t n, int32_t delay, int32_t r) { return Mod(r / (delay > 0 ? delay : 1), n); }

// RAID-6 types 8 and 9: P moves backward from the second last member, the
// last member comes last.
int32_t BackwardP(int32_t n, int32_t d) { return d < n - 1 ? n - 2 - d : n - 1; }

// Data in member order with P and Q (Q right after P, or on member 0 when P
// is the last member) skipped.
int32_t InOrderWithQ(int32_t n, int32_t p, int32_t m, int64_t rowBase) {
  // With n = 5 and P on member 1, Q is on 2 and members 0, 3 and 4 hold blocks 0, 1 and 2 of the
  // row. With P on member 4, Q is on 0 and members 1 to 3 hold them.
  if (m > p + 1) return int32_t(rowBase + m - 2);
  return int32_t(rowBase + m - (p + 1 == n ? 1 : 0));
}

bool UsesLayout(RaidType type) { return type >= RaidType::Raid4 && type <= RaidType::Raid6ForwardDynamic; }

bool MatchesLayout(RaidType type, int32_t n, int32_t delay, const RotationMap& map) {
  for (uint32_t r = 0; r < map.rows; ++r)
    for (int32_t m = 0; m < n; ++m)
      if (map.cells[r * uint32_t(n) + uint32_t(m)] != RaidLayoutBlock(type, n, delay, m, int32_t(r))) return false;
  return true;
}

}  // namespace

int32_t RaidLayoutBlock(RaidType type, int32_t n, int32_t delay, int32_t m, int32_t r) {
  if (n <= 0) return kCellParityP;
  const int32_t d = Position(n, delay, r);
  const int64_t base5 = int64_t(r) * (n - 1);
  const int64_t base6 = int64_t(r) * (n - 2);
  switch (type) {
    case RaidType::Stripe:
      return m;
    case RaidType::Raid4:
      return m < n - 1 ? int32_t(base5 + m) : kCellParityP;
    case RaidType::Raid5Forward:
    case RaidType::Raid5Backward: {
      const int32_t p = type == RaidType::Raid5Forward ? d : n - 1 - d;
      if (m == p) return kCellParityP;
      // For n = 4, delay 1 and row 1, the forward layout reads 3, P, 4, 5.
      return int32_t(base5 + m - (m > p ? 1 : 0));
    }
    case RaidType::Raid5BackwardDynamic:
      if (m == n - 1 - d) return kCellParityP;
      // Data starts on the member after the parity and wraps round: for n = 4, delay 1, row 1 the
      // cells are 4, 5, P, 3.
      return int32_t(base5 + Mod(m + d, n));
    case RaidType::Raid5ForwardDynamic:
      if (m == d) return kCellParityP;
      // The same wrap with parity moving forward; that row becomes 5, P, 3, 4.
      return int32_t(base5 + Mod(int64_t(n) + m - d - 1, n));
    case RaidType::Raid6Forward:
    case RaidType::Raid6Backward:
    case RaidType::Raid6BackwardDynamic:
    case RaidType::Raid6ForwardDynamic: {
      const bool backward = type == RaidType::Raid6Backward || type == RaidType::Raid6BackwardDynamic;
      const int32_t p = backward ? BackwardP(n, d) : d;
      if (m == p) return kCellParityP;
      if (m == Mod(p + 1, n)) return kCellParityQ;
      const bool dynamic = type == RaidType::Raid6BackwardDynamic || type == RaidType::Raid6ForwardDynamic;
      // The row's first block lies on the member after Q, hence the 2 taken off.
      if (dynamic) return int32_t(base6 + Mod(int64_t(n) + m - p - 2, n));
      return InOrderWithQ(n, p, m, base6);
    }
    default:
      return kCellParityP;
  }
}

int64_t RaidLayoutPeriod(RaidType type, int32_t n, int32_t delay) {
  // Parity stays on the last member, so a single row repeats.
  if (type == RaidType::Raid4) return 1;
  if (!UsesLayout(type) && type != RaidType::Custom) return 0;
  return int64_t(n) * (delay > 0 ? delay : 1);
}

void RaidBuildRotationMap(RaidType type, RaidSet& set) {
  const int32_t n = set.MemberCount();
  if (n == 0 || !set.map || (!UsesLayout(type) && type != RaidType::Custom)) return;
  RotationMap& map = *set.map;
  // An empty custom map falls through and gets n * delay rows of parity cells, the formula's
  // answer for that type.
  if (type == RaidType::Custom && map.rows > 0) return;
  const int64_t period = RaidLayoutPeriod(type, n, set.delay);
  // A cut period would repeat the wrong rows: no map at all instead.
  if (period * n > kRaidMaxCells) {
    map.rows = 0;
    map.dataBlocks = 0;
    return;
  }
  map.rows = uint32_t(period);
  for (int32_t r = 0; r < int32_t(period); ++r)
    for (int32_t m = 0; m < n; ++m) map.cells[r * n + m] = int16_t(RaidLayoutBlock(type, n, set.delay, m, r));
}

RaidType RaidDetectRotation(RaidType type, int32_t n, bool allowRaid6, int32_t& delay, const RotationMap& map) {
  if (type == RaidType::Stripe || type == RaidType::Mirror || type == RaidType::Jbod || type == RaidType::DiffChain)
    return type;
  if (n <= 0 || map.rows == 0 || int64_t(map.rows) * n > kRaidMaxCells || map.rows % uint32_t(n) != 0)
    return RaidType::Custom;
  // The period is n * delay rows, so 16 rows over 4 members mean a delay of 4.
  const int32_t candidateDelay = int32_t(map.rows / uint32_t(n));
  const RaidType last = allowRaid6 ? kLastRaid6 : kLastRaid5;
  // The lowest matching enum value wins. With two members, Raid5Backward and Raid5BackwardDynamic
  // give identical maps. delay is left untouched unless a layout matches.
  for (int32_t t = int32_t(kFirstDetected); t <= int32_t(last); ++t) {
    if (MatchesLayout(RaidType(t), n, candidateDelay, map)) {
      delay = candidateDelay;
      return RaidType(t);
    }
  }
  return RaidType::Custom;
}

}  // namespace zova
