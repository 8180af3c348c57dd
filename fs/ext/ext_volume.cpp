#include "fs/ext/ext_volume.h"

#include <algorithm>

#include "base/endian.h"
#include "device/transfer.h"
#include "fs/common/volume_commands.h"
#include "fs/ext/ext_dir_check.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_inode.h"
#include "volume/fixed_folders.h"
#include "volume/vfs_content.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"

namespace zova {
namespace {

constexpr int32_t kExtRootInode = 2;
constexpr uint32_t kExtFlagIndexed = 0x1000;  // the directory has an htree index
// Directory positions are kept as 31-bit entry values.
constexpr int64_t kMaxEntryPosition = INT32_MAX;
constexpr size_t kDotDotBytes = 12;  // the ".." record's header and name

bool IsDirectoryMode(std::span<const uint8_t> inode) {
  return inode.size() >= 2 && (LoadLe16(inode.data()) & kExtModeTypeMask) == kExtModeDirectory;
}

// An interior block of an htree: one empty record over the whole block,
// followed by hashes and block numbers.
bool IsIndexNode(std::span<const uint8_t> block) {
  return block.size() >= kExtDirEntryHeaderBytes && LoadLe32(block.data()) == 0 &&
         LoadLe16(block.data() + 4) == block.size() && block[6] == 0;
}

bool StartsWithDot(std::span<const uint8_t> block) {
  return block.size() >= kExtDirEntryHeaderBytes + 1 && block[6] == 1 && block[8] == '.';
}

// The ".." record of an htree's first block covers the index root: nothing
// in it is an entry.
std::span<const uint8_t> WithoutIndexRoot(std::span<const uint8_t> block) {
  if (!StartsWithDot(block)) return block;
  const size_t dotLength = LoadLe16(block.data() + 4);
  return block.first(std::min(dotLength + kDotDotBytes, block.size()));
}

// A folder's entries lie in the blocks it maps: a damaged size cannot make
// the walk read holes up to it.
int64_t MappedEntryBytes(const ExtHandle* handle, int64_t size, uint32_t blockSize) {
  if (!handle || handle->inlineData) return size;
  const __int128 mapped = __int128(ExtentListEnd(handle->runs)) * blockSize;
  return mapped < size ? int64_t(mapped) : size;
}

// The highest inode number an entry can name: the superblock's count, or
// what the groups' tables hold where it gives none.
uint32_t InodeBound(const ExtParams& p) {
  const uint64_t held = uint64_t(ExtGroupCount(p)) * p.inodesPerGroup;
  const uint64_t bound = p.inodeCount > 0 ? uint64_t(p.inodeCount) : held;
  return uint32_t(std::min<uint64_t>(bound, UINT32_MAX));
}

}  // namespace

ExtVolume::ExtVolume(ExtReaderNav& reader)
    : FsVolume(VfsTreeSource{&reader, reader.device, kFsExt, reader.Navigator().editorFile},
               int32_t(sizeof(VfsEntryRecord))),
      reader_(reader),
      inodes_(reader) {
  optionByte1 = 1;
  unixModes = 1;
  removedInherits = 1;
  NameRecordSet(*this, reader.params().label[0] ? reader.params().label : u"ext", u"EXT");
  VolumeEnsureExtraRoot(*this);
}

ExtVolume::~ExtVolume() {
  if (cachedDir_) FileRefClose(*cachedDir_);
}

// Node numbers start anew: the cached directory names no node any more.
void ExtVolume::VfsEnableCommands(Menu* menu) { VolumeEnableFoundCommands(*this, menu); }

void ExtVolume::VfsClearTree() {
  inodes_.Clear();
  found_.Clear();
  copyFolders_.clear();
  liveLost_.clear();
  cachedNode_ = -1;
  cachedBlock_ = -1;
  if (cachedDir_) FileRefClose(*cachedDir_);
  FsVolume::VfsClearTree();
}

void ExtVolume::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  if (InRange(kVfsMetaDataNode) && Node(kVfsMetaDataNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
  if (NodeCount() != kVfsRootNode) return;
  VfsNodeRequest r;
  r.key1 = kExtRootInode;
  r.key2 = -2;
  r.code = kVfsCodePlaceholder;
  r.flags = kVfsNotLoaded;
  r.options = kVfsInsertAlwaysNew;
  VfsAddNamedNode(*this, r);
}

bool ExtVolume::ReadInodeAt(int64_t position, std::vector<uint8_t>& bytes) {
  bytes.assign(reader_.params().inodeSize, 0);
  return device && DevReadWrite(*device, bytes.data(), uint32_t(bytes.size()), position, nullptr, kIoNone, 0) == kDevOk;
}

bool ExtVolume::ReadInode(int64_t n, std::vector<uint8_t>& bytes, int64_t& position) {
  // An inode a found table holds where the live tables do not is read there.
  if (const ExtFoundPlace at = found_.PlaceOf(n); at.position >= 0) {
    position = at.position;
    return ReadInodeAt(at.position, bytes);
  }
  bytes.assign(reader_.params().inodeSize, 0);
  const ExtInodeRead read = inodes_.Read(n, bytes);
  position = read.position;
  return read.ok && read.status == kFsOk;
}

bool ExtVolume::OpenDirectory(int64_t inode, int64_t copyAt, FileRef& ref, FsStatus& status) {
  std::vector<uint8_t> bytes;
  int64_t position = copyAt;
  const bool read = copyAt >= 0 ? ReadInodeAt(copyAt, bytes) : ReadInode(inode, bytes, position);
  if (!read || !IsDirectoryMode(bytes)) {
    status = kFsDamaged;
    return false;
  }
  if (!ExtOpenInodeFileRef(reader_, inode, nullptr, bytes, position, kFsOk, ExtIo{}, ref)) {
    status = kFsDamaged;
    return false;
  }
  return true;
}

bool ExtVolume::NamesAncestor(int32_t node, uint32_t inode) const {
  for (int32_t n = node; InRange(n) && n >= kVfsRootNode; n = Node(n).parent)
    if (Node(n).key1 == int32_t(inode)) return true;
  return false;
}

int64_t ExtVolume::CopyPositionOf(int32_t node) const {
  const auto it = copyFolders_.find(node);
  return it == copyFolders_.end() ? -1 : it->second.position;
}

int32_t ExtVolume::CopyFragmentOf(int32_t node) const {
  const auto it = copyFolders_.find(node);
  return it == copyFolders_.end() ? kExtLiveTables : it->second.fragment;
}

uint8_t ExtVolume::FileTypeOf(const ExtDirEntry& e, int32_t fragment) {
  if (e.fileType != kExtFileTypeUnknown || e.inode == 0) return e.fileType;
  // Without the filetype feature the inode tells: a copy's folder names the
  // copy's inodes.
  std::vector<uint8_t> bytes;
  int64_t position = found_.PositionInFragment(fragment, e.inode);
  if (!(position >= 0 ? ReadInodeAt(position, bytes) : ReadInode(e.inode, bytes, position)))
    return kExtFileTypeUnknown;
  return IsDirectoryMode(bytes) ? kExtFileTypeDirectory : kExtFileTypeRegular;
}

void ExtVolume::AddDirEntry(int32_t node, std::span<const uint8_t> block, const ExtDirEntry& e, int64_t position) {
  char16_t name[kExtNameUnits + 1];
  const int32_t length = ExtReadDirEntryName(block, e, name);
  if (length == 0 || position > kMaxEntryPosition) return;
  // A damaged entry is shown, as no live file, and marks its folder.
  if (e.damaged) Attr(node).flags |= kVfsReadError;
  const bool removed = e.deleted || e.damaged || (Flags(node) & kVfsRemoved);
  if (referenced_ && !e.deleted && !e.damaged && e.inode < referenced_->size()) (*referenced_)[e.inode] = true;
  const VfsName vname{name, uint8_t(length), 0};
  const int32_t fragment = CopyFragmentOf(node);
  if (FileTypeOf(e, fragment) != kExtFileTypeDirectory) {
    const uint32_t marks = (removed ? kVfsEntryRemoved : 0) | foundEntryMarks_;
    // A copy's folder names the copy's inode; a file the live pass found no
    // folder naming is listed here as the live table has it too.
    const bool inCopy = e.inode > 0 && found_.PositionInFragment(fragment, e.inode) >= 0;
    const bool liveLost = !e.deleted && e.inode < liveLost_.size() && liveLost_[e.inode];
    if (inCopy)
      VfsEntryListAdd(*this, node, uint32_t(fragment + 1) | marks, int32_t(position), 0,
                      VfsEntryCaption{&vname, false}, nullptr);
    if (!inCopy || liveLost)
      VfsEntryListAdd(*this, node, uint32_t(kVfsCodeAbsorbable) | marks, int32_t(position), 0,
                      VfsEntryCaption{&vname, false}, nullptr);
    return;
  }
  VfsNodeRequest r;
  r.key1 = int32_t(e.inode);
  r.key2 = Node(node).key1;
  r.code = kVfsCodePlaceholder;
  r.value = int32_t(position);
  // An entry naming a folder above this one is shown but never expanded, so
  // a damaged or crafted tree cannot nest without end.
  const bool loop = NamesAncestor(node, e.inode);
  r.flags = (e.inode == 0 || loop ? kVfsEmpty : kVfsNotLoaded) | (removed ? kVfsRemoved : 0) | foundNodeMarks_;
  r.name = &vname;
  r.options = loop ? kVfsInsertAlwaysNew : 0;
  const VfsInsertResult added = VfsAddNamedNode(*this, r);
  if (added.node >= 0 && Node(added.node).parent == -1) VfsAttachChild(*this, node, added.node);
}

void ExtVolume::VolumeLoadChildren(int32_t node, intptr_t, FsStatus& status) {
  status = kFsOk;
  if (!InRange(node) || node < kVfsRootNode) {
    status = kFsDamaged;
    return;
  }
  FileRef dir;
  if (!OpenDirectory(Node(node).key1, CopyPositionOf(node), dir, status)) return;
  ReadEntries(node, dir, status);
  FileRefClose(dir);
  if (cachedNode_ == node) cachedNode_ = -1;
}

void ExtVolume::ReadEntries(int32_t node, const FileRef& dir, FsStatus& status) {
  const ExtHandle* handle = AsExtHandle(dir.handle);
  const bool indexed = handle && (LoadLe32(handle->inode + 32) & kExtFlagIndexed);
  // The folder's dates are its inode's.
  if (handle)
    VfsNodeMergeDates(*this, node,
                      ExtInodeDates(std::span<const uint8_t>(
                          handle->inode, std::min<size_t>(sizeof handle->inode, reader_.params().inodeSize))));
  const uint32_t blockSize = reader_.params().blockSize;
  const int64_t stated = FileRefGetSize(dir, false);
  const int64_t size = MappedEntryBytes(handle, stated, blockSize);
  if (size < stated) status = kFsDamaged;
  std::vector<uint8_t> block(blockSize);
  for (int64_t at = 0, k = 0; at < size; at += blockSize, ++k) {
    const int32_t count = int32_t(std::min<int64_t>(blockSize, size - at));
    const FsRead read = FileRefReadData(dir, count, block.data(), at, ReadOptions{}, 0);
    if (read.status == kFsAborted) {
      status = kFsAborted;
      break;
    }
    std::span<const uint8_t> bytes(block.data(), size_t(read.done));
    // A stale copy of a first block, or an index block, holds no entries.
    if (read.status != kFsOk || (k > 0 && StartsWithDot(bytes)) || (indexed && IsIndexNode(bytes))) {
      if (read.status != kFsOk) status = kFsDamaged;
      continue;
    }
    if (indexed && k == 0) bytes = WithoutIndexRoot(bytes);
    ExtWalkDirBlock(bytes, InodeBound(reader_.params()),
                    [&](const ExtDirEntry& e) { AddDirEntry(node, bytes, e, at + e.offset); });
  }
}

const ExtVolume::DirBlock* ExtVolume::DirectoryBlock(int32_t node, int64_t block) {
  if (cachedNode_ == node && cachedBlock_ == block) return &cached_;
  if (cachedNode_ != node) {
    if (cachedDir_) FileRefClose(*cachedDir_);
    cachedDir_ = std::make_unique<FileRef>();
    cachedNode_ = -1;
    FsStatus status = kFsOk;
    if (!OpenDirectory(Node(node).key1, CopyPositionOf(node), *cachedDir_, status)) return nullptr;
    cachedNode_ = node;
  }
  const uint32_t blockSize = reader_.params().blockSize;
  cached_.bytes.assign(blockSize, 0);
  const FsRead read = FileRefReadData(*cachedDir_, int32_t(blockSize), cached_.bytes.data(), block * blockSize, ReadOptions{}, 0);
  cached_.bytes.resize(size_t(std::max(read.done, 0)));
  cached_.status = read.status;
  cachedBlock_ = block;
  return &cached_;
}

uintptr_t ExtVolume::VfsHandleQuery(uint16_t command, uintptr_t info) {
  if (command != kExtQueryRecordAt || !info) return FsVolume::VfsHandleQuery(command, info);
  ExtRecordAtQuery& query = *PayloadOf<kExtQueryRecordAt>(info);
  query.inode = found_.InodeAt(query.position);
  return query.inode > 0;
}

std::unique_ptr<FsVolume> MakeExtVolume(FsReader& reader) {
  auto* ext = dynamic_cast<ExtReaderNav*>(&reader);
  if (!ext) return nullptr;
  return std::make_unique<ExtVolume>(*ext);
}

}  // namespace zova
