#include "fs/ext/scan/ext_scan_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

#include "scan/scan_track.h"

namespace zova {
namespace {

// Directory blocks (position, "." inode) and extent blocks of a made-up
// scan, searched for one inode table.
class ExtSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { FsFragmentParamsInit(params_, nullptr, nullptr, kCalcModeComplete, 0); }

  void AddDir(int64_t position, int64_t inode) { dirs_.emplace_back(position, inode); }
  void AddDirRef(uint32_t block, uint32_t index) { refs_.push_back({block, index, kExtRefDirectory}); }
  void AddTreeRef(uint32_t block, uint32_t depth) { refs_.push_back({block, depth, kExtRefTreeNode}); }

  std::vector<ExtScanPlacement> Search(uint32_t blockSize) {
    std::vector<size_t> order(dirs_.size());
    std::iota(order.begin(), order.end(), 0);
    index_.positions.clear(), index_.inodesByPosition.clear(), index_.inodes.clear(), index_.positionsByInode.clear();
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return dirs_[a] < dirs_[b]; });
    for (size_t i : order) index_.positions.push_back(dirs_[i].first), index_.inodesByPosition.push_back(dirs_[i].second);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return std::tie(dirs_[a].second, dirs_[a].first) < std::tie(dirs_[b].second, dirs_[b].first);
    });
    for (size_t i : order) index_.inodes.push_back(dirs_[i].second), index_.positionsByInode.push_back(dirs_[i].first);
    index_.BuildRanges();
    std::sort(extents_.begin(), extents_.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    pass_ = {&params_, &index_, &extents_, false, false, &stop_};
    table_.refs = refs_.data();
    table_.refCount = int32_t(refs_.size());
    ExtScanCandidate c(pass_, table_, blockSize);
    int64_t units = 0;
    // In small steps, as the scan runs it.
    while (!c.Run(units, units + 100)) {
    }
    EXPECT_EQ(units > 0, !stop_);
    return c.Placements(0);
  }

  FsFragmentAnalysisParams params_;
  ExtDirIndex index_;
  std::vector<std::pair<int64_t, int64_t>> dirs_;
  std::vector<ExtScanExtentBlock> extents_;
  std::vector<KeyRec> refs_;
  ExtScanInodeTable table_;
  ExtSearchPass pass_;
  bool stop_ = false;
};

// Boxes without agreement are halved: inode bases first, then starts, cut
// at a sector multiple away from zero once the lower half is 512 or wider.
TEST(ExtSearchHalves, CutsAtTheMiddleAndAtSectorMultiples) {
  struct Case {
    int64_t sA, sB;
    int32_t nA, nB;
    int64_t cutS;
    int32_t cutN;
  };
  const Case cases[] = {
      {0, 10'000'001, 8193, 8194, 5'000'192, 0},
      {-3000, 10, 8193, 8194, -1536, 0},
      {-1000, 10, 8193, 8194, -495, 0},
      {0, 1024, 1, 2, 512, 0},
      {100, 105, 7, 10, 0, 9},
      {0, 1 << 20, -16384, 0x10000000, 0, 0x10000000 / 2 - 8192},
  };
  for (const Case& c : cases) {
    const auto pieces = ExtScanCandidate::Halves(c.sA, c.sB, c.nA, c.nB, 7, 3);
    ASSERT_EQ(pieces.size(), 2u);
    for (const ExtScanInterval& p : pieces) EXPECT_EQ(std::make_pair(p.bound, p.tie), std::make_pair(7, 3));
    if (c.cutN) {
      EXPECT_EQ(pieces[0].nHi, c.cutN);
      EXPECT_EQ(pieces[1].nLo, c.cutN);
      EXPECT_EQ(pieces[0].sLo, c.sA);
      EXPECT_EQ(pieces[1].sHi, c.sB);
    } else {
      EXPECT_EQ(pieces[0].sHi, c.cutS) << c.sA << ".." << c.sB;
      EXPECT_EQ(pieces[1].sLo, c.cutS);
      EXPECT_EQ(pieces[0].nLo, c.nA);
      EXPECT_EQ(pieces[1].nHi, c.nB);
    }
  }
}

// The sorted blocks answer an index range and a value window as reading
// them one by one would: any value in it, their extremes, the first and the
// last index holding one.
TEST(ExtSortedBlocks, AnswersAsAFullReadWould) {
  std::mt19937 r(11);
  for (size_t n : {1u, 2u, 7u, 64u, 1000u}) {
    std::vector<int64_t> values(n);
    for (int64_t& v : values) v = int64_t(r() % 5000) - 100;
    ExtSortedBlocks blocks;
    blocks.Build(values);
    for (int k = 0; k < 300; ++k) {
      const size_t a = r() % n, b = a + 1 + r() % (n - a);
      const int64_t lo = int64_t(r() % 5200) - 200, hi = lo + int64_t(r() % 3000);
      ExtSortedBlocks::Box want;
      for (size_t i = a; i < b; ++i) {
        if (values[i] < lo || values[i] >= hi) continue;
        if (!want.any) want = {true, values[i], values[i] + 1, i, i};
        want.sLo = std::min(want.sLo, values[i]);
        want.sHi = std::max(want.sHi, values[i] + 1);
        want.last = i;
      }
      const ExtSortedBlocks::Box got = blocks.Query(a, b, lo, hi);
      ASSERT_EQ(got.any, want.any) << n << " " << a << ".." << b << " " << lo << ".." << hi;
      if (!want.any) continue;
      EXPECT_EQ(std::tie(got.sLo, got.sHi, got.first, got.last), std::tie(want.sLo, want.sHi, want.first, want.last));
    }
  }
}

// The references of a volume at S = 10,076,160 whose table starts with
// inode 8193, among noise directories and a second volume's directories:
// the search finds the one placement that confirms them all.
TEST_F(ExtSearchTest, FindsThePlacementEveryReferenceConfirms) {
  constexpr int64_t kStart = 10'485'760 - 100 * 4096;
  ASSERT_EQ(kStart, 10'076'160);
  std::mt19937 noise(5);
  for (int k = 0; k < 40; ++k) {
    AddDirRef(100 + 13 * k + k * k, 10 + 3 * k);
    AddDir(kStart + (100 + 13 * k + k * k) * 4096, 8193 + 10 + 3 * k);
  }
  // Another volume's directories with the same layout elsewhere but other
  // inode numbers confirm a few references only.
  for (int k = 0; k < 5; ++k) AddDir(3 * kStart + (100 + 13 * k + k * k) * 4096, 50000 + 3 * k);
  for (int k = 0; k < 2000; ++k) AddDir(int64_t(noise() % 4'000'000) * 512, 1 + noise() % 60000);
  // Tree nodes of depth 0 at their blocks count too; one of the wrong depth
  // does not.
  for (int k = 0; k < 6; ++k) {
    AddTreeRef(5000 + 40 * k, 0);
    extents_.push_back({kStart + (5000 + 40 * k) * 4096, uint16_t(k == 5 ? 1 : 0)});
  }
  const auto found = Search(4096);
  ASSERT_FALSE(found.empty());
  const auto best = *std::max_element(found.begin(), found.end(), [](auto& a, auto& b) { return a.count < b.count; });
  EXPECT_EQ(best.start, kStart);
  EXPECT_EQ(best.firstInode, 8193u);
  EXPECT_EQ(best.blockSize, 4096u);
  EXPECT_EQ(best.count, 45);
}

// A placement needs two confirmations; references no block confirms give
// none, and a stop request ends the search at once.
TEST_F(ExtSearchTest, LoneConfirmationsAndStopsRecordNothing) {
  AddDirRef(10, 3);
  AddDirRef(50, 4);
  AddDirRef(90, 5);
  AddDir(1 << 20, 700);
  EXPECT_TRUE(Search(1024).empty());
  // Two blocks 40 blocks and one inode apart fit references 1 and 2, and
  // references 2 and 3: two placements of two confirmations each.
  AddDir((1 << 20) + 40 * 1024, 701);
  std::vector<std::tuple<int64_t, uint32_t, int32_t>> two;
  for (const ExtScanPlacement& x : Search(1024)) two.emplace_back(x.start, x.firstInode, x.count);
  std::sort(two.begin(), two.end());
  const std::vector<std::tuple<int64_t, uint32_t, int32_t>> expected = {{(1 << 20) - 50 * 1024, 696u, 2},
                                                                        {(1 << 20) - 10 * 1024, 697u, 2}};
  EXPECT_EQ(two, expected);
  stop_ = true;
  EXPECT_TRUE(Search(1024).empty());
}

// Directory blocks that would place the table's first inode below 1 name
// no inode table.
TEST_F(ExtSearchTest, PlacementsBelowTheFirstInodeAreLeftOut) {
  for (int k = 0; k < 4; ++k) {
    AddDirRef(20 + 5 * k, 100 + k);
    AddDir((2 << 20) + (20 + 5 * k) * 2048, 50 + k);
  }
  EXPECT_TRUE(Search(2048).empty());
}

}  // namespace
}  // namespace zova
