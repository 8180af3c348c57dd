/*
 * Edits a RAID set while the user puts it together: its members, their order and ranges, the
 * rotation map and the stripe. Member sizes are kept in sectors of the set, while each descriptor
 * counts in sectors of its own, so two helpers convert between them. Removing or moving members,
 * changing ranges and entering a map as text also clear set.path. RaidCheckForOk comes last and
 * stores the stripe and total size computed from these edits.
 */
#include "raid/construct.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "device/desc_release.h"
#include "raid/layout.h"
#include "raid/set.h"

namespace zova {
namespace {

constexpr int kCellWidth = 5;
// Cells may be negative, down to this value; the parser refuses anything lower.
constexpr int32_t kLowestCell = -3;

bool IsSeparator(char c) { return c == '\r' || c == '\n' || c == ',' || c == ' ' || c == '\t'; }

bool HasRealMember(const RaidSet& set) {
  for (const DeviceListEntry& e : set.members)
    if (!e.descriptor.isNullMember) return true;
  return false;
}

// The range test relies on the order of RaidType, as does raid45 in RaidCheckForOk.
bool NeedsStripeMultiple(RaidType t) {
  return t == RaidType::Stripe || (t >= RaidType::Raid4 && t <= RaidType::Raid5ForwardDynamic) ||
         t == RaidType::Custom;
}

}  // namespace

// Takes over the descriptor: when the member cannot be added it is released here, so the caller
// must not release it again.
int32_t RaidAddDescribed(RaidSet& set, DeviceDescriptor& d, bool tellUser) {
  if (set.members.empty()) set.bytesPerSector = d.geometry.bytesPerSector;
  // A lone null member has no sector size of its own to keep, so it adopts that of the first disk
  // added beside it. Outside a JBOD it adopts the size as well.
  if (set.MemberCount() == 1 && set.members[0].descriptor.isNullMember) {
    DeviceListEntry& only = set.members[0];
    set.bytesPerSector = d.geometry.bytesPerSector;
    only.descriptor.geometry.bytesPerSector = d.geometry.bytesPerSector;
    if (set.type != RaidType::Jbod) only.size = only.descriptor.geometry.totalSectors = d.geometry.totalSectors;
  }
  const int32_t index = RaidAddMember(set, d, 0, d.geometry.totalSectors, tellUser);
  if (index < 0) DescRelease(d);
  return index;
}

bool RaidRemoveMember(RaidSet& set, int32_t index) {
  if (index < 0 || index >= set.MemberCount()) return false;
  // Must come before the erase, which moves later entries into this place.
  DescRelease(set.members[size_t(index)].descriptor);
  set.members.erase(set.members.begin() + index);
  set.path[0] = 0;
  return true;
}

int32_t RaidMoveMember(RaidSet& set, int32_t index, int32_t step) {
  const int32_t to = index + step;
  if (set.MemberCount() < 2 || index < 0 || index >= set.MemberCount() || to < 0 || to >= set.MemberCount())
    return -1;
  // The whole entry moves: flags that stayed behind would make another
  // member open on demand or be created.
  std::swap(set.members[size_t(index)], set.members[size_t(to)]);
  set.path[0] = 0;
  return to;
}

// Rounds down to whole set sectors: with 512-byte members in a 4096-byte set the ratio is 8, and
// 17 member sectors give 2. A member whose sectors are unknown or not smaller is left unconverted.
int64_t RaidMemberToSetSectors(const RaidSet& set, const DeviceListEntry& e, int64_t memberSectors) {
  const uint32_t own = e.descriptor.geometry.bytesPerSector;
  if (own == 0 || own >= set.bytesPerSector) return memberSectors;
  return memberSectors / (set.bytesPerSector / own);
}

int64_t RaidSetToMemberSectors(const RaidSet& set, const DeviceListEntry& e, int64_t setSectors) {
  const uint32_t own = e.descriptor.geometry.bytesPerSector;
  if (own == 0 || own >= set.bytesPerSector) return setSectors;
  const int64_t ratio = set.bytesPerSector / own;
  // Stops at INT64_MAX instead of overflowing.
  return setSectors > INT64_MAX / ratio ? INT64_MAX : setSectors * ratio;
}

// Negative input counts as 0. With allDisks the range is fitted to each member separately, so a
// short disk may end up with a smaller size than the others.
void RaidApplyMemberRange(RaidSet& set, int32_t index, int64_t start, int64_t size, bool allDisks) {
  if (index < 0 || index >= set.MemberCount()) return;
  start = std::max<int64_t>(start, 0);
  size = std::max<int64_t>(size, 0);
  const int32_t first = allDisks ? 0 : index, last = allDisks ? set.MemberCount() - 1 : index;
  for (int32_t i = first; i <= last; ++i) {
    DeviceListEntry& e = set.members[size_t(i)];
    // With no device behind it there is nothing to clip against, so the size is taken as given and
    // the descriptor's total follows it.
    if (e.descriptor.isNullMember || !e.descriptor.refCounter) {
      e.start = 0;
      e.size = size;
      e.descriptor.geometry.totalSectors = RaidSetToMemberSectors(set, e, size);
      continue;
    }
    const int64_t total = e.descriptor.geometry.totalSectors;
    // start counts member sectors and size set sectors. With equal sector sizes, a total of 1000,
    // start 900 and size 500 leave 100; a start of 1000 falls back to 0.
    e.start = start < total ? start : 0;
    e.size = std::min(size, RaidMemberToSetSectors(set, e, total - e.start));
  }
  set.path[0] = 0;
}

bool RaidApplyTypeAndDelay(RaidSet& set, RaidType chosen, int32_t delay) {
  if (delay < 0 || !set.map) return false;
  set.delay = delay;
  set.flags &= ~kRaidCalculated;
  set.type = chosen;
  if (chosen == RaidType::Custom) return true;  // the map the user edited stays
  set.map->rows = 0;
  RaidBuildRotationMap(chosen, set);
  // RAID-4 repeats after one row, which no whole number of rows per member
  // describes: it keeps its type.
  if (chosen != RaidType::Raid4) set.type = RaidDetectRotation(chosen, set.MemberCount(), false, set.delay, *set.map);
  return true;
}

// Writes one line per row, with cells padded to five characters. The carriage returns and spaces
// it puts in are separators to RaidRotationFromText, so the text can be read back.
std::string RaidRotationText(const RaidSet& set) {
  std::string text;
  const int32_t n = set.MemberCount();
  if (!set.map || n == 0) return text;
  // Caps the rows so that the cell index stays below kRaidMaxCells.
  const uint32_t rows = std::min<uint32_t>(set.map->rows, uint32_t(kRaidMaxCells / n));
  char cell[16];
  for (uint32_t r = 0; r < rows; ++r) {
    if (r > 0) text += '\r';
    for (int32_t m = 0; m < n; ++m) {
      std::snprintf(cell, sizeof cell, m == 0 ? "%*d" : " %*d", kCellWidth, int(set.map->cells[r * uint32_t(n) + uint32_t(m)]));
      text += cell;
    }
  }
  return text;
}

// Parses into a map of its own and checks it in a probe set, so text that is refused leaves the
// set unchanged.
bool RaidRotationFromText(RaidSet& set, const char* text) {
  const int32_t n = set.MemberCount();
  if (n == 0 || !set.map) return false;
  std::unique_ptr<RotationMap> map(new (std::nothrow) RotationMap);
  if (!map) return false;
  int32_t count = 0;
  for (const char* p = text; *p;) {
    if (IsSeparator(*p)) {
      ++p;
      continue;
    }
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // A number too large for long comes back from strtol as its limit, which the range test
    // refuses. Text that is no number leaves end at p.
    if (end == p || v < kLowestCell || v >= kRaidMaxCells || count == kRaidMaxCells) return false;
    map->cells[count++] = int16_t(v);
    p = end;
  }
  if (count == 0) return false;
  // Rounds up to whole rows: 7 cells for 3 members make 3 rows, and the next line marks the last 2
  // cells empty.
  const uint32_t period = std::min<uint32_t>(uint32_t((count + n - 1) / n), uint32_t(kRaidMaxCells / n));
  for (uint32_t i = uint32_t(count); i < period * uint32_t(n); ++i) map->cells[i] = kCellEmpty;
  map->rows = period;
  RaidSet probe;
  probe.type = RaidType::Custom;
  probe.bytesPerSector = set.bytesPerSector;
  probe.stripe = set.stripe > 0 ? set.stripe : 1;
  probe.members.resize(size_t(n));
  probe.map = std::move(map);
  // A block twice would leave one of its places unreachable.
  if (RaidSetCheck(probe) != RaidProblem::None) return false;
  *set.map = *probe.map;
  set.type = RaidDetectRotation(RaidType::Custom, n, true, set.delay, *set.map);
  set.path[0] = 0;
  return true;
}

// Checks the member count first, then the stripe, then the size, and returns the first problem
// found. The division by the sector size comes only after zero has been ruled out.
RaidOkCheck RaidCheckForOk(RaidSet& set, int64_t stripeBytes, int32_t delay) {
  const int32_t n = set.MemberCount();
  if (n == 0) return RaidOkCheck::MoreDisks;
  if (delay < 0) return RaidOkCheck::InvalidInput;
  if (set.type != RaidType::Jbod && !HasRealMember(set)) return RaidOkCheck::MoreDisks;
  // A single disk is enough for a JBOD whose total size is already known; it needs no stripe from
  // the user.
  if (set.type == RaidType::Jbod && n == 1 && set.members[0].descriptor.geometry.totalSectors > 0 &&
      set.totalSectors != 0) {
    set.stripe = 1;
    return RaidOkCheck::Ok;
  }
  const bool raid45 = set.type >= RaidType::Raid4 && set.type <= RaidType::Raid5ForwardDynamic;
  if (n == 1 || (n == 2 && raid45)) return RaidOkCheck::MoreDisks;
  const uint32_t bps = set.bytesPerSector;
  if (stripeBytes <= 0 || bps == 0 || stripeBytes / bps > INT32_MAX ||
      (NeedsStripeMultiple(set.type) && stripeBytes % bps != 0))
    return RaidOkCheck::InvalidStripe;
  set.stripe = int32_t(stripeBytes / bps);
  // Types that need no whole multiple can still get here with less than a sector: 100 bytes / 512
  // gives 0.
  if (set.stripe == 0) return RaidOkCheck::InvalidStripe;
  RaidSetSize(set, false);
  if ((set.type == RaidType::Stripe || set.type == RaidType::Mirror) && n > 2) return RaidOkCheck::AskManyMirrors;
  return set.totalSectors == 0 ? RaidOkCheck::NoSize : RaidOkCheck::Ok;
}

}  // namespace zova
