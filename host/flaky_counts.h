#pragma once
// How many reads of each sector of a disk's flaky ranges have failed so far,
// kept as runs of neighbouring sectors with the same count: a pass over a
// flaky range, each sector retried until it reads, costs a run or two, not
// an entry per sector read.
#include <cstddef>
#include <cstdint>
#include <map>

namespace zova {

class FlakyCounts {
 public:
  // 0 for a sector never counted.
  uint32_t count(uint64_t lba) const;
  void increment(uint64_t lba);
  size_t runCount() const { return runs_.size(); }
  // Runs are disjoint, non-empty, counted above 0, and neighbours of equal
  // count are joined.
  bool Valid() const;

 private:
  struct Run {
    uint64_t end = 0;
    uint32_t count = 0;
  };
  using Runs = std::map<uint64_t, Run>;  // keyed by first sector

  // Splits the run holding lba so that lba starts one; the run, or end().
  Runs::iterator splitAt(uint64_t lba);
  // Joins the run with its neighbours where they touch and count the same.
  void joinAround(Runs::iterator it);

  Runs runs_;
};

}  // namespace zova
