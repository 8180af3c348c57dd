/*
 * Finds where an ext volume starts and which inode number its table begins with by branch and
 * bound over boxes of (start, first inode). A candidate begins with one box covering the whole
 * range; Run repeatedly takes the box at the cursor, Process evaluates it against each reference,
 * and the box is then dropped, recorded as a placement or split. Pieces go back into a list kept
 * in descending order of bound and tie, which the sweep and finish rules rely on. The directory
 * index must be built before a candidate runs, since its lookups are binary searches over sorted
 * lists and range queries over trees.
 */
#include "fs/ext/scan/ext_scan_search.h"

#include <algorithm>
#include <array>

#include "scan/fs_fragment_placement.h"

namespace zova {
namespace {

constexpr int32_t kMinConfirmations = 2;
constexpr int32_t kLowestBase = -16384;
constexpr int32_t kBaseEnd = 0x10000000;
constexpr int64_t kCutAlign = 512;
constexpr int32_t kShareUnit = 256;
// Divisors for the bound below which a search gives up. With 2048 references and a scannedShare of
// 256, the budget is 2048 * 256 / 256 / 8 = 256, or 128 in a long search.
constexpr int32_t kBudgetShare = 8, kLongBudgetShare = 16;
constexpr int32_t kLimit1 = 1024, kLimit2 = 64;
constexpr int32_t kAutomaticLimit1 = 4, kAutomaticLimit2 = 2;
// Candidate lists longer than this on both sides are looked up through the
// range structures, not read one by one.
constexpr size_t kExactScanLimit = 32;

bool Single(int64_t first, int64_t end) { return end == first + 1; }

// The slice of sorted[from, to) whose values lie in [lo, hi).
std::pair<size_t, size_t> Slice(const std::vector<int64_t>& sorted, size_t from, size_t to, int64_t lo, int64_t hi) {
  // The second search starts at the first result, so a window with hi at or below lo gives an
  // empty slice, not a reversed one.
  const auto a = std::lower_bound(sorted.begin() + ptrdiff_t(from), sorted.begin() + ptrdiff_t(to), lo);
  const auto b = std::lower_bound(a, sorted.begin() + ptrdiff_t(to), hi);
  return {size_t(a - sorted.begin()), size_t(b - sorted.begin())};
}

}  // namespace

// Builds a bottom-up segment tree in a flat array: leaves sit at size_ and up, and node i combines
// nodes 2i and 2i + 1. The size need not be a power of two. Three values take leaves 3 to 5, node
// 2 covers leaves 4 and 5, and node 0 stays unused.
void ExtRangeMinMax::Build(const std::vector<int64_t>& values) {
  size_ = values.size();
  min_.assign(2 * size_, 0);
  max_.assign(2 * size_, 0);
  for (size_t i = 0; i < size_; ++i) min_[size_ + i] = max_[size_ + i] = values[i];
  for (size_t i = size_; i-- > 1;) {
    min_[i] = std::min(min_[2 * i], min_[2 * i + 1]);
    max_[i] = std::max(max_[2 * i], max_[2 * i + 1]);
  }
}

// Climbs from both ends of the range, taking a node whenever its parent would reach outside. For
// three values, Query(0, 2) starts at a = 3, b = 5, takes nodes 3 and 4, and stops when the ends
// meet.
std::pair<int64_t, int64_t> ExtRangeMinMax::Query(size_t first, size_t end) const {
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (size_t a = first + size_, b = end + size_; a < b; a >>= 1, b >>= 1) {
    if (a & 1) {
      lo = std::min(lo, min_[a]);
      // The increment belongs to this second read; moved to the line above, it would make the
      // maximum come from the wrong node.
      hi = std::max(hi, max_[a++]);
    }
    if (b & 1) {
      lo = std::min(lo, min_[--b]);
      hi = std::max(hi, max_[b]);
    }
  }
  return {lo, hi};
}

void ExtSortedBlocks::Build(const std::vector<int64_t>& values) {
  size_t width = 1;
  while (width < values.size()) width <<= 1;
  levels_.assign(1, values);
  // Padding to a power of two lets every level split evenly. INT64_MAX sorts behind the real
  // values and is never below hi, so padding cannot be reported as found.
  levels_[0].resize(width, INT64_MAX);
  for (size_t span = 2; span <= width; span <<= 1) {
    // This reference is dead once push_back below reallocates levels_, so it must be taken afresh
    // for each level.
    const std::vector<int64_t>& below = levels_.back();
    std::vector<int64_t> level(width);
    for (size_t at = 0; at < width; at += span)
      std::merge(below.begin() + ptrdiff_t(at), below.begin() + ptrdiff_t(at + span / 2),
                 below.begin() + ptrdiff_t(at + span / 2), below.begin() + ptrdiff_t(at + span), level.begin() + ptrdiff_t(at));
    levels_.push_back(std::move(level));
  }
}

// The indexes returned are places in the sorted level, not indexes of the original list; only at
// level 0 are the two the same. Descend exists to get back to original indexes.
std::pair<size_t, size_t> ExtSortedBlocks::Within(size_t level, size_t block, int64_t lo, int64_t hi) const {
  const auto first = levels_[level].begin() + ptrdiff_t(block << level);
  const auto a = std::lower_bound(first, first + ptrdiff_t(size_t(1) << level), lo);
  const auto b = std::lower_bound(a, first + ptrdiff_t(size_t(1) << level), hi);
  return {size_t(a - levels_[level].begin()), size_t(b - levels_[level].begin())};
}

// The block passed in must hold a value in [lo, hi). If the preferred child has none, its sibling
// must, so the sibling is taken unchecked. At level 0 the block number is the original index.
size_t ExtSortedBlocks::Descend(size_t level, size_t block, int64_t lo, int64_t hi, bool leftmost) const {
  for (; level > 0; --level) {
    const size_t child = 2 * block + (leftmost ? 0 : 1);
    const auto [a, b] = Within(level - 1, child, lo, hi);
    block = a != b ? child : child ^ 1;
  }
  return block;
}

ExtSortedBlocks::Box ExtSortedBlocks::Query(size_t first, size_t end, int64_t lo, int64_t hi) const {
  // The aligned blocks that make up [first, end), left to right: those
  // from the left end, then those from the right end in reverse.
  constexpr size_t kMaxBlocks = 2 * 64;
  std::array<std::pair<size_t, size_t>, kMaxBlocks> blocks;  // (level, block)
  size_t left = 0, right = kMaxBlocks;
  // Each level adds at most one block per side, hence two per level. For [1, 7) the left side gets
  // index 1 and block 2-3, the right side index 6 and then block 4-5; filling the right side
  // downwards keeps it in ascending order.
  for (size_t level = 0, a = first, b = end; a < b; ++level, a >>= 1, b >>= 1) {
    if (a & 1) blocks[left++] = {level, a++};
    if (b & 1) blocks[--right] = {level, --b};
  }
  std::copy(blocks.begin() + ptrdiff_t(right), blocks.end(), blocks.begin() + ptrdiff_t(left));
  const size_t count = left + (kMaxBlocks - right);
  Box box;
  size_t firstBlock = 0, lastBlock = 0;
  for (size_t k = 0; k < count; ++k) {
    const auto [level, block] = blocks[k];
    const auto [a, b] = Within(level, block, lo, hi);
    if (a == b) continue;
    if (!box.any) firstBlock = k;
    lastBlock = k;
    box.sLo = box.any ? std::min(box.sLo, levels_[level][a]) : levels_[level][a];
    box.sHi = box.any ? std::max(box.sHi, levels_[level][b - 1] + 1) : levels_[level][b - 1] + 1;
    box.any = true;
  }
  if (!box.any) return box;
  // Blocks were visited left to right, so the first and last matching indexes lie in the first and
  // last blocks that had a match.
  box.first = Descend(blocks[firstBlock].first, blocks[firstBlock].second, lo, hi, true);
  box.last = Descend(blocks[lastBlock].first, blocks[lastBlock].second, lo, hi, false);
  return box;
}

// The module's two order lists must really be ascending by position and by inode, because DirHit
// binary searches positions and inodes.
void ExtDirIndex::Build(const ExtScanModule& module) {
  positions.clear();
  inodesByPosition.clear();
  inodes.clear();
  positionsByInode.clear();
  for (int32_t d : module.dirByPosition) {
    positions.push_back(module.dirs[size_t(d)].position);
    inodesByPosition.push_back(module.dirs[size_t(d)].dirInode);
  }
  for (int32_t d : module.dirByInode) {
    inodes.push_back(module.dirs[size_t(d)].dirInode);
    positionsByInode.push_back(module.dirs[size_t(d)].position);
  }
  BuildRanges();
}

// Each structure covers the field its list is not sorted by. Run it again after any change to the
// four lists, or the queries answer for old values.
void ExtDirIndex::BuildRanges() {
  inodeRange.Build(inodesByPosition);
  positionRange.Build(positionsByInode);
  byInode.Build(positionsByInode);
}

// The pass and the table are held by reference and must outlive the candidate. A long search
// leaves both box limits at 0.
ExtScanCandidate::ExtScanCandidate(const ExtSearchPass& pass, const ExtScanInodeTable& table, uint32_t blockSize)
    : pass_(pass), table_(table), bs_(blockSize) {
  const int32_t r = table.refCount;
  seed_.keyItems = table.refs;
  seed_.keyItemCount = seed_.primaryKeyItems = r;
  seed_.clusterValue = blockSize;
  seed_.parameterValue = table.inodeSize;
  const FsFragmentAnalysisParams& params = *pass.params;
  budget_ = int32_t(int64_t(r) * params.scannedShare / kShareUnit / (pass.longSearch ? kLongBudgetShare : kBudgetShare));
  budget_ = std::max(budget_, kMinConfirmations);
  if (!pass.longSearch) {
    limit1_ = pass.automatic ? kAutomaticLimit1 : kLimit1;
    limit2_ = pass.automatic ? kAutomaticLimit2 : kLimit2;
  }
  const FsPlacementThreshold t = FsFragmentPlacementThreshold(params, seed_, 0, r);
  threshold_ = t.count;
  thresholdFlag_ = t.topBelow;
  // No placement can confirm more than all r references, so r is a valid bound for the whole
  // range, and the first sweep starts at that level.
  intervals_.push_back({params.lowest, params.highest, kLowestBase, kBaseEnd, r, 0});
  sweepBound_ = r;
}

// Defined here, where ExtScanCandidate is complete, because the unique_ptr member needs the full
// type to delete it.
ExtCalcSearch::~ExtCalcSearch() = default;

ExtScanCandidate::~ExtScanCandidate() { ScanAlternativeListFree(seed_.alternatives); }

// A directory block at position p with inode i puts the volume start at p - key * block size and
// the inode base at i - index. With 4096-byte blocks and key 10, a block at 1089536 means start
// 1048576. Shifting the box by these offsets, not the blocks, lets the same sorted lists serve
// every reference. An outer hit may be passed only for the same reference and a box inside the
// outer one.
ExtScanCandidate::Hit ExtScanCandidate::DirHit(const KeyRec& r, const ExtScanInterval& box, const Hit* outer) const {
  const ExtDirIndex& d = *pass_.dirs;
  const int64_t off = int64_t(r.key) * bs_, index = r.value & kKeyRecValueMask;
  const int64_t wLo = box.sLo + off, wHi = box.sHi + off, iLo = box.nLo + index, iHi = box.nHi + index;
  const auto [p0, p1] = Slice(d.positions, outer ? outer->a0 : 0, outer ? outer->a1 : d.positions.size(), wLo, wHi);
  const auto [q0, q1] = Slice(d.inodes, outer ? outer->b0 : 0, outer ? outer->b1 : d.inodes.size(), iLo, iHi);
  Hit h;
  h.a0 = p0, h.a1 = p1, h.b0 = q0, h.b1 = q1;
  if (p0 == p1 || q0 == q1) return h;
  // A short side is read; else the range extremes tell whether one window
  // holds the other's blocks, and when neither does the blocks are found by
  // inode ranges with their positions sorted.
  const bool byPosition = p1 - p0 <= q1 - q0;
  if (std::min(p1 - p0, q1 - q0) > kExactScanLimit) {
    const auto [iMin, iMax] = d.inodeRange.Query(p0, p1);
    h.any = true;
    // Every block of the position slice also fits the inode window, so the hull is exact: the
    // sorted ends give the starts, the tree gives the inodes.
    if (iMin >= iLo && iMax < iHi) {
      h.sLo = d.positions[p0] - off, h.sHi = d.positions[p1 - 1] - off + 1, h.nLo = iMin - index, h.nHi = iMax - index + 1;
      return h;
    }
    const auto [pMin, pMax] = d.positionRange.Query(q0, q1);
    if (pMin >= wLo && pMax < wHi) {
      h.sLo = pMin - off, h.sHi = pMax - off + 1, h.nLo = d.inodes[q0] - index, h.nHi = d.inodes[q1 - 1] - index + 1;
      return h;
    }
    const ExtSortedBlocks::Box b = d.byInode.Query(q0, q1, wLo, wHi);
    h.any = b.any;
    // With nothing found, first and last are 0, still a valid index because the slices are not
    // empty; any being false marks the hull as meaningless.
    h.sLo = b.sLo - off, h.sHi = b.sHi - off, h.nLo = d.inodes[b.first] - index, h.nHi = d.inodes[b.last] - index + 1;
    return h;
  }
  const size_t first = byPosition ? p0 : q0, end = byPosition ? p1 : q1;
  h.sLo = h.nLo = INT64_MAX, h.sHi = h.nHi = INT64_MIN;
  for (size_t k = first; k < end; ++k) {
    const int64_t at = byPosition ? d.positions[k] : d.positionsByInode[k];
    const int64_t inode = byPosition ? d.inodesByPosition[k] : d.inodes[k];
    if (at < wLo || at >= wHi || inode < iLo || inode >= iHi) continue;
    h.any = true;
    h.sLo = std::min(h.sLo, at - off), h.sHi = std::max(h.sHi, at - off + 1);
    h.nLo = std::min(h.nLo, inode - index), h.nHi = std::max(h.nHi, inode - index + 1);
  }
  return h;
}

// An extent block says nothing about the inode base, so the box's inode range passes through
// unchanged. The extents must be sorted by position. With several blocks in the window the depth
// is not compared, which can only overcount and so keeps the bound valid.
ExtScanCandidate::Hit ExtScanCandidate::TreeHit(const KeyRec& r, const ExtScanInterval& box, const Hit* outer) const {
  const std::vector<ExtScanExtentBlock>& e = *pass_.extents;
  const int64_t off = int64_t(r.key) * bs_;
  const auto less = [](const ExtScanExtentBlock& x, int64_t p) { return x.position < p; };
  const auto from = e.begin() + ptrdiff_t(outer ? outer->a0 : 0), to = outer ? e.begin() + ptrdiff_t(outer->a1) : e.end();
  const auto a = std::lower_bound(from, to, box.sLo + off, less);
  const auto b = std::lower_bound(a, to, box.sHi + off, less);
  Hit h;
  h.a0 = size_t(a - e.begin()), h.a1 = size_t(b - e.begin());
  // One block alone must be of the depth the reference names.
  if (a == b || (b - a == 1 && a->depth != (r.value & kKeyRecValueMask))) return h;
  h.any = true;
  h.sLo = a->position - off, h.sHi = (b - 1)->position - off + 1, h.nLo = box.nLo, h.nHi = box.nHi;
  return h;
}

// The count is never below what a placement P in the box confirms. A reference confirming P is
// left uncounted only when an earlier counted reference of the same run had narrowed P away, so
// each loss is paid for. References placing A, A, B, A, A count 4: B ends the first run uncounted
// and the next A opens a new one.
ExtScanCandidate::Evaluation ExtScanCandidate::Evaluate(const ExtScanInterval& box, int64_t& units) const {
  Evaluation e;
  bool anyHit = false, runEmpty = true;
  int64_t rs0 = 0, rs1 = 0, rn0 = 0, rn1 = 0;
  int32_t runS = 0, runN = 0, tieCount = 0;
  for (int32_t k = 0; k < table_.refCount; ++k) {
    const KeyRec& r = table_.refs[k];
    const Hit h = HitOf(r, box);
    if (!h.any) continue;
    if (!anyHit) {
      e.sA = h.sLo, e.sB = h.sHi, e.nA = h.nLo, e.nB = h.nHi;
      anyHit = true;
    } else {
      e.sA = std::min(e.sA, h.sLo), e.sB = std::max(e.sB, h.sHi);
      e.nA = std::min(e.nA, h.nLo), e.nB = std::max(e.nB, h.nHi);
    }
    // The running box narrows to the hull of the reference's candidates
    // inside it: a reference counts when it has one there.
    const Hit inner = runEmpty ? h : HitOf(r, {rs0, rs1, int32_t(rn0), int32_t(rn1), 0, 0}, &h);
    if (inner.any) {
      rs0 = inner.sLo, rs1 = inner.sHi, rn0 = inner.nLo, rn1 = inner.nHi;
      runEmpty = false;
      ++e.count;
      runS += Single(rs0, rs1);
      runN += Single(rn0, rn1);
      // Start and base agreement are replaced together, and only when neither gets weaker; on
      // equality the later run wins.
      if (runS >= e.startAgree && runN >= e.baseAgree) {
        e.sStar = rs0, e.sStarEnd = rs1, e.nStar = rn0, e.nStarEnd = rn1;
        e.startAgree = runS, e.baseAgree = runN;
      }
      tieCount += Single(e.nA, e.nB);
      continue;
    }
    // A reference against the run: the run ends; a single placement of its
    // own backs the agreement or, while that is weak, takes its place.
    runEmpty = true;
    runS = runN = 0;
    if (!Single(h.sLo, h.sHi) || !Single(h.nLo, h.nHi)) continue;
    if (Single(e.sStar, e.sStarEnd) && Single(e.nStar, e.nStarEnd) && h.sLo == e.sStar && h.nLo == e.nStar) {
      ++e.startAgree;
      ++e.baseAgree;
    } else if (e.startAgree < 2 && e.baseAgree < 2) {
      e.sStar = h.sLo, e.sStarEnd = h.sHi, e.nStar = h.nLo, e.nStarEnd = h.nHi;
      e.startAgree = e.baseAgree = 1;
    }
  }
  units += table_.refCount;
  // Without any hit the count is 0, and Process drops the box.
  if (!anyHit) e.sA = box.sLo, e.sB = box.sHi, e.nA = box.nLo, e.nB = box.nHi;
  e.tie = tieCount <= 1 ? 0 : tieCount;
  return e;
}

// True means the box is settled, even if the inode base is invalid or the placement could not be
// added. Each success recomputes the threshold, which may rule out boxes still in the list.
bool ExtScanCandidate::Record(const Evaluation& e) {
  if (e.count < threshold_ || !e.Single() || e.count < kMinConfirmations) return false;
  // An inode number below 1 names no inode.
  if (e.nA < 1) return true;
  if (FsFragmentAddPlacement(*pass_.params, seed_, e.sA, uint32_t(bs_), uint32_t(e.nA), e.count, nullptr) < 0)
    return true;
  // An equal count also moves processedAtBest_ forward, which delays the stale-search rule in
  // Finished.
  if (e.count >= best_) {
    best_ = e.count;
    processedAtBest_ = processed_;
  }
  processedAtPlacement_ = processed_;
  const FsPlacementThreshold t = FsFragmentPlacementThreshold(*pass_.params, seed_, best_, sweepBound_);
  threshold_ = t.count;
  thresholdFlag_ = t.topBelow;
  recordedSum_ += e.count;
  return true;
}

std::vector<ExtScanInterval> ExtScanCandidate::Halves(int64_t sA, int64_t sB, int32_t nA, int32_t nB, int32_t bound,
                                                      int32_t tie) {
  if (int64_t(nB) - nA >= 2) {
    // Rounding up keeps both halves non-empty: [0, 3) becomes [0, 2) and [2, 3). The 64-bit sum,
    // and the 128-bit one below, keep the addition from overflowing.
    const int32_t mid = int32_t((int64_t(nA) + nB + 1) >> 1);
    return {{sA, sB, nA, mid, bound, tie}, {sA, sB, mid, nB, bound, tie}};
  }
  int64_t m = int64_t((__int128(sA) + sB + 1) >> 1);
  if (m - sA >= kCutAlign) {
    // Cuts at sector multiples, away from zero.
    const int64_t rounded = m >= 0 ? (m + kCutAlign - 1) / kCutAlign * kCutAlign : m / kCutAlign * kCutAlign -
                                                                                      (m % kCutAlign ? kCutAlign : 0);
    // The rounded cut is used only strictly inside the range, so neither half is empty. For [0,
    // 3000) the middle 1500 becomes 1536; -700 would become -1024.
    if (rounded > sA && rounded < sB) m = rounded;
  }
  return {{sA, m, nA, nB, bound, tie}, {m, sB, nA, nB, bound, tie}};
}

// Replaces the entry at the cursor. All pieces must share one bound and tie, as only the first is
// read to find the slot.
void ExtScanCandidate::Insert(size_t at, std::vector<ExtScanInterval>& pieces) {
  intervals_.erase(intervals_.begin() + ptrdiff_t(at));
  std::erase_if(pieces, [](const ExtScanInterval& x) { return x.sHi <= x.sLo || x.nHi <= x.nLo; });
  position_ = at;
  if (pieces.empty()) return;
  const int32_t bound = pieces.front().bound, tie = pieces.front().tie;
  // Before the first entry that is not above the pieces.
  const auto slot = std::find_if(intervals_.begin(), intervals_.end(), [&](const ExtScanInterval& x) {
    return Below(x, bound, tie) || (x.bound == bound && x.tie == tie);
  });
  const size_t q = size_t(slot - intervals_.begin());
  intervals_.insert(slot, pieces.begin(), pieces.end());
  // Pieces placed at or before the cursor push the following entry back, so the cursor skips them
  // and they wait for the next sweep. Pieces placed further on are met in this one.
  if (q <= at) position_ = at + pieces.size();
}

void ExtScanCandidate::Process(int64_t& units) {
  // A copy, because the list changes before the box is last used.
  const ExtScanInterval box = intervals_[position_];
  const Evaluation e = Evaluate(box, units);
  ++processed_;
  int32_t count = e.count < threshold_ ? 0 : e.count;
  if (Record(e)) count = 0;
  // A part cannot confirm more than the box it was cut from, so the older bound still holds.
  count = std::min(count, box.bound);
  if (count < threshold_ || e.Single()) count = 0;
  if (count == 0) {
    // The cursor stays put and now names the entry that followed.
    intervals_.erase(intervals_.begin() + ptrdiff_t(position_));
    return;
  }
  int32_t sAgree = e.startAgree, nAgree = e.baseAgree;
  if (sAgree < threshold_ || sAgree < kMinConfirmations || !Single(e.sStar, e.sStarEnd)) sAgree = 0;
  if (nAgree < threshold_ || nAgree < kMinConfirmations || !Single(e.nStar, e.nStarEnd)) nAgree = 0;
  // Agreement on the start must be at least half as strong as on the base: 9 against 20 discards
  // both, and the box is halved.
  if (sAgree < nAgree / 2 || (sAgree > 0) != (nAgree > 0)) sAgree = nAgree = 0;
  // While the box spans several inode bases, the strip at the agreed base is split off first; the
  // start is used once one base is left.
  if (sAgree > 0 && int64_t(box.nHi) - box.nLo >= 2) sAgree = 0;
  const int32_t n0 = int32_t(e.nA), n1 = int32_t(e.nB), nStar = int32_t(e.nStar);
  std::vector<ExtScanInterval> pieces;
  if (sAgree > 0) {
    // The agreed point is evaluated at once and cut out of the pieces, so it is not searched
    // again. The box is one base wide here, so the last two pieces are empty and Insert removes
    // them.
    const ExtScanInterval point{e.sStar, e.sStar + 1, nStar, nStar + 1, count, e.tie};
    Record(Evaluate(point, units));
    pieces = {{e.sA, e.sStar, nStar, nStar + 1, count, e.tie},
              {e.sStar + 1, e.sB, nStar, nStar + 1, count, e.tie},
              {e.sA, e.sB, n0, nStar, count, e.tie},
              {e.sA, e.sB, nStar + 1, n1, count, e.tie}};
  } else if (nAgree > 0) {
    pieces = {{e.sA, e.sB, nStar, nStar + 1, count, e.tie},
              {e.sA, e.sB, n0, nStar, count, e.tie},
              {e.sA, e.sB, nStar + 1, n1, count, e.tie}};
  } else {
    pieces = Halves(e.sA, e.sB, n0, n1, count, e.tie);
  }
  Insert(position_, pieces);
}

bool ExtScanCandidate::SweepEnds() const {
  if (Stopped() || position_ >= intervals_.size() || (pass_.automatic && thresholdFlag_)) return true;
  const ExtScanInterval& top = intervals_.front();
  if (top.bound < threshold_ || Below(intervals_[position_], sweepBound_, sweepTie_)) return true;
  // A piece cannot exceed its parent's bound but can have a higher tie, and so move ahead of the
  // sweep's level; the sweep then restarts from it.
  return top.bound != sweepBound_ ? top.bound > sweepBound_ : top.tie > sweepTie_;
}

// The empty test must come first, since the front entry is read next. A remaining bound under the
// threshold or budget ends any search; the box limits apply only to searches that are not long.
bool ExtScanCandidate::Finished() const {
  if (Stopped() || intervals_.empty()) return true;
  const int64_t r = table_.refCount, top = intervals_.front().bound;
  if (top < threshold_ || top < budget_) return true;
  if (pass_.longSearch) return false;
  if (limit1_ > 0) {
    if (processed_ >= limit1_) return true;
    // With limit1_ at 1024 this applies from 768 boxes on.
    if (processed_ >= limit1_ / 4 * 3 && (thresholdFlag_ || r > top)) return true;
  }
  if (pass_.automatic) {
    // A best placement confirming half the references is enough in automatic mode: 50 of 100 ends
    // the search.
    if (thresholdFlag_ || top < best_ || r <= 2 * int64_t(best_)) return true;
    if (limit2_ > 0 && processed_ >= limit2_ && (top < 3 * r / 4 || recordedSum_ >= 3 * r / 4)) return true;
  } else if (limit1_ > 0 && processed_ >= limit1_ / 2) {
    if (thresholdFlag_ || top < best_) return true;
  } else if (3 * int64_t(best_) / 4 > top) {
    return true;
  }
  // Ends a search that has stopped improving. With the best at box 30 and the last placement at
  // box 40, a limit2_ of 64 lets it end from box 90.
  return limit2_ > 0 && processed_ >= limit2_ && best_ > 0 && processed_ >= 3 * processedAtBest_ &&
         processed_ >= 2 * processedAtPlacement_;
}

// All progress lives in members, so a call after false resumes where it stopped. The limit is
// tested between boxes, so units can pass it by the references of one box. A stop request also
// returns true.
bool ExtScanCandidate::Run(int64_t& units, int64_t limit) {
  for (;;) {
    if (units >= limit) return false;
    if (!Stopped() && position_ < intervals_.size()) Process(units);
    if (!SweepEnds()) continue;
    if (Finished()) return true;
    position_ = 0;
    // Finished returned false, so the list is not empty and front() is valid.
    sweepBound_ = intervals_.front().bound;
    sweepTie_ = intervals_.front().tie;
  }
}

std::vector<ExtScanPlacement> ExtScanCandidate::Placements(int32_t tableNumber) const {
  std::vector<ExtScanPlacement> out;
  for (int32_t i = 0; i < seed_.alternatives.count; ++i) {
    const FsFragmentAlternative& a = FsFragmentAltAt(seed_.alternatives, i);
    out.push_back({a.start, a.clusterValue, a.referenceValue, a.totalVotes, tableNumber});
  }
  return out;
}

}  // namespace zova
