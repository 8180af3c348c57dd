#pragma once
// The placement search of the ext volume calculation: for one inode table
// and one block size, the volume starts S and first inode numbers N0 at
// which the most of the table's references are confirmed by the directory
// and extent blocks the scan found. Boxes of (S, N0) are evaluated
// best-first: each box's count bounds what a placement inside it can
// confirm, so the boxes are kept ordered by it and split (at the point the
// references agree on, else in halves) until single placements remain or
// the remaining bounds cannot beat what was found.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fs/ext/scan/ext_scan_module.h"
#include "scan/fs_fragment_analysis.h"

namespace zova {

// Min and max of a value list over index ranges.
class ExtRangeMinMax {
 public:
  void Build(const std::vector<int64_t>& values);
  // [first, end) must be a non-empty range of the built list.
  std::pair<int64_t, int64_t> Query(size_t first, size_t end) const;

 private:
  size_t size_ = 0;
  std::vector<int64_t> min_, max_;
};

// Values in index order, sorted within aligned blocks of every power of two
// (a merge-sort tree): which of an index range's values lie in [lo, hi),
// with their extremes and the first and last such index.
class ExtSortedBlocks {
 public:
  void Build(const std::vector<int64_t>& values);
  struct Box {
    bool any = false;
    int64_t sLo = 0, sHi = 0;  // the values found: [sLo, sHi)
    size_t first = 0, last = 0;
  };
  Box Query(size_t first, size_t end, int64_t lo, int64_t hi) const;

 private:
  std::pair<size_t, size_t> Within(size_t level, size_t block, int64_t lo, int64_t hi) const;
  size_t Descend(size_t level, size_t block, int64_t lo, int64_t hi, bool leftmost) const;
  std::vector<std::vector<int64_t>> levels_;
};

// The found directory blocks ordered by position and by directory inode,
// each with the range extremes of the other field, so that a reference's
// position window and inode window narrow each other in logarithmic time.
struct ExtDirIndex {
  std::vector<int64_t> positions, inodesByPosition;  // position order
  std::vector<int64_t> inodes, positionsByInode;     // inode order
  ExtRangeMinMax inodeRange, positionRange;
  ExtSortedBlocks byInode;  // positions over inode order
  void Build(const ExtScanModule& module);
  // The range structures of the four lists.
  void BuildRanges();
};

// A box of volume starts [sLo, sHi) (device bytes) and first inode numbers
// [nLo, nHi); bound is the most references a placement in it can confirm.
struct ExtScanInterval {
  int64_t sLo = 0, sHi = 0;
  int32_t nLo = 0, nHi = 0;
  int32_t bound = 0;
  int32_t tie = 0;
};

// The pass that runs the searches: its mode and limits.
struct ExtSearchPass {
  const FsFragmentAnalysisParams* params = nullptr;
  const ExtDirIndex* dirs = nullptr;
  const std::vector<ExtScanExtentBlock>* extents = nullptr;
  bool automatic = false;  // mode 4
  bool longSearch = false; // option bit 3
  const bool* stopRequest = nullptr;
};

// What a calculation pass keeps for its searches.
class ExtScanCandidate;
struct ExtCalcSearch {
  FsFragmentAnalysisParams params;
  ExtDirIndex dirs;
  ExtSearchPass pass;
  std::unique_ptr<ExtScanCandidate> current;  // the search under way
  ~ExtCalcSearch();
};

// One inode table searched with one block size.
class ExtScanCandidate {
 public:
  ExtScanCandidate(const ExtSearchPass& pass, const ExtScanInodeTable& table, uint32_t blockSize);
  ~ExtScanCandidate();
  ExtScanCandidate(const ExtScanCandidate&) = delete;
  ExtScanCandidate& operator=(const ExtScanCandidate&) = delete;

  // Runs the sweeps until the finish rules end the search (true) or units,
  // to which the references visited are added, reach the limit (false: run
  // again to go on).
  bool Run(int64_t& units, int64_t limit);
  // The recorded placements: start, block size, first inode, count.
  std::vector<ExtScanPlacement> Placements(int32_t tableNumber) const;
  // How a box without agreement is split (inode bases first, then starts).
  static std::vector<ExtScanInterval> Halves(int64_t sA, int64_t sB, int32_t nA, int32_t nB, int32_t bound,
                                             int32_t tie);

 private:
  // One box evaluated: how many references count, the hit box that holds
  // every candidate, the tie value and the agreements.
  struct Evaluation {
    int32_t count = 0;
    int64_t sA = 0, sB = 0, nA = 0, nB = 0;  // the hit box
    int32_t tie = 0;
    int64_t sStar = 0, sStarEnd = 0, nStar = 0, nStarEnd = 0;
    int32_t startAgree = 0, baseAgree = 0;
    bool Single() const { return sB == sA + 1 && nB == nA + 1; }
  };
  Evaluation Evaluate(const ExtScanInterval& box, int64_t& units) const;
  // A reference's candidates in a box: the hull of their starts and inode
  // bases, and the index slices they came from (a box inside this one
  // searches only those).
  struct Hit {
    bool any = false;
    int64_t sLo = 0, sHi = 0, nLo = 0, nHi = 0;
    size_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  };
  Hit DirHit(const KeyRec& r, const ExtScanInterval& box, const Hit* outer) const;
  Hit TreeHit(const KeyRec& r, const ExtScanInterval& box, const Hit* outer) const;
  Hit HitOf(const KeyRec& r, const ExtScanInterval& box, const Hit* outer = nullptr) const {
    return r.typeIndex == kExtRefDirectory ? DirHit(r, box, outer) : TreeHit(r, box, outer);
  }
  // Records the evaluated single placement when it qualifies; true when
  // the box was such a placement (the box then counts 0).
  bool Record(const Evaluation& e);
  void Process(int64_t& units);
  void Insert(size_t at, std::vector<ExtScanInterval>& pieces);
  bool SweepEnds() const;
  bool Finished() const;
  bool Stopped() const { return pass_.stopRequest && *pass_.stopRequest; }
  bool Below(const ExtScanInterval& x, int32_t bound, int32_t tie) const {
    return x.bound != bound ? x.bound < bound : x.tie < tie;
  }

  const ExtSearchPass& pass_;
  const ExtScanInodeTable& table_;
  int64_t bs_;
  int32_t budget_ = 2, limit1_ = 0, limit2_ = 0;
  int32_t processed_ = 0;
  size_t position_ = 0;
  int32_t sweepBound_ = 0, sweepTie_ = 0;
  int32_t best_ = 0;
  int64_t recordedSum_ = 0;
  int32_t processedAtBest_ = 0, processedAtPlacement_ = 0;
  int32_t threshold_ = 2;
  bool thresholdFlag_ = false;
  FsFragmentSeed seed_;
  std::vector<ExtScanInterval> intervals_;  // best first
};

}  // namespace zova
