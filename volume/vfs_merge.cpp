// Merging a volume's private key index into the main one: nodes of one key
// that stand for one object are joined, the others are added to the index.
#include <vector>

#include "partition/fs_facts.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_settings.h"

namespace zova {

namespace {

// Deeper parent chains are not compared (a merge test recurses on parents).
constexpr int32_t kMaxParentDepth = 1024;

bool Attached(const VfsTree& tree, int32_t n) { return tree.Node(n).parent != -1; }
bool HasLists(const VfsTree& tree, int32_t n) {
  return tree.Row(n).children.Exists() || tree.Row(n).entries.Exists();
}

// a is n or one of its ancestors.
bool IsAtOrAbove(const VfsTree& tree, int32_t a, int32_t n) {
  for (int32_t steps = 0; tree.InRange(n) && steps <= tree.NodeCount(); n = tree.Node(n).parent, ++steps)
    if (n == a) return true;
  return false;
}

bool NamesAgree(const VfsTree& tree, int32_t t, int32_t s) {
  if (tree.Node(s).name == 0) return true;
  return tree.Node(t).name != 0 &&
         VfsNamesEqual(tree.Names().VfsNameAt(tree.Node(t).name), tree.Names().VfsNameAt(tree.Node(s).name));
}

bool MergesAttachedNodes(FsTypeCode type) {
  const FsFacts* facts = FsFactsOf(type);
  return facts && facts->mergesAttachedNodes;
}

class Merger {
 public:
  Merger(VfsTree& tree, bool checkDates)
      : tree_(tree), checkDates_(checkDates), mergesAttached_(MergesAttachedNodes(tree.fsType)) {}

  // Whether t may absorb s.
  bool CanAbsorb(int32_t t, int32_t s, int32_t depth) const;
  void Absorb(int32_t t, int32_t s);
  void MergeNode(int32_t s);

 private:
  bool AttachedMayJoin(int32_t t, int32_t s, int32_t depth) const;
  bool ParentsAgree(int32_t t, int32_t s, int32_t depth) const;
  bool StatesAgree(int32_t t, int32_t s) const;
  void MoveContent(int32_t t, int32_t s);

  VfsTree& tree_;
  bool checkDates_;
  bool mergesAttached_;
};

bool Merger::ParentsAgree(int32_t t, int32_t s, int32_t depth) const {
  const int32_t pt = tree_.Node(t).parent;
  const int32_t ps = tree_.Node(s).parent;
  if (pt == ps) return true;
  if (!tree_.InRange(pt) || !tree_.InRange(ps) || !VfsSameKey(tree_, pt, ps)) return false;
  if (!Attached(tree_, pt) || !Attached(tree_, ps)) return true;
  if (depth >= kMaxParentDepth) return false;
  return CanAbsorb(pt, ps, depth + 1) || CanAbsorb(ps, pt, depth + 1);
}

bool Merger::AttachedMayJoin(int32_t t, int32_t s, int32_t depth) const {
  if (VolSettings().debugMainAddMulti <= 0 && VfsCodeOf(tree_.Attr(s).code) != kVfsCodeAbsorbable) {
    if (!mergesAttached_ || VfsIsPlaceholder(tree_.Attr(s).code)) return false;
    const bool rootLike = t == kVfsRootNode || (tree_.InRange(kVfsRootNode) &&
                                                tree_.Node(t).key1 == tree_.Node(kVfsRootNode).key1);
    if (HasLists(tree_, s) && !rootLike) return false;
  }
  if (IsAtOrAbove(tree_, s, t)) return false;
  return ParentsAgree(t, s, depth) && NamesAgree(tree_, t, s);
}

bool Merger::StatesAgree(int32_t t, int32_t s) const {
  if (tree_.Flags(t) & kVfsRemoved) {
    if (tree_.Flags(s) & (kVfsGroupNormal | kVfsGroupFound)) return false;
    const VfsChildArray& children = tree_.Row(s).children;
    if (children.Count() > 0 && tree_.InRange(children.At(0)) && !(tree_.Flags(children.At(0)) & kVfsRemoved))
      return false;
  }
  if (!checkDates_ || (tree_.Flags(s) & kVfsDetached)) return true;
  const VfsDatePair& dt = tree_.Attr(t).dates;
  const VfsDatePair& ds = tree_.Attr(s).dates;
  if (ds.last != 0 && ds.last < dt.first) return false;
  return dt.last == 0 || dt.last >= ds.first;
}

bool Merger::CanAbsorb(int32_t t, int32_t s, int32_t depth) const {
  if (t == s || (tree_.Flags(t) & kVfsSuperseded)) return false;
  if (!Attached(tree_, t) && t != kVfsRootNode) return false;
  if (IsAtOrAbove(tree_, kVfsMetaDataNode, t)) return false;
  if (!Attached(tree_, s)) {
    if (IsAtOrAbove(tree_, s, t)) return false;
  } else if (!AttachedMayJoin(t, s, depth)) {
    return false;
  }
  return t == kVfsRootNode || StatesAgree(t, s);
}

void Merger::MoveContent(int32_t t, int32_t s) {
  VfsNodeRow& from = tree_.Row(s);
  VfsNodeRow& to = tree_.Row(t);
  if (from.children.Count() > 0) {
    VfsArrayGrow(to.children, int64_t(to.children.Count()) + from.children.Count());
    for (int32_t i = 0; i < from.children.Count(); ++i) {
      const int32_t child = from.children.At(i);
      if (tree_.InRange(child)) tree_.Node(child).parent = t;
      to.children.Insert(to.children.Count(), child);
    }
  }
  if (from.entries.Count() > 0) {
    VfsArrayGrowChecked(to.entries, int64_t(to.entries.Count()) + from.entries.Count());
    VfsEntryListAppendFrom(to.entries, from.entries, from.entries.Count());
    to.entries.SetCount(to.entries.Count() + from.entries.Count());
    to.entries.AddCarried(from.entries.Carried());
    VfsEntryListCaptionAppend(to.entries, from.entries.Caption(), -1);
    // The names of moved named entries are the target's to free now.
    to.attr.flags |= from.attr.flags & kVfsNamedEntries;
    from.attr.flags &= ~kVfsNamedEntries;
  }
  from.children.Free();
  VfsEntryListFree(from.entries);
}

void Merger::Absorb(int32_t t, int32_t s) {
  if (!Attached(tree_, s) && !VfsIsPlaceholder(tree_.Attr(s).code)) {
    if (VfsIsPlaceholder(tree_.Attr(t).code)) {
      tree_.Attr(t).code = tree_.Attr(s).code;
      tree_.Attr(t).value = tree_.Attr(s).value;
      tree_.Attr(t).dates = tree_.Attr(s).dates;
    } else if (t != kVfsRootNode) {
      if (tree_.Node(s).name == 0 && tree_.Node(t).name != 0)
        tree_.Node(s).name = tree_.Names().VfsNameAdd(tree_.Names().VfsNameAt(tree_.Node(t).name));
      if (Attached(tree_, t)) VfsAttachChild(tree_, tree_.Node(t).parent, s);
      return;
    }
  }
  VfsNodeSetFlagsUp(tree_, t, tree_.Flags(s) & kVfsGroups);
  tree_.Attr(t).flags |= tree_.Flags(s) & kVfsCarried;
  MoveContent(t, s);
  if (tree_.Flags(s) & kVfsGroups) tree_.AdjustGroupCount(-1);
  tree_.Attr(s).flags = (tree_.Flags(s) & ~kVfsGroups) | kVfsSuperseded;
  if (Attached(tree_, s)) VfsDetachNode(tree_, tree_.Node(s).parent, s);
  tree_.structureChanged = 1;
}

void Merger::MergeNode(int32_t s) {
  VfsKeyIndex& main = tree_.MainKeyIndex();
  const VfsNode key = tree_.Node(s);
  const VfsKeyItem item{key.key1, key.key2, s};
  auto sameKey = [&](const VfsKeyItem& i) { return i.key1 == key.key1 && i.key2 == key.key2; };
  if (Attached(tree_, s) || HasLists(tree_, s)) {
    bool tookItem = false;
    VfsKeyIndex::Pos p = VfsKeyIndexSearch(tree_, key.key1, key.key2, 0);
    while (!main.AtEnd(p) && sameKey(main.Item(p))) {
      const int32_t t = main.At(p);
      if (!tookItem && CanAbsorb(t, s, 0)) {
        Absorb(t, s);
        return;
      }
      if (t == s || !CanAbsorb(s, t, 0)) {
        p = main.Next(p);
        continue;
      }
      Absorb(s, t);
      if (tookItem) {
        p = main.Erase(p);
        continue;
      }
      main.Replace(p, item);
      tookItem = true;
      p = main.Next(p);
    }
    if (tookItem) return;
  }
  const VfsKeyIndex::Pos behind = main.LowerBound([&](const VfsKeyItem& i) {
    return i.key1 < key.key1 || (i.key1 == key.key1 && i.key2 <= key.key2);
  });
  main.Insert(behind, item);
}

}  // namespace

void VfsMergeKeyIndex(VfsTree& tree, VfsKeyIndex& index, bool checkDates) {
  if (&index == &tree.MainKeyIndex() || index.Count() == 0) return;
  VfsUpdate update(tree);
  Merger merger(tree, checkDates);
  for (VfsKeyIndex::Pos p = index.Begin(); !index.AtEnd(p); p = index.Next(p)) {
    const int32_t s = index.At(p);
    if (!tree.InRange(s)) continue;
    if ((tree.Flags(s) & kVfsSuperseded) && !HasLists(tree, s)) continue;
    merger.MergeNode(s);
  }
}

}  // namespace zova
