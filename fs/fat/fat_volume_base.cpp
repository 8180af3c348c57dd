/*
 * Ties FAT and exFAT directories to the shared volume tree and opens the directory that a node
 * stands for. The root begins as a placeholder marked not loaded; expanding a node runs through
 * FsVolume, and FatOpenNodeDirectory rebuilds just enough of a directory entry from the node's
 * keys and code to open its data. On exFAT the $MetaData folder is filled by reading the root, so
 * requests to open it are redirected there. The kept parent directory and the notes of unreadable
 * sectors are tied to node numbers and are dropped together with the tree.
 */
#include "fs/fat/fat_volume_base.h"

#include <algorithm>
#include <string>

#include "base/endian.h"
#include "fs/fat/fat_dir_entry.h"
#include "fs/fat/fat_facts.h"
#include "volume/fixed_folders.h"
#include "volume/item_entries.h"
#include "volume/navigator.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"

namespace zova {

namespace {

constexpr char16_t kVolumeShortName[] = u"FAT";
constexpr char16_t kExfatShortName[] = u"exFAT";
constexpr int32_t kUnreadPathUnits = 259;  // as far as a report row shows a path

VfsTreeSource SourceOf(FatReader& reader) {
  return VfsTreeSource{&reader, reader.device, reader.IsExfat() ? kFsExfat : kFsFat, reader.Navigator().editorFile};
}

}  // namespace

FatVolumeBase::FatVolumeBase(FatReader& reader)
    : FsVolume(SourceOf(reader), int32_t(sizeof(FatListingRecord))), fat(reader) {
  removedInherits = 1;
  clusterAreaStart = reader.dataPosition;
  // FAT and exFAT number their data clusters from 2, so cluster 2 is the one that lies at
  // clusterAreaStart.
  firstCluster = 2;
  clusterSize = int32_t(reader.clusterSize);
  NameRecordSet(*this, nullptr, reader.IsExfat() ? kExfatShortName : kVolumeShortName);
  VolumeEnsureExtraRoot(*this);
}

FatVolumeBase::~FatVolumeBase() { FileRefClose(parent_.ref); }

// Node numbers lose their meaning once the tree is cleared. The kept parent directory and the
// sector notes refer to nodes by number, so they must go too, or a later tree would match them to
// other folders.
void FatVolumeBase::VfsClearTree() {
  FileRefClose(parent_.ref);
  parent_.node = -1;
  unreadSectors_.clear();
  FsVolume::VfsClearTree();
}

void FatVolumeBase::FatNoteUnreadSectors(int32_t node, const std::vector<int64_t>& offsets, uint32_t sectorBytes) {
  for (const int64_t offset : offsets) {
    // Both node and offset must match for a repeat, so reading a directory again adds nothing,
    // while the same offset in another directory is a separate note.
    const auto same = [&](const UnreadSector& u) { return u.node == node && u.offset == offset; };
    if (std::none_of(unreadSectors_.begin(), unreadSectors_.end(), same))
      unreadSectors_.push_back({node, offset, sectorBytes});
  }
}

std::vector<UnreadItem> FatVolumeBase::FsVolumeUnreadItems() {
  std::vector<UnreadItem> items;
  for (const UnreadSector& u : unreadSectors_) {
    // One unit more than the limit passed to VfsNodePath leaves room for the closing zero.
    char16_t path[kUnreadPathUnits + 1] = {};
    VfsNodePath(*this, u.node, path, true, kUnreadPathUnits);
    const std::string range = " @" + std::to_string(u.offset) + ", bytes: " + std::to_string(u.bytes);
    UnreadItem item;
    item.name = std::u16string(path) + std::u16string(range.begin(), range.end());
    // The count is the number of 32-byte entries the sector could hold, not how many were in use:
    // 512 unread bytes count as 16.
    item.count = u.bytes / kFatDirEntryBytes;
    item.status = kFsIoError;
    items.push_back(std::move(item));
  }
  return items;
}

void FatVolumeBase::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  // exFAT's "$MetaData" shows from the start, to be filled by the root.
  if (fat.IsExfat() && NodeCount() > kVfsMetaDataNode) {
    // The folder is attached only while it has no parent, so a second call does not link it twice.
    if (Node(kVfsMetaDataNode).parent == -1) VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
    const VfsNodeRow& meta = Row(kVfsMetaDataNode);
    // Only an empty folder is marked as not loaded; once the root read has given it children or
    // entries, the mark would ask for that read again.
    if (VfsPlainView(*this) && !meta.children.Exists() && !meta.entries.Exists()) {
      Attr(kVfsMetaDataNode).flags |= kVfsNotLoaded;
      VfsNodeSetFlagsUp(*this, kVfsMetaDataNode, kVfsNotLoaded);
    }
  }
  // The new node must receive the number kVfsRootNode, so it is added only when exactly the fixed
  // folders before it exist. A larger count means the root is already there.
  if (NodeCount() != kVfsRootNode) return;
  VfsNodeRequest root;
  root.key1 = 0;
  root.key2 = -1;
  root.code = kVfsCodePlaceholder;
  root.flags = kVfsNotLoaded;
  root.options = kVfsInsertAlwaysNew;
  VfsAddNamedNode(*this, root);
}

bool FatVolumeBase::FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption,
                                     bool inlineCall) {
  aborted = false;
  if (node == kVfsMetaDataNode) {
    // Once the root has content, $MetaData has been filled as well and is shown as it stands.
    // Before that, the request goes on as one for the root.
    if (!fat.IsExfat() || !InRange(kVfsRootNode) || VfsNodeHasContent(*this, kVfsRootNode))
      return VolumeExpandFilled(*this, node, aborted);
    node = kVfsRootNode;
  }
  return FsVolume::FsViewExpandNode(node, argument, aborted, keepOption, inlineCall);
}

bool FatVolumeBase::FatLoadDirNode(int32_t node, bool& aborted) {
  // The qualified call skips this class's own FsViewExpandNode, so the node given is the node
  // read, with no redirection from $MetaData.
  return FsVolume::FsViewExpandNode(node, 0, aborted, false, true);
}

bool FatVolumeBase::VolumeVirtualNodeCommand(int32_t node) {
  if (fat.IsExfat() && VfsPlainView(*this) && node == kVfsMetaDataNode) {
    if (InRange(kVfsRootNode) && !VfsNodeHasContent(*this, kVfsRootNode)) VolumeOpenNode(*this, kVfsRootNode, 0);
    // The command counts as handled even when the root was loaded before and nothing had to be
    // opened.
    return true;
  }
  return FsVolume::VolumeVirtualNodeCommand(node);
}

void FatVolumeBase::VolumeChildrenLoaded(int32_t node) {
  if (fat.IsExfat() && node == kVfsRootNode && InRange(kVfsMetaDataNode)) VfsNodeRefresh(*this, kVfsMetaDataNode);
  FsVolume::VolumeChildrenLoaded(node);
}

// Decodes the keys and code of a node. For example, code 0x1000010 gives 16 units of 32 bytes, a
// length of 512, with the contiguous flag set. The casts through uint32_t keep cluster numbers
// from turning negative when widened, and a negative parent key stays -1 for unknown.
FatDirPlace FatNodePlace(const FatVolumeBase& volume, int32_t node) {
  FatDirPlace p;
  const VfsNode& n = volume.Node(node);
  const VfsNodeAttr& a = volume.Attr(node);
  p.cluster = node == kVfsRootNode ? 0 : int64_t(uint32_t(n.key1));
  p.parent = n.key2 < 0 ? -1 : int64_t(uint32_t(n.key2));
  p.deleted = a.flags & kVfsRemoved;
  // Placeholder codes and codes with kFatCodeNoParent carry no length to use here, so length stays
  // 0 and contiguous stays false.
  if (!VfsIsPlaceholder(a.code) && !(a.code & kFatCodeNoParent)) {
    p.length = uint64_t(a.code & kFatCodeLengthMask) * kFatDirEntryBytes;
    p.contiguous = a.code & kFatCodeContiguous;
  }
  return p;
}

// Ancestors are not walked: beyond its own removed and found flags, a node counts as deleted only
// when its direct parent is numbered below the root, which includes -1 for no parent.
bool FatNodeInDeletedBranch(const FatVolumeBase& volume, int32_t node) {
  if (node == kVfsRootNode) return false;
  if (volume.Flags(node) & (kVfsRemoved | kVfsFound)) return true;
  const int32_t parent = volume.Node(node).parent;
  return parent < kVfsRootNode;
}

FsStatus FatOpenNodeDirectory(FatVolumeBase& volume, int32_t node, FileRef& ref, DevIoFlags flags) {
  return FatOpenDirectoryAt(volume.fat, FatNodePlace(volume, node), ref, flags);
}

FsStatus FatOpenDirectoryAt(FatReader& reader, const FatDirPlace& p, FileRef& ref, DevIoFlags flags) {
  // Cluster 0 is the root's key in this tree. Where the root is itself a cluster chain, its real
  // cluster number must lead to the same root handle and not to an ordinary directory.
  if (p.cluster == 0 || (!reader.HasFixedRoot() && uint64_t(p.cluster) == reader.rootCluster))
    return reader.FatHandleOpenRoot(ref, flags);
  // FatHandleOpenFrom works from a directory entry, so one is made up in memory: a blank-padded
  // short name, the directory attribute and the first cluster. The first name byte carries the
  // deleted mark, as it does on disk.
  FatHandle source;
  uint8_t* e = source.entry.entry;
  std::fill(e, e + kFatShortNameBytes, uint8_t(' '));
  e[0] = p.deleted ? kFatNameDeleted : uint8_t('_');
  e[fat_entry::kAttributes] = kFatAttrDirectory;
  // The entry stores the cluster as two 16-bit halves: 66209 (0x102A1) becomes 1 in the high word
  // and 0x02A1 in the low one.
  StoreLe16(e + fat_entry::kClusterHigh, uint16_t(uint64_t(p.cluster) >> 16));
  StoreLe16(e + fat_entry::kClusterLow, uint16_t(p.cluster));
  source.entry.exfat = reader.IsExfat();
  source.entry.noFatChain = p.contiguous;
  source.entry.validSize = source.entry.allocatedSize = p.length;
  source.parent.cluster = p.parent;
  return reader.FatHandleOpenFrom(ref, source, flags);
}

}  // namespace zova
