/*
 * Recovers tree leaves from the nodes a scan found, for the parts an ordinary walk does not reach.
 * BtrfsFoundNodes holds the nodes, index lists sorted over them and a used mark for each: 0 for
 * free, kWalked, or the claiming parent's index plus 1. BtrfsFoundTree works on one tree over
 * these shared marks: BtrfsFoundListInit comes first, then MarkWalked and BtrfsFoundLinkNode for
 * walked nodes, and BtrfsFoundTreeProcess last. BtrfsFoundTreeRoot stands apart and builds a root
 * over given leaves.
 */
#include "fs/btrfs/btrfs_found.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "fs/btrfs/btrfs_found_fields.h"
#include "fs/btrfs/btrfs_params.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

// Subvolume and snapshot trees have ids from 256 up to the last free
// objectid; tree 5 is the default one.
constexpr uint64_t kFirstSubvolTree = 256;
// Wraps to 2^64 - 256, so the reserved ids from 2^64 - 255 up are not taken for file trees.
constexpr uint64_t kLastSubvolTree = uint64_t(-256);

bool IsFsTree(uint64_t id) { return id == kBtrfsFsTreeId || (id >= kFirstSubvolTree && id <= kLastSubvolTree); }

auto KeyTuple(const BtrfsKey& k) { return std::make_tuple(k.objectid, k.type, k.offset); }

// The group of the ids: both must match, else the file-system id alone when
// only one group carries it.
int32_t GroupOfIds(const ScanModule& scan, const BtrfsParams& params) {
  const int64_t count = scan.ItemField(0, kBtrfsFoundGroupCount);
  // The 16-byte ids are compared as two little-endian halves, the form in which the scan's fields
  // give them.
  const int64_t fsLow = int64_t(LoadLe64(params.fsid)), fsHigh = int64_t(LoadLe64(params.fsid + 8));
  const int64_t ctLow = int64_t(LoadLe64(params.chunkTreeUuid));
  const int64_t ctHigh = int64_t(LoadLe64(params.chunkTreeUuid + 8));
  int32_t byFsid = -1, fsidMatches = 0;
  for (int32_t g = 0; g < count && g >= 0; ++g) {
    if (scan.ItemField(g, kBtrfsFoundGroupFsidLow) != fsLow || scan.ItemField(g, kBtrfsFoundGroupFsidHigh) != fsHigh)
      continue;
    if (scan.ItemField(g, kBtrfsFoundGroupChunkTreeIdLow) == ctLow &&
        scan.ItemField(g, kBtrfsFoundGroupChunkTreeIdHigh) == ctHigh)
      return g;
    byFsid = g;
    ++fsidMatches;
  }
  // Two groups with this file-system id and another chunk tree id each are ambiguous, so neither
  // is taken.
  return fsidMatches == 1 ? byFsid : -1;
}

}  // namespace

// Copies the scan's node fields into memory. Without a matching group no node is loaded and the
// volume stays -1.
void BtrfsFoundNodes::Load(const ScanModule& scan, const BtrfsParams& params) {
  std::vector<BtrfsFoundNode> nodes;
  foundVolume_ = GroupOfIds(scan, params);
  const int64_t count = foundVolume_ < 0 ? 0 : scan.ItemField(0, kBtrfsFoundNodeCount);
  for (int32_t i = 0; i < count && i >= 0; ++i) {
    const auto field = [&](BtrfsFoundField f) { return scan.ItemField(i, f); };
    BtrfsFoundNode n;
    n.group = int32_t(field(kBtrfsFoundNodeGroup));
    n.position = field(kBtrfsFoundNodePosition);
    n.logical = uint64_t(field(kBtrfsFoundNodeLogical));
    n.generation = uint64_t(field(kBtrfsFoundNodeGeneration));
    n.owner = uint64_t(field(kBtrfsFoundNodeTree));
    n.level = uint8_t(field(kBtrfsFoundNodeLevel));
    n.sizeShift = uint8_t(field(kBtrfsFoundNodeShift));
    n.firstKey = {uint64_t(field(kBtrfsFoundNodeKeyObjectId)), uint8_t(field(kBtrfsFoundNodeKeyType)),
                  uint64_t(field(kBtrfsFoundNodeKeyOffset))};
    nodes.push_back(n);
  }
  // Assign sets the volume to 0, so the group found above is saved and put back.
  const int32_t volume = foundVolume_;
  Assign(std::move(nodes));
  foundVolume_ = volume;
}

// Replaces the nodes and clears all used marks. The index lists hold positions in nodes_, so they
// are rebuilt here together with it.
void BtrfsFoundNodes::Assign(std::vector<BtrfsFoundNode> nodes) {
  nodes_ = std::move(nodes);
  foundVolume_ = 0;
  used_.assign(nodes_.size(), 0);
  byPosition_.resize(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) byPosition_[i] = int32_t(i);
  std::stable_sort(byPosition_.begin(), byPosition_.end(),
                   [&](int32_t a, int32_t b) { return nodes_[size_t(a)].position < nodes_[size_t(b)].position; });
  // Starts as a copy only to get the indexes; the sort below orders it by owner, then by index.
  byOwner_ = byPosition_;
  std::sort(byOwner_.begin(), byOwner_.end(), [&](int32_t a, int32_t b) {
    return std::make_pair(nodes_[size_t(a)].owner, a) < std::make_pair(nodes_[size_t(b)].owner, b);
  });
}

// Finds a node by its place on the device and confirms it by logical address, owner, level and
// volume. Returns its index, or -1.
int32_t BtrfsFoundNodes::BtrfsFoundFind(uint8_t level, int64_t position, uint64_t logical, uint64_t owner) const {
  auto it = std::lower_bound(byPosition_.begin(), byPosition_.end(), position,
                             [&](int32_t n, int64_t p) { return nodes_[size_t(n)].position < p; });
  // Several entries may share one position, so each of them is tried.
  for (; it != byPosition_.end() && nodes_[size_t(*it)].position == position; ++it) {
    const BtrfsFoundNode& n = nodes_[size_t(*it)];
    if (n.logical == logical && n.owner == owner && n.level == level && BtrfsFoundInVolume(*it)) return *it;
  }
  return -1;
}

std::vector<uint64_t> BtrfsFoundNodes::FsTreeIds() const {
  std::vector<uint64_t> ids;
  for (int32_t n = 0; n < Count(); ++n)
    if (BtrfsFoundInVolume(n) && IsFsTree(nodes_[size_t(n)].owner)) ids.push_back(nodes_[size_t(n)].owner);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The span points into byOwner_ and ends its life with the next Load or Assign. An unknown owner
// gives an empty one.
std::span<const int32_t> BtrfsFoundNodes::OfOwner(uint64_t owner) const {
  const auto less = [this](int32_t n, uint64_t o) { return nodes_[size_t(n)].owner < o; };
  const auto first = std::lower_bound(byOwner_.begin(), byOwner_.end(), owner, less);
  auto last = first;
  while (last != byOwner_.end() && nodes_[size_t(*last)].owner == owner) ++last;
  return {first, last};
}

// Overwrites any claim a parent had on the node. The -1 for a block the scan did not find can go
// straight to BtrfsFoundLinkNode, which ignores it.
int32_t BtrfsFoundNodes::MarkWalked(const BtrfsNode& node) {
  const int32_t n = BtrfsFoundFind(node.level, node.devicePosition, node.bytenr, node.owner);
  if (n >= 0) used_[size_t(n)] = kWalked;
  return n;
}

BtrfsFoundTree::BtrfsFoundTree(BtrfsFoundNodes& nodes, uint64_t tree) : nodes_(nodes), tree_(tree) {}

// Collects this tree's nodes and returns the number of leaves. The used marks are left as they
// are, since they belong to the nodes and not to the tree.
int32_t BtrfsFoundTree::BtrfsFoundListInit() {
  order_.clear();
  lists_.clear();
  listOf_.clear();
  walkLists_ = 0;
  int32_t leaves = 0;
  for (const int32_t n : nodes_.OfOwner(tree_)) {
    if (!nodes_.BtrfsFoundInVolume(n)) continue;
    order_.push_back(n);
    if (nodes_.At(n).level == 0) ++leaves;
  }
  // The order starts with the fields a key pointer names, so all copies of one child lie side by
  // side; position and index only break ties.
  std::sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
    const BtrfsFoundNode &x = nodes_.At(a), &y = nodes_.At(b);
    return std::make_tuple(x.logical, x.generation, x.level, KeyTuple(x.firstKey), x.position, a) <
           std::make_tuple(y.logical, y.generation, y.level, KeyTuple(y.firstKey), y.position, b);
  });
  // Internal nodes alone lead to no data, so the later steps get nothing to do.
  if (leaves == 0) order_.clear();
  return leaves;
}

// Position and index are left out of the key, so the result is the first of several equal copies,
// or the size of order_ when all nodes sort lower.
int32_t BtrfsFoundTree::LowerBound(uint64_t logical, uint64_t generation, uint8_t level, const BtrfsKey& key) const {
  const auto wanted = std::make_tuple(logical, generation, level, KeyTuple(key));
  const auto it = std::lower_bound(order_.begin(), order_.end(), wanted, [&](int32_t n, const auto& w) {
    const BtrfsFoundNode& x = nodes_.At(n);
    return std::make_tuple(x.logical, x.generation, x.level, KeyTuple(x.firstKey)) < w;
  });
  return int32_t(it - order_.begin());
}

bool BtrfsFoundTree::Linked(int32_t n) const { return listOf_.contains(n); }

// Records the children of a node the walk reached. All such calls must come before
// BtrfsFoundTreeProcess, which takes the first walkLists_ lists for the walk's own.
void BtrfsFoundTree::BtrfsFoundLinkNode(int32_t n, const BtrfsNode& node) {
  if (n < 0 || node.IsLeaf() || Linked(n)) return;
  ReadChildren(n, node);
  ++walkLists_;
}

// MatchChild appends to lists_.back(), so the new list must be in place before the first pointer
// is matched.
void BtrfsFoundTree::ReadChildren(int32_t parent, const BtrfsNode& node) {
  listOf_[parent] = int32_t(lists_.size());
  lists_.push_back({parent, {}});
  // Callers pass internal nodes only; level 0 would wrap to 255 here.
  const uint8_t level = uint8_t(node.level - 1);
  BtrfsItem item;
  for (uint32_t i = 0; i < node.ItemLimit(); ++i)
    if (BtrfsNodeItem(node, i, item)) MatchChild(parent, BtrfsKeyPtrRead(item.data), level);
}

// Adds every found copy of the child to the parent's list and claims it where this parent has the
// better right. Address, generation, level and first key must all agree, so a block reused since
// then does not match.
void BtrfsFoundTree::MatchChild(int32_t parent, const BtrfsKeyPtr& pointer, uint8_t level) {
  for (int32_t at = LowerBound(pointer.blockptr, pointer.generation, level, pointer.key); at < int32_t(order_.size());
       ++at) {
    const int32_t c = order_[size_t(at)];
    const BtrfsFoundNode& n = nodes_.At(c);
    if (n.logical != pointer.blockptr || n.generation != pointer.generation || n.level != level ||
        !(n.firstKey == pointer.key))
      break;
    if (!LinkCheck(parent, c)) continue;
    lists_.back().children.push_back(c);
    const int32_t present = nodes_.Used(c) - 1;
    const uint64_t mine = nodes_.At(parent).generation;
    // The newer parent wins, and between equal generations the lower index. If node 4 of
    // generation 90 holds the child, node 2 of generation 90 takes it over, node 7 needs
    // generation 91.
    if (present < 0 || mine > nodes_.At(present).generation ||
        (mine == nodes_.At(present).generation && parent < present))
      nodes_.SetUsed(c, parent + 1);
  }
}

// A node the walk reached is never taken; one claimed by a parent of a
// newer generation stays with it.
bool BtrfsFoundTree::LinkCheck(int32_t parent, int32_t candidate) const {
  // Tested first, because kWalked is a mark and not a parent's index plus 1.
  const int32_t used = nodes_.Used(candidate);
  if (used == BtrfsFoundNodes::kWalked) return false;
  if (used == 0) return true;
  // Equal generations pass, so a child can stand in two lists; its used mark tells which parent
  // has it.
  return nodes_.At(parent).generation >= nodes_.At(used - 1).generation;
}

// Compares what a pointer can name, not the position: two equal nodes at different places are
// copies of one leaf.
bool BtrfsFoundTree::SameLeaf(int32_t a, int32_t b) const {
  const BtrfsFoundNode &x = nodes_.At(a), &y = nodes_.At(b);
  return x.logical == y.logical && x.generation == y.generation && x.level == y.level && x.firstKey == y.firstKey;
}

// Children are one level below their parent, so the chain's depth is the
// parent's level.
void BtrfsFoundTree::Chain(int32_t parent, std::vector<int32_t>& leaves, std::unordered_set<int32_t>& chained) const {
  const auto list = listOf_.find(parent);
  if (list == listOf_.end()) return;
  for (const int32_t c : lists_[size_t(list->second)].children) {
    // A list may still hold children that another parent claimed later. The set also keeps a node
    // from being taken twice.
    if (nodes_.Used(c) != parent + 1 || !chained.insert(c).second) continue;
    if (nodes_.At(c).level == 0)
      leaves.push_back(c);
    else
      Chain(c, leaves, chained);
  }
}

// Pass 1 works the primaries, pass 2 the second copies.
bool BtrfsFoundTree::WorkLeaves(const std::vector<int32_t>& leaves, const BtrfsFoundWorkFn& work) const {
  // For leaves A, A', B, where A' is a copy of A, work sees A, B and then A'.
  std::vector<BtrfsFoundLeaf> primaries, copies;
  int32_t primary = -1;
  for (const int32_t n : leaves) {
    // Needs copies next to each other, which both callers provide: child lists follow order_, and
    // orphans are sorted by the same fields. A third copy is still compared with the first.
    if (primary >= 0 && SameLeaf(primary, n)) {
      copies.push_back({n, true});
      continue;
    }
    primary = n;
    primaries.push_back({n, false});
  }
  for (const auto* pass : {&primaries, &copies})
    for (const BtrfsFoundLeaf& leaf : *pass)
      if (!work(leaf)) return false;
  return true;
}

// Hands on the leaves under unreached parents, then those without a parent. False when a read is
// aborted or work returns false.
bool BtrfsFoundTree::BtrfsFoundTreeProcess(const BtrfsFoundReadFn& read, const BtrfsFoundWorkFn& work) {
  // The children of every found internal node not yet linked.
  for (const int32_t n : order_) {
    if (nodes_.At(n).level == 0 || nodes_.Used(n) == BtrfsFoundNodes::kWalked || Linked(n)) continue;
    FsStatus status = kFsOk;
    const BtrfsNodeRef node = read(n, status);
    if (status == kFsAborted) return false;
    // A node that cannot be read gets no list; leaves that no other parent claims then come out as
    // orphans.
    if (node && !node->IsLeaf()) ReadChildren(n, *node);
  }
  // The unreached parents, the highest and newest first.
  std::vector<int32_t> tops;
  // Lists below walkLists_ belong to the walk. A parent that is itself claimed is no top.
  for (size_t i = size_t(walkLists_); i < lists_.size(); ++i)
    if (nodes_.Used(lists_[i].parent) == 0) tops.push_back(lists_[i].parent);
  std::sort(tops.begin(), tops.end(), [&](int32_t a, int32_t b) {
    const BtrfsFoundNode &x = nodes_.At(a), &y = nodes_.At(b);
    // Negated level and inverted generation turn an ascending sort around: level 2 comes before
    // level 1, and generation 9 before 8.
    return std::make_tuple(-int(x.level), ~x.generation, a) < std::make_tuple(-int(y.level), ~y.generation, b);
  });
  // Shared by all tops, so no leaf is handed on from two chains.
  std::unordered_set<int32_t> chained;
  for (const int32_t top : tops) {
    std::vector<int32_t> leaves;
    Chain(top, leaves, chained);
    if (!WorkLeaves(leaves, work)) return false;
  }
  // The orphan leaves, in key order.
  std::vector<int32_t> orphans;
  for (const int32_t n : order_)
    if (nodes_.At(n).level == 0 && nodes_.Used(n) == 0 && !chained.contains(n)) orphans.push_back(n);
  // Key first, so items come in tree order; address and generation next, so copies stay adjacent
  // for WorkLeaves.
  std::sort(orphans.begin(), orphans.end(), [&](int32_t a, int32_t b) {
    const BtrfsFoundNode &x = nodes_.At(a), &y = nodes_.At(b);
    return std::make_tuple(KeyTuple(x.firstKey), x.logical, x.generation, a) <
           std::make_tuple(KeyTuple(y.firstKey), y.logical, y.generation, b);
  });
  return WorkLeaves(orphans, work);
}

// Builds a level 1 node in memory with one key pointer for each leaf, so that code made for real
// trees can read loose leaves. Null when no usable leaf is left.
BtrfsNodeRef BtrfsFoundTreeRoot(uint64_t tree, std::vector<BtrfsNodeRef> leaves) {
  // An empty leaf has no first key to put into a pointer.
  std::erase_if(leaves, [](const BtrfsNodeRef& n) { return !n || !n->IsLeaf() || n->ItemLimit() == 0; });
  const auto firstKey = [](const BtrfsNode& n) {
    BtrfsItem item;
    BtrfsNodeItem(n, 0, item);
    return KeyTuple(item.key);
  };
  // Among leaves with the same first key the newest comes first, and that is the one std::unique
  // keeps.
  std::sort(leaves.begin(), leaves.end(), [&](const BtrfsNodeRef& a, const BtrfsNodeRef& b) {
    return std::make_tuple(firstKey(*a), ~a->generation) < std::make_tuple(firstKey(*b), ~b->generation);
  });
  leaves.erase(std::unique(leaves.begin(), leaves.end(),
                           [&](const BtrfsNodeRef& a, const BtrfsNodeRef& b) { return firstKey(*a) == firstKey(*b); }),
               leaves.end());
  if (leaves.empty()) return nullptr;
  auto root = std::make_shared<BtrfsNode>();
  root->owner = tree;
  root->level = 1;
  // Fields and raw bytes must tell the same, as readers may use either; the header is therefore
  // written twice, here and into raw.
  root->itemCount = uint32_t(leaves.size());
  root->raw.assign(btrfs_node::kHeaderBytes + leaves.size() * btrfs_node::kKeyPtrBytes, 0);
  uint8_t* p = root->raw.data();
  StoreLe64(p + btrfs_node::kOwner, tree);
  StoreLe32(p + btrfs_node::kItemCount, root->itemCount);
  p[btrfs_node::kLevel] = root->level;
  p += btrfs_node::kHeaderBytes;
  for (const BtrfsNodeRef& leaf : leaves) {
    BtrfsItem item;
    BtrfsNodeItem(*leaf, 0, item);
    BtrfsKeyWrite(p, item.key);
    // Pointers carry the leaf's own address and generation, the values a reader can check the
    // block against.
    StoreLe64(p + btrfs_node::kKeyPtrBlock, leaf->bytenr);
    StoreLe64(p + btrfs_node::kKeyPtrGeneration, leaf->generation);
    root->generation = std::max(root->generation, leaf->generation);
    p += btrfs_node::kKeyPtrBytes;
  }
  // Written last because the newest generation is known only after all leaves were seen.
  StoreLe64(root->raw.data() + btrfs_node::kGeneration, root->generation);
  root->validBytes = uint32_t(root->raw.size());
  root->ordered = true;
  return root;
}

}  // namespace zova
