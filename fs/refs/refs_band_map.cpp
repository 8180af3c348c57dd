/*
 * Gathers container-table pages as records and turns them into one map from container id to start
 * cluster >> shift. RefsBandPages::Add reads a page through ReadRows, then merges it into a record
 * of the same shift and base, drops it or inserts it, so that records_ stays sorted by shift and
 * base. ChooseShift and BuildMap rely on that order and only read the records; BuildMap takes the
 * shift and size limit that ChooseShift gave.
 */
#include "fs/refs/refs_band_map.h"

#include <algorithm>
#include <array>
#include <new>
#include <tuple>

#include "fs/refs/refs_tree.h"

namespace zova {
namespace {

constexpr uint32_t kLargestShift = 31;
constexpr uint64_t kMapGrowth = 1024;
constexpr uint32_t kBad = kRefsUnknownContainer;

// The rows of one page: values, shift and base; false when no row is good.
bool ReadRows(const RefsPage& page, RefsBandPage& out) {
  const int32_t rows = std::clamp<int32_t>(page.desc.rowCount, 0, kRefsBandRowsMax);
  out.rows = uint16_t(rows);
  out.values.assign(size_t(rows), kBad);
  bool first = true;
  for (int32_t i = 0; i < rows; ++i) {
    uint8_t shift = 0;
    int64_t start = -1;
    uint64_t id = 0;
    // A row's id less its index must give the same base on all good rows: with base 10, row 3 has
    // to hold id 13. The first good row sets shift and base, even after bad ones, and id >= i
    // keeps that subtraction from wrapping. The shifted start must stay below kBad, which marks
    // bad rows.
    const bool ok = RefsContainerRowInfo(page, i, shift, start, id) && shift <= kLargestShift && start >= 0 &&
                    (uint64_t(start) & ((uint64_t(1) << shift) - 1)) == 0 && (uint64_t(start) >> shift) < kBad &&
                    id <= UINT32_MAX && id >= uint64_t(i) &&
                    (first || (shift == out.shift && id - uint64_t(i) == out.base));
    if (!ok) {
      ++out.badRows;
      continue;
    }
    if (first) {
      out.shift = shift;
      out.base = id - uint64_t(i);
      first = false;
    }
    out.values[size_t(i)] = uint32_t(uint64_t(start) >> shift);
  }
  return !first;
}

// Where values differ, the page with more bad rows has a bad row there.
bool Compatible(const RefsBandPage& a, const RefsBandPage& b) {
  const RefsBandPage& worse = a.badRows > b.badRows ? a : b;
  for (size_t i = 0; i < a.values.size(); ++i)
    if (a.values[i] != b.values[i] && worse.values[i] != kBad) return false;
  return true;
}

struct Bucket {
  bool set = false;
  uint64_t end = 0;
  uint64_t covered = 0;
  uint64_t bad = 0;
  // Counts ids once where pages overlap, which needs the pages in rising base order: ids 2 to 7
  // and then 4 to 9 add 6 and then 10 - 8 = 2.
  void Add(const RefsBandPage& r) {
    const uint64_t end2 = r.base + r.rows;
    if (!set) {
      set = true;
      end = end2;
      covered = r.rows;
    } else if (end2 > end) {
      covered += end2 - std::max(end, r.base);
      end = end2;
    }
    bad += r.badRows;
  }
};

}  // namespace

bool RefsBandPages::Add(const RefsPage& page, int64_t position, bool live) {
  RefsBandPage p;
  p.cluster = page.cluster;
  p.position = position;
  p.live = live;
  if (!ReadRows(page, p) || 3 * uint32_t(p.badRows) > p.rows) return false;
  const auto order = [](const RefsBandPage& r) { return std::tuple(r.shift, r.base); };
  const auto lower = std::lower_bound(records_.begin(), records_.end(), order(p),
                                      [&](const RefsBandPage& r, const auto& k) { return order(r) < k; });
  auto upper = lower;
  while (upper != records_.end() && order(*upper) == order(p)) ++upper;
  for (auto r = lower; r != upper; ++r) {
    if (r->rows != p.rows) continue;
    if (r->values == p.values) {
      ++r->duplicates;
      r->live = r->live || live;
      return false;
    }
    if (r->badRows == p.badRows || (r->live && !live) || !Compatible(*r, p)) continue;
    if (r->badRows < p.badRows) return false;
    // The page fills rows the record lacks: it takes the record's place.
    r->values = std::move(p.values);
    r->cluster = p.cluster;
    r->position = p.position;
    r->badRows = p.badRows;
    r->live = p.live;
    return true;
  }
  auto at = lower;
  while (at != upper && ((at->live && !live) || at->GoodRows() >= p.GoodRows())) ++at;
  uint64_t before = 0;
  for (auto r = records_.begin(); r != at; ++r)
    if (r->shift == p.shift) before = std::max(before, r->coverageEnd);
  // A found page counts only up to the next live page that starts inside it. With live ids 2 to 7
  // before it, a found page for 4 and 5 ends at 6, not above the 8 covered, and is dropped; one
  // for 8 to 11 ends at 12 and stays.
  if (!live) {
    uint64_t end = p.base + p.rows;
    for (auto r = at; r != records_.end() && r->shift == p.shift; ++r)
      if (r->live && r->base >= p.base && r->base < end) {
        end = r->base;
        break;
      }
    // Live pages before it cover it already.
    if (before >= end) return false;
  }
  p.coverageEnd = std::max(live ? p.base + p.rows : 0, before);
  records_.insert(at, std::move(p));
  return true;
}

uint8_t RefsBandPages::ChooseShift(uint64_t& sizeLimit) const {
  std::array<Bucket, kLargestShift + 1> all, live;
  for (const RefsBandPage& r : records_) {
    all[r.shift].Add(r);
    if (r.live) live[r.shift].Add(r);
  }
  uint8_t best = 0;
  // The strict comparison leaves a full tie with the smaller shift.
  for (uint8_t s = 1; s <= kLargestShift; ++s) {
    const auto key = [&](uint8_t x) { return std::tuple(all[x].covered, live[x].covered); };
    if (key(s) > key(best)) best = s;
  }
  sizeLimit = all[best].end;
  return best;
}

std::vector<uint32_t> RefsBandPages::BuildMap(uint8_t shift, uint64_t sizeLimit, uint64_t deviceClusters,
                                              bool& outOfMemory) const {
  outOfMemory = false;
  // For 16384 clusters and shift 8 this is 64 + 2, doubled to 132 when the pages name higher ids,
  // so a damaged id cannot force a huge map.
  uint64_t bound = (deviceClusters >> shift) + 2;
  if (bound < sizeLimit) bound *= 2;
  bound = std::min({bound, sizeLimit, kRefsBandMapMax});
  std::vector<uint32_t> map;
  uint64_t filled = 0, highestLive = 0;
  try {
    for (const RefsBandPage& r : records_) {
      if (r.shift != shift) continue;
      for (size_t i = 0; i < r.values.size(); ++i) {
        if (r.values[i] == kBad) continue;
        const uint64_t id = r.base + i;
        // Containers past the bound have no place in the map: only a
        // damaged page names them.
        if (id >= bound) continue;
        // Testing id < filled first keeps the read of map[id] inside the vector.
        if (id < highestLive && id < filled && map[id] != kBad) continue;
        if (id >= map.size()) map.resize(std::min(id + kMapGrowth, bound), kBad);
        map[id] = r.values[i];
        filled = std::max(filled, id + 1);
        if (r.live) highestLive = std::max(highestLive, id);
      }
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    return {};
  }
  if (filled < 2) return {};
  // filled never exceeds map.size(), so this only cuts the unknown tail and needs no memory.
  map.resize(filled);
  return map;
}

}  // namespace zova
