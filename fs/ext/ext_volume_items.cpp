#include <algorithm>
#include <cstdio>

#include "base/endian.h"
#include "base/strings.h"
#include "base/translit.h"
#include "device/device.h"
#include "fs/common/folder_cursor.h"
#include "fs/common/unix_item_record.h"
#include "fs/common/unix_time.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_volume.h"
#include "volume/display_flags.h"
#include "volume/editor_link.h"
#include "volume/found_name_text.h"
#include "volume/item_entries.h"
#include "volume/row_texts.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"

namespace zova {
namespace {

constexpr uint32_t kEpochBits = 3;
constexpr int kNanosecondShift = 2;
constexpr uint32_t kNanosecondMask = 0x3FFFFFFF;
constexpr int32_t kNameColumn = 0;
constexpr int32_t kInodeColumn = 3;
constexpr int32_t kReservedInodes = 10;

// Inode fields past the block array.
constexpr size_t kUidOffset = 2;
constexpr size_t kAtimeOffset = 8;
constexpr size_t kCtimeOffset = 12;
constexpr size_t kMtimeOffset = 16;
constexpr size_t kDtimeOffset = 20;
constexpr size_t kGidOffset = 24;
constexpr size_t kUidHighOffset = 120;
constexpr size_t kGidHighOffset = 122;
constexpr size_t kExtraSizeOffset = 128;
constexpr size_t kCtimeExtraOffset = 132;
constexpr size_t kMtimeExtraOffset = 136;
constexpr size_t kAtimeExtraOffset = 140;
constexpr size_t kCrtimeOffset = 144;
constexpr size_t kCrtimeExtraOffset = 148;
constexpr size_t kExtraTimesBytes = 152;  // an inode read at least this far has the extra words

uint32_t Le32At(std::span<const uint8_t> b, size_t at) { return at + 4 <= b.size() ? LoadLe32(b.data() + at) : 0; }
uint16_t Le16At(std::span<const uint8_t> b, size_t at) { return at + 2 <= b.size() ? LoadLe16(b.data() + at) : 0; }

// The extra word at offset when the inode's extra size reaches past it.
uint32_t ExtraWord(std::span<const uint8_t> inode, size_t offset) {
  if (inode.size() < kExtraTimesBytes) return 0;
  const uint16_t extraSize = Le16At(inode, kExtraSizeOffset);
  return kExtInodeCoreBytes + extraSize >= offset + 4 ? Le32At(inode, offset) : 0;
}

bool ExtraCovers(std::span<const uint8_t> inode, size_t offset) {
  return inode.size() >= kExtraTimesBytes && kExtInodeCoreBytes + Le16At(inode, kExtraSizeOffset) >= offset + 4;
}

bool IsLostInodeFolder(int32_t node) { return node == kVfsMetaDataNode || node == kVfsNonameNode; }

}  // namespace

int64_t ExtTimeToFileTime(uint32_t seconds, uint32_t extra) {
  const int64_t unix = int64_t(int32_t(seconds)) + (int64_t(extra & kEpochBits) << 32);
  return UnixTimeToFileTime(unix, (extra >> kNanosecondShift) & kNanosecondMask);
}

ExtInodeTimes ExtInodeFileTimes(std::span<const uint8_t> inode) {
  ExtInodeTimes t;
  const auto time = [&](size_t at, size_t extraAt) {
    const uint32_t s = Le32At(inode, at);
    return s == 0 ? 0 : ExtTimeToFileTime(s, ExtraWord(inode, extraAt));
  };
  t.changed = time(kCtimeOffset, kCtimeExtraOffset);
  t.modified = time(kMtimeOffset, kMtimeExtraOffset);
  t.accessed = time(kAtimeOffset, kAtimeExtraOffset);
  if (ExtraCovers(inode, kCrtimeOffset)) t.created = time(kCrtimeOffset, kCrtimeExtraOffset);
  return t;
}

VfsDatePair ExtInodeDates(std::span<const uint8_t> inode) {
  uint32_t first = 0;
  const auto earliest = [&](uint32_t s) {
    if (s != 0 && (first == 0 || s < first)) first = s;
  };
  if (inode.size() > kCrtimeExtraOffset - 1) earliest(Le32At(inode, kCrtimeOffset));
  earliest(Le32At(inode, kCtimeOffset));
  earliest(Le32At(inode, kMtimeOffset));
  earliest(Le32At(inode, kAtimeOffset));
  const uint32_t last =
      std::max({Le32At(inode, kCtimeOffset), Le32At(inode, kMtimeOffset), Le32At(inode, kDtimeOffset)});
  return VfsDatePair{first ? UnixTimeToCoarseDate(first) : CoarseDate(0), last ? UnixTimeToCoarseDate(last) : CoarseDate(0)};
}

const char16_t* ExtReservedInodeName(int64_t n) {
  static constexpr const char16_t* kNames[kReservedInodes] = {u"Defects", u"Root",     u"User Quota", u"Group Quota",
                                                              u"Boot",    u"Undelete", u"Resize",     u"Journal",
                                                              u"Exclude", u"Replica"};
  return n >= 1 && n <= kReservedInodes ? kNames[n - 1] : nullptr;
}

void ExtVolume::FillFromInode(std::span<const uint8_t> inode, ExtItemInfo& info) {
  ExtInode parsed;
  if (!ExtParseInode(inode, parsed)) return;
  const bool directory = parsed.Type() == kExtModeDirectory;
  if (directory != info.directory) {
    info.status = kFsDamaged;
    info.size = 0;
    return;
  }
  info.inodeRead = true;
  info.attributes = (uint32_t(parsed.mode) << 16) | (directory ? kVfsAttrFolder : 0);
  info.owner = (uint32_t(Le16At(inode, kUidHighOffset)) << 16) | Le16At(inode, kUidOffset);
  info.group = (uint32_t(Le16At(inode, kGidHighOffset)) << 16) | Le16At(inode, kGidOffset);
  info.size = directory ? 0 : int64_t(ExtInodeFileSize(parsed));
  const ExtInodeTimes times = ExtInodeFileTimes(inode);
  info.modified = times.modified;
  info.created = times.created;
  info.accessed = times.accessed;
  info.changed = times.changed;
  const VfsDatePair dates = ExtInodeDates(inode);
  info.firstDate = dates.first;
  info.lastDate = dates.last;
}

bool ExtVolume::ExtVolumeReadItem(VfsItemId id, ExtItemInfo& info) {
  info = ExtItemInfo();
  info.id = id;
  if (!InRange(id.node)) return false;
  if (IsLostInodeFolder(id.node)) {
    // A lost inode: its number is the entry's value, or, for one of a found
    // table without numbers, its place in the table (the code names the
    // table); its name is made below.
    if (VfsItemIsNode(id) || !VfsEntryInRange(*this, id.node, id.entry)) return false;
    const VfsListEntry& e = Row(id.node).entries.At(id.entry);
    const int32_t fragment = FragmentOfCode(e.word);
    if (fragment != kExtLiveTables && e.value >= 0 && uint32_t(e.value) < found_.fragments()[size_t(fragment)].inodes) {
      info.fragment = fragment;
      info.inodePosition = found_.PositionIn(fragment, uint32_t(e.value));
      // A numbered copy's inode keeps its number, but is named by its place:
      // every copy of a table, and the live one, hold an inode of that number.
      if (const int64_t first = found_.fragments()[size_t(fragment)].firstInode; first > 0)
        info.inodeNumber = first + e.value;
      FragmentInodeName(info.inodePosition, info.name);
    } else {
      info.inodeNumber = e.value;
    }
    info.displayFlags = EntryFlagsToDisplayFlags(VfsNodeMarkKind(*this, id.node), e.word, e.name);
  } else if (id.node < kVfsRootNode) {
    return false;
  } else if (VfsItemIsNode(id)) {
    info.directory = true;
    info.attributes = kVfsAttrFolder;  // a folder, whatever its inode says
    info.inodeNumber = Node(id.node).key1;
    if (const auto copy = copyFolders_.find(id.node); copy != copyFolders_.end()) {
      info.fragment = copy->second.fragment;
      info.inodePosition = copy->second.position;
    }
    VfsNodeName(*this, id.node, info.name, kVfsEntryNameMax);
    info.displayFlags = VolumeNodeDisplayFlags(*this, id.node).flags;
  } else {
    if (!VfsEntryInRange(*this, id.node, id.entry)) return false;
    const VfsListEntry& e = Row(id.node).entries.At(id.entry);
    info.displayFlags = EntryFlagsToDisplayFlags(VfsNodeMarkKind(*this, id.node), e.word, e.name);
    info.size = -1;
    const uint32_t blockSize = reader_.params().blockSize;
    const DirBlock* block = DirectoryBlock(id.node, e.value / blockSize);
    ExtDirEntry entry;
    if (!block || !ExtDirEntryAt(block->bytes, uint32_t(e.value % blockSize), entry)) {
      info.status = kFsDamaged;
      info.size = 0;
      return true;
    }
    info.inodeNumber = entry.inode;
    ExtReadDirEntryName(block->bytes, entry, info.name);
    // An entry naming a copy's inode: the copy of the folder's fragment.
    if (const int32_t fragment = FragmentOfCode(e.word); fragment != kExtLiveTables) {
      info.inodePosition = found_.PositionInFragment(fragment, entry.inode);
      if (info.inodePosition >= 0) info.fragment = fragment;
    }
  }
  // An inode standing in for the live tables is a found table's too.
  if (info.fragment == kExtLiveTables && info.inodeNumber > 0)
    info.fragment = found_.PlaceOf(info.inodeNumber).fragment;
  std::vector<uint8_t> inode;
  if (ReadItemInode(info, inode, info.inodePosition)) {
    FillFromInode(inode, info);
  } else {
    info.status = kFsDamaged;
    info.size = 0;
  }
  if (info.name[0] == 0) {
    const char16_t* reserved = ExtReservedInodeName(info.inodeNumber);
    char text[24];
    std::snprintf(text, sizeof text, "I%lld", static_cast<long long>(info.inodeNumber));
    if (reserved) WStrLCopy(info.name, reserved, kVfsEntryNameMax);
    else Utf8ToWide(info.name, text, kVfsEntryNameMax);
  }
  return true;
}

bool ExtVolume::ReadItemInode(const ExtItemInfo& info, std::vector<uint8_t>& bytes, int64_t& position) {
  if (info.fragment >= 0 && info.inodePosition >= 0) {
    position = info.inodePosition;
    return ReadInodeAt(position, bytes);
  }
  return info.inodeNumber > 0 && ReadInode(info.inodeNumber, bytes, position);
}

int32_t ExtVolume::FragmentOfCode(uint32_t word) const {
  const int32_t code = VfsCodeOf(int32_t(word));
  return code >= 1 && code <= int32_t(found_.fragments().size()) ? code - 1 : kExtLiveTables;
}

void ExtVolume::FragmentInodeName(int64_t position, char16_t* name) {
  ExtFragmentInodeName(position, device && device->blockSize ? device->blockSize : kDefaultSectorBytes, name);
}

bool ExtVolume::VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request,
                                      bool deep, intptr_t context) {
  ExtItemInfo info;
  if (!ExtVolumeReadItem(id, info)) return FsVolume::VolumeReadItemDetails(id, record, status, request, deep, context);
  status = info.status;
  record = info;
  return true;
}

bool ExtVolume::OpenItemData(const ExtItemInfo& info, FileRef& file) {
  std::vector<uint8_t> inode;
  int64_t position = -1;
  const bool read = ReadItemInode(info, inode, position);
  FileRefClose(file);
  if (!ExtOpenInodeFileRef(reader_, info.inodeNumber, info.name, inode, position, read ? kFsOk : kFsDamaged, ExtIo{},
                           file))
    return false;
  file.viewMode = EditorDefaultViewMode();  // the editor shows it as a file, not as its raw sectors
  return true;
}

bool ExtVolume::VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode,
                                    FileRef* file, RecoveryOptions* options) {
  ExtItemInfo info;
  if (!ExtVolumeReadItem(id, info)) return FsVolume::VolumeReadItemEntry(id, context, record, mode, file, options);
  if (record) {
    UnixItemFileRecord(info, VfsItemIsNode(id) ? -1 : info.inodeNumber, *record);
    record->size = std::max<int64_t>(record->size, 0);
  }
  if (!file || info.directory) return true;
  if (!info.inodeRead) return false;
  return OpenItemData(info, *file);
}

bool ExtVolume::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  ExtItemInfo info;
  if (!editorFile || VfsItemIsVirtual(*this, id) || !ExtVolumeReadItem(id, info))
    return FsVolume::VolumeOpenNodeData(id, context, mode);
  // A folder opens nothing as data: what the file held before must not count.
  FileRefClose(*editorFile);
  if (mode & kExtOpenItemEntry) {
    if (info.directory) return info.inodeRead && OpenItemData(info, *editorFile);
  } else if (FsVolume::VolumeOpenNodeData(id, context, mode)) {
    return true;
  }
  // Nothing to show as data (a folder, an empty file): the inode record,
  // by its number or, for an inode of a found copy known only by its
  // place, there.
  return (info.inodeNumber > 0 || info.inodePosition >= 0) &&
         reader_.ExtNavShowInode(*editorFile, info.inodeNumber, info.inodePosition);
}

bool ExtVolume::FsViewOpenItemRecord(VfsItemId item, uint16_t, intptr_t, FileRef* file) {
  ExtItemInfo info;
  if (!file || VfsItemIsVirtual(*this, item) || !ExtVolumeReadItem(item, info)) return false;
  return reader_.ExtNavShowInode(*file, info.inodeNumber, info.inodePosition);
}

int32_t ExtVolume::VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) {
  ExtItemInfo info;
  // An item of a found table: its number after the name.
  if (column == kNameColumn && !found_.empty() && ExtVolumeReadItem(record.id, info) && info.fragment >= 0)
    if (const int32_t n = FoundNameText(info, found_.NumberOf(info.fragment), out, capacity); n >= 0) return n;
  if (column != kInodeColumn || !ExtVolumeReadItem(record.id, info) || info.inodeNumber <= 0)
    return FsVolume::VolumeColumnText(record, column, out, capacity);
  const int64_t n = info.inodeNumber;
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
  return Utf8ToWide(out, text, capacity - 1);
}

std::unique_ptr<ListingCursor> ExtVolume::VolumeCursorCreate() { return std::make_unique<FolderCursor>(); }

bool ExtVolume::VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool) {
  return FolderCursorSeek(*this, cursor, node);
}

void ExtVolume::VolumeCursorState(ListingCursor& cursor) { FolderCursorState(*this, cursor); }

}  // namespace zova
