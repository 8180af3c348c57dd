#pragma once
// The FAT copy in use, read in fixed blocks on demand and kept only as the
// run codes of each block, and the chain walks over it. Nothing but the
// blocks a walk touches is read. Without a FAT copy in use no chain can be
// followed and everything counts as contiguous and free.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "device/io_flags.h"
#include "fs/fat/fat_byte_source.h"
#include "fs/fat/fat_params.h"
#include "fs/fat/fat_runs.h"

namespace zova {

// Reads that must not stop for questions or retries (read without caching).
constexpr DevIoFlags kFatQuickReadFlags = kIoNeverAsk | kIoNoAskIoErrors | kIoNoRetry | kIoQuiet | kIoFast;

// Values after a walk besides a cluster number.
constexpr uint64_t kFatWalkEnd = 0xFFFFFFFF;      // the chain ends
constexpr uint64_t kFatWalkFree = 0;
constexpr uint64_t kFatWalkBad = 0xFFFFFFF7;
constexpr uint64_t kFatWalkInvalid = UINT64_MAX;  // a value that names no cluster

enum class FatWalkMode {
  kAutomatic,  // by the run at the start: free, bad, else chain
  kChain,
  kFree,
  kBad,
};

struct FatWalk {
  uint64_t clusters = 0;  // covered from the start
  uint64_t value = kFatWalkInvalid;  // after them
};

// What the table says of a cluster: its run's kind and value, and the
// entries from the cluster to the run's end.
struct FatLookup {
  FatRunKind kind = kFatRunFree;
  uint32_t value = 0;
  uint64_t count = 0;
};

class FatTableCache {
 public:
  FatTableCache(FatByteSource& source, const FatParams& params);
  FatTableCache(const FatTableCache&) = delete;
  FatTableCache& operator=(const FatTableCache&) = delete;

  // Follows params.fatUse again and empties the cache.
  void Select(const FatParams& params);
  // Frees every block; they are read again when touched.
  void Free();

  bool HasTable() const { return fatPosition_ >= 0; }
  uint64_t HighestCluster() const { return highestCluster_; }
  uint64_t ClusterCount() const { return clusterCount_; }

  // With load the block is kept; without, a block not kept is read with
  // kFatQuickReadFlags and decoded once. Clusters past the table read as free.
  FatLookup Lookup(uint64_t cluster, bool load);
  // At most `count` clusters from start in one mode.
  FatWalk ChainWalk(uint64_t start, uint64_t count, FatWalkMode mode, bool load);
  // ChainWalk bounded by the highest cluster; a count of 0, or one reaching
  // past the highest cluster, walks up to it.
  FatWalk ChainNextRun(uint64_t start, uint64_t count, FatWalkMode mode, bool load);
  // The first cluster with the low 16 bits of `cluster`, in steps of 65536,
  // where a free run of the clusters `size` bytes need (at least 1) starts;
  // -1 when none. Places a deleted FAT32 entry that lost its high word.
  int64_t FindFreeByLowWord(uint32_t cluster, uint64_t size);

  // Bytes held by the kept blocks' codes (for tests and benchmarks).
  uint64_t CodeBytes() const;

 private:
  enum BlockState : uint8_t { kNotLoaded, kAllFree, kCoded };
  struct Block {
    BlockState state = kNotLoaded;
    uint32_t codeBytes = 0;
    std::unique_ptr<uint8_t[]> codes;
  };
  // Where the last lookup found its run, to go on from there.
  struct Hint {
    uint64_t block = UINT64_MAX;
    size_t codeOffset = 0;
    uint32_t runStart = 0;
  };

  uint32_t BlockEntries(uint64_t block) const;
  // Reads and encodes a block into codes_; returns the code length.
  size_t ReadBlock(uint64_t block, DevIoFlags flags);
  // The sectors of a block read that failed, read alone, each that stays
  // unreadable taken from another copy of the table.
  void MendFromCopies(int64_t offset, std::span<uint8_t> bytes);
  void LoadBlock(uint64_t block);
  FatLookup FindRun(const uint8_t* codes, uint64_t block, uint32_t index, bool useHint);
  FatWalk WalkLike(uint64_t start, uint64_t count, FatRunKind kind, uint64_t value, bool load);
  FatWalk WalkChain(uint64_t start, uint64_t count, const FatLookup& first, bool load);
  uint64_t ValueAfter(uint64_t raw) const;

  FatByteSource& source_;
  uint32_t fatType_ = 0;
  uint32_t entriesPerBlock_ = 0;
  uint32_t bytesPerBlock_ = 0;
  uint64_t highestCluster_ = 0;
  uint64_t clusterCount_ = 0;
  uint64_t clusterBytes_ = 0;
  uint64_t blockCount_ = 0;
  int64_t fatPosition_ = -1;  // device byte position of the FAT copy in use
  std::vector<int64_t> otherCopies_;  // the other copies' positions, in order
  uint32_t sectorBytes_ = 0;
  std::vector<Block> blocks_;
  std::vector<uint8_t> raw_;
  std::vector<uint32_t> values_;
  std::vector<uint8_t> codes_;
  Hint hint_;
};

}  // namespace zova
