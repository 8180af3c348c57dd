/*
 * Sorts the candidate rows by insertion with NtfsVolCompareView, whose tie-break by index gives
 * equal candidates one fixed order, and counts INDX records by group.
 */
#include "fs/ntfs/scan/ntfs_search_view.h"

#include <algorithm>

namespace zova {

bool NtfsVolCompareView(const NtfsScanState& s, int32_t a, int32_t b) {
  const NtfsVolCandidate& x = s.volumes.vols[size_t(a)];
  const NtfsVolCandidate& y = s.volumes.vols[size_t(b)];
  switch (s.volumes.displaySort) {
    case kNtfsSortByStart: {
      // A start of -1 sorts behind the known ones.
      const bool kx = x.start != -1, ky = y.start != -1;
      if (kx != ky) return kx;
      if (kx && x.start != y.start) return x.start < y.start;
      return a < b;
    }
    case kNtfsSortByQuality: return x.quality != y.quality ? x.quality > y.quality : a < b;
    default: return a < b;
  }
}

bool NtfsVolSortView(NtfsScanState& s, bool reset) {
  NtfsVolTable& v = s.volumes;
  std::vector<int32_t>& d = v.display;
  if (reset) {
    d.resize(size_t(v.Count()));
    for (int32_t i = 0; i < v.Count(); ++i) d[size_t(i)] = i;
  }
  // Without reset the old order is reused, so entries whose record is gone must leave before they
  // index vols.
  std::erase_if(d, [&v](int32_t r) { return r < 0 || r >= v.Count(); });
  bool moved = false;
  for (size_t i = 1; i < d.size(); ++i) {
    const int32_t r = d[i];
    // Only a row that belongs before its neighbour is searched for and rotated in: qualities 5, 3,
    // 9 become 9, 5, 3 with one rotation.
    if (!NtfsVolCompareView(s, r, d[i - 1])) continue;
    const auto at = std::upper_bound(d.begin(), d.begin() + ptrdiff_t(i), r,
                                     [&s](int32_t a, int32_t b) { return NtfsVolCompareView(s, a, b); });
    std::rotate(at, d.begin() + ptrdiff_t(i), d.begin() + ptrdiff_t(i) + 1);
    moved = true;
  }
  v.selectedRow = -1;
  if (v.selected != -1) {
    const auto it = std::find(d.begin(), d.end(), v.selected);
    if (it != d.end()) v.selectedRow = int32_t(it - d.begin());
  }
  return moved || reset;
}

IndxCount IndxRecCountInRange(const std::vector<IndxRecEntry>& e, int64_t first, int64_t last) {
  IndxCount out;
  for (size_t i = 0; i < e.size();) {
    if (e[i].position < first || e[i].position > last) {
      ++i;
      continue;
    }
    // Only a group's first entry is tested against the range; its followers count wherever they
    // lie.
    ++out.groups;
    size_t j = i + 1;
    while (j < e.size() && e[j].record == e[i].record && e[j].sequence == e[i].sequence) ++j;
    out.records += int32_t(j - i);
    i = j;
  }
  return out;
}

}  // namespace zova
