// The found-object folders of an APFS volume: the B-tree nodes the APFS
// scanner found, browsed as they lie on the device. Every found block gets
// one node (kind "fragments", keyed by its index + 1) in a key index of its
// own; it fills on its first opening. A block shown under a second parent
// is an alias of that node.
#include <algorithm>
#include <array>
#include <iterator>

#include "base/format.h"
#include "fs/apfs/apfs_volume.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"

namespace zova {
namespace {

// The key of the found-results node ("$FSFragTree").
constexpr int32_t kFoundResultsKey = -1;

// The folders of unclaimed blocks, in the order they hang under the
// found-results node; folder c has key -(c + 2).
enum FoundClass : int32_t { kOrphanOmap, kOrphanFs, kOther, kOtherVol, kFoundClasses };
constexpr const char16_t* kFolderNames[kFoundClasses] = {u"$OrphanOmap", u"$OrphanFS", u"$Other", u"$OtherVol"};
constexpr int32_t FolderKey(int32_t c) { return -(c + 2); }

// An alias of a found block, and one that stands in another tree than the
// node it is shown under.
constexpr uint32_t kFoundAliasFlags = kVfsReferenceAlias;
constexpr uint32_t kOtherTreeFlags = kVfsRemoved;

FoundClass ClassOf(const ApfsGeometry& g, const ApfsFoundBlock& b) {
  if (!ApfsBlockInVolume(g, b)) return kOtherVol;
  if (b.OmapNode()) return kOrphanOmap;
  return b.FsNode() ? kOrphanFs : kOther;
}

const char16_t* KindText(const ApfsFoundBlock& b) {
  if (b.OmapNode()) return b.Root() ? u"OmapRoot" : u"OmapNode";
  if (b.FsNode()) return b.Root() ? u"FsRoot" : u"FsNode";
  return u"Node";
}

}  // namespace

bool ApfsVolume::BuildOmapIndex() {
  if (!foundLoaded_) {
    found_ = device ? ApfsLoadFoundBlocks(ScanResults().FindModule(device, kApfsScanKind))
                    : std::vector<ApfsFoundBlock>();
    foundLoaded_ = true;
    foundGroup_.assign(found_.size(), -1);
  }
  if (found_.empty()) return false;
  if (foundByOid_.empty()) {
    for (int32_t n = 0; n < int32_t(found_.size()); ++n)
      if (found_[size_t(n)].FsNode()) foundByOid_.emplace_back(found_[size_t(n)].oid, n);
    std::sort(foundByOid_.begin(), foundByOid_.end());
  }
  if (grouping_) return true;
  auto grouping = std::make_unique<ApfsFoundGrouping>(found_, ApfsGeometryOf(reader_.params()));
  if (!grouping->Claim([this](int32_t n, std::vector<ApfsOmapRecord>& out) { return ReadFoundOmap(n, out); }))
    return false;
  grouping_ = std::move(grouping);
  return true;
}

void ApfsVolume::VolumeLoadFoundFolder(int32_t node) {
  if (!InRange(node) || Node(node).key1 != kVfsKindFragments || !BuildOmapIndex()) return;
  const int32_t key = Node(node).key2;
  if (key == kFoundResultsKey)
    FillFoundResults(node);
  else if (key >= 1 && size_t(key - 1) < found_.size())
    ExpandFoundBlock(node, key - 1);
  // The refresh before the load found the folder empty.
  if (Row(node).children.Count() > 0 || Row(node).entries.Count() > 0) VfsNodeSetFlagsUp(*this, node, kVfsNotLoaded);
}

int32_t ApfsVolume::VolumeFoundEntryName(int32_t code, int32_t value, char16_t* out, int32_t capacity) {
  if (code != -1 || value < 0 || size_t(value) >= found_.size()) {
    return FsVolume::VolumeFoundEntryName(code, value, out, capacity);
  }
  const ApfsFoundBlock& b = found_[size_t(value)];
  const ApfsGeometry g = ApfsGeometryOf(reader_.params());
  const bool aligned = b.position >= g.start && (b.position - g.start) % g.blockSize == 0;
  ArgRecord args;
  args.u64(aligned ? uint64_t(b.position - g.start) / g.blockSize : uint64_t(b.position));
  args.ptr(KindText(b)).u32(b.level).u64(b.oid).u64(b.xid);
  return FormatWide(out, aligned ? "%I %s L%u x%IX xid %I" : "@%I %s L%u x%IX xid %I", args, capacity);
}

int32_t ApfsVolume::AddFoundNode(int32_t parent, int32_t found) {
  int32_t node = VfsFindByKey(*this, foundKeys_, kVfsKindFragments, found + 1);
  if (node < 0) {
    VfsNodeRequest r;
    r.key1 = kVfsKindFragments;
    r.key2 = found + 1;
    r.code = kVfsCodePlaceholder;
    r.value = found;
    // A block the user marked among the found results shows marked.
    const bool marked = found >= 0 && size_t(found) < found_.size() && found_[size_t(found)].marked;
    r.flags = kVfsVirtual | kVfsNotLoaded | (marked ? kVfsMarked : 0);
    r.options = kVfsInsertAlwaysNew;
    node = VfsInsertNode(*this, foundKeys_, r).node;
  }
  if (node >= 0 && parent >= 0 && Node(node).parent == -1) VfsAttachChild(*this, parent, node);
  return node;
}

void ApfsVolume::LinkFoundBlock(int32_t parent, bool otherTree, int32_t found) {
  const int32_t node = AddFoundNode(-1, found);
  if (node < 0) return;
  const uint32_t flags = kFoundAliasFlags | (otherTree ? kOtherTreeFlags : 0);
  VfsLinkFoundNode(*this, parent, node, VfsLinkDetails{kVfsCodeMask, found, flags, nullptr, nullptr});
}

// The found object-map roots and the file-system roots of the volume that
// no object-map node claims hang under the results node itself, every
// other unclaimed block in the folder of its class.
void ApfsVolume::FillFoundResults(int32_t results) {
  const ApfsGeometry g = ApfsGeometryOf(reader_.params());
  std::array<int32_t, kFoundClasses> folders;
  folders.fill(-1);
  const auto toFolder = [&](int32_t n) {
    const int32_t c = ClassOf(g, found_[size_t(n)]);
    int32_t& folder = folders[size_t(c)];
    if (folder < 0) folder = VfsFindByKey(*this, foundKeys_, kVfsKindFragments, FolderKey(c));
    if (folder < 0) {
      VfsName name{kFolderNames[c], uint8_t(std::char_traits<char16_t>::length(kFolderNames[c])), 0};
      VfsNodeRequest r;
      r.key1 = kVfsKindFragments;
      r.key2 = FolderKey(c);
      r.code = kVfsCodePlaceholder;
      r.flags = kVfsVirtual;
      r.name = &name;
      r.options = kVfsInsertAlwaysNew;
      folder = VfsInsertNode(*this, foundKeys_, r).node;
    }
    if (folder >= 0) AddFoundNode(folder, n);
  };
  for (const int32_t u : grouping_->OmapIndex()) {
    if (grouping_->Claimant(u) >= 0) continue;
    if (found_[size_t(u)].Root())
      AddFoundNode(results, u);
    else
      toFolder(u);
  }
  for (int32_t n = 0; n < int32_t(found_.size()); ++n) {
    const ApfsFoundBlock& b = found_[size_t(n)];
    if (grouping_->Claimant(n) >= 0) continue;
    const bool inVolume = ApfsBlockInVolume(g, b);
    // The index holds the object-map nodes of the volume; one of another
    // volume goes to its folder.
    if (b.OmapNode() && inVolume) continue;
    if (b.FsNode() && b.Root() && inVolume)
      AddFoundNode(results, n);
    else
      toFolder(n);
  }
  for (const int32_t folder : folders)
    if (folder >= 0 && Node(folder).parent == -1) VfsAttachChild(*this, results, folder);
}

void ApfsVolume::ExpandFoundBlock(int32_t node, int32_t found) {
  const ApfsFoundBlock& b = found_[size_t(found)];
  if (b.OmapNode())
    ShowOmapTargets(node, found);
  else if (b.FsNode() && b.Leaf())
    WalkFoundLeaf(node, found);
  else if (b.FsNode())
    ShowFsChildren(node, found);
}

// What an object-map node maps: a block it claims hangs under it, one that
// another node claims is shown through an alias, marked when that claim
// outranks this one.
void ApfsVolume::ShowOmapTargets(int32_t node, int32_t found) {
  std::vector<ApfsOmapRecord> records;
  if (!ReadFoundOmap(found, records)) return;
  for (const ApfsOmapRecord& r : records) {
    const int32_t t = grouping_->Target(found, r);
    if (t < 0) continue;
    if (grouping_->Claimant(t) == found)
      AddFoundNode(node, t);
    else
      LinkFoundBlock(node, !grouping_->ClaimHolds(found, t), t);
  }
}

// The found nodes of each child id an index node lists, one level below it,
// marked when they belong to another object map's tree.
void ApfsVolume::ShowFsChildren(int32_t node, int32_t found) {
  const ApfsFoundBlock& b = found_[size_t(found)];
  if (b.level == 0) return;
  const ApfsGeometry g = ApfsGeometryOf(reader_.params());
  FsStatus s = kFsOk;
  const ApfsNodePtr index = ApfsReadNodeAt(reader_.deviceRead(), g, b.position, 0, b.Size(g.blockSize),
                                           ApfsExpect{0, kApfsSubtypeFsTree, b.xid, b.oid}, s);
  if (!index || s != kFsOk || index->Leaf() || index->level != b.level) return;
  const int32_t top = grouping_->Top(found);
  for (uint32_t i = 0; i < index->count; ++i) {
    const std::optional<ApfsEntry> e = index->Entry(i);
    if (!e || e->value.size() < kApfsChildValueBytes) continue;
    const uint64_t child = LoadLe64(e->value.data());
    auto it = std::lower_bound(foundByOid_.begin(), foundByOid_.end(), std::make_pair(child, int32_t(-1)));
    for (; it != foundByOid_.end() && it->first == child; ++it) {
      const int32_t k = it->second;
      const ApfsFoundBlock& c = found_[size_t(k)];
      if (c.Root() || c.level + 1 != b.level || !ApfsBlockInVolume(g, c)) continue;
      LinkFoundBlock(node, grouping_->Top(k) != top, k);
    }
  }
}

// A found leaf's records under its node: files as its entries, directories
// through aliases.
void ApfsVolume::WalkFoundLeaf(int32_t node, int32_t found) {
  const ApfsFoundBlock& b = found_[size_t(found)];
  const ApfsGeometry g = ApfsGeometryOf(reader_.params());
  FsStatus s = kFsOk;
  const ApfsNodePtr leaf = ApfsReadNodeAt(reader_.deviceRead(), g, b.position, 0, b.Size(g.blockSize),
                                          ApfsExpect{0, kApfsSubtypeFsTree, b.xid, b.oid}, s);
  if (!leaf || s != kFsOk || !leaf->Leaf()) return;
  const WalkMarks marks{GroupOfFoundLeaf(found, *leaf), found, false, true};
  for (uint32_t i = 0; i < leaf->count; ++i) {
    const std::optional<ApfsEntry> e = leaf->Entry(i);
    if (e) AddFsRecord(node, *e, *leaf, i, marks);
  }
}

int32_t ApfsVolume::GroupOfFoundLeaf(int32_t found, const ApfsNode& leaf) {
  int32_t& group = foundGroup_[size_t(found)];
  if (group >= 0) return group;
  group = NewGroup();
  groups_[size_t(group)]->NoteLeaf(leaf);
  return group;
}

}  // namespace zova
