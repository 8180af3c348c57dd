#pragma once
// The directories found outside the tree by their first cluster, kept
// sorted by cluster so that lookups (and the FAT32 high-word lookup) are
// binary searches, and how far the scan of the volume's clusters got, so
// that an interrupted assembly goes on where it stopped.
#include <cstdint>
#include <functional>
#include <vector>

#include "volume/extent_list.h"

namespace zova {

class FatReader;

struct FatFoundDir {
  uint32_t cluster = 0;
  int64_t parent = -1;  // first cluster of the parent directory, -1 unknown
  bool reached = false;  // read as part of the tree, or attached
};

class FatFoundDirTable {
 public:
  // Keeps an item of the same cluster as it is.
  void Add(uint32_t cluster, int64_t parent);
  // The item of a cluster, or null.
  FatFoundDir* Find(uint32_t cluster);
  // Marks the items inside a directory's clusters as reached: its own first
  // cluster, and the ones without a known parent (FAT items with a parent
  // begin with their own dot pair, so they are no continuations).
  void MarkExtents(const ExtentList& clusters);
  // A cluster whose high word may be lost: the first item at cluster +
  // k x 10000h with that parent (and not the root), else the cluster.
  uint32_t LookupHigh(uint32_t cluster, int64_t parent, uint32_t rootCluster) const;
  void Clear();
  std::vector<FatFoundDir>& Items() { return items_; }
  bool Empty() const { return items_.empty(); }

  // The next cluster the scan examines (0: no scan made); the assembly is
  // complete once assembled is set.
  uint64_t scanPosition = 0;
  bool scanDone = false;
  bool assembled = false;

 private:
  std::vector<FatFoundDir> items_;
};

// Examines clusters from table.scanPosition on, adding those that hold
// directory entries; stop is asked before each window of clusters is read
// and ends the scan when it answers true, as does a user abort of a read:
// false then, with the position kept for the next run.
bool FatScanDirClusters(FatReader& reader, FatFoundDirTable& table, const std::function<bool(uint64_t)>& stop);

}  // namespace zova
