/*
 * Answers questions about single items of the tree: details, file records, opening, column text
 * and the resource fork. ApfsReadItem is the common step: it takes id, name and flags from the
 * tree, then dates and sizes from the inode. When it returns false the item is not one of this
 * class's own, and the callers hand the request to FsVolume. The two extra-stream methods work on
 * a file handle that is already open instead of an item id.
 */
#include <algorithm>

#include "base/format.h"
#include "base/strings.h"
#include "fs/hfs_refs_apfs/apfs_volume.h"
#include "volume/display_flags.h"
#include "volume/item_entries.h"
#include "volume/recovery_options.h"
#include "volume/row_texts.h"
#include "volume/vfs_content.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"

namespace zova {
namespace {

constexpr char16_t kResourceSuffix[] = u":resfork";
constexpr uint32_t kFileTimes = 4;

// Reads info.folder, so the caller sets it first. A zero time stays 0 instead of turning into the
// FILETIME of the APFS epoch. The mode fills the upper half of the attributes: 0x81A4 becomes
// 0x81A40000.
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

bool ApfsVolume::ApfsReadItem(VfsItemId id, ApfsItemInfo& info) {
  info = ApfsItemInfo();
  info.id = id;
  if (!InRange(id.node)) return false;
  if (VfsItemIsNode(id)) {
    // Nodes before the root and virtual folders have no inode to read.
    if (id.node < kVfsRootNode || (Flags(id.node) & kVfsVirtual)) return false;
    info.folder = true;
    info.fileId = uint64_t(uint32_t(Node(id.node).key1)) | (uint64_t(uint32_t(Node(id.node).key2)) << 32);
    info.attributes = kVfsAttrFolder;
    VfsNodeName(*this, id.node, info.name, kVfsEntryNameMax);
    info.displayFlags = VolumeNodeDisplayFlags(*this, id.node).flags;
  } else {
    const ApfsPlace* place = PlaceOf(id);
    if (!place) return false;
    const VfsListEntry& e = Row(id.node).entries.At(id.entry);
    info.displayFlags = EntryFlagsToDisplayFlags(VfsNodeMarkKind(*this, id.node), e.word, e.name);
    info.fileId = place->id;
    // A longer name is cut so that the terminator still fits behind it.
    const size_t n = std::min(place->name.size(), size_t(kVfsEntryNameMax));
    std::copy(place->name.begin(), place->name.begin() + ptrdiff_t(n), info.name);
    info.name[n] = 0;
    // Stored names end at a NUL: leading ones show as "_".
    for (size_t i = 0; i < n && info.name[i] == 0; ++i) info.name[i] = u'_';
  }
  ApfsFileInfo file;
  // Still true on failure: the item is listed with its name and flags, marked partial, and the
  // reason is in info.status.
  if (!reader_.LoadFile(info.fileId, ApfsStream::kData, file, false)) {
    info.status = file.status;
    info.partial = 1;
    return true;
  }
  FillFromInode(file.inode, info);
  // A folder keeps size 0; only files take over data and fork sizes.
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
  // Copies the VfsEntryRecord part alone; the extra times and the fork size stay behind.
  record = info;
  return true;
}

// record and file are both optional and served independently. For a folder the call succeeds
// without opening anything, and file is left as it was.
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
  // Releases what the reference held before it is reused.
  FileRefClose(*file);
  if (!reader_.OpenFile(info.fileId, ApfsStream::kData, *file)) return false;
  // The handle takes the listing's name: the inode may carry none.
  if (ApfsFileInfo* h = AsApfsHandle(file->handle); h && info.name[0])
    h->nameLength = WStrLCopy(h->name, info.name, kApfsNameUnits);
  return true;
}

bool ApfsVolume::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  ApfsItemInfo info;
  if (!editorFile || VfsItemIsVirtual(*this, id) || !ApfsReadItem(id, info))
    return FsVolume::VolumeOpenNodeData(id, context, mode);
  FileRefClose(*editorFile);
  // An empty file, or one whose data does not open, falls through to the editor view of its
  // object, as a folder does.
  if (!info.folder && info.size > 0 && FsVolume::VolumeOpenNodeData(id, context, mode)) return true;
  return reader_.ApfsNavOpenObject(info.fileId);
}

// Only the id column of an item with a place is formatted here: id 1028 shows as "x404". One unit
// of the capacity is held back for the terminator.
int32_t ApfsVolume::VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) {
  const ApfsPlace* place = column == kColumnId ? PlaceOf(record.id) : nullptr;
  if (!place || !out || capacity <= 0) return FsVolume::VolumeColumnText(record, column, out, capacity);
  ArgRecord args;
  args.u64(place->id);
  return FormatWide(out, "x%IX", args, capacity - 1);
}

// There is at most one extra stream, so any call but the first of a round ends it. The suffix is
// written behind the name but not counted: "a_file" becomes "a_file:resfork" with nameLength still
// 6, which marks where the suffix starts.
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
  // The handle must be on the data stream and belong to this reader, which is the one that reloads
  // it.
  if (!h || h->stream != ApfsStream::kData || o.fileRef->reader != &reader_ || h->resourceForkSize <= 0) return false;
  // Reloads the caller's own handle in place, so the same reference now reads the fork; h->valid
  // tells whether that worked.
  reader_.LoadFile(h->fileId, ApfsStream::kResourceFork, *h);
  return h->valid;
}

}  // namespace zova
