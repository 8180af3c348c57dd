#pragma once
// One Btrfs tree block in memory: the 101-byte header (checksum, fsid,
// bytenr, flags, chunk-tree UUID, generation, owner, item count, level),
// then leaf items of 25 bytes (key, data offset from the header's end, data
// size) or key pointers of 33 bytes (key, block, generation). Blocks are
// read once and shared by the paths, handles and caches that hold them.
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/btrfs/btrfs_block_source.h"
#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_params.h"

namespace zova {

namespace btrfs_node {
constexpr uint32_t kBytenr = 48;
constexpr uint32_t kGeneration = 80;
constexpr uint32_t kOwner = 88;
constexpr uint32_t kItemCount = 96;
constexpr uint32_t kLevel = 100;
constexpr uint32_t kHeaderBytes = 101;
constexpr uint32_t kItemBytes = 25;
constexpr uint32_t kItemDataOffset = 17;
constexpr uint32_t kItemDataSize = 21;
constexpr uint32_t kKeyPtrBytes = 33;
constexpr uint32_t kKeyPtrBlock = 17;
constexpr uint32_t kKeyPtrGeneration = 25;
}  // namespace btrfs_node

// Levels 0 (leaf) to 7: a tree is at most eight blocks deep.
constexpr uint8_t kBtrfsMaxLevel = 7;

struct BtrfsNode {
  uint64_t bytenr = 0;
  uint64_t generation = 0;
  uint64_t owner = 0;
  uint8_t level = 0;
  uint32_t itemCount = 0;       // as the header says
  int64_t devicePosition = -1;  // where the block was read
  uint32_t validBytes = 0;      // of raw that count: the node or leaf size
  FsStatus status = kFsOk;      // of the read and the checks
  // Every item within the limit readable and the keys strictly ascending:
  // a search may halve. Set by BtrfsNodeReadVerify.
  bool ordered = false;
  std::vector<uint8_t> raw;

  bool IsLeaf() const { return level == 0; }
  // The items whose headers lie inside the valid bytes: a damaged count
  // never reaches past the block.
  uint32_t ItemLimit() const;
};

using BtrfsNodeRef = std::shared_ptr<const BtrfsNode>;

// What a node's damage means for the data its items describe: a block read
// whole whose checks failed (a stale checksum, in every copy) still gives
// its items, each checked on its own, and their data reads as sound; the
// damage is the item's, flagged where it is listed. A failed read passes on.
FsStatus BtrfsNodeDataStatus(const BtrfsNode& node);

struct BtrfsItem {
  BtrfsKey key;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t offset = 0;  // of the data inside the block
};

struct BtrfsKeyPtr {
  BtrfsKey key;
  uint64_t blockptr = 0;
  uint64_t generation = 0;
};

BtrfsKeyPtr BtrfsKeyPtrRead(const uint8_t* p);

// Item i with its data, or for an internal node key pointer i (data the
// pointer itself, 33 bytes); false when the header or the data lies outside
// the valid bytes.
bool BtrfsNodeItem(const BtrfsNode& node, uint32_t index, BtrfsItem& out);

// Item 0's key is the one given (its header lies inside the valid bytes).
bool BtrfsNodeFirstKeyIs(const BtrfsNode& node, const BtrfsKey& key);

// The CRC-32C of bytes 32..size-1 equals the first 4 bytes.
bool BtrfsCheckCrc32c(const uint8_t* block, uint32_t size);

// What the reader of a block expects of it; 0 (level 255) leaves a field
// open.
struct BtrfsBlockExpect {
  uint64_t bytenr = 0;
  uint64_t generation = 0;
  uint64_t owner = 0;
  uint8_t level = kBtrfsAnyLevel;
  bool hasFirstKey = false;
  BtrfsKey firstKey;
};

enum class BtrfsBlockVerdict {
  kGood,    // every check holds
  kFlawed,  // the block asked for, with a status: a bad checksum, generation or owner, an I/O error
  kWrong,   // not the block asked for: another bytenr, level or first key, or a level above 7
};

// Reads the block at a device position into node (its size taken from
// node.raw) and checks it; the first status met stays in node.status.
BtrfsBlockVerdict BtrfsNodeReadVerify(BtrfsNode& node, BtrfsBlockSource& source, int64_t position,
                                      const BtrfsBlockExpect& expect, uint32_t leafSize, uint32_t nodeSize);

// A node read whole and found sound (as BtrfsNodeReadVerify leaves it, its
// checksum held) meets the expectation with its bytes as they stand: the
// verdict would be kGood and no bytes cut off.
bool BtrfsNodeMeets(const BtrfsNode& node, const BtrfsBlockExpect& expect, uint32_t leafSize, uint32_t nodeSize);

}  // namespace zova
