/*
 * Sorts the RAID configurations of a calculation onto result pages, gives each a quality and hands
 * them to the module as items. RaidCalcResults is the entry: in statistics mode StatisticsRank
 * builds a short sorted list for each group, derives page limits from it and adds new candidates
 * to space.results; otherwise CountRank finds the three highest hit counts. Publish then walks
 * space.results, where a position is an item number, so the code here appends to that vector and
 * does not reorder it. Both modes keep their limits in the same three records of each group.
 */
#include "scan/raid_calc_rank.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "scan/scan_module.h"

namespace zova {
namespace {

using Wide = __int128;

// A count that reaches one of these thresholds is still at least 256 or 16 after the shift by
// kShift, so shifting cannot turn a positive count into 0.
constexpr int64_t kRatioShiftAt = int64_t(1) << 24;
constexpr int64_t kQualityShiftAt = int64_t(1) << 20;
constexpr int32_t kShift = 16;
constexpr int64_t kPerMille = 1000;
constexpr int64_t kMinComparisons = 8;
constexpr int64_t kPriorComparisons = 8;
// The first cap of each pair ends a page once a gap has been found, the open one ends the search
// when none has.
constexpr int32_t kMainCap = 16, kMainCapOpen = 32;
constexpr int32_t kMainCapSeparate = 3, kMainCapSeparateOpen = 6;
constexpr int32_t kCountSlotTies = 8;
constexpr int32_t kCountSecondTies = 32;
constexpr int32_t kCountManySeen = 64;
constexpr int32_t kPageUndefined = 2 | kScanPageWordFlag;

RaidCalcRatio RatioOf(const RaidCalcConfig& c) { return {c.distanceSum, c.comparisons}; }

// The average distance of each stripe size over all its configurations:
// nearly all of them are wrong, so this is what chance gives.
std::vector<int64_t> ChanceByStripe(const RaidCalcSpace& s) {
  std::vector<Wide> sums(size_t(std::max(s.axes.ns, 1)), 0), counts(sums.size(), 0);
  for (int64_t i = 0; i < s.axes.t; ++i) {
    const RaidCalcConfig& c = s.configs[size_t(i)];
    if (c.comparisons <= 0 || (c.flags & kRaidConfigUndefined) || c.stripeIndex >= sums.size()) continue;
    sums[c.stripeIndex] += c.distanceSum;
    counts[c.stripeIndex] += c.comparisons;
  }
  std::vector<int64_t> out(sums.size(), 0);
  // This is the total distance over the total comparisons, so configurations with more comparisons
  // weigh more. The cap keeps the later product with kPriorComparisons small; a stripe size
  // without comparisons stays at 0.
  for (size_t i = 0; i < sums.size(); ++i)
    if (counts[i] > 0) out[i] = int64_t(std::min<Wide>(sums[i] / counts[i], INT32_MAX));
  return out;
}

// The ratio the qualities compare: the configuration's own comparisons
// with kPriorComparisons more at its stripe size's chance distance. Large
// stripes give few borders, and among thousands of layouts with a few
// dozen each some average low by chance; this weighs each by its evidence.
RaidCalcRatio WeighedOf(const std::vector<int64_t>& chance, const RaidCalcConfig& c) {
  // With a chance distance of 94, 500 over 10 becomes 1252 over 18, about 69.6, while 60000 over
  // 1000 becomes 60752 over 1008, about 60.3. The lower raw average of 50 thus ends up behind 60.
  const int64_t prior = c.stripeIndex < chance.size() ? chance[c.stripeIndex] : 0;
  return {c.distanceSum + kPriorComparisons * prior, c.comparisons + kPriorComparisons};
}

RaidCalcRatio Shifted(RaidCalcRatio r, int64_t at) {
  if (r.count >= at) {
    r.sum >>= kShift;
    r.count >>= kShift;
  }
  return r;
}

// b lies more than 64/63 above a.
bool Gap(RaidCalcRatio a, RaidCalcRatio b) {
  // 100/10 against 101/10 gives 64000 < 63630, no gap; 102/10 against 300/10 gives 65280 < 189000,
  // a gap. Two sums of 0 have no gap between them.
  return Wide(64) * b.count * a.sum < Wide(63) * a.count * b.sum;
}

RaidCalcRatio Scaled(RaidCalcRatio r, int64_t num, int64_t den) {
  // Scaling the sum alone scales the ratio: 100/10 by 5/4 becomes 125/10.
  r.sum = int64_t(std::min<Wide>(Wide(r.sum) * num / den, INT64_MAX));
  return r;
}

int32_t GroupOf(const RaidCalcSpace& s, const RaidCalcConfig& c) {
  // The last group also takes the stripe sizes beyond it. In separate mode groups must be at least
  // 1, or the index would be negative.
  return s.separate ? std::min<int32_t>(c.stripeIndex, s.groups - 1) : 0;
}

// The walk of one page over the sorted list from first; the end (absolute),
// 0 when no gap closed the page within the caps.
int32_t PageEnd(const RaidCalcSpace& s, const RaidCalcStripeGroup& g, int32_t first, RaidCalcRatio threshold,
                int32_t capWithEnd, int32_t capOpen) {
  const int32_t count = int32_t(g.top.size());
  int32_t end = 0;
  // Each gap sets a possible end, but the walk goes on until the next ratio also lies a gap above
  // the threshold. With averages 10, 11, 30 and a threshold of 12.5, the gap after 10 sets end to
  // 1, 11 is still in reach, and the gap after 11 sets end to 2 and stops.
  for (int32_t i = first; i < count;) {
    const RaidCalcRatio r = RatioOf(s.configs[size_t(g.top[size_t(i)])]);
    const bool last = i + 1 >= count;
    // The end of the list closes a page just as a gap does.
    const RaidCalcRatio next = last ? r : RatioOf(s.configs[size_t(g.top[size_t(i + 1)])]);
    if (last || Gap(r, next)) {
      end = i + 1;
      if (last || Gap(threshold, next)) break;
    }
    ++i;
    if (end > 0 && i - first >= capWithEnd) break;
    if (i - first >= capOpen) break;
  }
  return end;
}

void RankGroup(const RaidCalcSpace& s, RaidCalcStripeGroup& g, int32_t capacity) {
  g.main = g.additional = g.listing = {};
  if (g.top.empty()) return;
  auto ratio = [&](int32_t i) { return RatioOf(s.configs[size_t(g.top[size_t(i)])]); };
  const bool separate = s.separate;
  // If no gap closes the main page, its end is 0 and the additional page starts at the top of the
  // list.
  g.main.end = PageEnd(s, g, 0, Scaled(ratio(0), 5, 4), separate ? kMainCapSeparate : kMainCap,
                       separate ? kMainCapSeparateOpen : kMainCapOpen);
  if (g.main.end > 0) g.main.ratio = g.listing.ratio = ratio(g.main.end - 1);
  const int32_t count = int32_t(g.top.size());
  if (g.main.end < count) {
    g.additional.end = PageEnd(s, g, g.main.end, Scaled(ratio(g.main.end), 3, 2), capacity, capacity);
    if (g.additional.end > 0) g.additional.ratio = g.listing.ratio = ratio(g.additional.end - 1);
  }
  const int32_t shown = std::max(g.main.end, g.additional.end);
  if (shown < count) {
    // For the rest page end is just a flag. Its limit is twice the ratio of the first entry past
    // both pages; without a rest page, listing.ratio stays at the last page limit set above.
    // StatisticsRank uses it as the cut for listing.
    g.listing.end = 1;
    g.listing.ratio = Scaled(ratio(shown), 2, 1);
  }
}

void StatisticsRank(RaidCalc& calc) {
  RaidCalcSpace& s = calc.space;
  const int32_t capacity = s.separate ? kRaidCalcTopListSeparate : kRaidCalcTopList;
  for (RaidCalcStripeGroup& g : calc.groups) {
    g.top.clear();
    g.ties = 0;
  }
  for (int64_t i = 0; i < s.axes.t; ++i) {
    const RaidCalcConfig& c = s.configs[size_t(i)];
    if (c.comparisons <= 0 || (c.flags & kRaidConfigUndefined)) continue;
    RaidCalcTopListInsert(s, calc.groups[size_t(GroupOf(s, c))], int32_t(i), capacity);
  }
  for (RaidCalcStripeGroup& g : calc.groups) RankGroup(s, g, capacity);
  // The limits are known only after all configurations have gone through the lists, hence a second
  // pass. It covers the whole table, so a configuration that ties with a limit but found no place
  // in top is listed too.
  for (int64_t i = 0; i < s.axes.t; ++i) {
    RaidCalcConfig& c = s.configs[size_t(i)];
    // The listed flag keeps an index from entering results twice, so items of earlier calls keep
    // their numbers.
    if (c.comparisons <= 0 || (c.flags & (kRaidConfigUndefined | kRaidConfigListed))) continue;
    const RaidCalcStripeGroup& g = calc.groups[size_t(GroupOf(s, c))];
    if (g.top.empty() || RaidCalcRatioAbove(RatioOf(c), g.listing.ratio)) continue;
    c.flags |= kRaidConfigListed;
    s.results.push_back(int32_t(i));
  }
}

// The reference ratio of the qualities: the best with enough comparisons and
// a distance, else the best with enough, else the best.
bool Reference(const RaidCalcSpace& s, const std::vector<int64_t>& chance, RaidCalcRatio& out) {
  bool have8 = false, haveRef = false, haveAny = false;
  RaidCalcRatio best8, reference, bestAny;
  for (int64_t i = 0; i < s.axes.t; ++i) {
    const RaidCalcConfig& c = s.configs[size_t(i)];
    if (c.comparisons <= 0 || (c.flags & kRaidConfigUndefined)) continue;
    const RaidCalcRatio r = WeighedOf(chance, c);
    if (c.comparisons >= kMinComparisons) {
      if (!have8 || RaidCalcRatioAbove(best8, r)) best8 = r, have8 = true;
      // A reference sum of 0 would give quality 0 to each configuration with a positive sum, so
      // one with a distance is preferred.
      if (c.distanceSum != 0 && (!haveRef || RaidCalcRatioAbove(reference, r))) reference = r, haveRef = true;
    }
    if (!haveAny || RaidCalcRatioAbove(bestAny, r)) bestAny = r, haveAny = true;
  }
  // These fallbacks leave haveRef false only when no configuration had comparisons.
  if (!have8) best8 = bestAny, have8 = haveAny;
  if (!haveRef) reference = best8, haveRef = have8;
  out = reference;
  return haveRef;
}

void CountRank(RaidCalc& calc) {
  RaidCalcSpace& s = calc.space;
  for (RaidCalcStripeGroup& g : calc.groups) {
    g.main.hits = g.additional.hits = g.listing.hits = 0;
    g.main.ties = g.additional.ties = g.listing.ties = 0;
    g.seen = 0;
  }
  // The slots hold the three highest distinct hit counts in falling order, with ties as the number
  // of configurations at each. Ties of 0 marks a free slot, since 0 hits is a valid count. Hits
  // 10, 10, 9, 3 give 10 twice, 9 once and 3 once.
  for (int32_t index : s.results) {
    const RaidCalcConfig& c = s.configs[size_t(index)];
    if (c.flags & kRaidConfigUndefined) continue;
    RaidCalcStripeGroup& g = calc.groups[size_t(GroupOf(s, c))];
    RaidCalcLimit* slots[3] = {&g.main, &g.additional, &g.listing};
    const int64_t h = c.hits;
    for (int32_t k = 0; k < 3; ++k) {
      RaidCalcLimit& slot = *slots[k];
      if (slot.ties > 0 && h == slot.hits) {
        ++slot.ties;
        break;
      }
      if (slot.ties == 0 || h > slot.hits) {
        for (int32_t j = 2; j > k; --j) *slots[j] = *slots[j - 1];
        slot.hits = h;
        slot.ties = 1;
        break;
      }
    }
    ++g.seen;
  }
}

// Page 0 reaches down to the second or third count while at most kCountSlotTies configurations
// share it. For hits 10, 10, 9, 3 that is 2 + 1 + 1 = 4, so even 3 hits gets page 0; 0 hits
// cannot.
int32_t CountPage(const RaidCalcStripeGroup& g, int64_t h) {
  const int64_t h1 = g.main.hits, h2 = g.additional.hits, h3 = g.listing.hits;
  const int32_t n1 = g.main.ties, n2 = g.additional.ties, n3 = g.listing.ties;
  if (h >= 1 && (h >= h1 || (n1 + n2 <= kCountSlotTies && h >= h2) || (n1 + n2 + n3 <= kCountSlotTies && h >= h3)))
    return 0;
  if (h >= h2 || (n2 + n3 <= kCountSecondTies && h >= h3)) return 1;
  return g.seen > kCountManySeen || h <= 1 ? 2 : 1;
}

int32_t StatisticsPage(const RaidCalcStripeGroup& g, const RaidCalcConfig& c) {
  const RaidCalcRatio r = RatioOf(c);
  if (c.comparisons <= 0) return kScanPageHidden;
  // An average within the main limit still needs kMinComparisons behind it: 50/5 goes to page 1
  // even as the best.
  if (g.main.end > 0 && !RaidCalcRatioAbove(r, g.main.ratio)) return c.comparisons >= kMinComparisons ? 0 : 1;
  if (g.additional.end > 0 && !RaidCalcRatioAbove(r, g.additional.ratio)) return 1;
  if (g.listing.end > 0 && !RaidCalcRatioAbove(r, g.listing.ratio)) return 2;
  // A configuration listed by an earlier call comes here when better ones have since moved the
  // limits.
  return kScanPageHidden;
}

int32_t DistancePermille(const RaidCalcSpace& s, const RaidCalcConfig& c) {
  const Wide divisor = Wide(s.sampleSize) * c.comparisons;
  if (divisor <= 0) return 0;
  const Wide dividend = Wide(c.distanceSum) * kPerMille;
  Wide q = dividend / divisor;
  const Wide r = dividend % divisor;
  // Below 1 the quotient rounds to the nearest; from 1 on, any remainder rounds up. A sum of 100
  // over 10 comparisons of 4096 bytes is 2.44 and gives 3.
  if (2 * r >= divisor || (q > 0 && r > 0)) ++q;
  return int32_t(std::min<Wide>(q, INT32_MAX));
}

void Publish(RaidCalc& calc, ScanModuleBase& module, bool haveReference, RaidCalcRatio reference,
             const std::vector<int64_t>& chance) {
  RaidCalcSpace& s = calc.space;
  for (size_t i = 0; i < s.results.size(); ++i) {
    RaidCalcConfig& c = s.configs[size_t(s.results[i])];
    c.flags &= uint8_t(~kRaidConfigHit);
    RaidCalcItemData data;
    ScanItemValues v;
    int32_t page = 0;
    int64_t quality = 0;
    const bool undefined = c.flags & kRaidConfigUndefined;
    if (undefined) {
      // The data block keeps its defaults here. Its typePlusOne of 0 marks the record as
      // undefined, which is why type index 0 is stored as 1 below.
      page = kPageUndefined;
      v.start = -1;
      v.size = s.separate ? int64_t(s.axes.s0) << c.stripeIndex : 0;
    } else {
      data.typePlusOne = c.typeIndex + 1;
      data.orderIndex = c.orderIndex;
      data.delay = int32_t(s.axes.d0 << c.delayIndex);
      v.start = RaidCalcConfigOffset(s, c) * s.sectorBytes;
      v.size = int64_t(s.axes.s0) << c.stripeIndex;
      const RaidCalcStripeGroup& g = calc.groups[size_t(GroupOf(s, c))];
      if (!calc.statisticsMode) {
        // With nothing decided there is no share to form, so the quality stays 0. Later, 10 hits
        // of 40 decided give 250.
        if (s.decided == 0) {
          page = 2;
        } else {
          quality = int64_t(Wide(c.hits) * kPerMille / s.decided);
          page = CountPage(g, c.hits);
        }
      } else {
        if (haveReference && c.comparisons > 0)
          quality = std::min(RaidCalcQualityPermille(WeighedOf(chance, c), reference), kPerMille);
        page = StatisticsPage(g, c);
        if (c.comparisons > 0) data.distancePermille = DistancePermille(s, c);
      }
    }
    uint8_t bytes[kRaidCalcItemDataBytes];
    std::memcpy(bytes, &data, sizeof bytes);
    v.checks = c.hits;
    v.data = bytes;
    v.dataLength = kRaidCalcItemDataBytes;
    v.quality[0] = v.quality[1] = int32_t(std::clamp<int64_t>(quality, 0, kPerMille));
    ScanModuleSetResultItem(module, int32_t(i), v, page);
    // One past the highest item sent; RaidCalcResults compares it with the size of results to see
    // whether any are still due.
    calc.published = std::max(calc.published, int32_t(i) + 1);
  }
}

}  // namespace

bool RaidCalcRatioAbove(RaidCalcRatio a, RaidCalcRatio b) {
  // A ratio of 0 over 0 compares as equal to any other, so callers sort out configurations without
  // comparisons beforehand.
  a = Shifted(a, kRatioShiftAt);
  b = Shifted(b, kRatioShiftAt);
  return Wide(b.count) * a.sum > Wide(a.count) * b.sum;
}

RaidCalcItemData RaidCalcItemDataOf(const uint8_t* data) {
  RaidCalcItemData d;
  std::memcpy(&d, data, sizeof d);
  return d;
}

// Keeps top in ascending order with at most capacity entries; capacity must be at least 1, as a
// full list is read at its last entry. Sums 30, 20, 10, 10, 10 over one comparison each, with
// capacity 3, leave the three tens in order of arrival.
void RaidCalcTopListInsert(const RaidCalcSpace& s, RaidCalcStripeGroup& g, int32_t index, int32_t capacity) {
  const RaidCalcRatio r = RatioOf(s.configs[size_t(index)]);
  auto ratio = [&](int32_t at) { return RatioOf(s.configs[size_t(g.top[size_t(at)])]); };
  const bool full = int32_t(g.top.size()) >= capacity;
  int32_t searched = int32_t(g.top.size());
  if (full) {
    const RaidCalcRatio lastRatio = ratio(searched - 1);
    if (RaidCalcRatioAbove(r, lastRatio)) return;
    if (!RaidCalcRatioAbove(lastRatio, r)) {
      ++g.ties;
      return;
    }
    // The last entry lies above the new one and is about to be dropped, so the search leaves it
    // out.
    --searched;
  }
  int32_t lo = 0, hi = searched;
  // Finds the first entry above the new ratio, which puts equal ones behind those already there.
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (RaidCalcRatioAbove(ratio(mid), r))
      hi = mid;
    else
      lo = mid + 1;
  }
  if (full) {
    const int32_t dropped = int32_t(g.top.size()) - 1;
    // Done before the pop because it reads the entry being dropped. If that entry equals its
    // neighbour it joins the ties left out; otherwise the last ratio changes and the count
    // restarts at 0.
    const bool tied = dropped > 0 && !RaidCalcRatioAbove(ratio(dropped), ratio(dropped - 1)) &&
                      !RaidCalcRatioAbove(ratio(dropped - 1), ratio(dropped));
    g.ties = tied ? g.ties + 1 : 0;
    g.top.pop_back();
  }
  g.top.insert(g.top.begin() + lo, index);
}

int64_t RaidCalcQualityPermille(RaidCalcRatio c, RaidCalcRatio reference) {
  c = Shifted(c, kQualityShiftAt);
  reference = Shifted(reference, kQualityShiftAt);
  if (reference.count <= 0 || c.count <= 0) return 0;
  // A distance of 0 gets the full quality and would otherwise divide by 0.
  if (c.sum == 0) return kPerMille;
  // The reference average over that of c: 60752/1008 against 1252/18 gives 866. A configuration
  // better than the reference comes out above 1000, which Publish cuts off.
  const Wide q = Wide(c.count) * reference.sum * kPerMille / (Wide(reference.count) * c.sum);
  return int64_t(std::min<Wide>(q, INT64_MAX));
}

void RaidCalcResults(RaidCalc& calc, ScanModuleBase& module) {
  RaidCalcSpace& s = calc.space;
  if (!s.prepared) return;
  // Entries added to results without resultsChanged still get through, because published is then
  // too small.
  if (!calc.resultsChanged && calc.published >= int32_t(s.results.size())) return;
  calc.resultsChanged = false;
  calc.groups.resize(size_t(s.groups));
  RaidCalcRatio reference;
  bool haveReference = false;
  std::vector<int64_t> chance;
  if (calc.statisticsMode) {
    // Ranking comes before Publish because it fills the limits and appends to results; the chance
    // distances must exist before Reference weighs with them.
    StatisticsRank(calc);
    chance = ChanceByStripe(s);
    haveReference = Reference(s, chance, reference);
  } else {
    CountRank(calc);
  }
  Publish(calc, module, haveReference, reference, chance);
}

}  // namespace zova
