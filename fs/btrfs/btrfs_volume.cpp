/*
 * Presents the trees of a Btrfs volume as folder nodes and file rows, and reads the inode behind
 * either. A node is keyed by inode and tree and gets its children from DIR_INDEX items when it is
 * loaded; a file row holds an index into files_, which keeps the file's tree, inode and name. The
 * detail, column, file and record calls start at BtrfsVolumeReadItem, which turns an item id into
 * tree and inode and lets ReadInode try the candidate roots in order. Items from found leaves
 * bring their own leaf and further roots. The side tables refer to nodes and rows, so they must be
 * emptied together with them.
 */
#include "fs/btrfs/btrfs_volume.h"
#include "fs/common/folder_cursor.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "base/endian.h"
#include "base/strings.h"
#include "base/translit.h"
#include "fs/btrfs/btrfs_dir_iter.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_items.h"
#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_nav.h"
#include "fs/common/unix_item_record.h"
#include "fs/common/unix_time.h"
#include "fs/common/volume_commands.h"
#include "volume/coarse_date.h"
#include "volume/display_flags.h"
#include "volume/editor_link.h"
#include "volume/fixed_folders.h"
#include "volume/found_name_text.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"

namespace zova {
namespace {

constexpr uint8_t kBtrfsFileTypeDirectory = 2;
constexpr int32_t kNameColumn = 0;
constexpr int32_t kInodeColumn = 3;
// The panel's open-entry command: the item's record, not its data.
constexpr int32_t kOpenEntryMode = 1;
// The top four bits of a mode give the file type: a folder with mode 0x41ED (octal 40755) masks to
// 0x4000.
constexpr uint32_t kModeTypeMask = 0xF000;
constexpr uint32_t kModeDirectory = 0x4000;

// INODE_ITEM fields.
constexpr size_t kSizeOffset = 16;
constexpr size_t kUidOffset = 44;
constexpr size_t kGidOffset = 48;
constexpr size_t kModeOffset = 52;
// The four times are packed 12 bytes apart, 8 of seconds and 4 of nanoseconds, so the last one
// ends at byte 160.
constexpr size_t kAtimeOffset = 112;
constexpr size_t kCtimeOffset = 124;
constexpr size_t kMtimeOffset = 136;
constexpr size_t kOtimeOffset = 148;

// A btrfs_timespec: signed seconds and nanoseconds.
int64_t TimeAt(const uint8_t* item, size_t at) {
  const int64_t seconds = int64_t(LoadLe64(item + at));
  const uint32_t nanoseconds = LoadLe32(item + at + 8);
  // An all-zero time counts as not set and gives 0, not the file time of 1970.
  if (seconds == 0 && nanoseconds == 0) return 0;
  return UnixTimeToFileTime(seconds, nanoseconds);
}

// Node keys are signed 32-bit, so inode and tree ids above 2147483647 cannot be held. Ids must
// pass here before they are cast to keys.
bool FitsKey(uint64_t n) { return n <= uint64_t(INT32_MAX); }

CoarseDate DateAt(const uint8_t* item, size_t at) {
  const int64_t seconds = int64_t(LoadLe64(item + at));
  // Zero, negative and over 32-bit seconds all give 0, which stands for no date.
  return seconds > 0 && seconds <= int64_t(UINT32_MAX) ? UnixTimeToCoarseDate(uint32_t(seconds)) : CoarseDate(0);
}

}  // namespace

// The earliest of atime, ctime and otime, and the latest of ctime, mtime
// and otime; times a coarse date cannot hold are left out.
VfsDatePair BtrfsInodeCoarseDates(const uint8_t* item) {
  // Does no size check, so the item must be a whole INODE_ITEM.
  VfsDatePair d;
  for (size_t at : {kAtimeOffset, kCtimeOffset, kOtimeOffset}) {
    const CoarseDate c = DateAt(item, at);
    // Since 0 means no date, it must be skipped here or it would win as the earliest. The maximum
    // below needs no such test, because 0 loses to any real date.
    if (c != 0 && (d.first == 0 || c < d.first)) d.first = c;
  }
  for (size_t at : {kCtimeOffset, kMtimeOffset, kOtimeOffset}) d.last = std::max(d.last, DateAt(item, at));
  return d;
}

bool BtrfsInodeItemInfo(const uint8_t* item, uint32_t size, BtrfsItemInfo& info) {
  // A null or short item leaves info untouched, so the fixed offsets below stay inside the item.
  if (!item || size < kBtrfsInodeItemBytes) return false;
  info.mode = LoadLe32(item + kModeOffset);
  info.owner = LoadLe32(item + kUidOffset);
  info.group = LoadLe32(item + kGidOffset);
  info.accessed = TimeAt(item, kAtimeOffset);
  info.changed = TimeAt(item, kCtimeOffset);
  info.modified = TimeAt(item, kMtimeOffset);
  info.created = TimeAt(item, kOtimeOffset);
  // The field is unsigned; capping it keeps a damaged huge size from turning negative.
  info.size = int64_t(std::min<uint64_t>(LoadLe64(item + kSizeOffset), INT64_MAX));
  return true;
}

BtrfsVolume::BtrfsVolume(BtrfsReader& reader)
    : FsVolume(VfsTreeSource{&reader, reader.device, kFsBtrfs, reader.Navigator().editorFile},
               int32_t(sizeof(VfsEntryRecord))),
      reader_(reader) {
  optionByte1 = 1;
  unixModes = 1;
  NameRecordSet(*this, u"btrfs", u"BTRFS");
  VolumeEnsureExtraRoot(*this);
}

void BtrfsVolume::VfsEnableCommands(Menu* menu) { VolumeEnableFoundCommands(*this, menu); }

// Empties the side tables along with the nodes. Rows refer to files_ by index and foundFolders_ is
// keyed by node number, so anything left over would answer for new nodes that reuse those numbers.
// Dropping trees_ also lets roots that could not be read be tried again.
void BtrfsVolume::VfsClearTree() {
  files_.clear();
  named_.clear();
  fileNames_.clear();
  trees_.clear();
  found_ = BtrfsFoundNodes();
  foundRoots_.clear();
  foundInodeLeaves_.clear();
  foundFolders_.clear();
  FsVolume::VfsClearTree();
}

void BtrfsVolume::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  // Attached only while it has no parent, so building the folders again does not link it twice.
  if (InRange(kVfsMetaDataNode) && Node(kVfsMetaDataNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
  // The volume's top folder is added only when its number is the next one free. On a later call
  // the node exists already and nothing is added.
  if (NodeCount() != kVfsRootNode) return;
  VfsNodeRequest r;
  r.key1 = int32_t(kBtrfsTopDirInode);
  r.key2 = int32_t(kBtrfsFsTreeId);
  r.code = kVfsCodePlaceholder;
  // Marked as not loaded, so its children are read from tree 5 only when asked for.
  r.flags = kVfsNotLoaded;
  r.options = kVfsInsertAlwaysNew;
  VfsAddNamedNode(*this, r);
}

// Reads each tree's root once. A null result is kept as well, so a tree that could not be read is
// not tried again until VfsClearTree.
BtrfsNodeRef BtrfsVolume::TreeOf(uint64_t tree) {
  const auto it = trees_.find(tree);
  if (it != trees_.end()) return it->second;
  BtrfsNodeRef root = reader_.TreeRoot(tree);
  trees_[tree] = root;
  return root;
}

// The step through uint32_t prevents sign extension: a key of -9 comes back as 4294967287 and not
// as a number near 2^64.
uint64_t BtrfsVolume::NodeTree(int32_t node) const { return uint64_t(uint32_t(Node(node).key2)); }

// Gives the one node for this inode and tree, made if needed, or a negative number when none could
// be made. Both ids are cut to 32 bits here, so the caller must have checked them with FitsKey.
int32_t BtrfsVolume::FolderNode(int32_t parent, uint64_t tree, uint64_t inode, const std::u16string& name,
                                uint32_t marks) {
  VfsNodeRequest r;
  r.key1 = int32_t(inode);
  r.key2 = int32_t(tree);
  r.code = kVfsCodePlaceholder;
  r.flags = kVfsNotLoaded | marks;
  // The length is stored in one byte, so a long name is cut to the limit. The record only borrows
  // the text, which has to live through the calls below.
  const VfsName vname{name.c_str(), uint8_t(std::min<size_t>(name.size(), kVfsEntryNameMax)), 0};
  r.name = &vname;
  // A folder met again (its DIR_ITEM, DIR_INDEX and INODE_REF) is the node
  // already made; one made nameless as a parent gets its name now.
  int32_t node = VfsFindByKeyDefault(*this, r.key1, r.key2);
  if (node < 0 || Node(node).name == 0) node = VfsAddNamedNode(*this, r).node;
  // Only a node without a parent is attached, so the first parent met keeps the folder. Where the
  // link would close a loop, the node stays unattached.
  if (node >= 0 && Node(node).parent == -1 && !LinksBelow(node, parent)) VfsAttachChild(*this, parent, node);
  return node;
}

// Climbs from parent towards the top and says whether node is met, parent itself included. If 12
// lies under 9 and 9 under 7, putting 7 under 12 climbs 12, 9, 7 and is refused. The step limit
// ends the climb even if the parents already form a loop.
bool BtrfsVolume::LinksBelow(int32_t node, int32_t parent) const {
  // A damaged tree may name a folder inside itself: that link would cut the
  // folder off the volume root.
  for (int32_t p = parent, steps = 0; p >= 0 && steps <= NodeCount(); p = Node(p).parent, ++steps)
    if (p == node) return true;
  return false;
}

void BtrfsVolume::AddFile(int32_t parent, uint64_t tree, uint64_t inode, const std::u16string& name,
                          uint32_t marks, BtrfsNodeRef foundLeaf, int32_t found) {
  // A row holds its index as int32_t, so files beyond that range are left out.
  if (files_.size() >= size_t(INT32_MAX)) return;
  // Stored before the row is made, because the row's value is this record's index: the third file
  // gets 2. The full name is kept here, while the row's caption may be cut.
  files_.push_back({tree, inode, name, std::move(foundLeaf), found});
  const VfsName vname{name.c_str(), uint8_t(std::min<size_t>(name.size(), kVfsEntryNameMax)), 0};
  VfsEntryListAdd(*this, parent, uint32_t(kVfsCodeAbsorbable) | marks, int32_t(files_.size() - 1), 0,
                  VfsEntryCaption{&vname, false}, nullptr);
  ++counts_.files;
}

void BtrfsVolume::VolumeLoadChildren(int32_t node, intptr_t, FsStatus& status) {
  status = kFsOk;
  // Nodes below the root node are the fixed folders, which have no Btrfs directory behind them.
  if (!InRange(node) || node < kVfsRootNode) {
    status = kFsDamaged;
    return;
  }
  // Done before the first tree read of this load, so the reads below can use the map.
  EnsureChunkMap();
  const uint64_t tree = NodeTree(node);
  const BtrfsNodeRef root = TreeOf(tree);
  if (!root) {
    status = kFsDamaged;
    return;
  }
  BtrfsDirList list;
  FileNames taken;
  const uint64_t dir = uint64_t(uint32_t(Node(node).key1));
  // A folder without entries returns here with a good status and simply has no children.
  if (!list.Open(reader_.Access(), root, kBtrfsDirIndex, dir, status)) return;
  char16_t name[kVfsEntryNameMax + 1];
  do {
    const BtrfsItem& item = list.Item();
    if (item.key.type != kBtrfsDirIndex) break;
    // One DIR_INDEX per name: DIR_ITEM and INODE_REF name the same entries.
    const BtrfsDirEntry e = BtrfsDirEntryParse(item.data, item.size, name, kVfsEntryNameMax);
    // A bad entry costs only itself: continue goes to the loop condition, which moves on to the
    // next item.
    if (e.length == 0) {
      status = kFsDamaged;
      continue;
    }
    const std::u16string text(name, size_t(e.nameUnits));
    const bool subvolume = e.location.type == kBtrfsRootItem;
    // A subvolume entry names a tree, so entry 257 becomes tree 257 with its top folder as inode.
    // A plain entry for inode 268 in tree 5 stays in tree 5.
    const uint64_t childTree = subvolume ? e.location.objectid : tree;
    const uint64_t inode = subvolume ? kBtrfsTopDirInode : e.location.objectid;
    if (!FitsKey(inode) || !FitsKey(childTree)) {
      status = kFsDamaged;
      continue;
    }
    if (subvolume || e.fileType == kBtrfsFileTypeDirectory) {
      // Inode numbers repeat between subvolumes, so the tree has to be part of the key to keep
      // their folders apart.
      FolderNode(node, childTree, inode, text);
      continue;
    }
    // Everything that is not a folder becomes a row, links and special files included.
    AddFile(node, childTree, inode, FileEntryName(taken, node, inode, text));
  } while (list.Next(status));
  list.Close();
}

// An item of a found leaf is read from that leaf first, then where the
// found leaves hold it (an older generation, as it named it), then with the
// live leaves; another item in the live tree first. A tree that lacks the inode gives way to the
// next.
std::vector<BtrfsNodeRef> BtrfsVolume::InodeRoots(const BtrfsItemInfo& info) {
  // Candidates may be null here and below; they are removed at the end, which leaves the order as
  // it is.
  std::vector<BtrfsNodeRef> roots = {info.foundLeaf};
  if (info.fromFound && FitsKey(info.tree) && FitsKey(info.inode))
    if (const auto l = foundInodeLeaves_.find(InodeKey(info.tree, info.inode)); l != foundInodeLeaves_.end())
      roots.push_back(l->second);
  const auto f = foundRoots_.find(info.tree);
  if (f != foundRoots_.end() && info.fromFound) roots.insert(roots.end(), {f->second.found, f->second.merged});
  roots.push_back(TreeOf(info.tree));
  if (f != foundRoots_.end() && !info.fromFound) roots.push_back(f->second.merged);
  // A found item may now have its own leaf, the leaf known for its inode, the found and merged
  // roots and the live tree, in that order. A live item has the live tree and then the merged
  // root.
  std::erase(roots, nullptr);
  return roots;
}

// Returns the first root that holds the inode, with list left open on its INODE_ITEM for the
// caller to read. Null means that no root had it.
BtrfsNodeRef BtrfsVolume::OpenInode(const BtrfsItemInfo& info, BtrfsDirList& list, FsStatus& status) {
  for (const BtrfsNodeRef& root : InodeRoots(info)) {
    FsStatus s = kFsOk;
    // Open may succeed on a later item of the inode, so the type must be checked too.
    if (list.Open(reader_.Access(), root, kBtrfsInodeItem, info.inode, s) && list.Item().key.type == kBtrfsInodeItem)
      return root;
    list.Close();
    // The first real failure is kept: if one root is damaged and the next merely lacks the inode,
    // damaged is reported. An abort replaces it and stops the search.
    if (s == kFsAborted || status == kFsOk) status = s;
    if (s == kFsAborted) return nullptr;
  }
  return nullptr;
}

// Fills info from the inode. Tree, inode, directory and the found fields must be set beforehand,
// since they choose the roots to search.
void BtrfsVolume::ReadInode(BtrfsItemInfo& info) {
  // A folder stays one when its inode cannot be read.
  if (info.directory) info.attributes = kVfsAttrFolder;
  BtrfsDirList list;
  FsStatus status = kFsOk;
  BtrfsNodeRef root = OpenInode(info, list, status);
  if (!root || !BtrfsInodeItemInfo(list.Item().data, list.Item().size, info)) {
    // A good status here means that every root was readable but none had the inode, which is
    // damage too, as an entry names it.
    info.status = status == kFsOk ? kFsDamaged : status;
    info.size = 0;
    return;
  }
  // Kept so that the extents and the leaf are later read from the same tree as the inode.
  info.inodeRoot = std::move(root);
  info.inodeRead = true;
  if (list.Node()->status != kFsOk) info.status = kFsDamaged;  // read all the same, its leaf failed a check
  const bool directory = (info.mode & kModeTypeMask) == kModeDirectory;
  // Entry and inode disagree on whether this is a folder, so the inode is not taken as this
  // item's: inodeRead goes back to false and no file data will be opened from it.
  if (directory != info.directory) {
    info.status = kFsDamaged;
    info.inodeRead = false;
    info.size = 0;
    return;
  }
  // The mode sits in the upper 16 bits: a file with mode 0x81A4 gives 0x81A40000. Folders add the
  // folder attribute below it.
  info.attributes = (info.mode << 16) | (directory ? kVfsAttrFolder : 0);
  if (directory) info.size = 0;
}

// Gives the item's found number, or -1 for live items and ids out of range. A node needs both the
// found flag and a record in foundFolders_.
int32_t BtrfsVolume::FoundNumberOf(VfsItemId id) const {
  if (!InRange(id.node) || id.node < kVfsRootNode) return -1;
  if (VfsItemIsNode(id)) {
    const auto f = foundFolders_.find(id.node);
    return (Flags(id.node) & kVfsFound) && f != foundFolders_.end() ? f->second : -1;
  }
  if (!VfsEntryInRange(*this, id.node, id.entry)) return -1;
  const VfsListEntry& e = Row(id.node).entries.At(id.entry);
  return e.value >= 0 && size_t(e.value) < files_.size() ? files_[size_t(e.value)].found : -1;
}

// False means the id is no Btrfs item, and most callers then turn to the base class. True does not
// promise a readable inode: info.status and info.inodeRead tell that.
bool BtrfsVolume::BtrfsVolumeReadItem(VfsItemId id, BtrfsItemInfo& info) {
  info = BtrfsItemInfo();
  info.id = id;
  if (!InRange(id.node) || id.node < kVfsRootNode) return false;
  if (VfsItemIsNode(id)) {
    info.directory = true;
    info.tree = NodeTree(id.node);
    info.inode = uint64_t(uint32_t(Node(id.node).key1));
    info.fromFound = Flags(id.node) & kVfsFound;
    info.found = FoundNumberOf(id);
    VfsNodeName(*this, id.node, info.name, kVfsEntryNameMax);
    info.displayFlags = VolumeNodeDisplayFlags(*this, id.node).flags;
  } else {
    if (!VfsEntryInRange(*this, id.node, id.entry)) return false;
    const VfsListEntry& e = Row(id.node).entries.At(id.entry);
    if (e.value < 0 || size_t(e.value) >= files_.size()) return false;
    const FileEntry& f = files_[size_t(e.value)];
    info.tree = f.tree;
    info.inode = f.inode;
    info.fromFound = f.foundLeaf != nullptr;
    info.foundLeaf = f.foundLeaf;
    info.found = f.found;
    WStrLCopy(info.name, f.name.c_str(), kVfsEntryNameMax);
    info.displayFlags = EntryFlagsToDisplayFlags(VfsNodeMarkKind(*this, id.node), e.word, e.name);
  }
  // Comes last because it relies on the fields set in both branches.
  ReadInode(info);
  return true;
}

bool BtrfsVolume::VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request,
                                        bool deep, intptr_t context) {
  BtrfsItemInfo info;
  if (!BtrfsVolumeReadItem(id, info)) return FsVolume::VolumeReadItemDetails(id, record, status, request, deep, context);
  status = info.status;
  // Passes on only the common record; tree and roots stay behind, so later calls look the item up
  // again by its id.
  record = info;
  return true;
}

bool BtrfsVolume::VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode,
                                      FileRef* file, RecoveryOptions* options) {
  BtrfsItemInfo info;
  if (!BtrfsVolumeReadItem(id, info)) return FsVolume::VolumeReadItemEntry(id, context, record, mode, file, options);
  if (record) UnixItemFileRecord(info, VfsItemIsNode(id) ? -1 : int64_t(info.inode), *record);
  if (!file || info.directory) return true;
  // The record above is already filled by now, so a false result concerns only the file.
  if (!info.inodeRead) return false;
  FileRefClose(*file);
  BtrfsFileRefInit(*file, device, &reader_, 0);
  BtrfsOpenRequest request;
  request.treeRoot = info.inodeRoot;
  request.inode = info.inode;
  FsStatus status = kFsOk;
  BtrfsHandle& handle = *AsBtrfsHandle(file->handle);
  BtrfsHandleOpen(handle, reader_.HandleContext(), request, nullptr, 0, status);
  // The extents may run on into leaves only the next tree holds.
  const std::vector<BtrfsNodeRef> roots = InodeRoots(info);
  // Starts at the root that gave the inode, so only the candidates after it are tried.
  auto next = std::find(roots.begin(), roots.end(), info.inodeRoot);
  // With roots leaf, found and live, and the inode read from leaf, extents that stop short there
  // lead to an open through found, and then through live if they are still short. The step to the
  // next root comes last in the condition, so it is taken only when another try is needed.
  while (status == kFsOk && (!handle.extentsComplete || handle.extentsShort) && next != roots.end() &&
         ++next != roots.end()) {
    request.treeRoot = *next;
    BtrfsHandleOpen(handle, reader_.HandleContext(), request, nullptr, 0, status);
    // Goes back to the condition, which checks whether this tree's extents are complete.
    if (status == kFsOk) continue;
    // The next tree could not open the file, so it is opened again through the inode's own root:
    // partial extents are better than none.
    request.treeRoot = info.inodeRoot;
    status = kFsOk;
    BtrfsHandleOpen(handle, reader_.HandleContext(), request, nullptr, 0, status);
    break;
  }
  if (status == kFsOk) {
    file->viewMode = EditorDefaultViewMode();  // the editor shows it as a file, not as its raw sectors
    return true;
  }
  FileRefClose(*file);
  return false;
}

int32_t BtrfsVolume::VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) {
  BtrfsItemInfo info;
  // Found items get their name text from FoundNameText; a negative result falls through to the
  // usual text.
  if (const int32_t found = column == kNameColumn ? FoundNumberOf(record.id) : -1; found >= 0) {
    const int32_t n = FoundNameText(record, found, out, capacity);
    if (n >= 0) return n;
  }
  if (column != kInodeColumn || !BtrfsVolumeReadItem(record.id, info) || info.inode == 0)
    return FsVolume::VolumeColumnText(record, column, out, capacity);
  char text[24];
  // Inode 268 shows as "x10C". The longest result has 17 characters and its end mark, which fits
  // the 24 bytes.
  std::snprintf(text, sizeof text, "x%llX", static_cast<unsigned long long>(info.inode));
  return Utf8ToWide(out, text, capacity - 1);
}

bool BtrfsVolume::OpenInodeLeaf(const BtrfsItemInfo& info, FileRef& file) {
  auto* nav = dynamic_cast<BtrfsReaderNav*>(&reader_);
  if (!nav || info.inode == 0) return false;
  // OpenInodeIn opens into the navigator's editorFile, so the caller's file is put there for the
  // call. The old pointer must return whether or not it worked, or later navigation would go to
  // the caller's file.
  FileRef* const shown = nav->editorFile;
  nav->editorFile = &file;
  // Without a root from ReadInode the live tree is searched.
  const bool opened = nav->OpenInodeIn(info.inodeRoot ? info.inodeRoot : TreeOf(info.tree), info.inode);
  nav->editorFile = shown;
  return opened;
}

bool BtrfsVolume::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  BtrfsItemInfo info;
  if (!editorFile || !BtrfsVolumeReadItem(id, info)) return FsVolume::VolumeOpenNodeData(id, context, mode);
  // A file is first tried as data by the base class. Folders, the open-entry command and files
  // whose data cannot be opened get the leaf that holds the inode.
  if (mode != kOpenEntryMode && !info.directory && FsVolume::VolumeOpenNodeData(id, context, mode)) return true;
  return OpenInodeLeaf(info, *editorFile);
}

bool BtrfsVolume::FsViewOpenItemRecord(VfsItemId item, uint16_t, intptr_t, FileRef* file) {
  BtrfsItemInfo info;
  // Has no base class to turn to: an id without a Btrfs item and a virtual item are both refused.
  if (!file || !BtrfsVolumeReadItem(item, info) || (info.displayFlags & kDisplayVirtual)) return false;
  return OpenInodeLeaf(info, *file);
}

bool BtrfsVolume::FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption,
                                   bool inlineCall) {
  return VolumeExpandPlainView(*this, VfsPlainView(*this), -1, node, argument, aborted, keepOption, inlineCall);
}

std::unique_ptr<ListingCursor> BtrfsVolume::VolumeCursorCreate() { return std::make_unique<FolderCursor>(); }

bool BtrfsVolume::VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool) {
  return FolderCursorSeek(*this, cursor, node);
}

void BtrfsVolume::VolumeCursorState(ListingCursor& cursor) { FolderCursorState(*this, cursor); }

std::unique_ptr<FsVolume> MakeBtrfsVolume(FsReader& reader) {
  auto* btrfs = dynamic_cast<BtrfsReader*>(&reader);
  // A reader of another file system gives null. The volume works on the reader itself, which must
  // therefore outlive it.
  if (!btrfs) return nullptr;
  return std::make_unique<BtrfsVolume>(*btrfs);
}

}  // namespace zova
