/*
 * Keeps the marks of folders and entries in a volume tree, answers what is marked, and can set or
 * clear the expanded flag over a subtree. A folder is wholly marked, partly marked or neither, and
 * the bits of its content count only below an unbroken chain of partly marked folders; elsewhere
 * they may be out of date. VfsMarkItemCore reads the present state, writes the item and lets
 * Propagate repair the folders above, spelling out the siblings' state where a folder becomes
 * partly marked. The queries read the same bits and change nothing.
 */
#include "volume/vfs_marks.h"

#include <vector>

namespace zova {

namespace {

bool Detached(const VfsTree& tree, int32_t n) { return tree.Flags(n) & kVfsDetached; }

// After this at most one of the two mark bits is set: marking clears the partly marked bit,
// unmarking clears both.
void SetWhole(VfsTree& tree, int32_t node, bool marked) {
  uint32_t& flags = tree.Attr(node).flags;
  flags = marked ? (flags | kVfsMarked) & ~kVfsPartlyMarked : flags & ~kVfsMarkBits;
}

void SetEntryMark(VfsListEntry& e, bool marked) {
  e.word = marked ? e.word | kVfsEntryMarked : e.word & ~kVfsEntryMarked;
}

// Sets every other valid child and entry of h; true when there was any.
bool SetOthers(VfsTree& tree, int32_t h, int32_t child, int32_t entry, bool marked) {
  VfsNodeRow& row = tree.Row(h);
  bool touched = false;
  for (int32_t i = 0; i < row.children.Count(); ++i) {
    const int32_t c = row.children.At(i);
    if (c == child || !tree.InRange(c) || Detached(tree, c)) continue;
    // Only direct children are written. What lies deeper needs no change, since VfsNodeMarkKind
    // lets a wholly marked or unmarked folder override the bits below it.
    SetWhole(tree, c, marked);
    touched = true;
  }
  for (int32_t i = 0; i < row.entries.Count(); ++i) {
    VfsListEntry& e = row.entries.At(i);
    if (i == entry || (e.word & kVfsEntryInvalid)) continue;
    SetEntryMark(e, marked);
    touched = true;
  }
  return touched;
}

// Whether another valid child or entry of h is not in the state m.
bool AnyOpposite(const VfsTree& tree, int32_t h, int32_t child, int32_t entry, bool m) {
  const VfsNodeRow& row = tree.Row(h);
  for (int32_t i = 0; i < row.children.Count(); ++i) {
    const int32_t c = row.children.At(i);
    if (c == child || !tree.InRange(c) || Detached(tree, c)) continue;
    // A partly marked child differs from both states: it isn't wholly marked, and it has a mark
    // bit.
    if (m ? !(tree.Flags(c) & kVfsMarked) : (tree.Flags(c) & kVfsMarkBits)) return true;
  }
  for (int32_t i = 0; i < row.entries.Count(); ++i) {
    const uint32_t word = row.entries.At(i).word;
    if (i == entry || (word & kVfsEntryInvalid)) continue;
    if (bool(word & kVfsEntryMarked) != m) return true;
  }
  return false;
}

// Keeps the ancestors of a changed item right.
void Propagate(VfsTree& tree, VfsItemId x, bool m) {
  const bool isNode = VfsItemIsNode(x);
  int32_t child = isNode ? x.node : -1;
  int32_t entry = isNode ? -1 : x.entry;
  // An entry's first folder is the node that holds it; a node starts at its parent, and the volume
  // node has nothing above to repair.
  int32_t h = isNode ? (x.node == kVfsVolumeNode ? -1 : tree.Node(x.node).parent) : x.node;
  // Siblings set explicitly on some level below leave the changed item
  // partly marked: every folder above it then stays (or becomes) partly
  // marked, whatever its other children are.
  bool touchedAny = false;
  for (int32_t steps = 0; tree.InRange(h) && !Detached(tree, h) && steps <= tree.NodeCount(); ++steps) {
    const VfsNodeRow& row = tree.Row(h);
    bool touched = false;
    // The changed item is the folder's sole content, so the folder takes its state whole.
    if (row.children.Count() + row.entries.Count() < 2 && !touchedAny) {
      SetWhole(tree, h, m);
    } else if (tree.Flags(h) & kVfsPartlyMarked) {
      // The folder stays partly marked, which changes nothing for the folders above, so the walk
      // can end.
      if (touchedAny || AnyOpposite(tree, h, child, entry, m)) break;
      SetWhole(tree, h, m);
    } else {
      // The folder held one state for all its content, which the bits below may not show.
      // Unmarking entry 1 of three in a wholly marked folder first marks entries 0 and 2, then
      // makes the folder partly marked; without that the two could read as unmarked.
      touched = SetOthers(tree, h, child, entry, !m);
      if (touched || touchedAny) tree.Attr(h).flags = (tree.Flags(h) & ~kVfsMarked) | kVfsPartlyMarked;
      else SetWhole(tree, h, m);
    }
    touchedAny |= touched;
    if (h == kVfsVolumeNode) break;
    child = h;
    entry = -1;
    h = tree.Node(h).parent;
  }
}

}  // namespace

int32_t VfsNodeMarkKind(const VfsTree& tree, int32_t node) {
  if (!VfsNodeIsValid(tree, node)) {
    const bool special = node == kVfsOtherResultsNode || node == kVfsAllFoundNode || node == kVfsRawSubNode;
    return special ? kVfsInvalidSpecialFolder : kVfsInvalidItem;
  }
  int32_t state = kVfsUnmarked;
  // The walk goes on to the top because a higher folder overrides a lower one. A marked node under
  // a folder with no mark bits reads as unmarked, even if the folder above that is partly marked;
  // partly marked ancestors leave the state alone.
  for (int32_t n = node, steps = 0; tree.InRange(n) && !Detached(tree, n) && steps <= tree.NodeCount(); ++steps) {
    const uint32_t flags = tree.Flags(n);
    if (flags & kVfsMarked) state = kVfsWhollyMarked;
    else if (n == node && (flags & kVfsPartlyMarked)) state = kVfsPartlyMarkedState;
    else if (!(flags & kVfsMarkBits)) state = kVfsUnmarked;
    const int32_t parent = tree.Node(n).parent;
    if (parent == n) break;
    n = parent;
  }
  return state;
}

int32_t VfsItemMarkKind(const VfsTree& tree, VfsItemId id) {
  if (VfsItemIsNode(id)) return VfsNodeMarkKind(tree, id.node);
  if (!VfsEntryIsValid(tree, id.node, id.entry)) return kVfsInvalidItem;
  const int32_t state = VfsNodeMarkKind(tree, id.node);
  // The entry's own bit counts only where its folder is partly marked.
  if (state != kVfsPartlyMarkedState) return state;
  return (tree.Row(id.node).entries.At(id.entry).word & kVfsEntryMarked) ? kVfsWhollyMarked : kVfsUnmarked;
}

void VfsMarkItemCore(VfsTree& tree, int32_t node, int32_t entry, VfsMarkMode mode) {
  const VfsItemId id{node, entry < 0 ? kVfsNodeItem : entry};
  if (!VfsItemExists(tree, id)) return;
  const int32_t state = VfsItemMarkKind(tree, id);
  bool mark = false;
  switch (mode) {
    case VfsMarkMode::Mark:
      // An item already in the wanted state must not reach Propagate, which gives the siblings the
      // opposite of the new state: marking a file again in a wholly marked folder would unmark the
      // others.
      if (state == kVfsWhollyMarked) return;
      mark = true;
      break;
    case VfsMarkMode::Unmark:
      if (state == kVfsUnmarked) return;
      break;
    // A partly marked item toggles to unmarked.
    case VfsMarkMode::Toggle: mark = state == kVfsUnmarked; break;
  }
  VfsUpdate update(tree);
  if (VfsItemIsNode(id)) SetWhole(tree, node, mark);
  else SetEntryMark(tree.Row(node).entries.At(entry), mark);
  Propagate(tree, id, mark);
  VfsNoteChange(tree, node, 0, false, false, true);
}

void VfsSelectItem(VfsTree& tree, VfsItemId id, VfsMarkMode mode) {
  VfsMarkItemCore(tree, id.node, id.entry < 0 ? kVfsNodeItem : id.entry, mode);
}

void VfsSelectRoots(VfsTree& tree, VfsMarkMode mode) {
  if (tree.NodeCount() == 0) return;
  if (mode == VfsMarkMode::Unmark ||
      (mode == VfsMarkMode::Toggle && VfsNodeMarkKind(tree, kVfsVolumeNode) != kVfsUnmarked)) {
    VfsMarkItemCore(tree, kVfsVolumeNode, kVfsNodeItem, mode);
    return;
  }
  const VfsChildArray& top = tree.Row(kVfsVolumeNode).children;
  for (int32_t i = 0; i < top.Count(); ++i) {
    const int32_t c = top.At(i);
    // A Toggle gets here only while the volume node reads as unmarked, so marking is right for it
    // as well.
    if (c > kVfsRawSubNode && VfsNodeIsValid(tree, c)) VfsMarkItemCore(tree, c, kVfsNodeItem, VfsMarkMode::Mark);
  }
  if (tree.fsType == kFsRaw) VfsMarkItemCore(tree, kVfsRawNode, kVfsNodeItem, VfsMarkMode::Mark);
}

uint32_t VfsNodeMarkState(const VfsTree& tree, int32_t node) {
  const int32_t state = VfsNodeMarkKind(tree, node);
  if (state == kVfsWhollyMarked) return tree.Flags(node) & (kVfsGroups | kVfsEmpty);
  if (state != kVfsPartlyMarkedState) return kVfsEmpty;
  uint32_t groups = 0;
  bool empty = true;
  std::vector<int32_t> pending{node};
  for (int32_t visits = 0; !pending.empty() && visits <= tree.NodeCount(); ++visits) {
    const VfsNodeRow& row = tree.Row(pending.back());
    pending.pop_back();
    for (int32_t i = 0; i < row.children.Count(); ++i) {
      const int32_t c = row.children.At(i);
      if (!tree.InRange(c) || Detached(tree, c)) continue;
      const uint32_t flags = tree.Flags(c);
      // A wholly marked child answers with its own group flags; only a partly marked one has to be
      // opened.
      if (flags & kVfsMarked) {
        groups |= flags & kVfsGroups;
        empty = empty && (flags & kVfsEmpty);
      } else if (flags & kVfsPartlyMarked) {
        pending.push_back(c);
      }
    }
    for (int32_t i = 0; i < row.entries.Count(); ++i) {
      const uint32_t word = row.entries.At(i).word;
      if ((word & kVfsEntryMarked) && word < kVfsEntryLinked) groups |= VfsEntryGroup(word);
    }
  }
  return groups | (empty ? kVfsEmpty : 0);
}

VfsSingleMark VfsSingleMarkedItem(const VfsTree& tree, bool whole, int32_t node, int32_t stopNode) {
  VfsSingleMark result;
  result.item = VfsItemId{node, kVfsIterNodeItem};
  result.whole = whole;
  for (int32_t n = node, steps = 0; tree.InRange(n) && steps <= tree.NodeCount(); ++steps) {
    result.reached = n == stopNode;
    const uint32_t flags = tree.Flags(n);
    if (!result.whole) {
      if (!(flags & kVfsMarkBits)) break;
      if ((flags & kVfsMarked) && !(flags & kVfsPartlyMarked)) result.whole = true;
    }
    const VfsNodeRow& row = tree.Row(n);
    int32_t candidates = 0;
    VfsItemId single;
    // Two candidates are enough to know that the item isn't single. The entry loop goes on past
    // two until folderOrLink is settled.
    for (int32_t i = 0; i < row.children.Count() && candidates < 2; ++i) {
      const int32_t c = row.children.At(i);
      const bool counts = result.whole || (tree.InRange(c) && !Detached(tree, c) && (tree.Flags(c) & kVfsMarkBits));
      if (!counts) continue;
      ++candidates;
      single = VfsItemId{c, kVfsIterNodeItem};
      result.folderOrLink = true;
    }
    for (int32_t i = 0; i < row.entries.Count() && !(candidates >= 2 && result.folderOrLink); ++i) {
      const uint32_t word = row.entries.At(i).word;
      if (!result.whole && ((word & kVfsEntryInvalid) || !(word & kVfsEntryMarked))) continue;
      ++candidates;
      single = VfsItemId{n, i};
      if (word & kVfsEntryLinked) result.folderOrLink = true;
    }
    // One marked subfolder that holds one marked file leads to the file; with two marked files
    // inside, the answer stays at the subfolder.
    if (candidates != 1) break;
    result.item = single;
    if (!VfsItemIsNode(single) || result.reached) break;
    n = single.node;
  }
  return result;
}

// Sets or clears the expanded flag and leaves the marks alone. The visit count bounds the walk if
// child lists loop, and the volume node is never collapsed.
void VfsMarkSubtree(VfsTree& tree, int32_t node, bool on) {
  if (!tree.InRange(node)) return;
  std::vector<int32_t> pending{node};
  for (int32_t visits = 0; !pending.empty() && visits <= tree.NodeCount(); ++visits) {
    const int32_t n = pending.back();
    pending.pop_back();
    uint32_t& flags = tree.Attr(n).flags;
    if (on) flags |= kVfsExpanded;
    else if (n != kVfsVolumeNode) flags &= ~kVfsExpanded;
    const VfsChildArray& children = tree.Row(n).children;
    for (int32_t i = 0; i < children.Count(); ++i)
      if (tree.InRange(children.At(i))) pending.push_back(children.At(i));
  }
}

}  // namespace zova
