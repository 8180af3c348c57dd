/*
 * Changes the parent and child links of the volume tree and appends listing entries, carrying
 * flags and dates to the folders concerned. A node has at most one parent, so a second appearance
 * goes through an alias node, which VfsLinkFoundNode finds or creates and then hangs with
 * VfsAttachChild. VfsAttachNode in turn falls back on VfsLinkFoundNode where a plain link would
 * close a cycle. VfsSettleAssembledTree comes last, once nodes and entries are filled in, and
 * hangs filled folders that still have no parent.
 */
#include "volume/vfs_link.h"

#include <algorithm>

#include "volume/vfs_content.h"

namespace zova {

namespace {

constexpr int32_t kListStep = 16;  // lists grow by at least this many elements

// The step count bounds the walk, so a parent chain that loops still ends. A node counts as its
// own ancestor, which keeps VfsAttachNode from hanging a node directly under itself.
bool IsAncestorOrSelf(const VfsTree& tree, int32_t ancestor, int32_t node) {
  for (int32_t n = node, steps = 0; tree.InRange(n) && steps <= tree.NodeCount(); n = tree.Node(n).parent, ++steps)
    if (n == ancestor) return true;
  return false;
}

// The node's first date moves down to the child's; a placeholder's last date
// rises to cover what it holds.
void SpreadDates(VfsTree& tree, int32_t node, const VfsDatePair& dates) {
  // A zero first date means the pair is unset, so its last date is ignored too. Otherwise a
  // placeholder at {300, 400} given {200, 500} ends at {200, 500}.
  if (dates.first == 0) return;
  VfsNodeAttr& attr = tree.Attr(node);
  if (attr.dates.first == 0 || attr.dates.first > dates.first) attr.dates.first = dates.first;
  if (VfsIsPlaceholder(attr.code)) attr.dates.last = std::max({attr.dates.last, dates.first, dates.last});
}

// Room grows in steps of 16: the first child asks for 16 slots and, once those are full, the 17th
// asks for 32. The sum is taken in 64 bits so that it can't wrap before VfsArrayGrow sees it.
void GrowForOne(VfsChildArray& children) {
  if (!children.Exists()) VfsArrayGrow(children, kListStep);
  else if (children.Count() == children.Capacity()) VfsArrayGrow(children, int64_t(children.Capacity()) + kListStep);
}

void GrowForOne(VfsEntryList& entries) {
  if (!entries.Exists()) VfsArrayGrowChecked(entries, kListStep);
  else if (entries.Count() == entries.Capacity()) VfsArrayGrowChecked(entries, int64_t(entries.Capacity()) + kListStep);
}

void UpdateCaption(VfsEntryList& entries, uint32_t word, VfsEntryCaption caption) {
  if (caption.keep) return;
  // A missing name counts as an unnamed item only for a valid entry; an empty name counts as one
  // whatever the word says.
  if (caption.name == nullptr) {
    if (!(word & kVfsEntryInvalid)) VfsEntryListCaptionAddUnnamed(entries);
  } else if (caption.name->length > 0) {
    VfsEntryListCaptionAdd(entries, caption.name);
  } else {
    VfsEntryListCaptionAddUnnamed(entries);
  }
}

}  // namespace

bool VfsAttachNode(VfsTree& tree, int32_t parent, int32_t position, int32_t node) {
  if (!tree.InRange(node) || !tree.InRange(parent) || tree.Node(node).parent != -1) return false;
  if (IsAncestorOrSelf(tree, node, parent)) return position == -1 && VfsLinkFoundNodeSimple(tree, parent, node);
  VfsUpdate update(tree);
  VfsChildArray& children = tree.Row(parent).children;
  // Growing comes first, so when it throws, the child list, the parent link and structureChanged
  // are still as they were.
  GrowForOne(children);
  tree.structureChanged = 1;
  const int32_t at = (position < 0 || position > children.Count()) ? children.Count() : position;
  children.Insert(at, node);
  tree.Node(node).parent = parent;
  if (node != kVfsOtherResultsNode && node != kVfsAllFoundNode) VfsNodeSetFlagsUp(tree, parent, tree.Flags(node) & 0xFFFF);
  SpreadDates(tree, parent, tree.Attr(node).dates);
  return true;
}

bool VfsAttachChild(VfsTree& tree, int32_t parent, int32_t node) { return VfsAttachNode(tree, parent, -1, node); }

bool VfsDetachNode(VfsTree& tree, int32_t parent, int32_t node) {
  if (!tree.InRange(parent) || !tree.InRange(node)) return false;
  VfsChildArray& children = tree.Row(parent).children;
  if (!children.Remove(node)) return false;
  // VfsSettleAssembledTree takes an existing child list as content, so an emptied one must be
  // freed.
  if (children.Count() == 0) children.Free();
  tree.Node(node).parent = -1;
  tree.structureChanged = 1;
  return true;
}

void VfsDropChildren(VfsTree& tree, int32_t node) {
  if (!tree.InRange(node)) return;
  VfsUpdate update(tree);
  VfsChildArray& children = tree.Row(node).children;
  // Stops at the first fixed node from the end, so a fixed node also shields higher-numbered
  // children that stand before it.
  while (children.Count() > 0 && children.At(children.Count() - 1) > kVfsRootNode) {
    const int32_t child = children.At(children.Count() - 1);
    children.SetCount(children.Count() - 1);
    if (!tree.InRange(child)) continue;
    tree.Node(child).parent = -1;
    tree.Attr(child).flags &= ~kVfsExpanded;
  }
  if (children.Count() == 0) children.Free();
  VfsFreeEntryNames(tree, node);
  VfsEntryListFree(tree.Row(node).entries);
  tree.structureChanged = 1;
}

bool VfsLinkFoundNode(VfsTree& tree, int32_t parent, int32_t node, const VfsLinkDetails& details) {
  if (!tree.InRange(parent) || !tree.InRange(node)) return false;
  if (tree.Node(node).parent == parent) return true;
  VfsNodeRequest request;
  request.parent = parent;
  request.key1 = kVfsKindAlias;
  request.key2 = node;
  request.code = details.code;
  request.value = details.value;
  request.flags = details.flags | kVfsAliasFlags;
  request.name = details.name;
  request.dates = details.dates;
  request.options = kVfsInsertTakeOver;
  if (details.name && (!tree.linkByNameOnlyForPlaceholders || VfsIsPlaceholder(tree.Attr(node).code)))
    request.options |= kVfsInsertMatchName;
  const VfsInsertResult alias = VfsInsertNode(tree, tree.AliasIndex(), request);
  if (alias.node < 0) return false;
  // An alias found with a parent already shows the object there, so a repeated call ends here; one
  // left detached is hung again.
  if (!alias.created && tree.Node(alias.node).parent != -1) return false;
  VfsAttachChild(tree, parent, alias.node);
  // VfsAttachChild may also succeed by linking an alias of this alias, so the parent field is what
  // tells.
  if (tree.Node(alias.node).parent != parent) return false;
  tree.Attr(node).flags |= kVfsLinked;
  return true;
}

bool VfsLinkFoundNodeSimple(VfsTree& tree, int32_t parent, int32_t node) {
  return VfsLinkFoundNode(tree, parent, node, VfsLinkDetails());
}

VfsInsertResult VfsAddAndLinkNode(VfsTree& tree, int32_t parent, int32_t key1, int32_t key2,
                                  const VfsLinkDetails& details) {
  VfsNodeRequest request;
  request.key1 = key1;
  request.key2 = key2;
  request.code = kVfsCodePlaceholder;
  request.flags = details.flags;
  const VfsInsertResult result = VfsInsertNode(tree, *tree.currentKeyIndex, request);
  if (result.node >= 0) {
    VfsLinkDetails link = details;
    // The placeholder keeps the not-loaded flag; its alias goes without.
    link.flags &= ~kVfsNotLoaded;
    VfsLinkFoundNode(tree, parent, result.node, link);
  }
  return result;
}

int32_t VfsResolveAlias(const VfsTree& tree, int32_t node) {
  // Follows one step: a target that is itself an alias is returned as it is.
  if (!tree.InRange(node) || tree.Node(node).key1 != kVfsKindAlias) return node;
  const int32_t target = tree.Node(node).key2;
  return tree.InRange(target) ? target : -1;
}

int32_t VfsEntryListAdd(VfsTree& tree, int32_t node, uint32_t word, int32_t value, VfsNameRef nameRef,
                        VfsEntryCaption caption, const VfsDatePair* dates) {
  if (!tree.InRange(node)) return -1;
  VfsUpdate update(tree);
  VfsEntryList& entries = tree.Row(node).entries;
  GrowForOne(entries);
  UpdateCaption(entries, word, caption);
  const int32_t index = entries.Count();
  // GrowForOne has made this slot, which lies just past the count until SetCount takes it in.
  entries.At(index) = VfsListEntry{word, value, nameRef};
  entries.SetCount(index + 1);
  if (tree.Node(node).key1 != kVfsKindRawType && !(word & (kVfsEntryLinked | kVfsEntryInvalid)))
    VfsNodeSetFlagsUp(tree, node, VfsEntryGroup(word));
  if (dates) SpreadDates(tree, node, *dates);
  tree.structureChanged = 1;
  return index;
}

void VfsSettleAssembledTree(VfsTree& tree) {
  for (int32_t n = kVfsRootNode; n < tree.NodeCount(); ++n) {
    if (tree.Flags(n) & kVfsVirtual) continue;
    tree.Attr(n).flags &= ~kVfsNotLoaded;
    VfsNodeRefresh(tree, n);
  }
  // The root folder too: a reset of the view leaves it unattached.
  for (int32_t n = kVfsRootNode; n < tree.NodeCount(); ++n) {
    if ((tree.Flags(n) & kVfsVirtual) || tree.Node(n).parent != -1) continue;
    if (!tree.Row(n).children.Exists() && tree.Row(n).entries.Count() == 0) continue;
    VfsAttachChild(tree, kVfsVolumeNode, n);
  }
  if (tree.Row(kVfsNonameNode).entries.Count() > 0 && tree.Node(kVfsNonameNode).parent == -1)
    VfsAttachChild(tree, kVfsVolumeNode, kVfsNonameNode);
}

}  // namespace zova
