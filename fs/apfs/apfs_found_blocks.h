#pragma once
// The B-tree nodes the APFS scanner found, as a volume assembles them: one
// block per node, sorted by device position; which of them lie in the
// volume; which found object-map node claims each block (the newest claim
// holds); and the batches of found file-system leaves, each joining the
// tree group whose object ids it mostly repeats or forming a group of its
// own. The object-map nodes' records come from the caller, which reads the
// device: everything here is arithmetic over the found list.
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fs/apfs/apfs_object.h"

namespace zova {

class ScanModule;

// The type word of a found node.
constexpr uint16_t kApfsFoundTypeMask = 0x1F;
constexpr uint16_t kApfsFoundLeaf = 0x20;
constexpr uint16_t kApfsFoundStorageMask = 0xC00;
constexpr uint16_t kApfsFoundPhysical = 0x400;

struct ApfsFoundBlock {
  int64_t position = 0;
  uint64_t oid = 0;
  uint64_t xid = 0;
  uint64_t firstKey = 0;        // object maps: the mapped id; file-system trees: id and record type
  uint64_t firstKeySecond = 0;  // object maps: the transaction id
  uint16_t level = 0;
  uint16_t typeWord = 0;
  uint8_t subtype = 0;
  uint8_t blockShift = 0;  // 0: the volume's block size
  bool marked = false;     // among the found results the user marked

  uint16_t ObjectType() const { return typeWord & kApfsFoundTypeMask; }
  bool Root() const { return ObjectType() == kApfsTypeBtreeRoot; }
  bool Node() const { return Root() || ObjectType() == kApfsTypeBtreeNode; }
  bool Leaf() const { return typeWord & kApfsFoundLeaf; }
  uint16_t Storage() const { return typeWord & kApfsFoundStorageMask; }
  bool OmapNode() const { return Node() && subtype == kApfsSubtypeOmap && Storage() == kApfsFoundPhysical; }
  bool FsNode() const { return Node() && subtype == kApfsSubtypeFsTree && Storage() == 0; }
  // Its block size: its own when known, else the volume's.
  uint32_t Size(uint32_t volumeBlockSize) const {
    return blockShift >= 12 && blockShift <= 16 ? uint32_t(1) << blockShift : volumeBlockSize;
  }
};

// The scanner's nodes through the volume core's view of it, by position;
// empty without a scanner or without nodes.
std::vector<ApfsFoundBlock> ApfsLoadFoundBlocks(const ScanModule* scan);
// The block at exactly the position, or -1.
int32_t ApfsFindFoundBlock(std::span<const ApfsFoundBlock> blocks, int64_t position);
// After the volume start, of the volume's block size, a physical block where
// its id puts it and a virtual one on a block boundary.
bool ApfsBlockInVolume(const ApfsGeometry& g, const ApfsFoundBlock& b);

// One record of a found object-map node: a mapping (leaf) or a child (index),
// with its key.
struct ApfsOmapRecord {
  uint64_t oid = 0;
  uint64_t xid = 0;
  uint64_t block = 0;
};
// The records of found object-map node n; false when it cannot be read.
using ApfsOmapRecordReader = std::function<bool(int32_t n, std::vector<ApfsOmapRecord>& out)>;

// A found leaf to walk and whether it stands for an older version of what
// its group already holds.
struct ApfsFoundLeaf {
  int32_t found = -1;
  bool older = false;
};
// The object ids a tree group holds: of nodes it walked (with the newest
// transaction id walked), and of nodes only its object map names.
struct ApfsGroupIds {
  std::unordered_map<uint64_t, uint64_t> present;
  std::unordered_set<uint64_t> mapped;
  bool Holds(uint64_t oid) const { return present.count(oid) || mapped.count(oid); }
};

// A batch of found leaves: join names the tree group it joined, or -1 when
// it forms a new one.
struct ApfsFoundBatch {
  int32_t join = -1;
  std::vector<ApfsFoundLeaf> leaves;
};

class ApfsFoundGrouping {
 public:
  ApfsFoundGrouping(std::span<const ApfsFoundBlock> blocks, const ApfsGeometry& g);

  // The found object-map nodes of the volume, roots first, then by level
  // (highest first), transaction id (newest first), object id and position.
  const std::vector<int32_t>& OmapIndex() const { return omapIndex_; }
  // Every object-map node claims the children and mapped nodes it names
  // (read through the reader); a newer claim takes a block over, an equal
  // or older one leaves it. false when the reader stopped.
  bool Claim(const ApfsOmapRecordReader& records);
  // The found block record r of object-map node u names, when it is what
  // the record says (a file-system node of the mapped id, or the child one
  // level down with the record's key); else -1.
  int32_t Target(int32_t u, const ApfsOmapRecord& r) const;
  // The object-map node that claims block n, or -1.
  int32_t Claimant(int32_t n) const;
  // Whether u's claim on target t holds: t is free, u's, or claimed by a
  // node not newer than u.
  bool ClaimHolds(int32_t u, int32_t t) const;
  // The topmost object-map node above n's claimant, or -1 unclaimed.
  int32_t Top(int32_t n) const;

  // The found file-system leaves of the volume that skip refuses, in
  // batches: the leaves under one top object-map node together (in the
  // index's order), then each unclaimed leaf alone. groups holds the
  // object ids of every tree group so far; a batch joins the group holding
  // most of its ids (at least half; ties to the lower group), else a new
  // group is appended; the batch's ids become present in it. A joined leaf
  // whose id the group has walked in a transaction not older is an older
  // version, and so is every leaf of a new group: a tree no checkpoint names
  // any more.
  std::vector<ApfsFoundBatch> Batches(const std::function<bool(int32_t)>& skip,
                                      std::vector<ApfsGroupIds>& groups) const;

 private:
  void ClaimBlock(int32_t block, int32_t claimant);
  bool ChildFits(const ApfsFoundBlock& parent, const ApfsOmapRecord& r, int32_t child) const;

  std::span<const ApfsFoundBlock> blocks_;
  ApfsGeometry g_;
  std::vector<int32_t> links_;  // 0 free, k > 0 claimed by found node k - 1
  std::vector<int32_t> omapIndex_;
};

}  // namespace zova
