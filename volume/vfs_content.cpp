#include "volume/vfs_content.h"

#include <algorithm>

#include "volume/entry_cache.h"

namespace zova {

namespace {

// Under a removed folder of a removed-inherits volume, what is "normal"
// counts as "removed" and what is "found" as "found removed".
uint32_t InheritRemoved(uint32_t groups) {
  if (groups & kVfsGroupNormal) groups = (groups & ~kVfsGroupNormal) | kVfsGroupRemoved;
  if (groups & kVfsGroupFound) groups = (groups & ~kVfsGroupFound) | kVfsGroupFoundRemoved;
  return groups;
}

uint32_t WidenRemoved(uint32_t groups) {
  if (groups & kVfsGroupNormal) groups |= kVfsGroupRemoved;
  if (groups & kVfsGroupFound) groups |= kVfsGroupFoundRemoved;
  return groups;
}

// Upward walks stop at the fixed nodes and at detached extent nodes.
bool StopsUpwardWalk(const VfsTree& tree, int32_t node) {
  return node < kVfsRootNode || (tree.Flags(node) & kVfsDetached);
}

// The groups present below a node within the mask.
uint32_t GroupsBelow(const VfsTree& tree, int32_t node, uint32_t mask) {
  const VfsNodeRow& row = tree.Row(node);
  uint32_t groups = 0;
  for (int32_t i = 0; i < row.children.Count(); ++i) {
    const int32_t child = row.children.At(i);
    if (tree.InRange(child)) groups |= tree.Flags(child) & mask;
  }
  if (row.node.key1 != kVfsKindRawType) {
    for (int32_t i = 0; i < row.entries.Count(); ++i) {
      const uint32_t word = row.entries.At(i).word;
      if (word < kVfsEntryLinked) groups |= VfsEntryGroup(word) & mask;
    }
  }
  return groups;
}

bool AllChildrenEmpty(const VfsTree& tree, int32_t node) {
  const VfsNodeRow& row = tree.Row(node);
  if (row.entries.Count() > 0) return false;
  for (int32_t i = 0; i < row.children.Count(); ++i) {
    const int32_t child = row.children.At(i);
    if (tree.InRange(child) && !(tree.Flags(child) & kVfsEmpty)) return false;
  }
  return true;
}

void ClearOneListing(VfsTree& tree, int32_t node) {
  VfsNodeRow& row = tree.Row(node);
  VfsFreeEntryNames(tree, node);
  VfsEntryListFree(row.entries);
  for (int32_t i = 0; i < row.children.Count(); ++i) {
    const int32_t child = row.children.At(i);
    if (!tree.InRange(child)) continue;
    tree.Node(child).parent = -1;
    tree.Attr(child).code = kVfsCodePlaceholder;
    tree.Attr(child).value = 0;
    tree.Names().VfsNameFree(tree.Node(child).name);
  }
  row.children.Free();
  row.attr.flags |= kVfsNotLoaded;
  for (int32_t n = node, steps = 0; tree.InRange(n) && steps <= tree.NodeCount(); n = tree.Node(n).parent, ++steps)
    tree.Attr(n).flags &= ~kVfsEmpty;
  tree.structureChanged = 1;
}

}  // namespace

void VfsFreeEntryNames(VfsTree& tree, int32_t node) {
  VfsNodeRow& row = tree.Row(node);
  if (!(row.attr.flags & kVfsNamedEntries)) return;
  for (int32_t i = 0; i < row.entries.Count(); ++i) {
    VfsListEntry& e = row.entries.At(i);
    if (VfsCodeOf(int32_t(e.word)) == kVfsCodeNamedEntry) tree.Names().VfsNameFree(e.name);
  }
  row.attr.flags &= ~kVfsNamedEntries;
}

void VfsNodeSetFlagsUp(VfsTree& tree, int32_t node, uint32_t bits) {
  uint32_t groups = bits & kVfsGroups;
  const bool clearEmpty = bits & kVfsNotLoaded;
  bool changed = false;
  for (int32_t n = node, steps = 0; tree.InRange(n) && steps <= tree.NodeCount(); n = tree.Node(n).parent, ++steps) {
    uint32_t flags = tree.Flags(n);
    if (tree.removedInherits && (flags & kVfsRemoved)) groups = InheritRemoved(groups);
    if ((flags & groups) != groups) {
      if (!(flags & kVfsGroups)) tree.AdjustGroupCount(1);
      flags |= groups;
    } else if (!(clearEmpty && (flags & kVfsEmpty))) {
      break;
    }
    if (clearEmpty) flags &= ~kVfsEmpty;
    changed |= flags != tree.Flags(n);
    tree.Attr(n).flags = flags;
    if (StopsUpwardWalk(tree, n)) break;
  }
  if (changed) VfsNoteChange(tree, node, 0, false, true, false);
}

void VfsNodeSetGroupFlags(VfsTree& tree, int32_t node, uint32_t mask) {
  const uint32_t wanted = mask & kVfsGroups;
  bool changed = false;
  for (int32_t n = node, steps = 0; tree.InRange(n) && steps <= tree.NodeCount(); n = tree.Node(n).parent, ++steps) {
    const bool inherit = tree.removedInherits && (tree.Flags(n) & kVfsRemoved);
    const uint32_t c = inherit ? WidenRemoved(wanted) : wanted;
    uint32_t d = GroupsBelow(tree, n, c);
    if (inherit) d = InheritRemoved(d) & c;
    uint32_t flags = tree.Flags(n);
    if (d == (flags & c)) break;
    const bool had = flags & kVfsGroups;
    flags = (flags & ~c) | d;
    const bool has = flags & kVfsGroups;
    if (had != has) tree.AdjustGroupCount(has ? 1 : -1);
    tree.Attr(n).flags = flags;
    changed = true;
    if (StopsUpwardWalk(tree, n)) break;
  }
  if (changed) VfsNoteChange(tree, node, 0, false, true, false);
}

uint32_t VfsAncestorFlags(const VfsTree& tree, int32_t node, uint32_t mask) {
  uint32_t found = 0;
  for (int32_t n = node, steps = 0; tree.InRange(n) && steps <= tree.NodeCount(); n = tree.Node(n).parent, ++steps) {
    found |= tree.Flags(n) & mask;
    if (found == mask) break;
  }
  return found;
}

bool VfsNodeIsRemoved(const VfsTree& tree, int32_t node) {
  if (!tree.InRange(node)) return false;
  if (tree.Flags(node) & kVfsRemoved) return true;
  return tree.removedInherits && VfsAncestorFlags(tree, node, kVfsRemoved);
}

bool VfsItemIsRemoved(const VfsTree& tree, VfsItemId id) {
  if (VfsItemIsNode(id)) return VfsNodeIsRemoved(tree, id.node);
  if (!VfsEntryInRange(tree, id.node, id.entry)) return false;
  if (tree.Row(id.node).entries.At(id.entry).word & kVfsEntryRemoved) return true;
  return tree.removedInherits && VfsNodeIsRemoved(tree, id.node);
}

void VfsNodeMergeDates(VfsTree& tree, int32_t node, const VfsDatePair& dates) {
  if (!tree.InRange(node)) return;
  const VfsNodeRow& row = tree.Row(node);
  VfsDatePair& own = tree.Attr(node).dates;
  if (own.first == 0 || !(row.children.Exists() || row.entries.Exists())) {
    own = dates;
    return;
  }
  if (dates.first != 0 && dates.first < own.first) own.first = dates.first;
  own.last = std::max(own.last, dates.last);
}

bool VfsNodeHasContent(const VfsTree& tree, int32_t node) {
  if (tree.InRange(node) && tree.Node(node).key1 == kVfsKindAlias) node = tree.Node(node).key2;
  if (!tree.InRange(node)) return false;
  const VfsNodeRow& row = tree.Row(node);
  if (!tree.busyMode && (row.children.Exists() || row.entries.Exists())) return true;
  return !(row.attr.flags & kVfsNotLoaded);
}

int32_t VfsNodeState(const VfsTree& tree, int32_t node) {
  if (!tree.InRange(node) || tree.Node(node).key1 == kVfsKindAlias) return 0;
  const VfsNodeRow& row = tree.Row(node);
  const bool content = VfsNodeHasContent(tree, node);
  if (content && (row.children.Exists() || row.entries.Count() > 0)) return 1;
  return (!content || !(row.attr.flags & kVfsEmpty)) ? 2 : 0;
}

bool VfsNodeRefresh(VfsTree& tree, int32_t node) {
  if (!tree.InRange(node)) return false;
  if (!(tree.Flags(node) & kVfsNotLoaded)) return true;
  tree.Attr(node).flags &= ~kVfsNotLoaded;
  int32_t levels = 0;
  for (int32_t n = node; tree.InRange(n) && n != kVfsVolumeNode && levels <= tree.NodeCount();
       n = tree.Node(n).parent, ++levels) {
    if (tree.Flags(n) & kVfsEmpty) continue;
    if (!AllChildrenEmpty(tree, n)) break;
    tree.Attr(n).flags |= kVfsEmpty;
  }
  VfsNoteChange(tree, node, levels, false, true, false);
  return true;
}

bool VfsNodeClearListing(VfsTree& tree, int32_t node) {
  if (!tree.InRange(node)) return false;
  {
    VfsUpdate update(tree);
    ClearOneListing(tree, node);
    if (node == kVfsRootNode && tree.InRange(kVfsMetaDataNode)) ClearOneListing(tree, kVfsMetaDataNode);
  }
  VfsForgetRecords(tree, node, true);
  if (node == kVfsRootNode) VfsForgetRecords(tree, kVfsMetaDataNode, true);
  return true;
}

}  // namespace zova
