#include "fs/ext/ext_found.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/checked_math.h"
#include "base/translit.h"
#include "fs/ext/ext_found_fields.h"
#include "fs/ext/ext_params.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

// The inode numbers a volume's groups hold: 1 .. groups × inodes per group.
int64_t LastInode(const ExtParams& p) { return int64_t(ExtGroupCount(p)) * p.inodesPerGroup; }

}  // namespace

void ExtFoundInodes::Load(const ScanModule& scan, const ExtParams& params, int64_t deviceBytes,
                          const GroupTableFn& live) {
  // The calculation's placements of each table in this volume; a table
  // placed at two inode numbers stays unnumbered.
  std::map<int32_t, int64_t> firstInodes;
  const int64_t placements = scan.ItemField(0, kExtFoundPlacementCount);
  for (int32_t i = 0; i < placements && i >= 0; ++i) {
    if (scan.ItemField(i, kExtFoundPlacementStart) != params.volumeStart ||
        scan.ItemField(i, kExtFoundPlacementBlockSize) != int64_t(params.blockSize))
      continue;
    const int32_t table = int32_t(scan.ItemField(i, kExtFoundPlacementTable));
    const int64_t first = scan.ItemField(i, kExtFoundPlacementFirstInode);
    const auto [it, added] = firstInodes.emplace(table, first);
    if (!added && it->second != first) it->second = 0;
  }
  int64_t end = SaturatingAdd(params.volumeStart, SaturatingMul(params.blockCount, int64_t(params.blockSize)));
  if (deviceBytes > 0) end = std::min(end, deviceBytes);
  std::vector<ExtFoundFragment> fragments;
  const int64_t tables = scan.ItemField(0, kExtFoundTableCount);
  for (int32_t t = 0; t < tables && t >= 0; ++t) {
    ExtFoundFragment f;
    f.position = scan.ItemField(t, kExtFoundTablePosition);
    const int64_t inodes = scan.ItemField(t, kExtFoundTableInodes);
    // Tables of another inode size, or outside the volume, are another
    // volume's.
    if (scan.ItemField(t, kExtFoundTableInodeSize) != int64_t(params.inodeSize) || f.position < params.volumeStart ||
        f.position >= end || inodes <= 0)
      continue;
    f.inodes = uint32_t(std::min<int64_t>({inodes, (end - f.position) / params.inodeSize, UINT32_MAX}));
    const auto placed = firstInodes.find(t);
    f.firstInode = placed == firstInodes.end() ? 0 : placed->second;
    f.number = t;
    fragments.push_back(f);
  }
  Assign(std::move(fragments), params, live);
}

void ExtFoundInodes::Assign(std::vector<ExtFoundFragment> fragments, const ExtParams& params,
                            const GroupTableFn& live) {
  Clear();
  if (params.inodeSize == 0) return;
  inodeSize_ = params.inodeSize;
  const int64_t last = LastInode(params);
  for (ExtFoundFragment& f : fragments) {
    if (f.firstInode == 0) continue;
    // Inodes numbered outside the volume's groups are dropped.
    if (f.firstInode < 1) {
      const int64_t skip = 1 - f.firstInode;
      if (skip >= f.inodes) {
        f.inodes = 0;
        continue;
      }
      f.position += skip * inodeSize_;
      f.inodes -= uint32_t(skip);
      f.firstInode = 1;
    }
    // Past the last inode (a placement from a damaged entry) none is left.
    f.inodes = uint32_t(std::clamp<int64_t>(last - f.firstInode + 1, 0, f.inodes));
  }
  // A table without numbers that overlaps a live table is (part of) that
  // table: its inodes are the live ones, already read.
  std::vector<std::pair<int64_t, int64_t>> liveTables;
  if (params.inodesPerGroup > 0)
    for (uint32_t g = 0; g < ExtGroupCount(params); ++g)
      if (const int64_t at = live(g); at >= 0) liveTables.emplace_back(at, at + int64_t(params.inodesPerGroup) * inodeSize_);
  std::sort(liveTables.begin(), liveTables.end());
  const auto overlapsLive = [&](const ExtFoundFragment& f) {
    const int64_t end = f.position + int64_t(f.inodes) * inodeSize_;
    auto it = std::upper_bound(liveTables.begin(), liveTables.end(), std::make_pair(end, INT64_MIN));
    // Tables do not overlap one another: the one starting last before the
    // fragment's end is the only one that can reach into it.
    return it != liveTables.begin() && (--it)->second > f.position;
  };
  std::erase_if(fragments, [&](const ExtFoundFragment& f) {
    return f.inodes == 0 || (f.firstInode == 0 && overlapsLive(f));
  });
  fragments_ = std::move(fragments);
  for (int32_t f = 0; f < int32_t(fragments_.size()); ++f) AddRuns(f, params, live);
  for (int32_t r = 0; r < int32_t(runs_.size()); ++r)
    if (runs_[size_t(r)].firstInode > 0 && !runs_[size_t(r)].copy) numbered_.push_back(r);
  std::stable_sort(numbered_.begin(), numbered_.end(), [this](int32_t a, int32_t b) {
    return runs_[size_t(a)].firstInode < runs_[size_t(b)].firstInode;
  });
}

// A numbered fragment is scanned where its groups' live tables lie
// elsewhere (or nowhere); where they are the fragment itself it holds
// nothing the live pass did not read.
void ExtFoundInodes::AddRuns(int32_t f, const ExtParams& params, const GroupTableFn& live) {
  const ExtFoundFragment& frag = fragments_[size_t(f)];
  if (frag.firstInode == 0 || params.inodesPerGroup == 0) {
    runs_.push_back({f, 0, frag.inodes, 0});
    return;
  }
  uint32_t index = 0;
  while (index < frag.inodes) {
    const int64_t inode = frag.firstInode + index;
    const uint32_t group = uint32_t((inode - 1) / params.inodesPerGroup);
    const int64_t groupFirst = int64_t(group) * params.inodesPerGroup + 1;
    const uint32_t count =
        uint32_t(std::min<int64_t>(frag.inodes - index, groupFirst + params.inodesPerGroup - inode));
    const int64_t table = live(group);
    const bool coincides =
        table >= 0 && table + (inode - groupFirst) * inodeSize_ == frag.position + int64_t(index) * inodeSize_;
    if (!coincides) {
      const bool copy = table >= 0;
      ExtFoundRun* back = runs_.empty() ? nullptr : &runs_.back();
      if (back && back->fragment == f && back->index + back->count == index && back->copy == copy)
        back->count += count;
      else
        runs_.push_back({f, index, count, inode, copy});
    }
    index += count;
  }
}

int64_t ExtFoundInodes::PositionIn(int32_t f, uint32_t index) const {
  return fragments_[size_t(f)].position + int64_t(index) * inodeSize_;
}

int64_t ExtFoundInodes::PositionInFragment(int32_t f, int64_t n) const {
  if (f < 0 || size_t(f) >= fragments_.size()) return -1;
  const ExtFoundFragment& frag = fragments_[size_t(f)];
  if (frag.firstInode == 0 || n < frag.firstInode || n - frag.firstInode >= frag.inodes) return -1;
  return PositionIn(f, uint32_t(n - frag.firstInode));
}

int32_t ExtFoundInodes::NumberOf(int32_t f) const {
  const int32_t number = fragments_[size_t(f)].number;
  return number >= 0 ? number : f;
}

ExtFoundPlace ExtFoundInodes::PlaceOf(int64_t n) const {
  auto it = std::upper_bound(numbered_.begin(), numbered_.end(), n,
                             [this](int64_t v, int32_t r) { return v < runs_[size_t(r)].firstInode; });
  // The run that starts last at or before n, else an earlier one that
  // reaches it (fragments may overlap).
  while (it != numbered_.begin()) {
    --it;
    const ExtFoundRun& r = runs_[size_t(*it)];
    if (n < r.firstInode + r.count) return {r.fragment, PositionIn(r.fragment, r.index + uint32_t(n - r.firstInode))};
  }
  return {};
}

int64_t ExtFoundInodes::InodeAt(int64_t position) const {
  for (const ExtFoundFragment& f : fragments_) {
    if (f.firstInode == 0 || position < f.position) continue;
    const int64_t offset = position - f.position;
    if (offset % inodeSize_ == 0 && offset / inodeSize_ < f.inodes) return f.firstInode + offset / inodeSize_;
  }
  return 0;
}

void ExtFragmentInodeName(int64_t position, uint32_t sectorBytes, char16_t* name) {
  const int64_t sector = std::max<int64_t>(sectorBytes, 1);
  char text[48];
  if (position % sector == 0)
    std::snprintf(text, sizeof text, "f%lld", static_cast<long long>(position / sector));
  else
    std::snprintf(text, sizeof text, "f%lld_%lld", static_cast<long long>(position / sector),
                  static_cast<long long>(position % sector));
  Utf8ToWide(name, text, kExtFragmentNameUnits);
}

}  // namespace zova
