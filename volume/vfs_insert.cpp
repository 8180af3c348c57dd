#include "volume/vfs_insert.h"

#include <cstring>

#include "volume/vfs_content.h"
#include "volume/vfs_link.h"

namespace zova {

namespace {

constexpr uint32_t kOrderFlags = kVfsSuperseded | kVfsRemoved;
// Bits a node filled in place keeps of its own.
constexpr uint32_t kKeptOnFill = kVfsNotLoaded | kVfsEmpty | kVfsNamedEntries | kVfsGroups | kVfsLinked;

// Items of other keys are ordered by their copies of the keys alone.
VfsKeyIndex::Pos LowerBound(const VfsTree& tree, const VfsKeyIndex& index, int32_t key1, int32_t key2,
                            uint32_t flags, int32_t parent) {
  return index.LowerBound([&](const VfsKeyItem& item) {
    if (item.key1 != key1) return item.key1 < key1;
    if (item.key2 != key2) return item.key2 < key2;
    return VfsCompareNodeKey(tree, item.node, key1, key2, flags, parent) < 0;
  });
}

bool HasKey(const VfsTree& tree, int32_t node, int32_t key1, int32_t key2) {
  return tree.Node(node).key1 == key1 && tree.Node(node).key2 == key2;
}

bool ItemHasKey(const VfsKeyItem& item, int32_t key1, int32_t key2) { return item.key1 == key1 && item.key2 == key2; }

VfsKeyItem ItemOf(const VfsTree& tree, int32_t node) {
  return VfsKeyItem{tree.Node(node).key1, tree.Node(node).key2, node};
}

bool Superseded(const VfsTree& tree, int32_t node) { return tree.Flags(node) & kVfsSuperseded; }

// The last node of the chain of names of a multi-named object.
int32_t LastNameOf(const VfsTree& tree, int32_t node) {
  int32_t n = node;
  for (int32_t steps = 0; steps <= tree.NodeCount(); ++steps) {
    if (!(tree.Flags(n) & kVfsNameLinked)) return n;
    const int32_t next = tree.Names().VfsNameLink(tree.Node(n).name);
    if (!tree.InRange(next) || next == node) return n;
    n = next;
  }
  return n;
}

bool MatchesAnyName(const VfsTree& tree, int32_t node, const VfsName& name) {
  int32_t n = node;
  for (int32_t steps = 0; steps <= tree.NodeCount(); ++steps) {
    const VfsNameRef ref = tree.Node(n).name;
    if (ref != 0 && VfsNamesEqual(tree.Names().VfsNameAt(ref), name)) return true;
    if (!(tree.Flags(n) & kVfsNameLinked) || ref == 0) return false;
    n = tree.Names().VfsNameLink(ref);
    if (!tree.InRange(n) || n == node) return false;
  }
  return false;
}

// The object's names continue at `further`: the last stored name gets a link.
void ChainName(VfsTree& tree, int32_t node, int32_t further) {
  const int32_t last = LastNameOf(tree, node);
  VfsNameRef& ref = tree.Node(last).name;
  if (ref == 0) return;
  VfsNameRef old = ref;
  ref = tree.Names().VfsNameAddLinked(tree.Names().VfsNameAt(old), further);
  tree.Names().VfsNameFree(old);
  tree.Attr(last).flags |= kVfsNameLinked;
}

enum class Decision : uint8_t { Return, FillInPlace, TakeOver, Create };

class NodeInserter {
 public:
  NodeInserter(VfsTree& tree, VfsKeyIndex& index, const VfsNodeRequest& request)
      : tree_(tree), index_(index), req_(request), flags_(request.flags), options_(request.options) {}

  VfsInsertResult Run();

 private:
  bool IsAlias() const { return req_.key1 == kVfsKindAlias; }
  bool InRun(const VfsKeyItem& item) const {
    return ItemHasKey(item, req_.key1, req_.key2) && (!IsAlias() || tree_.Node(item.node).parent == req_.parent);
  }
  bool Acceptable(int32_t c) const {
    const int32_t p = tree_.Node(c).parent;
    return req_.parent == -1 || p == -1 || p == kVfsVolumeNode || p == req_.parent;
  }
  bool Duplicate() const { return match_ && !(options_ & kVfsInsertAlwaysNew); }
  void ResolveName();
  void WalkCandidates();
  bool SameObject(int32_t c) const;
  void Revive(int32_t c);
  Decision Decide() const;
  VfsNameRef StoreName();
  void Fill(int32_t target, bool keepOldName);
  VfsInsertResult InsertAlias();
  VfsInsertResult TakeOver();
  VfsInsertResult AddAsEntry();
  int32_t CreateNode(const VfsNode& node, VfsNodeAttr attr, bool duplicate, bool furtherName);

  VfsTree& tree_;
  VfsKeyIndex& index_;
  const VfsNodeRequest& req_;
  uint32_t flags_;
  uint32_t options_;
  VfsName name_;
  bool hasName_ = false;
  bool match_ = false;
  bool namesCompared_ = false;  // the chosen node's names were held against the new one
  VfsKeyIndex::Pos pos_;  // the key's lower bound; the index does not change before a node is made
  int32_t sameObject_ = -1;
  int32_t acceptable_ = -1;
  int32_t second_ = -1;
  int32_t chosen_ = -1;
};

void NodeInserter::ResolveName() {
  if (options_ & kVfsInsertNameRef) {
    hasName_ = req_.nameRef != 0;
    if (hasName_) name_ = tree_.Names().VfsNameAt(req_.nameRef);
  } else if (req_.name) {
    hasName_ = true;
    name_ = *req_.name;
  }
}

bool NodeInserter::SameObject(int32_t c) const {
  if ((options_ & kVfsInsertMatchName) && MatchesAnyName(tree_, c, name_)) return true;
  if (!(options_ & kVfsInsertLongName)) return false;
  return name_.nameSpace == kVfsNameSpaceDos &&
         tree_.Names().VfsNameAt(tree_.Node(c).name).nameSpace != kVfsNameSpaceDos;
}

void NodeInserter::Revive(int32_t c) {
  if (!(options_ & kVfsInsertTakeOver) || (flags_ & kVfsRemoved) || !(tree_.Flags(c) & kVfsRemoved)) return;
  if (req_.dates) VfsNodeMergeDates(tree_, c, *req_.dates);
  if (!VfsIsPlaceholder(req_.code)) {
    tree_.Attr(c).code = req_.code;
    tree_.Attr(c).value = req_.value;
  }
  tree_.Attr(c).flags &= ~kVfsRemoved;
}

void NodeInserter::WalkCandidates() {
  // The walk replaces a remembered candidate only while that one is live.
  auto remember = [&](int32_t& choice, int32_t c) {
    if (choice < 0 || !Superseded(tree_, choice)) choice = c;
  };
  for (VfsKeyIndex::Pos p = pos_; !index_.AtEnd(p) && InRun(index_.Item(p)); p = index_.Next(p)) {
    const int32_t c = index_.At(p);
    remember(second_, c);
    if (!Acceptable(c)) continue;
    if (hasName_ && (options_ & (kVfsInsertMatchName | kVfsInsertLongName)) && tree_.Node(c).name != 0) {
      namesCompared_ = options_ & kVfsInsertMatchName;
      if (SameObject(c)) {
        Revive(c);
        sameObject_ = c;
        return;
      }
    }
    remember(acceptable_, c);
    if (!hasName_) break;
  }
}

Decision NodeInserter::Decide() const {
  if (acceptable_ < 0) return Decision::Create;
  const int32_t a = acceptable_;
  const uint32_t own = tree_.Flags(a);
  if ((options_ & kVfsInsertAnyExisting) || (VfsIsPlaceholder(req_.code) && !hasName_)) return Decision::Return;
  if (VfsIsPlaceholder(tree_.Attr(a).code) && ((options_ & kVfsInsertFillPlaceholder) || tree_.Node(a).name == 0))
    return Decision::FillInPlace;
  const bool removedOk = !(flags_ & kVfsRemoved) || (own & kVfsRemoved);
  const bool foundOk = !(flags_ & kVfsFound) || (own & kVfsFound);
  if ((options_ & kVfsInsertLongName) && hasName_ && name_.nameSpace != kVfsNameSpaceDos && tree_.Node(a).name != 0 &&
      tree_.Names().VfsNameAt(tree_.Node(a).name).nameSpace == kVfsNameSpaceDos && removedOk && foundOk)
    return Decision::FillInPlace;
  if ((options_ & kVfsInsertTakeOver) && !(flags_ & kVfsRemoved) && (own & kVfsRemoved) && foundOk)
    return Decision::TakeOver;
  if (options_ & kVfsInsertKeepCandidate) return Decision::Return;
  return Decision::Create;
}

VfsNameRef NodeInserter::StoreName() {
  if (!hasName_) return 0;
  return (options_ & kVfsInsertNameRef) ? req_.nameRef : tree_.Names().VfsNameAdd(name_);
}

void NodeInserter::Fill(int32_t target, bool keepOldName) {
  VfsNodeAttr& attr = tree_.Attr(target);
  uint32_t kept = kKeptOnFill;
  if (hasName_) {
    VfsNameRef old = tree_.Node(target).name;
    tree_.Node(target).name = StoreName();
    if (!keepOldName) tree_.Names().VfsNameFree(old);
  } else {
    kept |= kVfsNameLinked;  // the chain of names stays intact
  }
  attr.flags = (flags_ & ~kVfsNotLoaded & ~kept) | (attr.flags & kept);
  if (req_.dates) VfsNodeMergeDates(tree_, target, *req_.dates);
  if (!VfsIsPlaceholder(req_.code)) {
    attr.code = req_.code;
    attr.value = req_.value;
  }
}

VfsInsertResult NodeInserter::InsertAlias() {
  VfsNodeRequest alias = req_;
  alias.key1 = kVfsKindAlias;
  alias.key2 = chosen_;
  alias.flags = req_.flags | kVfsAliasFlags;
  const VfsInsertResult r = VfsInsertNode(tree_, tree_.AliasIndex(), alias);
  if (r.node >= 0 && r.created && namesCompared_) ChainName(tree_, chosen_, r.node);
  return r;
}

// The chosen node becomes the live object; its old, removed data moves to a
// new node under its folder.
VfsInsertResult NodeInserter::TakeOver() {
  const int32_t a = acceptable_;
  tree_.ReserveNodeRow();
  VfsNode old = tree_.Node(a);
  VfsNodeAttr oldAttr = tree_.Attr(a);
  oldAttr.flags &= ~(kVfsGroups | kVfsNameLinked | kVfsMarkBits | kVfsLinked);
  if (!hasName_ && old.name != 0) old.name = tree_.Names().VfsNameAdd(tree_.Names().VfsNameAt(old.name));
  Fill(a, true);
  const int32_t n = CreateNode(old, oldAttr, true, false);
  if (old.parent >= 0) VfsAttachChild(tree_, old.parent, n);
  return VfsInsertResult{a, false};
}

VfsInsertResult NodeInserter::AddAsEntry() {
  const int32_t parent = tree_.Node(chosen_).parent;
  uint32_t word = kVfsLinkedEntryWord;
  if (flags_ & kVfsRemoved) word |= kVfsEntryRemoved;
  if (flags_ & kVfsFound) word |= kVfsEntryFound;
  const VfsNameRef ref = StoreName();
  VfsEntryListAdd(tree_, parent, word, chosen_, ref, VfsEntryCaption{hasName_ ? &name_ : nullptr, false}, nullptr);
  tree_.Attr(parent).flags |= kVfsNamedEntries;
  return VfsInsertResult{chosen_, false};
}

// A duplicate is made superseded and empty and stays out of the index; as a
// further name of the chosen node's object it continues that node's names.
int32_t NodeInserter::CreateNode(const VfsNode& node, VfsNodeAttr attr, bool duplicate, bool furtherName) {
  if (duplicate) attr.flags = (attr.flags & ~(kVfsNotLoaded | kVfsEmpty)) | kVfsEmpty | kVfsSuperseded;
  const bool superseded = attr.flags & kVfsSuperseded;
  tree_.ReserveNodeRow();
  if (!superseded) index_.ReserveOne();
  const int32_t n = tree_.AppendNodeRow(node, attr);
  if (superseded) {
    if (furtherName && namesCompared_ && chosen_ >= 0) ChainName(tree_, chosen_, n);
    return n;
  }
  VfsKeyIndex::Pos p = pos_;
  while (!index_.AtEnd(p) && InRun(index_.Item(p)) && !Superseded(tree_, index_.At(p))) p = index_.Next(p);
  index_.Insert(p, ItemOf(tree_, n));
  return n;
}

VfsInsertResult NodeInserter::Run() {
  VfsUpdate update(tree_);
  ResolveName();
  pos_ = LowerBound(tree_, index_, req_.key1, req_.key2, 0, req_.parent);
  match_ = !index_.AtEnd(pos_) && InRun(index_.Item(pos_));
  if (Duplicate()) WalkCandidates();
  if (sameObject_ >= 0) return VfsInsertResult{sameObject_, false};
  chosen_ = acceptable_ >= 0 ? acceptable_ : second_;
  if (chosen_ >= 0) {
    const uint32_t groups = flags_ & kVfsGroups;
    if (groups & ~tree_.Flags(chosen_)) VfsNodeSetFlagsUp(tree_, chosen_, groups);
    flags_ |= tree_.Flags(chosen_) & kVfsSuperseded;
  }
  const Decision decision = Decide();
  if (decision == Decision::Return) return VfsInsertResult{acceptable_, false};
  if (!(flags_ & kVfsNotLoaded)) flags_ |= kVfsEmpty;
  if (decision == Decision::Create && Duplicate() && req_.parent >= 0 && !IsAlias()) return InsertAlias();
  if (decision == Decision::FillInPlace) {
    Fill(acceptable_, false);
    return VfsInsertResult{acceptable_, false};
  }
  if (decision == Decision::TakeOver) return TakeOver();
  if ((options_ & kVfsInsertAsEntry) && Duplicate() && tree_.InRange(tree_.Node(chosen_).parent)) return AddAsEntry();
  VfsNodeAttr attr{req_.code, req_.value, flags_, req_.dates ? *req_.dates : VfsDatePair()};
  // The name is stored once the limits are known to hold.
  const int32_t n = CreateNode(VfsNode{req_.key1, req_.key2, 0, -1}, attr, Duplicate(), true);
  tree_.Node(n).name = StoreName();
  return VfsInsertResult{n, true};
}

}  // namespace

bool VfsNamesEqual(const VfsName& a, const VfsName& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.chars, b.chars, a.length * sizeof(char16_t)) == 0);
}

int VfsCompareNodeKey(const VfsTree& tree, int32_t node, int32_t key1, int32_t key2, uint32_t flags, int32_t parent) {
  const VfsNode& n = tree.Node(node);
  if (n.key1 != key1) return n.key1 < key1 ? -1 : 1;
  if (n.key2 != key2) return n.key2 < key2 ? -1 : 1;
  if (key1 == kVfsKindAlias && n.parent != parent) return n.parent < parent ? -1 : 1;
  for (const uint32_t bit : {kVfsSuperseded, kVfsRemoved}) {
    const bool own = tree.Flags(node) & bit;
    if (own != bool(flags & bit)) return own ? 1 : -1;
  }
  return 0;
}

bool VfsSameKey(const VfsTree& tree, int32_t a, int32_t b) {
  return HasKey(tree, a, tree.Node(b).key1, tree.Node(b).key2);
}

VfsKeyIndex::Pos VfsKeyIndexSearch(VfsTree& tree, int32_t key1, int32_t key2, uint32_t flags) {
  return LowerBound(tree, tree.MainKeyIndex(), key1, key2, flags & kOrderFlags, -1);
}

int32_t VfsFindByKey(const VfsTree& tree, const VfsKeyIndex& index, int32_t key1, int32_t key2) {
  const VfsKeyIndex::Pos p = LowerBound(tree, index, key1, key2, 0, -1);
  if (index.AtEnd(p) || !ItemHasKey(index.Item(p), key1, key2)) return -1;
  return index.At(p);
}

int32_t VfsFindByKeyDefault(VfsTree& tree, int32_t key1, int32_t key2) {
  return VfsFindByKey(tree, tree.MainKeyIndex(), key1, key2);
}

int32_t VfsFindByKeyOrFirst(VfsTree& tree, int32_t key1, int32_t key2) {
  constexpr int32_t kFirstSecondKey = -2;
  const VfsKeyIndex& index = tree.MainKeyIndex();
  int32_t first = -1;
  for (VfsKeyIndex::Pos p = LowerBound(tree, index, key1, kFirstSecondKey, 0, -1);
       !index.AtEnd(p) && index.Item(p).key1 == key1; p = index.Next(p)) {
    const int32_t n = index.At(p);
    if (tree.Node(n).key2 == key2) return n;
    if (first < 0 && VfsNodeHasContent(tree, n) && !Superseded(tree, n)) first = n;
  }
  return first;
}

std::vector<int32_t> VfsListNodesByKey(const VfsTree& tree, const VfsKeyIndex& index, int32_t key1, int32_t key2,
                                       int32_t preferred, int32_t code) {
  auto hasCode = [&](int32_t n) {
    if (VfsCodeOf(tree.Attr(n).code) == VfsCodeOf(code)) return true;
    if (!VfsIsPlaceholder(tree.Attr(n).code)) return false;
    const VfsNodeRow& row = tree.Row(n);
    if (row.children.Count() > 0 && tree.InRange(row.children.At(0)) &&
        VfsCodeOf(tree.Attr(row.children.At(0)).code) == VfsCodeOf(code))
      return true;
    return row.entries.Count() > 0 && VfsCodeOf(int32_t(row.entries.At(0).word)) == VfsCodeOf(code);
  };
  std::vector<int32_t> nodes;
  for (VfsKeyIndex::Pos p = LowerBound(tree, index, key1, key2, 0, -1);
       !index.AtEnd(p) && ItemHasKey(index.Item(p), key1, key2) && !Superseded(tree, index.At(p));
       p = index.Next(p)) {
    const int32_t n = index.At(p);
    if (preferred < 0 && hasCode(n)) preferred = n;
    nodes.push_back(n);
  }
  if (preferred < 0) return nodes;
  std::erase(nodes, preferred);
  nodes.insert(nodes.begin(), preferred);
  return nodes;
}

VfsInsertResult VfsInsertNode(VfsTree& tree, VfsKeyIndex& index, const VfsNodeRequest& request) {
  return NodeInserter(tree, index, request).Run();
}

VfsInsertResult VfsAddNamedNode(VfsTree& tree, const VfsNodeRequest& request) {
  return VfsInsertNode(tree, *tree.currentKeyIndex, request);
}

int32_t VfsAddNode(VfsTree& tree, int32_t key1, int32_t key2, int32_t code, int32_t value, uint32_t flags) {
  VfsNodeRequest request;
  request.key1 = key1;
  request.key2 = key2;
  request.code = code;
  request.value = value;
  request.flags = flags;
  return VfsAddNamedNode(tree, request).node;
}

int32_t VfsAddNodeSimple(VfsTree& tree, int32_t key1, int32_t key2, uint32_t flags, const VfsName* name) {
  VfsNodeRequest request;
  request.key1 = key1;
  request.key2 = key2;
  request.code = kVfsCodePlaceholder;
  request.flags = flags;
  request.name = name;
  return VfsAddNamedNode(tree, request).node;
}

bool VfsNodeRekey(VfsTree& tree, int32_t node, int32_t key1, int32_t key2) {
  if (!tree.InRange(node) || node < kVfsRootNode || (tree.Flags(node) & kVfsVirtual)) return false;
  VfsKeyIndex& index = tree.MainKeyIndex();
  const VfsNode& own = tree.Node(node);
  VfsKeyIndex::Pos at = LowerBound(tree, index, own.key1, own.key2, 0, -1);
  while (!index.AtEnd(at) && ItemHasKey(index.Item(at), own.key1, own.key2) && index.At(at) != node)
    at = index.Next(at);
  if (index.AtEnd(at) || index.At(at) != node) return false;
  for (VfsKeyIndex::Pos p = LowerBound(tree, index, key1, key2, 0, -1);
       !index.AtEnd(p) && ItemHasKey(index.Item(p), key1, key2); p = index.Next(p))
    if (!Superseded(tree, index.At(p))) return false;
  VfsUpdate update(tree);
  index.Erase(at);
  tree.Node(node).key1 = key1;
  tree.Node(node).key2 = key2;
  index.Insert(LowerBound(tree, index, key1, key2, tree.Flags(node) & kOrderFlags, -1), ItemOf(tree, node));
  return true;
}

}  // namespace zova
