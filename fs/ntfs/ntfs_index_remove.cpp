#include "fs/ntfs/ntfs_index_remove.h"

#include <optional>
#include <set>

#include "fs/ntfs/ntfs_index_insert.h"
#include "fs/ntfs/ntfs_index_node.h"

namespace zova {
namespace {

constexpr size_t kMaxDepth = 32;  // as deep as the walk follows a tree

// Cuts the entry at the path's last node; a node left empty is given back
// and the entry that pointed to it goes down into a leaf.
FsStatus NtfsRemoveLeafEntry(NtfsIndexEdit& edit, NtfsIndexPath& path) {
  size_t level = path.size() - 1;
  NtfsIndexNode& node = path[level];
  NtfsNodeCut(node, node.at);
  if (!NtfsNodeEmpty(node)) return NtfsWriteIndexNode(edit, node);
  if (node.vcn < 0) {
    NtfsNodeSetLarge(node, false);
    return NtfsWriteIndexNode(edit, node);
  }
  edit.released.push_back(node.vcn);
  for (;;) {
    NtfsIndexNode& q = path[--level];
    if (q.at != NtfsNodeFirst(q) || NtfsIndexEntryNotLast(NtfsNodeEntry(q, q.at))) break;
    if (q.vcn >= 0) {
      edit.released.push_back(q.vcn);
      continue;
    }
    NtfsNodeReplace(q, q.at, NtfsIndexEndEntry(-1));
    NtfsNodeSetLarge(q, false);
    return NtfsWriteIndexNode(edit, q);
  }
  NtfsIndexNode& q = path[level];
  if (!NtfsIndexEntryNotLast(NtfsNodeEntry(q, q.at))) {
    const size_t before = NtfsNodeEntryBefore(q, q.at);
    NtfsEntrySetSubNode(NtfsNodeEntry(q, q.at), NtfsIndexEntrySubNode(NtfsNodeEntry(q, before)));
    q.at = before;
  }
  std::vector<uint8_t> down = NtfsEntryWithoutSubNode(NtfsNodeEntry(q, q.at));
  NtfsNodeCut(q, q.at);
  const FsStatus s = NtfsWriteIndexNode(edit, q);
  return s != kFsOk ? s : NtfsInsertByKey(edit, std::move(down));
}

// The walk from an entry's sub-node down its end entries: the last real
// entry seen is its in-order predecessor.
struct Predecessor {
  size_t level = 0;
  size_t at = 0;
  bool found = false;
};

FsStatus WalkToPredecessor(NtfsIndexEdit& edit, NtfsIndexPath& walk, Predecessor& pred) {
  std::set<int64_t> seen;
  for (const NtfsIndexNode& n : walk) seen.insert(n.vcn);
  int64_t next = NtfsIndexEntrySubNode(NtfsNodeEntry(walk.back(), walk.back().at));
  for (;;) {
    if (seen.count(next) || walk.size() > kMaxDepth) return kFsNotMapped;
    seen.insert(next);
    NtfsIndexNode child;
    const FsStatus s = NtfsReadIndexBlock(edit, next, child);
    if (s != kFsOk) return s;
    walk.push_back(std::move(child));
    NtfsIndexNode& w = walk.back();
    w.at = NtfsNodeEndEntry(w);
    if (w.at != NtfsNodeFirst(w)) pred = {walk.size() - 1, NtfsNodeEntryBefore(w, w.at), true};
    const std::span<uint8_t> end = NtfsNodeEntry(w, w.at);
    if (!NtfsIndexEntryHasChild(end)) return kFsOk;
    next = NtfsIndexEntrySubNode(end);
  }
}

// Removes an entry with a sub-node: its in-order predecessor takes its place.
FsStatus RemoveInnerEntry(NtfsIndexEdit& edit, NtfsIndexPath& path) {
  const std::span<uint8_t> entry = NtfsNodeEntry(path.back(), path.back().at);
  const std::vector<uint8_t> removed(entry.begin(), entry.end());
  NtfsIndexPath walk = path;
  Predecessor pred;
  FsStatus s = WalkToPredecessor(edit, walk, pred);
  if (s != kFsOk) return s;
  if (!pred.found) {
    for (size_t l = path.size(); l < walk.size(); ++l) edit.released.push_back(walk[l].vcn);
    return NtfsRemoveLeafEntry(edit, path);
  }
  for (size_t l = pred.level + 1; l < walk.size(); ++l) edit.released.push_back(walk[l].vcn);
  walk.resize(pred.level + 1);
  NtfsIndexNode& pn = walk.back();
  pn.at = pred.at;
  const std::span<uint8_t> p = NtfsNodeEntry(pn, pred.at);
  std::vector<uint8_t> copy(p.begin(), p.end());
  if (NtfsIndexEntryHasChild(p))
    NtfsEntrySetSubNode(NtfsNodeEntry(pn, pred.at + p.size()), NtfsIndexEntrySubNode(p));
  if ((s = NtfsRemoveLeafEntry(edit, walk)) != kFsOk) return s;
  // The entry being removed, found again: the removal above may have moved it.
  const std::optional<std::u16string> name = NtfsIndexEntryName(removed);
  NtfsIndexPath again;
  if (!name || NtfsIndexSeek(edit, *name, NtfsEntryFileRef(removed), again) != kFsOk) return kFsNotMapped;
  NtfsIndexNode& en = again.back();
  const std::span<uint8_t> e = NtfsNodeEntry(en, en.at);
  if (NtfsIndexEntryHasChild(e)) {
    std::vector<uint8_t> replacement = NtfsEntryWithSubNode(copy, NtfsIndexEntrySubNode(e));
    NtfsNodeCut(en, en.at);
    return NtfsInsertEntryUp(edit, again, std::move(replacement));
  }
  if ((s = NtfsRemoveLeafEntry(edit, again)) != kFsOk) return s;
  return NtfsInsertByKey(edit, NtfsEntryWithoutSubNode(copy));
}

}  // namespace

FsStatus NtfsRemoveEntry(NtfsIndexEdit& edit, NtfsIndexPath& path) {
  if (NtfsIndexEntryHasChild(NtfsNodeEntry(path.back(), path.back().at))) return RemoveInnerEntry(edit, path);
  return NtfsRemoveLeafEntry(edit, path);
}

}  // namespace zova
