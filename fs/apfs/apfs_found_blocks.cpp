/*
 * Turns the scanner's node list into an array sorted by position and groups its file-system leaves
 * by the object maps that name them. Blocks are identified by their index in that array, so it
 * must outlive a grouping and stay unchanged. The constructor orders the volume's object-map
 * nodes, Claim records which of them holds each block, and Batches follows those links upward to
 * gather leaves. Until Claim has run, Batches finds every leaf unclaimed.
 */
#include "fs/apfs/apfs_found_blocks.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "fs/apfs/apfs_found_fields.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

// More nodes than the scanner keeps.
constexpr int32_t kMaxFoundBlocks = 1 << 24;

}  // namespace

std::vector<ApfsFoundBlock> ApfsLoadFoundBlocks(const ScanModule* scan) {
  std::vector<ApfsFoundBlock> blocks;
  if (!scan) return blocks;
  const int64_t count = std::min<int64_t>(scan->ItemField(0, kApfsFoundNodeCount), kMaxFoundBlocks);
  if (count <= 0) return blocks;
  blocks.reserve(size_t(count));
  for (int32_t i = 0; i < int32_t(count); ++i) {
    const auto field = [&](ApfsFoundField f) { return scan->ItemField(i, f); };
    ApfsFoundBlock b;
    b.position = field(kApfsFoundNodePosition);
    b.oid = uint64_t(field(kApfsFoundNodeOid));
    b.xid = uint64_t(field(kApfsFoundNodeXid));
    b.firstKey = uint64_t(field(kApfsFoundNodeFirstKey));
    b.firstKeySecond = uint64_t(field(kApfsFoundNodeFirstKeySecond));
    b.level = uint16_t(field(kApfsFoundNodeLevel));
    b.typeWord = uint16_t(field(kApfsFoundNodeTypeWord));
    b.subtype = uint8_t(field(kApfsFoundNodeSubtype));
    b.blockShift = uint8_t(field(kApfsFoundNodeBlockShift));
    b.marked = field(kApfsFoundNodeMarked) != 0;
    if (b.position >= 0) blocks.push_back(b);
  }
  // The stable sort keeps blocks of equal position in the scanner's order, so the one that unique
  // leaves is the first listed. ApfsFindFoundBlock relies on the sorted result.
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const ApfsFoundBlock& a, const ApfsFoundBlock& b) { return a.position < b.position; });
  // One block a position: a loaded log may list one twice.
  blocks.erase(std::unique(blocks.begin(), blocks.end(),
                           [](const ApfsFoundBlock& a, const ApfsFoundBlock& b) { return a.position == b.position; }),
               blocks.end());
  return blocks;
}

int32_t ApfsFindFoundBlock(std::span<const ApfsFoundBlock> blocks, int64_t position) {
  const auto it = std::lower_bound(blocks.begin(), blocks.end(), position,
                                   [](const ApfsFoundBlock& b, int64_t p) { return b.position < p; });
  return it != blocks.end() && it->position == position ? int32_t(it - blocks.begin()) : -1;
}

bool ApfsBlockInVolume(const ApfsGeometry& g, const ApfsFoundBlock& b) {
  // Keeps the distance below positive and its remainder from dividing by zero.
  if (b.position <= g.start || g.blockSize == 0) return false;
  // With 4096-byte volume blocks, a shift of 14 means 16384 bytes and rules the node out.
  if (b.blockShift != 0 && b.Size(g.blockSize) != g.blockSize) return false;
  const uint64_t distance = uint64_t(b.position - g.start);
  if (b.Storage() == kApfsFoundPhysical) return ApfsBlockPosition(g, b.oid) == b.position;
  return distance % g.blockSize == 0;
}

ApfsFoundGrouping::ApfsFoundGrouping(std::span<const ApfsFoundBlock> blocks, const ApfsGeometry& g)
    : blocks_(blocks.subspan(0, std::min<size_t>(blocks.size(), kMaxFoundBlocks))), g_(g),
      links_(blocks_.size(), 0) {
  for (int32_t n = 0; n < int32_t(blocks_.size()); ++n) {
    const ApfsFoundBlock& b = blocks_[size_t(n)];
    if (b.OmapNode() && ApfsBlockInVolume(g_, b)) omapIndex_.push_back(n);
  }
  // Complementing xid puts the newest first. The order also settles claims of equal transaction
  // ids, where the first claimant wins.
  std::sort(omapIndex_.begin(), omapIndex_.end(), [this](int32_t x, int32_t y) {
    const ApfsFoundBlock& a = blocks_[size_t(x)];
    const ApfsFoundBlock& b = blocks_[size_t(y)];
    return std::make_tuple(!a.Root(), -int32_t(a.level), ~a.xid, a.oid, a.position) <
           std::make_tuple(!b.Root(), -int32_t(b.level), ~b.xid, b.oid, b.position);
  });
}

void ApfsFoundGrouping::ClaimBlock(int32_t block, int32_t claimant) {
  int32_t& link = links_[size_t(block)];
  // Of claims from transactions 3 and 5, the 5 wins in either order; of 4 and 4, the one made
  // first stays.
  if (link > 0 && blocks_[size_t(claimant)].xid <= blocks_[size_t(link - 1)].xid) return;
  link = claimant + 1;
}

bool ApfsFoundGrouping::ChildFits(const ApfsFoundBlock& parent, const ApfsOmapRecord& r, int32_t child) const {
  const ApfsFoundBlock& c = blocks_[size_t(child)];
  // An object-map node is physical, so its id must equal the block number in the parent's record.
  // The key test rejects a node at that block that starts elsewhere than the parent says.
  return c.OmapNode() && !c.Root() && c.oid == r.block && parent.level > 0 && c.level == parent.level - 1 &&
         c.firstKey == r.oid && c.firstKeySecond == r.xid;
}

bool ApfsFoundGrouping::Claim(const ApfsOmapRecordReader& records) {
  std::vector<ApfsOmapRecord> list;
  for (const int32_t u : omapIndex_) {
    list.clear();
    // Links already set stay when the reader stops, so the claims are then partial; BuildOmapIndex
    // discards such a grouping.
    if (!records(u, list)) return false;
    for (const ApfsOmapRecord& r : list) {
      const int32_t t = Target(u, r);
      if (t >= 0) ClaimBlock(t, u);
    }
  }
  return true;
}

int32_t ApfsFoundGrouping::Target(int32_t u, const ApfsOmapRecord& r) const {
  if (u < 0 || size_t(u) >= blocks_.size()) return -1;
  const int32_t t = ApfsFindFoundBlock(blocks_, ApfsBlockPosition(g_, r.block));
  if (t < 0 || t == u) return -1;
  const ApfsFoundBlock& parent = blocks_[size_t(u)];
  const ApfsFoundBlock& target = blocks_[size_t(t)];
  // A leaf record must match the target's id and transaction, except that a record transaction of
  // 0 accepts any.
  const bool fits = parent.Leaf() ? target.FsNode() && target.oid == r.oid && (r.xid == 0 || target.xid == r.xid)
                                  : ChildFits(parent, r, t);
  return fits ? t : -1;
}

bool ApfsFoundGrouping::ClaimHolds(int32_t u, int32_t t) const {
  const int32_t k = Claimant(t);
  // Equal transaction ids pass too, so a node that lost such a tie still counts as holding.
  return k < 0 || k == u || blocks_[size_t(u)].xid >= blocks_[size_t(k)].xid;
}

int32_t ApfsFoundGrouping::Claimant(int32_t n) const {
  return n >= 0 && size_t(n) < links_.size() ? links_[size_t(n)] - 1 : -1;
}

int32_t ApfsFoundGrouping::Top(int32_t n) const {
  // Claims go from a level to the one below: the chain is never longer
  // than the index.
  int32_t top = Claimant(n);
  while (top >= 0 && Claimant(top) >= 0) top = Claimant(top);
  return top;
}

std::vector<ApfsFoundBatch> ApfsFoundGrouping::Batches(const std::function<bool(int32_t)>& skip,
                                                       std::vector<ApfsGroupIds>& groups) const {
  // The leaves each top object-map node reaches, in the index's order.
  std::map<int32_t, std::vector<int32_t>> byTop;
  std::vector<std::vector<int32_t>> order;
  std::vector<int32_t> rank(blocks_.size(), -1);
  // The place in omapIndex_ keys byTop, whose sorted iteration then yields batches in index order.
  for (size_t i = 0; i < omapIndex_.size(); ++i) rank[size_t(omapIndex_[i])] = int32_t(i);
  std::vector<int32_t> lone;
  for (int32_t n = 0; n < int32_t(blocks_.size()); ++n) {
    const ApfsFoundBlock& b = blocks_[size_t(n)];
    if (!b.FsNode() || !b.Leaf() || !ApfsBlockInVolume(g_, b) || skip(n)) continue;
    const int32_t top = Top(n);
    if (top < 0 || rank[size_t(top)] < 0)
      lone.push_back(n);
    else
      byTop[rank[size_t(top)]].push_back(n);
  }
  for (auto& [r, leaves] : byTop) order.push_back(std::move(leaves));
  for (const int32_t n : lone) order.push_back({n});

  std::vector<ApfsFoundBatch> batches;
  for (const std::vector<int32_t>& leaves : order) {
    // Counted anew for each batch because groups may have grown: a later leaf can join a group
    // that an earlier batch founded.
    std::vector<size_t> hits(groups.size(), 0);
    for (const int32_t n : leaves)
      for (size_t g = 0; g < groups.size(); ++g) hits[g] += groups[g].Holds(blocks_[size_t(n)].oid);
    size_t best = 0;
    for (size_t g = 1; g < hits.size(); ++g)
      if (hits[g] > hits[best]) best = g;
    ApfsFoundBatch batch;
    // Two leaves need one known id, three need two. The empty test comes first because hits has no
    // element 0 while there are no groups.
    const bool joins = !hits.empty() && hits[best] > 0 && 2 * hits[best] >= leaves.size();
    if (joins) {
      batch.join = int32_t(best);
    } else {
      groups.emplace_back();
      best = groups.size() - 1;
    }
    for (const int32_t n : leaves) {
      const ApfsFoundBlock& b = blocks_[size_t(n)];
      const auto walked = groups[best].present.find(b.oid);
      // In a joined group, a leaf of transaction 2 is older if its id was walked in 2 or 3, but
      // not if it was walked in 1 or is merely mapped.
      batch.leaves.push_back(ApfsFoundLeaf{n, !joins || (walked != groups[best].present.end() && b.xid <= walked->second)});
    }
    // Ids are recorded only after the whole batch is judged, so two versions of one id in a batch
    // are not measured against each other.
    for (const int32_t n : leaves) {
      uint64_t& xid = groups[best].present[blocks_[size_t(n)].oid];
      xid = std::max(xid, blocks_[size_t(n)].xid);
    }
    batches.push_back(std::move(batch));
  }
  return batches;
}

}  // namespace zova
