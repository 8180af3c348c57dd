#include "fs/apfs/apfs_btree.h"

#include <algorithm>
#include <new>

namespace zova {
namespace {

constexpr size_t kOmapValueFlags = 0;
constexpr size_t kOmapValueSize = 4;
constexpr size_t kOmapValueBlock = 8;
constexpr uint64_t kOmapBlockHighLimit = 0xFFFFF;
constexpr size_t kOmapCacheNodes = 256;
// Bytes of virtual nodes kept: the index levels of a large tree and the
// leaves in use.
constexpr size_t kVirtualCacheBytes = 8 << 20;
constexpr size_t kOmapKeyXid = 8;

void Keep(FsStatus& status, FsStatus s) {
  if (s != kFsOk && (status == kFsOk || s == kFsAborted)) status = s;
}

int Compare(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// The child's first key must be the parent entry's.
bool FirstKeyMatches(const ApfsNode& child, std::span<const uint8_t> parentKey) {
  if (child.count == 0) return false;
  if (child.Omap())
    return parentKey.size() >= kApfsOmapKeyBytes && child.firstOid == LoadLe64(parentKey.data()) &&
           child.firstXid == LoadLe64(parentKey.data() + kOmapKeyXid);
  return parentKey.size() >= 8 && child.firstOid == LoadLe64(parentKey.data());
}

}  // namespace

std::optional<ApfsEntry> ApfsNode::Entry(uint32_t index) const {
  if (index >= count) return std::nullopt;
  const bool fixed = flags & kApfsNodeFixed;
  const size_t tocEntry = tocStart + size_t(index) * (fixed ? 4 : 8);
  if (tocEntry + (fixed ? 4 : 8) > keyStart) return std::nullopt;
  const uint8_t* t = bytes.data() + tocEntry;
  uint32_t keyOffset = 0, keyLength = 0, valueOffset = 0, valueLength = 0;
  if (fixed) {
    keyOffset = LoadLe16(t);
    valueOffset = LoadLe16(t + 2);
    keyLength = kApfsOmapKeyBytes;
    valueLength = Leaf() ? kApfsOmapValueBytes : kApfsChildValueBytes;
  } else {
    keyOffset = LoadLe16(t);
    keyLength = LoadLe16(t + 2);
    valueOffset = LoadLe16(t + 4);
    valueLength = LoadLe16(t + 6);
  }
  const uint32_t leastKey = Omap() ? kApfsOmapKeyBytes : 8;
  if (keyLength < leastKey || size_t(keyStart) + keyOffset + keyLength > valueEnd) return std::nullopt;
  if (valueOffset > valueEnd - keyStart || valueLength > valueOffset) return std::nullopt;
  if (!Leaf() && valueLength < kApfsChildValueBytes) return std::nullopt;
  if (Omap() && Leaf() && valueLength < kApfsOmapValueBytes) return std::nullopt;
  ApfsEntry e;
  e.key = std::span(bytes.data() + keyStart + keyOffset, keyLength);
  e.value = std::span(bytes.data() + valueEnd - valueOffset, valueLength);
  return e;
}

bool ApfsNodeParse(ApfsNode& n) {
  const size_t size = n.bytes.size();
  if (size < kApfsNodeHeaderBytes + kApfsTreeInfoBytes) {
    Keep(n.status, kApfsBadStructure);
    return false;
  }
  const uint8_t* b = n.bytes.data();
  n.header = ApfsParseObjectHeader(b);
  n.flags = LoadLe16(b + kApfsNodeFlags);
  n.level = LoadLe16(b + kApfsNodeLevel);
  n.count = LoadLe32(b + kApfsNodeCount);
  const uint32_t tocLength = LoadLe16(b + kApfsNodeTocLength);
  n.tocStart = LoadLe16(b + kApfsNodeTocOffset) + kApfsNodeHeaderBytes;
  n.keyStart = n.tocStart + tocLength;
  n.valueEnd = uint32_t(size) - (n.Root() ? kApfsTreeInfoBytes : 0);
  const uint32_t perEntry = (n.flags & kApfsNodeFixed) ? 4 : 8;
  if (tocLength / perEntry < n.count || n.keyStart >= n.valueEnd || n.level > kApfsMaxTreeLevel ||
      (n.Leaf() != (n.level == 0))) {
    Keep(n.status, kApfsBadStructure);
    return false;
  }
  n.firstOid = n.firstXid = 0;
  if (n.count == 0) return true;
  const std::optional<ApfsEntry> e = n.Entry(0);
  if (!e) return true;
  if (n.Omap()) {
    n.firstOid = LoadLe64(e->key.data());
    n.firstXid = LoadLe64(e->key.data() + kOmapKeyXid);
  } else if (n.header.subtype == kApfsSubtypeFsTree) {
    n.firstOid = LoadLe64(e->key.data());
  }
  return true;
}

ApfsNodePtr ApfsReadNodeAt(const ApfsDeviceRead& read, const ApfsGeometry& g, int64_t position, uint64_t block,
                           uint32_t size, const ApfsExpect& expect, FsStatus& status) {
  status = kFsOk;
  if (size == 0) size = g.blockSize;
  if (!ApfsBlockSizeValid(size)) {
    status = kApfsBadStructure;
    return nullptr;
  }
  auto node = std::make_shared<ApfsNode>();
  node->bytes.assign(size, 0);
  node->block = block;
  FsStatus s = kFsOk;
  if (!ApfsReadObject(read, g, expect, position, block, node->bytes, s)) {
    status = s == kFsOk ? kApfsBadStructure : s;
    return nullptr;
  }
  node->status = s;
  node->position = position >= 0 ? position : ApfsBlockPosition(g, block);
  const uint32_t type = ApfsParseObjectHeader(node->bytes.data()).type & kApfsTypeMask;
  if ((type != kApfsTypeBtreeRoot && type != kApfsTypeBtreeNode) || !ApfsNodeParse(*node)) {
    status = kApfsBadStructure;
    return nullptr;
  }
  status = node->status;
  return node;
}

ApfsOmapMapping ApfsOmapValueAddress(std::span<const uint8_t> value) {
  ApfsOmapMapping m;
  if (value.size() < kApfsOmapValueBytes) return m;
  m.flags = LoadLe32(value.data() + kOmapValueFlags);
  const uint32_t size = LoadLe32(value.data() + kOmapValueSize);
  m.size = ApfsBlockSizeValid(size) ? size : 0;
  const uint64_t block = LoadLe64(value.data() + kOmapValueBlock);
  m.block = (block >> 32) > kOmapBlockHighLimit ? 0 : block;
  return m;
}

int ApfsOmapKeyOrder(std::span<const uint8_t> key, uint64_t oid, uint64_t xid) {
  if (key.size() < kApfsOmapKeyBytes) return -1;
  const int c = Compare(LoadLe64(key.data()), oid);
  return c != 0 ? c : Compare(LoadLe64(key.data() + kOmapKeyXid), xid);
}

int ApfsFsKeyOrder(std::span<const uint8_t> key, uint64_t oid, uint32_t type) {
  if (key.size() < 8) return -1;
  const int c = Compare(ApfsKeyOid(key), oid & kApfsOidMask);
  return c != 0 ? c : Compare(ApfsKeyType(key), type);
}

ApfsTreeCursor::ApfsTreeCursor(ApfsNodePtr root, ApfsChildReader readChild, uint64_t nodeLimit)
    : root_(std::move(root)), readChild_(std::move(readChild)), nodeLimit_(nodeLimit) {}

void ApfsTreeCursor::Note(FsStatus s) { Keep(status_, s); }

bool ApfsTreeCursor::EnterChild(uint32_t index) {
  const ApfsNode& parent = *path_.back().node;
  const std::optional<ApfsEntry> e = parent.Entry(index);
  if (!e) {
    Note(kApfsBadStructure);
    return false;
  }
  const uint64_t child = LoadLe64(e->value.data());
  if (child == 0) return false;
  if (nodeLimit_ != 0 && ++entered_ > nodeLimit_) {
    Note(kApfsBadStructure);
    return false;
  }
  FsStatus s = kFsOk;
  ApfsNodePtr node = readChild_ ? readChild_(child, s) : nullptr;
  Note(s);
  if (!node) return false;
  // A child at the wrong level or with another first key (a loop or a
  // stray pointer) is not entered.
  if (node->level + 1 != parent.level || !FirstKeyMatches(*node, e->key)) {
    Note(kApfsBadStructure);
    return false;
  }
  path_.push_back(Level{std::move(node), 0});
  return true;
}

// From the current position down to a leaf entry, moving right past
// entries that cannot be used.
bool ApfsTreeCursor::SettleLeaf() {
  while (!path_.empty()) {
    if (aborted()) return false;
    Level& top = path_.back();
    if (top.index >= top.node->count) {
      path_.pop_back();
      if (path_.empty()) return false;
      ++path_.back().index;
      continue;
    }
    if (top.node->Leaf()) {
      const std::optional<ApfsEntry> e = top.node->Entry(top.index);
      if (e) {
        current_ = *e;
        return true;
      }
      Note(kApfsBadStructure);
      ++top.index;
      continue;
    }
    if (!EnterChild(top.index)) ++path_.back().index;
  }
  return false;
}

bool ApfsTreeCursor::First() {
  path_.clear();
  status_ = kFsOk;
  entered_ = 0;
  if (!root_ || root_->count == 0) {
    Note(kApfsBadStructure);
    return false;
  }
  path_.push_back(Level{root_, 0});
  return SettleLeaf();
}

bool ApfsTreeCursor::Advance() {
  if (path_.empty()) return false;
  ++path_.back().index;
  return SettleLeaf();
}

bool ApfsTreeCursor::Next() { return Advance(); }

// Index entries: the last one below the key (the first when none is), so
// that equal records in an earlier child are not passed over.
bool ApfsTreeCursor::Seek(const ApfsKeyOrder& order) {
  path_.clear();
  status_ = kFsOk;
  entered_ = 0;
  if (!root_ || root_->count == 0) {
    Note(kApfsBadStructure);
    return false;
  }
  path_.push_back(Level{root_, 0});
  while (!path_.back().node->Leaf()) {
    Level& top = path_.back();
    uint32_t pick = 0;
    for (uint32_t i = 0; i < top.node->count; ++i) {
      const std::optional<ApfsEntry> e = top.node->Entry(i);
      if (!e) continue;
      if (order(e->key) >= 0) break;
      pick = i;
    }
    top.index = pick;
    if (!EnterChild(pick)) {
      if (aborted()) return false;
      // The rest of the walk goes on from the next child.
      ++path_.back().index;
      break;
    }
  }
  if (!SettleLeaf()) return false;
  while (order(current_.key) < 0)
    if (!Advance()) return false;
  return true;
}

bool ApfsTreeCursor::SeekLast(const ApfsKeyOrder& order) {
  path_.clear();
  status_ = kFsOk;
  entered_ = 0;
  if (!root_ || root_->count == 0) {
    Note(kApfsBadStructure);
    return false;
  }
  path_.push_back(Level{root_, 0});
  for (;;) {
    Level& top = path_.back();
    std::optional<uint32_t> pick;
    for (uint32_t i = 0; i < top.node->count; ++i) {
      const std::optional<ApfsEntry> e = top.node->Entry(i);
      if (!e) continue;
      if (order(e->key) > 0) break;
      pick = i;
    }
    if (!pick) return false;
    top.index = *pick;
    if (top.node->Leaf()) {
      current_ = *top.node->Entry(*pick);
      return true;
    }
    if (!EnterChild(*pick)) return false;
  }
}

ApfsObjectMap::ApfsObjectMap(ApfsDeviceRead read, ApfsGeometry g, ApfsNodePtr root, uint64_t maxXid)
    : read_(std::move(read)), g_(g), root_(std::move(root)), maxXid_(maxXid == 0 ? UINT64_MAX : maxXid) {}

ApfsNodePtr ApfsObjectMap::OmapNode(uint64_t block, FsStatus& status) {
  status = kFsOk;
  if (const auto it = cache_.find(block); it != cache_.end()) return it->second;
  const ApfsExpect expect{kApfsStoragePhysical | kApfsTypeBtreeNode, kApfsSubtypeOmap, 0, block};
  ApfsNodePtr node = ApfsReadNodeAt(read_, g_, -1, block, g_.blockSize, expect, status);
  if (node) {
    if (cache_.size() >= kOmapCacheNodes) cache_.clear();
    cache_.emplace(block, node);
  }
  return node;
}

ApfsChildReader ApfsObjectMap::OmapChildReader() {
  return [this](uint64_t child, FsStatus& status) { return OmapNode(child, status); };
}

bool ApfsObjectMap::Find(uint64_t oid, ApfsOmapMapping& out, FsStatus& status) {
  out = ApfsOmapMapping{};
  ApfsTreeCursor cursor(root_, OmapChildReader(), g_.blockLimit);
  const uint64_t limit = maxXid_;
  const bool found = cursor.SeekLast([&](std::span<const uint8_t> key) { return ApfsOmapKeyOrder(key, oid, limit); });
  status = cursor.status();
  if (found && LoadLe64(cursor.Current().key.data()) == oid) {
    out = ApfsOmapValueAddress(cursor.Current().value);
    out.xid = LoadLe64(cursor.Current().key.data() + kOmapKeyXid);
    if (out.block != 0) return true;
  }
  if (status == kFsOk) status = kApfsBadStructure;
  return false;
}

ApfsNodePtr ApfsObjectMap::ReadVirtualNode(uint64_t oid, const ApfsExpect& expect, uint32_t nodeSize,
                                           FsStatus& status) {
  // The mapping of an id never changes for one object map: a node read
  // sound is kept (a listing seeks the same index nodes for every file).
  const VirtualKey key{oid, expect.type, expect.subtype, nodeSize};
  if (const auto it = virtualCache_.find(key); it != virtualCache_.end()) {
    status = kFsOk;
    return it->second;
  }
  ApfsOmapMapping m;
  if (!Find(oid, m, status)) return nullptr;
  FsStatus s = kFsOk;
  if (m.size != 0 && nodeSize != 0 && m.size != nodeSize) s = kApfsBadStructure;
  ApfsExpect e = expect;
  e.oid = oid;
  e.xid = m.xid;
  FsStatus r = kFsOk;
  ApfsNodePtr node = ApfsReadNodeAt(read_, g_, -1, m.block, m.size ? m.size : nodeSize, e, r);
  status = r != kFsOk ? r : s;
  if (node && status == kFsOk) {
    if (virtualBytes_ + node->bytes.size() > kVirtualCacheBytes) {
      virtualCache_.clear();
      virtualBytes_ = 0;
    }
    virtualCache_.emplace(key, node);
    virtualBytes_ += node->bytes.size();
  }
  return node;
}

ApfsChildReader ApfsObjectMap::VirtualChildReader(uint32_t subtype, uint32_t nodeSize) {
  return [this, subtype, nodeSize](uint64_t child, FsStatus& status) {
    return ReadVirtualNode(child, ApfsExpect{kApfsTypeBtreeNode, subtype, 0, 0}, nodeSize, status);
  };
}

ApfsNodePtr ApfsReadOmapRoot(const ApfsDeviceRead& read, const ApfsGeometry& g, uint64_t omapBlock,
                             FsStatus& status) {
  status = kFsOk;
  if (omapBlock == 0) {
    status = kApfsBadStructure;
    return nullptr;
  }
  std::vector<uint8_t> object(g.blockSize, 0);
  FsStatus s = kFsOk;
  if (!ApfsReadObject(read, g, ApfsExpect{kApfsStoragePhysical | kApfsTypeOmap, 0, 0, omapBlock}, -1, omapBlock,
                      object, s)) {
    status = s == kFsOk ? kApfsBadStructure : s;
    return nullptr;
  }
  const uint64_t tree = LoadLe64(object.data() + kOmapTreeOid);
  if (tree == 0) {
    status = kApfsBadStructure;
    return nullptr;
  }
  ApfsNodePtr root = ApfsReadNodeAt(read, g, -1, tree, g.blockSize,
                                    ApfsExpect{kApfsStoragePhysical | kApfsTypeBtreeRoot, kApfsSubtypeOmap, 0, tree},
                                    status);
  if (root && s != kFsOk && status == kFsOk) status = s;
  return root;
}

}  // namespace zova
