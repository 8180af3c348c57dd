/*
 * Sorts the pages a scan found into lists for one volume and finds pages by table, level and
 * cluster. Build must run first: it records which pages fit the volume, applies the given
 * selection or the default, sorts the lists and links children to parents. The lookups are binary
 * searches, so they depend on that order and on the page table outliving the index. On top of
 * them, some methods climb to parents and others descend to children, sharing the used marks.
 * Private pages have their own list, kept sorted by insertion.
 */
#include "fs/refs/refs_found_index.h"

#include <algorithm>
#include <tuple>

#include "volume/scan_results.h"

namespace zova {
namespace {

// Name-record pages that carry a name of their own sort with the pages of
// other kinds.
constexpr uint8_t kOwnNameFlag = kRefsInfoOwnName;
// Levels count down by one from a page to its children: no chain of
// found pages is deeper than the level byte allows.
constexpr int32_t kMaxDepth = 256;

// A name-record page without a name of its own counts as a directory page; one with its own name
// falls to IsOtherKind, so no page belongs to both groups.
bool IsDirectoryPage(const RefsPageInfo& i) {
  return i.kind == RefsPageKind::Directory || (i.kind == RefsPageKind::NameRecord && !(i.flags & kOwnNameFlag));
}

bool IsRootPage(const RefsPageInfo& i) { return i.kind == RefsPageKind::Directory && (i.flags & kRefsInfoRoot); }

bool IsOtherKind(const RefsPageInfo& i) {
  return i.kind == RefsPageKind::CompactExtents || i.kind == RefsPageKind::Other ||
         (i.kind == RefsPageKind::NameRecord && (i.flags & kOwnNameFlag));
}

// 64-bit values from disk compare as signed numbers.
using PageKey = std::tuple<int64_t, int32_t, int64_t>;
using RootKey = std::tuple<int64_t, int64_t>;

// Signed order matters for ids with the top bit set: 0xFFFFFFFFFFFFFFFF compares as -1 and sorts
// before 0. Sorting and searching must both use these keys, or the binary searches miss pages.
PageKey KeyOf(const RefsPageInfo& i) {
  return {int64_t(i.tableId), RefsFoundIndex::SortLevel(i), int64_t(i.pageCluster)};
}
PageKey KeyOf(const RefsPrivatePage& p) { return {int64_t(p.tableId), p.level, int64_t(p.cluster)}; }

}  // namespace

const RefsFoundPageTable* RefsFoundPagesOf(const ScanModule* module) {
  return dynamic_cast<const RefsFoundPageTable*>(module);
}

// Minus one puts these name-record pages ahead of the level 0 pages of the same table and keeps
// level 0 lookups from matching them.
int32_t RefsFoundIndex::SortLevel(const RefsPageInfo& info) {
  return info.kind == RefsPageKind::NameRecord && !(info.flags & kOwnNameFlag) ? -1 : int32_t(info.level);
}

void RefsFoundIndex::Clear() {
  table_ = nullptr;
  built_ = false;
  used_.clear();
  selected_.clear();
  fits_.clear();
  kept_.clear();
  for (std::vector<int32_t>& l : lists_) l.clear();
  private_.clear();
  parents_.clear();
  usedPages = pagesRead = selectedOutside = notInIndex = 0;
}

// Takes one page into the volume, ignoring out-of-range and repeated numbers. Roots are listed
// here and nowhere else, so one outside the selection is in no list. selectedOutside counts the
// non-root directory pages taken, fitting or not.
void RefsFoundIndex::Consider(int32_t n, std::vector<bool>& seen) {
  if (n < 0 || size_t(n) >= seen.size() || seen[size_t(n)]) return;
  seen[size_t(n)] = true;
  kept_.push_back(n);
  const RefsPageInfo i = table_->FoundPage(n).info;
  if (i.tableId < kRefsFirstListedTable || !IsDirectoryPage(i)) return;
  if (IsRootPage(i)) {
    lists_[fits_[size_t(n)] ? kRefsRootsFit : kRefsRootsOther].push_back(n);
    return;
  }
  selected_[size_t(n)] = true;
  ++selectedOutside;
}

void RefsFoundIndex::Build(const RefsFoundPageTable& table, const FsFragmentSelection* selection,
                           const RefsParams& params) {
  Clear();
  table_ = &table;
  const int32_t count = table.FoundPageCount();
  if (count <= 0) return;
  built_ = true;
  used_.assign(size_t(count), false);
  selected_.assign(size_t(count), false);
  fits_.assign(size_t(count), false);
  // Must be complete before Consider runs, which picks the root list by this flag.
  for (int32_t n = 0; n < count; ++n) fits_[size_t(n)] = table.FoundPageFits(params, n);
  std::vector<bool> seen(size_t(count), false);
  // A selection replaces the default entirely: if none of its items is selected, no page is kept
  // and both root lists stay empty.
  if (selection) {
    for (int32_t i = 0; i < selection->ItemCount(); ++i) {
      const FsFragmentSelection::Item item = selection->ItemLookup(i);
      if (item.selected) Consider(item.fragment, seen);
    }
  } else {
    // The pages a volume keeps by default: those of this volume.
    for (int32_t n = 0; n < count; ++n)
      if (fits_[size_t(n)]) Consider(n, seen);
  }
  // Fitting directory pages are listed even when not selected, the others only when selected.
  // Pages of other kinds are listed either way.
  for (int32_t n = 0; n < count; ++n) {
    const RefsPageInfo i = table.FoundPage(n).info;
    if (i.tableId < kRefsFirstListedTable || IsRootPage(i)) continue;
    if (IsDirectoryPage(i)) {
      if (fits_[size_t(n)])
        lists_[kRefsPagesFit].push_back(n);
      else if (selected_[size_t(n)])
        lists_[kRefsPagesSelected].push_back(n);
    } else if (IsOtherKind(i)) {
      lists_[fits_[size_t(n)] ? kRefsOtherKindsFit : kRefsOtherKindsRest].push_back(n);
    }
  }
  SortLists();
  IndexParents();
}

// Makes one link per child cluster, carrying the parent's level. Root pages are not in these two
// lists, so they never appear as parents.
void RefsFoundIndex::IndexParents() {
  for (const int32_t list : {kRefsPagesFit, kRefsPagesSelected})
    for (const int32_t n : lists_[size_t(list)]) {
      const RefsFoundPage q = table_->FoundPage(n);
      if (q.info.kind != RefsPageKind::Directory || q.info.level == 0) continue;
      for (const uint64_t c : q.children)
        parents_.push_back(ParentLink{int64_t(q.info.tableId), SortLevel(q.info), int64_t(c), n});
    }
  std::sort(parents_.begin(), parents_.end());
}

void RefsFoundIndex::SortLists() {
  // Within a table the lowest sequence comes first, so its newest root is the last entry before
  // the next table.
  const auto byRoot = [this](int32_t a, int32_t b) {
    const RefsPageInfo x = table_->FoundPage(a).info, y = table_->FoundPage(b).info;
    return RootKey{int64_t(x.tableId), int64_t(x.sequence)} < RootKey{int64_t(y.tableId), int64_t(y.sequence)};
  };
  const auto byPage = [this](int32_t a, int32_t b) {
    return KeyOf(table_->FoundPage(a).info) < KeyOf(table_->FoundPage(b).info);
  };
  for (const int32_t l : {kRefsRootsFit, kRefsRootsOther})
    std::stable_sort(lists_[size_t(l)].begin(), lists_[size_t(l)].end(), byRoot);
  for (const int32_t l : {kRefsPagesFit, kRefsPagesSelected, kRefsOtherKindsFit, kRefsOtherKindsRest})
    std::stable_sort(lists_[size_t(l)].begin(), lists_[size_t(l)].end(), byPage);
}

// Gives the first position not below the key, which may be the list's end or a different page, so
// callers must compare. Entries of the private list index private_ instead of the scan's pages.
int32_t RefsFoundIndex::Search(int32_t list, uint64_t tableId, int32_t level, uint64_t cluster) const {
  const std::vector<int32_t>& l = lists_[size_t(list)];
  const PageKey key{int64_t(tableId), level, int64_t(cluster)};
  const auto below = [&](int32_t n, const PageKey& k) {
    return list == kRefsPagesPrivate ? KeyOf(private_[size_t(n)]) < k : KeyOf(table_->FoundPage(n).info) < k;
  };
  return int32_t(std::lower_bound(l.begin(), l.end(), key, below) - l.begin());
}

// Example: for a table with roots of sequence 5, 8 and 12, asking for 9 gives the position of 12,
// and asking for 13 gives the next table's first root or the list's end.
int32_t RefsFoundIndex::RootsLowerBound(int32_t list, uint64_t tableId, uint64_t sequence) const {
  const std::vector<int32_t>& l = lists_[size_t(list)];
  const RootKey key{int64_t(tableId), int64_t(sequence)};
  return int32_t(std::lower_bound(l.begin(), l.end(), key,
                                  [this](int32_t n, const RootKey& k) {
                                    const RefsPageInfo i = table_->FoundPage(n).info;
                                    return RootKey{int64_t(i.tableId), int64_t(i.sequence)} < k;
                                  }) -
                 l.begin());
}

int32_t RefsFoundIndex::FirstOfTable(int32_t list, uint64_t tableId) const {
  const std::vector<int32_t>& l = lists_[size_t(list)];
  const auto below = [&](int32_t n, int64_t id) {
    const int64_t t = list == kRefsPagesPrivate ? int64_t(private_[size_t(n)].tableId)
                                                : int64_t(table_->FoundPage(n).info.tableId);
    return t < id;
  };
  return int32_t(std::lower_bound(l.begin(), l.end(), int64_t(tableId), below) - l.begin());
}

int32_t RefsFoundIndex::FindFoundPage(int32_t level, bool otherKinds, uint64_t cluster, uint64_t tableId) const {
  if (!built_) return -1;
  const PageKey key{int64_t(tableId), level, int64_t(cluster)};
  for (const int32_t list : otherKinds ? std::array{kRefsOtherKindsFit, kRefsOtherKindsRest}
                                       : std::array{kRefsPagesFit, kRefsPagesSelected}) {
    const int32_t at = Search(list, tableId, level, cluster);
    if (at < ListCount(list) && KeyOf(table_->FoundPage(ListPage(list, at)).info) == key) return ListPage(list, at);
  }
  return -1;
}

// On a miss, insertAt is where AddPrivatePage must insert to keep the list sorted; the next
// insertion can make it stale.
int32_t RefsFoundIndex::FindPrivatePage(int32_t level, size_t& insertAt, uint64_t cluster, uint64_t tableId) const {
  const int32_t at = Search(kRefsPagesPrivate, tableId, level, cluster);
  insertAt = size_t(at);
  if (at < ListCount(kRefsPagesPrivate)) {
    const int32_t n = ListPage(kRefsPagesPrivate, at);
    if (KeyOf(private_[size_t(n)]) == PageKey{int64_t(tableId), level, int64_t(cluster)}) return n;
  }
  return -1;
}

int32_t RefsFoundIndex::AddPrivatePage(size_t insertAt, const RefsPrivatePage& page) {
  std::vector<int32_t>& l = lists_[kRefsPagesPrivate];
  // The number is the page's place in private_, which is only appended to here, so earlier numbers
  // hold while list positions shift.
  const int32_t n = int32_t(private_.size());
  private_.push_back(page);
  l.insert(l.begin() + std::ptrdiff_t(std::min(insertAt, l.size())), n);
  return n;
}

bool RefsFoundIndex::MarkUsed(int32_t n) {
  if (n < 0 || size_t(n) >= used_.size() || used_[size_t(n)]) return false;
  used_[size_t(n)] = true;
  ++usedPages;
  return true;
}

int32_t RefsFoundIndex::FindFoundParent(int32_t p) const {
  const RefsPageInfo child = table_->FoundPage(p).info;
  // A level 0 page at cluster 100 looks for links at level 1 with child 100. A page with sort
  // level -1 looks at level 0, where IndexParents makes no links, so it has no parent.
  const ParentLink key{int64_t(child.tableId), SortLevel(child) + 1, int64_t(child.pageCluster), -1};
  const auto same = [](const ParentLink& a, const ParentLink& b) {
    return std::tie(a.tableId, a.level, a.child) < std::tie(b.tableId, b.level, b.child);
  };
  const auto [from, to] = std::equal_range(parents_.begin(), parents_.end(), key, same);
  // The pages that fit first; the others only when none does.
  for (const bool fitting : {true, false}) {
    int32_t best = -1;
    for (auto it = from; it != to; ++it) {
      const int32_t n = it->page;
      if (n == p || Fits(n) != fitting || !Selected(n)) continue;
      // The newest; of equal ones the first in list order.
      const RefsPageInfo i = table_->FoundPage(n).info;
      if (best < 0) {
        best = n;
        continue;
      }
      const RefsPageInfo b = table_->FoundPage(best).info;
      const bool newer = int64_t(i.sequence) > int64_t(b.sequence);
      if (newer || (i.sequence == b.sequence && int64_t(i.pageCluster) < int64_t(b.pageCluster))) best = n;
    }
    if (best >= 0) return best;
  }
  return -1;
}

// Returns the page itself when it has no parent. Since flagged roots are not linked as parents,
// the climb ends at the topmost page below them.
int32_t RefsFoundIndex::FoundRootOf(int32_t a) const {
  int32_t top = a;
  // Each step goes one level up, so a chain ends within the level range.
  for (int32_t steps = 0; steps < kMaxDepth; ++steps) {
    const int32_t up = FindFoundParent(top);
    if (up < 0) break;
    top = up;
  }
  return top;
}

bool RefsFoundIndex::FoundSubtreeUsed(int32_t b, int32_t a) const { return SubtreeUsed(b, a, 0); }

// Page b itself is not tested, only its descendants; a is skipped along with whatever is reached
// through it.
bool RefsFoundIndex::SubtreeUsed(int32_t b, int32_t a, int32_t depth) const {
  const RefsFoundPage page = table_->FoundPage(b);
  if (page.info.level == 0 || used_.empty() || depth >= kMaxDepth) return false;
  const int32_t level = int32_t(page.info.level) - 1;
  for (const uint64_t c : page.children) {
    const int32_t child = FindFoundPage(level, false, c, page.info.tableId);
    if (child < 0 || child == a) continue;
    if (Used(child) || SubtreeUsed(child, a, depth + 1)) return true;
  }
  return false;
}

void RefsFoundIndex::CollectFoundLeaves(int32_t b, RefsCollectedPages& out) { Collect(b, out, 0); }

void RefsFoundIndex::Collect(int32_t a, RefsCollectedPages& out, int32_t depth) {
  if (Used(a) || depth >= kMaxDepth) return;
  const RefsFoundPage page = table_->FoundPage(a);
  size_t at = 0;
  // A private page with the same key takes the place of the found one, whose subtree is then left
  // out too.
  if (FindPrivatePage(SortLevel(page.info), at, page.info.pageCluster, page.info.tableId) >= 0) return;
  out.pages.push_back(a);
  // Marked before the descent, so a page reached twice, or through a loop, is collected once.
  MarkUsed(a);
  if (page.info.level == 0) {
    ++out.leaves;
    return;
  }
  const int32_t level = int32_t(page.info.level) - 1;
  for (const uint64_t c : page.children) {
    // A child that is found but already used adds nothing and is not counted as missing.
    const int32_t child = FindFoundPage(level, false, c, page.info.tableId);
    if (child >= 0 && page.info.kind == RefsPageKind::Directory)
      Collect(child, out, depth + 1);
    else
      ++out.missingChildren;
  }
}

}  // namespace zova
