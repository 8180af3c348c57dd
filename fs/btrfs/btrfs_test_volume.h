#pragma once
// Test support: Btrfs tree blocks built in memory, and a small one-device
// volume whose system chunk array maps a run of logical addresses onto two
// copies (DUP), so trees of any shape and damage can be laid out and read.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/crc.h"
#include "base/endian.h"
#include "fs/btrfs/btrfs_block_source.h"
#include "fs/btrfs/btrfs_chunk.h"
#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_node.h"
#include "fs/btrfs/btrfs_params.h"

namespace zova::test {

struct BtrfsTestItem {
  BtrfsKey key;
  std::vector<uint8_t> data;
};

inline void BtrfsSealBlock(std::vector<uint8_t>& b) { StoreLe32(b.data(), Crc32c(b.data() + 32, b.size() - 32)); }

inline std::vector<uint8_t> BtrfsMakeHeader(uint32_t size, uint64_t bytenr, uint8_t level, uint64_t owner,
                                            uint64_t generation, uint32_t count) {
  std::vector<uint8_t> b(size, 0);
  StoreLe64(b.data() + btrfs_node::kBytenr, bytenr);
  StoreLe64(b.data() + btrfs_node::kGeneration, generation);
  StoreLe64(b.data() + btrfs_node::kOwner, owner);
  StoreLe32(b.data() + btrfs_node::kItemCount, count);
  b[btrfs_node::kLevel] = level;
  return b;
}

// Item data packed from the block's end backwards, as Btrfs lays it out.
inline std::vector<uint8_t> BtrfsMakeLeaf(uint32_t size, uint64_t bytenr, uint64_t owner, uint64_t generation,
                                          const std::vector<BtrfsTestItem>& items) {
  std::vector<uint8_t> b = BtrfsMakeHeader(size, bytenr, 0, owner, generation, uint32_t(items.size()));
  uint32_t end = size - btrfs_node::kHeaderBytes;
  for (size_t i = 0; i < items.size(); ++i) {
    uint8_t* h = b.data() + btrfs_node::kHeaderBytes + i * btrfs_node::kItemBytes;
    end -= uint32_t(items[i].data.size());
    BtrfsKeyWrite(h, items[i].key);
    StoreLe32(h + btrfs_node::kItemDataOffset, end);
    StoreLe32(h + btrfs_node::kItemDataSize, uint32_t(items[i].data.size()));
    if (!items[i].data.empty())
      std::memcpy(b.data() + btrfs_node::kHeaderBytes + end, items[i].data.data(), items[i].data.size());
  }
  BtrfsSealBlock(b);
  return b;
}

inline std::vector<uint8_t> BtrfsMakeNode(uint32_t size, uint64_t bytenr, uint8_t level, uint64_t owner,
                                          uint64_t generation, const std::vector<BtrfsKeyPtr>& ptrs) {
  std::vector<uint8_t> b = BtrfsMakeHeader(size, bytenr, level, owner, generation, uint32_t(ptrs.size()));
  for (size_t i = 0; i < ptrs.size(); ++i) {
    uint8_t* p = b.data() + btrfs_node::kHeaderBytes + i * btrfs_node::kKeyPtrBytes;
    BtrfsKeyWrite(p, ptrs[i].key);
    StoreLe64(p + btrfs_node::kKeyPtrBlock, ptrs[i].blockptr);
    StoreLe64(p + btrfs_node::kKeyPtrGeneration, ptrs[i].generation);
  }
  BtrfsSealBlock(b);
  return b;
}

// Counts the reads that reach the bytes.
class CountingSource : public BtrfsBlockSource {
 public:
  explicit CountingSource(BtrfsBlockSource& inner) : inner_(inner) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override {
    ++reads;
    return inner_.Read(position, buffer, count);
  }
  int reads = 0;

 private:
  BtrfsBlockSource& inner_;
};

// Logical kLogical + n * kBlock is block n, held at kCopy0 + n * kBlock and
// kCopy1 + n * kBlock.
class BtrfsTestVolume {
 public:
  static constexpr uint32_t kBlock = 4096;
  static constexpr uint64_t kLogical = 0x100000;
  static constexpr uint64_t kChunkLength = 0x80000;
  static constexpr uint64_t kCopy0 = 0x100000;
  static constexpr uint64_t kCopy1 = 0x200000;
  static constexpr uint64_t kGeneration = 9;

  BtrfsTestVolume() : bytes(0x300000, 0), source(bytes) {
    params.nodeSize = params.leafSize = kBlock;
    params.deviceId = 1;
    params.totalBytes = int64_t(bytes.size());
    params.sysChunkArraySize = BtrfsBuildChunkEntry(params.sysChunkArray, kLogical, kChunkLength, kCopy0, kCopy1);
  }

  static uint64_t Logical(int n) { return kLogical + uint64_t(n) * kBlock; }
  static uint64_t Physical(int copy, uint64_t logical) { return (copy ? kCopy1 : kCopy0) + (logical - kLogical); }

  void Put(int copy, uint64_t logical, const std::vector<uint8_t>& block) {
    std::memcpy(bytes.data() + Physical(copy, logical), block.data(), block.size());
  }
  void PutBoth(uint64_t logical, const std::vector<uint8_t>& block) {
    Put(0, logical, block);
    Put(1, logical, block);
  }

  // A leaf at block n of items (n, 1, i) for i in first..first+count-1.
  static std::vector<BtrfsTestItem> Items(uint64_t objectid, int first, int count) {
    std::vector<BtrfsTestItem> items;
    for (int i = first; i < first + count; ++i)
      items.push_back({{objectid, kBtrfsInodeItem, uint64_t(i)}, std::vector<uint8_t>(8, uint8_t(i))});
    return items;
  }
  void PutLeaf(int n, const std::vector<BtrfsTestItem>& items, uint64_t owner = 5) {
    PutBoth(Logical(n), BtrfsMakeLeaf(kBlock, Logical(n), owner, kGeneration, items));
  }
  void PutNode(int n, uint8_t level, const std::vector<BtrfsKeyPtr>& ptrs, uint64_t owner = 5) {
    PutBoth(Logical(n), BtrfsMakeNode(kBlock, Logical(n), level, owner, kGeneration, ptrs));
  }
  // A chunk tree of one leaf at block n that holds the system array's chunk.
  void PutChunkTree(int n) {
    const std::vector<uint8_t> chunk(params.sysChunkArray + kBtrfsKeyBytes,
                                     params.sysChunkArray + params.sysChunkArraySize);
    PutLeaf(n, {{{kBtrfsFirstChunkTree, kBtrfsChunkItem, kLogical}, chunk}}, kBtrfsChunkTreeId);
  }
  static BtrfsKeyPtr Ptr(const BtrfsKey& key, int n) { return {key, Logical(n), kGeneration}; }

  BtrfsParams params;
  std::vector<uint8_t> bytes;
  BtrfsMemorySource source;
};

}  // namespace zova::test
