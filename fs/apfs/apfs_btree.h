#pragma once
// APFS B-trees: node blocks with their table of contents, a cursor that
// walks a tree's leaf records in key order, and the object map that turns a
// virtual object id into a physical block (the newest mapping not past a
// transaction id).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "base/endian.h"
#include "fs/apfs/apfs_object.h"

namespace zova {

constexpr size_t kApfsNodeFlags = 0x20;
constexpr size_t kApfsNodeLevel = 0x22;
constexpr size_t kApfsNodeCount = 0x24;
constexpr size_t kApfsNodeTocOffset = 0x28;
constexpr size_t kApfsNodeTocLength = 0x2A;
constexpr uint32_t kApfsNodeHeaderBytes = 0x38;
constexpr uint32_t kApfsTreeInfoBytes = 40;
constexpr uint16_t kApfsNodeRoot = 0x1;
constexpr uint16_t kApfsNodeLeaf = 0x2;
constexpr uint16_t kApfsNodeFixed = 0x4;
constexpr uint32_t kApfsOmapKeyBytes = 16;
constexpr uint32_t kApfsOmapValueBytes = 16;
constexpr uint32_t kApfsChildValueBytes = 8;
// Trees deeper than this are damaged: every level holds at least two
// children of the one above.
constexpr uint16_t kApfsMaxTreeLevel = 32;

struct ApfsEntry {
  std::span<const uint8_t> key;
  std::span<const uint8_t> value;
};

// One node block, parsed.
struct ApfsNode {
  std::vector<uint8_t> bytes;
  uint64_t block = 0;
  int64_t position = -1;
  FsStatus status = kFsOk;  // of the read: 0x8005 for a bad checksum or a wrong transaction id
  ApfsObjectHeader header;
  uint16_t flags = 0;
  uint16_t level = 0;
  uint32_t count = 0;
  uint32_t tocStart = 0;
  uint32_t keyStart = 0;
  uint32_t valueEnd = 0;
  uint64_t firstOid = 0;  // the first key's object id word (object maps: the id)
  uint64_t firstXid = 0;  // object maps only

  bool Leaf() const { return flags & kApfsNodeLeaf; }
  bool Root() const { return flags & kApfsNodeRoot; }
  bool Omap() const { return header.subtype == kApfsSubtypeOmap; }
  // The entry, or none when its offsets leave the node.
  std::optional<ApfsEntry> Entry(uint32_t index) const;
};
using ApfsNodePtr = std::shared_ptr<const ApfsNode>;

// Parses the header of a node read into bytes; false (status 0x8005) when
// its table of contents does not fit its entries.
bool ApfsNodeParse(ApfsNode& node);
// Reads and parses the node at block (or position when not negative) of the
// given size; null when it cannot be used, status says why.
ApfsNodePtr ApfsReadNodeAt(const ApfsDeviceRead& read, const ApfsGeometry& g, int64_t position, uint64_t block,
                           uint32_t size, const ApfsExpect& expect, FsStatus& status);

// An object-map value: block 0 when refused.
struct ApfsOmapMapping {
  uint64_t block = 0;
  uint64_t xid = 0;
  uint32_t size = 0;  // 0 unless a valid block size
  uint32_t flags = 0;
};
ApfsOmapMapping ApfsOmapValueAddress(std::span<const uint8_t> value);

// Reads child nodes of one tree; null when the child cannot be used.
using ApfsChildReader = std::function<ApfsNodePtr(uint64_t childOid, FsStatus& status)>;

// Orders an entry against a sought key: < 0 the entry is below, 0 equal,
// > 0 above.
using ApfsKeyOrder = std::function<int(std::span<const uint8_t> key)>;

// The leaf records of a tree in key order. A child must stand one level
// below its parent and begin with the parent entry's key; others are
// skipped with status 0x8005. A walk enters at most nodeLimit children (the
// container's block count: a tree holds no more nodes), so that index
// entries sharing their children cannot make it endless; 0 unbounded.
class ApfsTreeCursor {
 public:
  ApfsTreeCursor(ApfsNodePtr root, ApfsChildReader readChild, uint64_t nodeLimit);

  // The first leaf record of the tree.
  bool First();
  // The first leaf record not below the key.
  bool Seek(const ApfsKeyOrder& order);
  // The last leaf record not above the key.
  bool SeekLast(const ApfsKeyOrder& order);
  bool Next();

  bool Valid() const { return !path_.empty() && path_.back().node->Leaf(); }
  ApfsEntry Current() const { return current_; }
  const ApfsNodePtr& Node() const { return path_.back().node; }
  uint32_t Index() const { return path_.back().index; }
  FsStatus status() const { return status_; }
  bool aborted() const { return status_ == kFsAborted; }

 private:
  struct Level {
    ApfsNodePtr node;
    uint32_t index = 0;
  };
  bool EnterChild(uint32_t index);
  bool SettleLeaf();
  bool Advance();
  void Note(FsStatus s);

  ApfsNodePtr root_;
  ApfsChildReader readChild_;
  std::vector<Level> path_;
  ApfsEntry current_;
  FsStatus status_ = kFsOk;
  uint64_t nodeLimit_ = 0;
  uint64_t entered_ = 0;
};

// Keys of an object map: {object id, transaction id}.
int ApfsOmapKeyOrder(std::span<const uint8_t> key, uint64_t oid, uint64_t xid);
// Keys of a file-system tree: the object id (low 60 bits) then the record
// type (top 4 bits) of the first word.
int ApfsFsKeyOrder(std::span<const uint8_t> key, uint64_t oid, uint32_t type);
constexpr uint64_t kApfsOidMask = (uint64_t(1) << 60) - 1;
constexpr uint32_t kApfsTypeShift = 60;
inline uint64_t ApfsKeyOid(std::span<const uint8_t> key) {
  return key.size() >= 8 ? LoadLe64(key.data()) & kApfsOidMask : 0;
}
inline uint32_t ApfsKeyType(std::span<const uint8_t> key) {
  return key.size() >= 8 ? uint32_t(LoadLe64(key.data()) >> kApfsTypeShift) : 0;
}

// An object map: its root node, with the nodes read for lookups kept.
class ApfsObjectMap {
 public:
  ApfsObjectMap(ApfsDeviceRead read, ApfsGeometry g, ApfsNodePtr root, uint64_t maxXid = UINT64_MAX);

  // The newest mapping of oid whose transaction id is not past maxXid;
  // false (status 0x8005 when none other) when there is none.
  bool Find(uint64_t oid, ApfsOmapMapping& out, FsStatus& status);
  // A node of a virtual tree by its object id.
  ApfsNodePtr ReadVirtualNode(uint64_t oid, const ApfsExpect& expect, uint32_t nodeSize, FsStatus& status);
  ApfsChildReader OmapChildReader();
  ApfsChildReader VirtualChildReader(uint32_t subtype, uint32_t nodeSize);
  const ApfsNodePtr& root() const { return root_; }
  const ApfsGeometry& geometry() const { return g_; }
  uint64_t maxXid() const { return maxXid_; }

 private:
  ApfsNodePtr OmapNode(uint64_t block, FsStatus& status);

  ApfsDeviceRead read_;
  ApfsGeometry g_;
  ApfsNodePtr root_;
  uint64_t maxXid_;
  std::map<uint64_t, ApfsNodePtr> cache_;
  // Virtual nodes read sound: object id, expected type, subtype, node size.
  using VirtualKey = std::tuple<uint64_t, uint32_t, uint32_t, uint32_t>;
  std::map<VirtualKey, ApfsNodePtr> virtualCache_;
  size_t virtualBytes_ = 0;
};

// The root node of an object map whose omap object lies at block; null when
// it cannot be read (status says why).
ApfsNodePtr ApfsReadOmapRoot(const ApfsDeviceRead& read, const ApfsGeometry& g, uint64_t omapBlock,
                             FsStatus& status);

}  // namespace zova
