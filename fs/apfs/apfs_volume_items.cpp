#include <algorithm>
#include <new>

#include "base/format.h"
#include "base/strings.h"
#include "fs/apfs/apfs_volume.h"
#include "volume/display_flags.h"
#include "volume/editor_link.h"
#include "volume/found_name_text.h"
#include "volume/item_entries.h"
#include "volume/recovery_options.h"
#include "volume/row_texts.h"
#include "volume/sector_range_reader.h"
#include "volume/vfs_content.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"

namespace zova {
namespace {

constexpr char16_t kResourceSuffix[] = u":resfork";
constexpr uint32_t kFileTimes = 4;

void FillFromInode(const ApfsInode& inode, ApfsItemInfo& info) {
  int64_t t[kFileTimes];
  for (uint32_t i = 0; i < kFileTimes; ++i) t[i] = inode.times[i] ? ApfsTimeToFileTime(inode.times[i]) : 0;
  info.created = t[0];
  info.modified = t[1];
  info.changed = t[2];
  info.accessed = t[3];
  info.attributes = (uint32_t(inode.mode) << 16) | (info.folder ? kVfsAttrFolder : 0);
  const VfsDatePair dates = ApfsInodeDateRange(inode);
  info.firstDate = dates.first;
  info.lastDate = dates.last;
}

}  // namespace

ApfsRecordSource ApfsVolume::SourceOf(const ApfsPlace& place) const {
  if (place.group < 0 || size_t(place.group) >= groups_.size()) return {};
  return ApfsGroupRecordSource(groups_[size_t(place.group)], place.xid);
}

// A live item reads from the live tree; an older or found one first from its
// own group, as of the transaction of the leaf that names it, then from the
// live tree; a live one whose tree cannot give it, from the live group's
// leaves.
bool ApfsVolume::LoadItemFile(const ApfsPlace* place, uint64_t fileId, ApfsFileInfo& file, bool wantData) {
  const bool own = place && (place->group != 0 || place->found >= 0);
  if (own) {
    file.source = SourceOf(*place);
    if (file.source && reader_.LoadFile(fileId, ApfsStream::kData, file, wantData)) return true;
    if (file.status == kFsAborted) return false;
  }
  file.source = {};
  if (reader_.LoadFile(fileId, ApfsStream::kData, file, wantData) || file.status == kFsAborted) return file.valid;
  if (own || !place || groups_.empty()) return false;
  file.source = SourceOf(*place);
  return file.source && reader_.LoadFile(fileId, ApfsStream::kData, file, wantData);
}

bool ApfsVolume::ApfsReadItem(VfsItemId id, ApfsItemInfo& info) {
  info = ApfsItemInfo();
  info.id = id;
  if (!InRange(id.node)) return false;
  if (VfsItemIsNode(id)) {
    // A directory a found leaf names shows there through an alias.
    const int32_t node = VfsResolveAlias(*this, id.node);
    if (node < kVfsRootNode || (Flags(node) & kVfsVirtual)) return false;
    info.folder = true;
    info.fileId = uint64_t(uint32_t(Node(node).key1)) | (uint64_t(uint32_t(Node(node).key2)) << 32);
    info.attributes = kVfsAttrFolder;
    VfsNodeName(*this, id.node, info.name, kVfsEntryNameMax);
    info.displayFlags = VolumeNodeDisplayFlags(*this, id.node).flags & ~kDisplayVirtual;
  } else {
    const ApfsPlace* place = PlaceOf(id);
    if (!place) return false;
    const VfsListEntry& e = Row(id.node).entries.At(id.entry);
    info.displayFlags = EntryFlagsToDisplayFlags(VfsNodeMarkKind(*this, id.node), e.word, e.name);
    info.fileId = place->id;
    const size_t n = std::min(place->name.size(), size_t(kVfsEntryNameMax));
    std::copy(place->name.begin(), place->name.begin() + ptrdiff_t(n), info.name);
    info.name[n] = 0;
    // Stored names end at a NUL: leading ones show as "_".
    for (size_t i = 0; i < n && info.name[i] == 0; ++i) info.name[i] = u'_';
  }
  ApfsFileInfo file;
  if (!LoadItemFile(PlaceOf(id), info.fileId, file, false)) {
    info.status = file.status;
    info.partial = 1;
    return true;
  }
  FillFromInode(file.inode, info);
  if (info.folder) return true;
  info.size = file.dataSize;
  info.resourceForkSize = file.resourceForkSize;
  return true;
}

bool ApfsVolume::VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request,
                                       bool deep, intptr_t context) {
  ApfsItemInfo info;
  if (!ApfsReadItem(id, info)) return FsVolume::VolumeReadItemDetails(id, record, status, request, deep, context);
  status = info.status;
  record = info;
  return true;
}

bool ApfsVolume::VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode,
                                     FileRef* file, RecoveryOptions* options) {
  ApfsItemInfo info;
  if (!ApfsReadItem(id, info)) return FsVolume::VolumeReadItemEntry(id, context, record, mode, file, options);
  if (record) {
    *record = ItemFileRecord();
    record->itemNumber = info.folder && VfsItemIsNode(id) ? -1 : int64_t(info.fileId);
    record->displayFlags = info.displayFlags;
    record->attributes = info.attributes;
    record->created = info.created;
    record->accessed = info.accessed;
    record->modified = info.modified;
    record->changed = info.changed;
    record->size = std::max<int64_t>(info.size, 0);
    record->nameLength = WStrLCopy(record->name, info.name, kItemFileNameMax);
  }
  if (!file || info.folder) return true;
  FileRefClose(*file);
  auto* handle = new (std::nothrow) ApfsFileInfo;
  if (!handle) return false;
  LoadItemFile(PlaceOf(id), info.fileId, *handle, true);
  FileRefInitSectors(*file, device, &reader_, 0);
  file->handle = handle;
  file->viewMode = EditorDefaultViewMode();
  // The handle takes the listing's name: the inode may carry none.
  if (ApfsFileInfo* h = AsApfsHandle(file->handle); h && info.name[0])
    h->nameLength = WStrLCopy(h->name, info.name, kApfsNameUnits);
  return true;
}

int32_t ApfsVolume::FoundIndexOf(VfsItemId id) const {
  if (!VfsItemIsNode(id) || !InRange(id.node)) return -1;
  const int32_t node = VfsResolveAlias(*this, id.node);
  if (!InRange(node) || Node(node).key1 != kVfsKindFragments) return -1;
  const int32_t key = Node(node).key2;
  return key >= 1 && size_t(key - 1) < found_.size() ? key - 1 : -1;
}

void ApfsVolume::VolumeFoundEntryDetails(int32_t, FileRef& file) {
  SectorRangeHandle* range = AsSectorRange(file.handle);
  const int32_t found = range ? ApfsFindFoundBlock(found_, range->start) : -1;
  if (found < 0) return;
  const ApfsEditorGeometry at = EditorGeometry(found);
  if (at.size == 0) return;
  range->unit = int32_t(at.size);
  range->blockCount = range->size == 0 ? 1 : (range->size + at.size - 1) / at.size;
  file.requestedViewType = kApfsKindObject;
}

ApfsEditorGeometry ApfsVolume::EditorGeometry(int32_t found) const {
  const ApfsGeometry g = ApfsGeometryOf(reader_.params());
  const ApfsFoundBlock& b = found_[size_t(found)];
  return ApfsEditorGeometry{b.position, b.Size(g.blockSize), 0};
}

bool ApfsVolume::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  // A found block opens in the editor as the node it is.
  if (const int32_t found = FoundIndexOf(id); found >= 0) {
    const ApfsEditorGeometry at = EditorGeometry(found);
    return reader_.ApfsNavOpenBlock(at.position, at.size, at.offset);
  }
  ApfsItemInfo info;
  if (!editorFile || VfsItemIsVirtual(*this, id) || !ApfsReadItem(id, info))
    return FsVolume::VolumeOpenNodeData(id, context, mode);
  FileRefClose(*editorFile);
  if (!info.folder && info.size > 0 && FsVolume::VolumeOpenNodeData(id, context, mode)) return true;
  return OpenItemRecord(id, info);
}

// The record of an item in the reader's editor file: where an older or
// found item was read, else the file system's record of its id.
bool ApfsVolume::OpenItemRecord(VfsItemId id, const ApfsItemInfo& info) {
  const ApfsPlace* place = PlaceOf(id);
  if (place && (place->group != 0 || place->found >= 0) && OpenPlaceRecord(*place)) return true;
  return reader_.ApfsNavOpenObject(info.fileId);
}

bool ApfsVolume::FsViewOpenItemRecord(VfsItemId item, uint16_t, intptr_t, FileRef* file) {
  ApfsItemInfo info;
  if (!file || VfsItemIsVirtual(*this, item) || !ApfsReadItem(item, info)) return false;
  // The navigation opens into the reader's editor file: the caller's here.
  FileRef* const own = reader_.editorFile;
  reader_.editorFile = file;
  const bool opened = OpenItemRecord(item, info);
  reader_.editorFile = own;
  return opened;
}

// The leaf that names an older or found item, at its record.
bool ApfsVolume::OpenPlaceRecord(const ApfsPlace& place) {
  const ApfsGeometry g = ApfsGeometryOf(reader_.params());
  int64_t position = ApfsBlockPosition(g, place.block);
  uint32_t size = g.blockSize;
  if (place.found >= 0 && size_t(place.found) < found_.size()) {
    position = found_[size_t(place.found)].position;
    size = found_[size_t(place.found)].Size(g.blockSize);
  }
  FsStatus s = kFsOk;
  const ApfsNodePtr node = ApfsReadNodeAt(reader_.deviceRead(), g, position, 0, size, ApfsExpect{}, s);
  const std::optional<ApfsEntry> e = node ? node->Entry(place.index) : std::nullopt;
  const uint32_t offset = e ? uint32_t(e->key.data() - node->bytes.data()) : 0;
  return reader_.ApfsNavOpenBlock(position, size, offset);
}

int32_t ApfsVolume::VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) {
  // Without an exact time the coarse date, in APFS's own units and origin
  // (every date of the tree comes from the volume's inodes).
  if (column == kColumnModified && record.modified == 0 && out && capacity > 0) {
    out[0] = 0;
    if (record.lastDate == 0) return 0;
    DateTimeRec t;
    ApfsCoarseDateToDate(record.lastDate, &t);
    ArgRecord args;
    args.u16(t.year).u16(t.month).u16(t.day);
    return FormatWide(out, "%04hu-%02hu-%02hu", args, capacity);
  }
  const ApfsPlace* place = column == kColumnId || column == kColumnName ? PlaceOf(record.id) : nullptr;
  if (!place || !out || capacity <= 0 || (column == kColumnName && place->found < 0))
    return FsVolume::VolumeColumnText(record, column, out, capacity);
  ArgRecord args;
  if (column == kColumnId) {
    args.u64(place->id);
    return FormatWide(out, "x%IX", args, capacity - 1);
  }
  // The found block's number after the name, when the column has room.
  const int32_t n = FoundNameText(record, place->found, out, capacity);
  return n >= 0 ? n : FsVolume::VolumeColumnText(record, column, out, capacity);
}

bool ApfsVolume::FsVolumeNextExtraStream(RecoveryOptions& o, bool fromFirst, ItemFileRecord* entry) {
  const ApfsFileInfo* h = o.fileRef ? AsApfsHandle(o.fileRef->handle) : nullptr;
  if (!fromFirst || !h || h->stream != ApfsStream::kData || h->resourceForkSize <= 0) return false;
  if (entry) {
    const int32_t colon = std::min(entry->nameLength, kItemFileNameMax);
    int32_t at = colon;
    for (const char16_t* c = kResourceSuffix; *c && at < kItemFileNameMax; ++c) entry->name[at++] = *c;
    entry->name[at] = 0;
    entry->nameLength = colon;
    entry->size = h->resourceForkSize;
  }
  return true;
}

bool ApfsVolume::FsVolumeOpenExtraStream(RecoveryOptions& o) {
  ApfsFileInfo* h = o.fileRef ? AsApfsHandle(o.fileRef->handle) : nullptr;
  if (!h || h->stream != ApfsStream::kData || o.fileRef->reader != &reader_ || h->resourceForkSize <= 0) return false;
  reader_.LoadFile(h->fileId, ApfsStream::kResourceFork, *h);
  return h->valid;
}

}  // namespace zova
