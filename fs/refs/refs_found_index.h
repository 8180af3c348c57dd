#pragma once
// The ReFS volume's index over the pages the scanner found: which of them
// the volume keeps, sorted lists to look pages up by table, level and
// cluster, the marks of pages already taken in this assembly (so that no
// page is read twice), and the private list of pages the walk read itself
// that the scanner did not report. Also the searches of the found-page
// merge over the index: a page's found parent and topmost ancestor, the
// leaves under a page.
#include <array>
#include <compare>
#include <cstdint>
#include <vector>

#include "fs/refs/refs_found_pages.h"

namespace zova {

class FsFragmentSelection;

// The index lists.
enum RefsFoundList : int32_t {
  kRefsRootsFit = 0,        // selected directory roots that fit the volume, by (table, sequence)
  kRefsRootsOther = 1,      // selected directory roots that do not
  kRefsPagesFit = 2,        // other directory pages that fit, by (table, level, cluster)
  kRefsPagesSelected = 3,   // those that do not fit but are selected
  kRefsPagesPrivate = 4,    // the private list, same order
  kRefsOtherKindsFit = 5,   // extent and other pages of directory tables that fit
  kRefsOtherKindsRest = 6,  // those that do not
  kRefsFoundListCount = 7,
};

// Tables below this id are the volume's own; their pages enter no list.
constexpr uint64_t kRefsFirstListedTable = 35;

struct RefsPrivatePage {
  int64_t position = 0;
  uint64_t tableId = 0;
  uint64_t cluster = 0;
  int32_t level = 0;  // as the page was looked up
  uint8_t flags = 0;  // kRefsInfoWide for a page above 16 KiB
};

// The leaves under a page, in the order they were collected.
struct RefsCollectedPages {
  std::vector<int32_t> pages;
  int32_t leaves = 0;
  int32_t missingChildren = 0;
};

class RefsFoundIndex {
 public:
  void Clear();
  // Builds lists and marks from the table; selection (when not null)
  // chooses the pages kept, otherwise every page that fits is kept.
  void Build(const RefsFoundPageTable& table, const FsFragmentSelection* selection, const RefsParams& params);
  bool built() const { return built_; }
  // The number of pages the table had when the index was built.
  int32_t PageCount() const { return int32_t(used_.size()); }
  const RefsFoundPageTable* table() const { return table_; }
  int32_t ListCount(int32_t list) const { return int32_t(lists_[size_t(list)].size()); }
  int32_t ListPage(int32_t list, int32_t position) const { return lists_[size_t(list)][size_t(position)]; }
  RefsFoundPage Page(int32_t n) const { return table_->FoundPage(n); }

  // The first position of a list whose page is not below the key (table,
  // level, cluster); for lists 0 and 1 the key is (table, sequence).
  int32_t Search(int32_t list, uint64_t tableId, int32_t level, uint64_t cluster) const;
  int32_t RootsLowerBound(int32_t list, uint64_t tableId, uint64_t sequence) const;
  // The first position of a list whose page's table is not below tableId.
  int32_t FirstOfTable(int32_t list, uint64_t tableId) const;
  // The found page of exactly that table, level and cluster in lists 2 and
  // 3 (or, with otherKinds, 5 and 6); -1 none.
  int32_t FindFoundPage(int32_t level, bool otherKinds, uint64_t cluster, uint64_t tableId) const;
  // The private page of that key, or -1; insertAt receives its place.
  int32_t FindPrivatePage(int32_t level, size_t& insertAt, uint64_t cluster, uint64_t tableId) const;
  int32_t AddPrivatePage(size_t insertAt, const RefsPrivatePage& page);
  int32_t PrivateCount() const { return int32_t(private_.size()); }
  const RefsPrivatePage& PrivatePage(int32_t n) const { return private_[size_t(n)]; }

  bool Used(int32_t n) const { return n >= 0 && size_t(n) < used_.size() && used_[size_t(n)]; }
  // False when the page was used already.
  bool MarkUsed(int32_t n);
  bool Selected(int32_t n) const { return n >= 0 && size_t(n) < selected_.size() && selected_[size_t(n)]; }
  bool Fits(int32_t n) const { return n >= 0 && size_t(n) < fits_.size() && fits_[size_t(n)]; }
  // The pages the volume keeps (of the selection, or every page that
  // fits), in the order they were kept.
  const std::vector<int32_t>& KeptPages() const { return kept_; }
  // The list a page's level sorts by: -1 for a name-record page without
  // its own name, else its level.
  static int32_t SortLevel(const RefsPageInfo& info);

  // The found parent of page p: the newest selected index page one level
  // up whose child list names p's cluster; -1 none.
  int32_t FindFoundParent(int32_t p) const;
  // The topmost found ancestor of page a (a itself when it has none).
  int32_t FoundRootOf(int32_t a) const;
  // Whether a page under b other than a was taken already.
  bool FoundSubtreeUsed(int32_t b, int32_t a) const;
  // Collects b and the pages under it that are not yet taken, marking them.
  void CollectFoundLeaves(int32_t b, RefsCollectedPages& out);

  int32_t usedPages = 0;
  int32_t pagesRead = 0;
  int32_t selectedOutside = 0;
  int32_t notInIndex = 0;

 private:
  void Consider(int32_t n, std::vector<bool>& seen);
  void IndexParents();
  void SortLists();
  bool SubtreeUsed(int32_t b, int32_t a, int32_t depth) const;
  void Collect(int32_t b, RefsCollectedPages& out, int32_t depth);

  const RefsFoundPageTable* table_ = nullptr;
  bool built_ = false;
  std::vector<bool> used_;
  std::vector<bool> selected_;
  std::vector<bool> fits_;
  std::vector<int32_t> kept_;
  std::array<std::vector<int32_t>, kRefsFoundListCount> lists_;
  std::vector<RefsPrivatePage> private_;
  // Directory index pages of lists 2 and 3 by the children they name:
  // (table, level, child cluster, page), sorted.
  struct ParentLink {
    int64_t tableId = 0;
    int32_t level = 0;
    int64_t child = 0;
    int32_t page = -1;
    auto operator<=>(const ParentLink&) const = default;
  };
  std::vector<ParentLink> parents_;
};

}  // namespace zova
