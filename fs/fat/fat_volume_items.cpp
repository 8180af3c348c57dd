// The item level of the FAT volume: an item's entry re-read from its parent
// directory, its first cluster settled, its listing fields and its data.
#include <algorithm>

#include "base/endian.h"
#include "base/path_shorten.h"
#include "base/strings.h"
#include "fs/fat/fat_find_cluster.h"
#include "fs/fat/fat_names.h"
#include "fs/fat/fat_volume_base.h"
#include "volume/display_flags.h"
#include "volume/editor_link.h"
#include "volume/item_entries.h"
#include "volume/vfs_content.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_marks.h"

namespace zova {

namespace {

constexpr char kRootEntryName[] = "$Root      ";
constexpr uint32_t kNotDeletedMask = kDisplayRemoved | kDisplayFound | kDisplayInRemovedFolder;
constexpr int kLostNameKindChar = 2;  // "$F_": the third character tells the kind

bool FixedOrVirtual(const FatVolumeBase& v, int32_t node) {
  return node < kVfsRootNode || (v.Flags(node) & kVfsVirtual);
}

void SyntheticDirectory(FatItemEntry& out, uint32_t cluster, char kind) {
  out.record = FatEntryRecord{};
  uint8_t* e = out.record.entry;
  e[fat_entry::kAttributes] = kFatAttrDirectory;
  FatLostShortName(e, cluster);
  if (cluster != 0) e[kLostNameKindChar] = uint8_t(kind);
  out.directory = true;
}

uint32_t EntryDisplayFlags(const FatVolumeBase& v, VfsItemId id) {
  const VfsListEntry& e = v.Row(id.node).entries.At(id.entry);
  uint32_t flags = EntryFlagsToDisplayFlags(VfsNodeMarkKind(v, id.node), e.word, e.name);
  const uint32_t folder = VolumeNodeDisplayFlags(v, id.node).flags;
  if (folder & (kDisplayRemoved | kDisplayInRemovedFolder)) flags |= kDisplayInRemovedFolder;
  return flags;
}

int32_t CopyName(const VfsName& n, char16_t* out) {
  std::copy(n.chars, n.chars + n.length, out);
  out[n.length] = 0;
  return n.length;
}

}  // namespace

void FatVolumeBase::ItemName(VfsItemId id, FatItemEntry& out) {
  const VfsNameRef ref = VfsItemIsNode(id) ? Node(id.node).name : Row(id.node).entries.At(id.entry).name;
  out.longNameLength = ref ? CopyName(Names().VfsNameAt(ref), out.longName) : 0;
  if (out.longNameLength == 0)
    out.longNameLength = FatShortNameToWide(out.record.entry, 0, out.longName, kFatLongNameMax, false);
}

void FatVolumeBase::ItemFromTree(VfsItemId id, FatItemEntry& out) {
  const int32_t node = id.node;
  const bool noParent = Attr(node).code & kFatCodeNoParent;
  out.foundWithoutParent = noParent;
  out.key = uint32_t(Node(node).key1);
  out.parentCluster = Node(node).key2 < 0 ? -1 : int64_t(uint32_t(Node(node).key2));
  SyntheticDirectory(out, uint32_t(out.key), noParent ? 'R' : 'L');
  out.displayFlags |= kDisplayFound;
  out.notDeleted = false;
  ItemName(id, out);
}

bool FatVolumeBase::ParentDirectory(int32_t parentNode, const ExtentList*& list) {
  if (parent_.node != parentNode || !parent_.ref.handle) {
    FileRefClose(parent_.ref);
    parent_.node = -1;
    if (FatOpenNodeDirectory(*this, parentNode, parent_.ref, kFatItemReadFlags) != kFsOk) return false;
    parent_.node = parentNode;
  }
  list = &static_cast<const FatHandle*>(parent_.ref.handle)->extents;
  return true;
}

bool FatVolumeBase::ItemFromDisk(VfsItemId id, int32_t parentNode, int64_t index, DevIoFlags flags,
                                 FatItemEntry& out) {
  const ExtentList* list = nullptr;
  if (!ParentDirectory(parentNode, list)) return false;
  if (FatReadEntryAt(fat, *list, index * int64_t(kFatDirEntryBytes), flags, out.record) != kFsOk) return false;
  const uint8_t* e = out.record.entry;
  out.fromDisk = true;
  out.entryIndex = index;
  out.parentCluster = FatNodePlace(*this, parentNode).cluster;
  if (FatDirEntryIsDeleted(e)) {
    out.displayFlags |= kDisplayRemoved;
    out.notDeleted = false;
  }
  out.directory = out.directory || (e[fat_entry::kAttributes] & kFatAttrDirectory);
  const uint64_t cluster = FatDirEntryFirstCluster(e);
  const bool empty = out.record.validSize == 0 && out.record.allocatedSize == 0;
  out.key = (cluster == 1 || cluster > fat.highestCluster || (cluster == 0 && !empty && !out.directory))
                ? -1
                : int64_t(cluster);
  ItemName(id, out);
  return true;
}

int32_t FatVolumeBase::EntryParentNode(VfsItemId id) const {
  if (VfsItemIsNode(id)) return Node(id.node).parent;
  return id.node == kVfsMetaDataNode ? kVfsRootNode : id.node;  // exFAT's bitmap and up-case table
}

bool FatVolumeBase::FatReadItemEntry(VfsItemId id, DevIoFlags flags, bool wantKey, FatItemEntry& out) {
  out = FatItemEntry{};
  if (!InRange(id.node)) return false;
  const bool isNode = VfsItemIsNode(id);
  if (isNode) {
    out.directory = true;
    out.displayFlags = VolumeNodeDisplayFlags(*this, id.node).flags;
  } else {
    if (!VfsEntryInRange(*this, id.node, id.entry)) return false;
    out.directory = Row(id.node).entries.At(id.entry).word & kFatEntryDirectory;
    out.displayFlags = EntryDisplayFlags(*this, id);
  }
  out.notDeleted = !(out.displayFlags & kNotDeletedMask);
  if (isNode && id.node == kVfsRootNode) {
    std::copy(kRootEntryName, kRootEntryName + kFatShortNameBytes, out.record.entry);
    out.record.entry[fat_entry::kAttributes] = kFatAttrDirectory;
    out.key = 0;
    ItemName(id, out);
    return true;
  }
  const int32_t parentNode = EntryParentNode(id);
  const int64_t index = isNode ? Attr(id.node).value : Row(id.node).entries.At(id.entry).value;
  if (isNode) {
    if (FixedOrVirtual(*this, id.node)) return false;
    const int32_t code = Attr(id.node).code;
    if (VfsIsPlaceholder(code) || (code & kFatCodeNoParent) || index < 0 || !InRange(parentNode) ||
        FixedOrVirtual(*this, parentNode) || !ItemFromDisk(id, parentNode, index, flags, out)) {
      ItemFromTree(id, out);
      return true;
    }
    out.key = uint32_t(Node(id.node).key1);
    return true;
  }
  if (!ItemFromDisk(id, parentNode, index, flags, out)) return false;
  if (!wantKey) return true;
  if (out.directory) {
    out.key = -1;
    return true;
  }
  const FatClusterFind f = FatFindDirCluster(fat, out.record.entry, out.parentCluster, flags, 0, true);
  out.key = f.cluster;
  out.guessed = f.guessed;
  return true;
}

bool FatVolumeBase::FatOpenItemData(const FatItemEntry& item, FileRef& file, DevIoFlags flags) {
  if (item.key < 0) return false;
  FatHandle source;
  source.entry = item.record;
  uint8_t* e = source.entry.entry;
  StoreLe16(e + fat_entry::kClusterHigh, uint16_t(uint64_t(item.key) >> 16));
  StoreLe16(e + fat_entry::kClusterLow, uint16_t(item.key));
  source.parent.cluster = item.parentCluster;
  source.place[0] = int32_t(item.entryIndex);
  source.longNameLength = std::min(item.longNameLength, kFatHandleNameUnits);
  std::copy(item.longName, item.longName + source.longNameLength, source.longName);
  FileRefClose(file);
  if (fat.FatHandleOpenFrom(file, source, flags) != kFsOk) return false;
  file.viewMode = EditorDefaultViewMode();  // the editor shows it as a file, not as its raw sectors
  return true;
}

// The parent directory read from disk keeps its length and chain; for an
// item described from the tree only its parent's first cluster is known.
bool FatVolumeBase::OpenAtEntry(VfsItemId id, const FatItemEntry& item, FileRef& file) {
  if (item.parentCluster < 0 || fat.bytesPerSector < kFatDirEntryBytes) return false;
  FatDirPlace place;
  if (item.fromDisk)
    place = FatNodePlace(*this, EntryParentNode(id));
  else
    place.cluster = item.parentCluster;
  FileRefClose(file);
  if (FatOpenDirectoryAt(fat, place, file, kFatItemReadFlags) != kFsOk) return false;
  if (item.entryIndex >= 0) {
    const int64_t offset = item.entryIndex * int64_t(kFatDirEntryBytes);
    file.editorPosition = offset / int64_t(fat.bytesPerSector);
    file.editorField = int32_t(offset % int64_t(fat.bytesPerSector));
  }
  file.viewMode = file.requestedViewType;
  return true;
}

bool FatVolumeBase::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  const bool fixed = VfsItemIsNode(id) && InRange(id.node) && FixedOrVirtual(*this, id.node);
  if (!editorFile || fixed || VfsItemIsVirtual(*this, id)) return FsVolume::VolumeOpenNodeData(id, context, mode);
  FatItemEntry item;
  if (!FatReadItemEntry(id, kFatItemReadFlags, true, item)) return false;
  FileRef& file = *editorFile;
  if (item.directory && item.key == 0) {
    FileRefClose(file);
    if (fat.FatHandleOpenRoot(file, kFatItemReadFlags) != kFsOk) return false;
    file.viewMode = file.requestedViewType;
    return true;
  }
  const bool entryOnly = mode == kFatOpenEntryPosition && item.parentCluster >= 0;
  if (!entryOnly && item.key >= 2 && FatOpenItemData(item, file, kFatItemReadFlags)) return true;
  return OpenAtEntry(id, item, file);
}

bool FatVolumeBase::VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request,
                                          bool deep, intptr_t context) {
  status = kFsOk;
  FatItemEntry item;
  if (!FatReadItemEntry(id, kFatItemReadFlags, true, item))
    return FsVolume::VolumeReadItemDetails(id, record, status, request, deep, context);
  auto& r = static_cast<FatListingRecord&>(record);
  const FatListingFields f = FatEntryToListing(item.record);
  r.attributes = f.attributes | (item.directory ? kVfsAttrFolder : 0);
  r.displayFlags = item.displayFlags | (item.guessed ? kDisplayVerdictUndecided : 0);
  r.size = item.directory ? 0 : f.size;
  r.modified = f.modified;
  r.firstDate = r.lastDate = FileTimeToCoarseDate(uint64_t(f.modified));
  r.key = item.key;
  r.firstCluster = item.key < 0 ? -1 : int32_t(item.key);
  r.position = item.key >= 2 ? fat.dataPosition + (item.key - 2) * int64_t(fat.clusterSize) : 0;
  const bool childEntry = !VfsItemIsNode(id);
  const bool lostCandidate = childEntry || !VfsNodeHasContent(*this, id.node) || (Flags(id.node) & kVfsReadError);
  r.lostHighWord = !item.notDeleted && (item.displayFlags & kDisplayRemoved) && fat.params.fatType == kFatType32 &&
                   FatDirEntryFirstCluster(item.record.entry) < kFatLowWordStep && lostCandidate;
  r.guessed = item.guessed;
  r.newestDos = f.newestDos;
  r.secondWord = FatRowTieBreak(f.newestDos, r.firstCluster);
  r.modifiedDos = f.modifiedDos;
  WStrLCopy(r.name, item.longName, kVfsEntryNameMax);
  return true;
}

int64_t FatRowTieBreak(uint32_t newestDos, int32_t firstCluster) {
  constexpr uint64_t kSignBit = uint64_t(1) << 63;
  const uint64_t order = uint64_t(UINT32_MAX - newestDos) << 32 | uint32_t(firstCluster);
  return int64_t(order ^ kSignBit);
}

void FatFillFileRecord(VfsItemId id, const FatItemEntry& item, ItemFileRecord& record) {
  const FatListingFields f = FatEntryToListing(item.record);
  record = ItemFileRecord();
  record.itemNumber = VfsItemIsNode(id) ? -1 : item.key;
  record.displayFlags = item.displayFlags | (item.guessed ? kDisplayVerdictUndecided : 0);
  record.attributes = f.attributes | (item.directory ? kVfsAttrFolder : 0);
  record.created = f.created;
  record.accessed = f.accessed;
  record.modified = f.modified;
  record.size = item.directory ? 0 : f.size;
  record.fsWord = f.firstCluster;
  record.nameLength = WStrLCopy(record.name, item.longName, kItemFileNameMax);
}

bool FatVolumeBase::VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode,
                                        FileRef* file, RecoveryOptions* options) {
  FatItemEntry item;
  if (!FatReadItemEntry(id, kFatItemReadFlags, true, item))
    return FsVolume::VolumeReadItemEntry(id, context, record, mode, file, options);
  if (record) FatFillFileRecord(id, item, *record);
  if (!file || item.directory) return true;
  return FatOpenItemData(item, *file, kFatItemReadFlags);
}

bool FatVolumeBase::FsViewItemInfo(VfsItemId item, char16_t* path, int32_t& room, int32_t mode, FileRef* file,
                                   intptr_t extra) {
  if (!VfsItemIsNode(item)) return FsVolume::FsViewItemInfo(item, path, room, mode, file, extra);
  FatItemEntry entry;
  if (!FatReadItemEntry(item, kFatItemReadFlags, true, entry) || entry.key < 0) return false;
  if (file) {
    FileRefClose(*file);
    if (entry.key == 0 && fat.HasFixedRoot()) return false;
    if (FatOpenNodeDirectory(*this, item.node, *file, kFatItemReadFlags) != kFsOk) return false;
  }
  if (!path) return true;
  const int32_t n = FsViewAppendPathPart(*this, item, path, room);
  if (room > 0) room -= ShortenPathText(entry.longName, entry.longNameLength, path + n, true, room);
  return true;
}

}  // namespace zova
