// The assembly of a Btrfs volume: the chunk tree into the reader's chunk
// map, the root tree for the subvolumes, then every leaf of tree 5 and of
// each subvolume tree into folders and files.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "fs/btrfs/btrfs_block_read.h"
#include "fs/btrfs/btrfs_chunk_walk.h"
#include "fs/btrfs/btrfs_dir_iter.h"
#include "fs/btrfs/btrfs_found_fields.h"
#include "fs/btrfs/btrfs_items.h"
#include "fs/btrfs/btrfs_volume.h"
#include "volume/fixed_folders.h"
#include "volume/panel_commands.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr char16_t kChunksTitle[] = u"Chunks info";
constexpr char16_t kFsTitle[] = u"File System";
constexpr char16_t kFoundTitle[] = u"FS + Found Results";
// Of a tree block's header.
constexpr size_t kChunkTreeUuidOffset = 64;
constexpr size_t kUuidBytes = 16;
constexpr uint8_t kFileTypeDirectory = 2;
constexpr uint32_t kModeTypeMask = 0xF000;
constexpr uint32_t kModeDirectory = 0x4000;
constexpr size_t kInodeModeOffset = 52;
// Subvolume and snapshot trees have ids from 256 up to the last free
// objectid; the trees above it (data relocation, logs) hold no files.
constexpr uint64_t kFirstSubvolTree = 256;
constexpr uint64_t kLastSubvolTree = uint64_t(-256);
constexpr size_t kRootDirIdOffset = 168;

bool FitsKey(uint64_t n) { return n <= uint64_t(INT32_MAX); }

// Whether DIR items of the inode follow its item at the slot: the inode is
// then a folder, though its INODE_ITEM lies in a leaf not worked just
// before this one. Its first EXTENT_DATA, or a later type, ends the search.
bool DirItemsFollow(const BtrfsNode& leaf, uint32_t slot, uint64_t inode) {
  BtrfsItem item;
  for (uint32_t i = slot + 1; i < leaf.ItemLimit(); ++i) {
    if (!BtrfsNodeItem(leaf, i, item)) continue;
    if (item.key.objectid != inode || item.key.type >= kBtrfsExtentData) return false;
    if (item.key.type == kBtrfsDirItem || item.key.type == kBtrfsDirIndex) return true;
  }
  return false;
}

// ROOT_ITEMs of file-system trees other than 5 with a root block and a top
// directory.
bool SubvolumeRoot(const BtrfsItem& item) {
  if (item.key.type != kBtrfsRootItem || item.key.objectid < kFirstSubvolTree || item.key.objectid > kLastSubvolTree)
    return false;
  BtrfsTreeRef ref;
  return BtrfsRootItemRef(item.data, item.size, ref) && LoadLe64(item.data + kRootDirIdOffset) != 0;
}

}  // namespace

size_t BtrfsVolume::EntryKeyHash::operator()(const EntryKey& k) const {
  return std::hash<std::u16string>()(k.name) ^ (std::hash<uint64_t>()(k.inode) * 31) ^ size_t(k.node);
}

void BtrfsVolume::EnsureChunkMap() {
  if (chunkMapTried_) return;
  chunkMapTried_ = true;
  BtrfsBuildChunkMap(reader_.Access(), reader_.params.deviceId, reader_.chunkMap);
}

bool BtrfsVolume::VolumeAssembleVfs(View* owner, uint32_t modeFlags) {
  VfsAssemblyOptions options;
  VolumeGetVfsOptions(options);
  options.volume = this;
  options.pureResultsAvailable = reader_.chunkRoot && reader_.rootTreeRoot;
  options.params = &reader_.params;
  options.firstKey = reader_.params.volumeStart;
  options.secondKey = reader_.params.stripeSize;
  options.scanKind = kBtrfsScanKind;
  ScanModule* scan = device ? ScanResults().FindModule(device, kBtrfsScanKind) : nullptr;
  if (scan && scan->ItemField(0, kBtrfsFoundNodeCount) > 0) options.scanModule = scan;
  options.state = &assemblyState_;
  assemblyState_.chosenMode = int32_t(options.scanModule ? VfsOpenMode::Default : VfsOpenMode::PureResults);
  static constexpr TextArg kCustomBoxes[] = {kMsgOldFileEntries};
  options.checkBoxCaptions = kCustomBoxes;
  options.checkBoxCount = int32_t(std::size(kCustomBoxes));
  options.chosenCheckBoxes = int32_t(optionsWord);
  if (!Views().OpenVolumeModeDialog(owner, options, modeFlags & kAssembleQuickScan ? kOpenModeQuick : 0))
    return false;
  optionsWord = uint32_t(options.chosenCheckBoxes);
  VolumeResetView(*this, loadOption, options);
  if (UseFoundResults(options)) {
    // The ids of the chunk tree as its root block carries them.
    BtrfsParams ids = reader_.params;
    if (reader_.chunkRoot && reader_.chunkRoot->validBytes >= kChunkTreeUuidOffset + kUuidBytes)
      std::copy_n(reader_.chunkRoot->raw.data() + kChunkTreeUuidOffset, kUuidBytes, ids.chunkTreeUuid);
    found_.Load(*options.scanModule, ids);
  }
  if (device) Views().RunGuarded(*device, [this] {
      BtrfsVolumeWalk();
      return 0;
    }, &progressWindow);
  FinishTree();
  return true;
}

bool BtrfsVolume::UseFoundResults(const VfsAssemblyOptions& options) {
  const auto mode = VfsOpenMode(assemblyState_.chosenMode);
  return options.scanModule && mode != VfsOpenMode::PureResults && mode != VfsOpenMode::Scan;
}

void BtrfsVolume::WalkProgress(const char16_t* title, int64_t done, int64_t total) {
  total = std::max(total, std::max<int64_t>(done, 1));
  char counts[48];
  std::snprintf(counts, sizeof counts, "...~# %lld/%lld", static_cast<long long>(done),
                static_cast<long long>(total));
  std::u16string text(title);
  for (const char* c = counts; *c; ++c) text += char16_t(*c);
  const int32_t percent = int32_t(done * 100 / total);
  ArgRecord a;
  a.ptr(text.c_str()).u32(uint32_t(percent)).u32(uint32_t(counts_.directories)).u64(uint64_t(counts_.files));
  Views().ProgressText(progressWindow, kMsgWalkProgress, &a, percent);
}

void BtrfsVolume::BtrfsVolumeWalk() {
  counts_ = WalkCounts();
  named_.clear();
  fileNames_.clear();
  WalkProgress(kChunksTitle, 0, 1);
  chunkMapTried_ = true;
  if (BtrfsBuildChunkMap(reader_.Access(), reader_.params.deviceId, reader_.chunkMap) == kFsAborted) return;
  if (found_.Count() > 0 && !AddFoundChunks()) return;
  // The subvolumes, from the root tree's leaves.
  std::vector<uint64_t> subvolumes;
  if (reader_.rootTreeRoot) {
    BtrfsDirIter iter;
    FsStatus status = kFsOk;
    const std::unique_ptr<BtrfsChunkMapper> mapper = BtrfsChunkMapperCreateFor(reader_.Access());
    if (iter.Open(reader_.Access(), reader_.rootTreeRoot, mapper.get(), true, status)) {
      do {
        const BtrfsItem& item = iter.Item();
        if (SubvolumeRoot(item) && FitsKey(item.key.objectid) &&
            (subvolumes.empty() || subvolumes.back() != item.key.objectid))
          subvolumes.push_back(item.key.objectid);
      } while (iter.Next(status));
      iter.Close();
    }
    if (status == kFsAborted) return;
  }
  if (!WalkFsTree(kBtrfsFsTreeId, reader_.fsTreeRoot, kVfsRootNode)) return;
  const std::vector<uint64_t> foundOnly = FoundOnlyTrees(subvolumes);
  subvolumes.insert(subvolumes.end(), foundOnly.begin(), foundOnly.end());
  for (const uint64_t tree : subvolumes) {
    // The tree's top folder; the link that names it in its parent tree
    // gives it a name and a place.
    const int32_t top = VfsAddNode(*this, int32_t(kBtrfsTopDirInode), int32_t(tree), kVfsCodePlaceholder, 0,
                                   kVfsNotLoaded);
    if (top < 0) continue;
    if (!WalkFsTree(tree, TreeOf(tree), top)) return;
  }
  named_.clear();
  fileNames_.clear();
}

std::vector<uint64_t> BtrfsVolume::FoundOnlyTrees(const std::vector<uint64_t>& subvolumes) const {
  std::vector<uint64_t> trees;
  for (const uint64_t tree : found_.FsTreeIds())
    if (tree != kBtrfsFsTreeId && FitsKey(tree) && !std::binary_search(subvolumes.begin(), subvolumes.end(), tree))
      trees.push_back(tree);
  return trees;
}

// The live tree from its root (when there is one), then the found leaves of
// the tree that the walk did not reach.
bool BtrfsVolume::WalkFsTree(uint64_t tree, BtrfsNodeRef root, int32_t top) {
  LeafWalk walk;
  walk.tree = tree;
  walk.top = top;
  BtrfsFoundTree found(found_, tree);
  const bool withFound = found_.Count() > 0 && found.BtrfsFoundListInit() > 0;
  if (root && !WalkLiveTree(walk, std::move(root), withFound ? &found : nullptr)) return false;
  return !withFound || WalkFoundLeaves(walk, found);
}

bool BtrfsVolume::WalkLiveTree(LeafWalk& walk, BtrfsNodeRef root, BtrfsFoundTree* found) {
  const std::unique_ptr<BtrfsChunkMapper> mapper = BtrfsChunkMapperCreateFor(reader_.Access());
  // The found internal nodes the walk reads link their other found
  // children once every node the walk reaches is marked.
  std::vector<std::pair<int32_t, BtrfsNodeRef>> walkedInternal;
  const auto mark = [&](const BtrfsNode& node, BtrfsNodeRef held) {
    const int32_t n = found_.MarkWalked(node);
    if (n >= 0 && !node.IsLeaf()) walkedInternal.emplace_back(n, held ? held : std::make_shared<BtrfsNode>(node));
  };
  if (found) mark(*root, root);
  BtrfsDirIter iter;
  FsStatus status = kFsOk;
  if (!iter.Open(reader_.Access(), std::move(root), mapper.get(), true, status)) return status != kFsAborted;
  if (found) iter.SetNodeCallback([&](const BtrfsNode& node, const BtrfsKeyPtr&, int) { mark(node, nullptr); });
  do {
    if (iter.Node().get() != walk.leaf) {
      walk.leaf = iter.Node().get();
      if (found) walk.leavesRead.push_back(iter.Node());
      ++walk.leaves;
      if (Views().ProgressAbort(progressWindow, false)) return false;
      WalkProgress(kFsTitle, walk.leaves, int64_t(iter.Progress()));
    }
    LeafItemToTree(walk, iter.Item(), {iter.Node().get(), uint32_t(iter.Path().index())});
  } while (iter.Next(status));
  iter.Close();
  if (found)
    for (const auto& [n, node] : walkedInternal) found->BtrfsFoundLinkNode(n, *node);
  return status != kFsAborted;
}

bool BtrfsVolume::WalkFoundLeaves(LeafWalk& walk, BtrfsFoundTree& found) {
  // The inodes of the tree are read from its live leaves and the found
  // ones together: a file's items may run on from one into the other.
  std::vector<BtrfsNodeRef> leaves = std::move(walk.leavesRead);
  std::vector<BtrfsNodeRef> foundLeaves;
  walk.leaf = nullptr;
  const bool done = found.BtrfsFoundTreeProcess(
      [this](int32_t n, FsStatus& status) { return ReadFoundNode(n, status); },
      [&](const BtrfsFoundLeaf& leaf) {
        if (Views().ProgressAbort(progressWindow, false)) return false;
        FsStatus status = kFsOk;
        const BtrfsNodeRef node = ReadFoundNode(leaf.node, status);
        if (status == kFsAborted) return false;
        if (!node || !node->IsLeaf()) return true;  // it does not verify: it gives nothing
        ++walk.leaves;
        WalkProgress(kFoundTitle, walk.leaves, walk.leaves);
        WorkFoundLeaf(walk, node, leaf.node, leaf.secondCopy);
        if (!leaf.secondCopy) foundLeaves.push_back(node);
        return true;
      });
  if (foundLeaves.empty()) return done;
  leaves.insert(leaves.end(), foundLeaves.begin(), foundLeaves.end());
  foundRoots_[walk.tree] = {BtrfsFoundTreeRoot(walk.tree, std::move(foundLeaves)),
                            BtrfsFoundTreeRoot(walk.tree, std::move(leaves))};
  return done;
}

// The chunk-tree leaves the walk of the chunk tree did not give: their
// chunks fill the map where it has none; then the dev tree's found leaves
// (the walk never reads that tree) give single-copy chunks their second
// copy. Second copies of the leaves are worked too: a copy whose primary
// failed to verify still gives its rows.
bool BtrfsVolume::AddFoundChunks() {
  BtrfsChunkMap& map = reader_.chunkMap;
  const size_t before = map.rows.size();
  for (const uint64_t tree : {kBtrfsChunkTreeId, kBtrfsDevTreeId}) {
    BtrfsFoundTree found(found_, tree);
    if (found.BtrfsFoundListInit() == 0) continue;
    const bool done = found.BtrfsFoundTreeProcess(
        [this](int32_t n, FsStatus& status) { return ReadFoundNode(n, status); },
        [&](const BtrfsFoundLeaf& leaf) {
          if (Views().ProgressAbort(progressWindow, false)) return false;
          FsStatus status = kFsOk;
          const BtrfsNodeRef node = ReadFoundNode(leaf.node, status);
          if (status == kFsAborted) return false;
          if (!node) return true;
          if (tree == kBtrfsChunkTreeId)
            BtrfsChunkMapAddLeaf(*node, reader_.params.deviceId, map);
          else
            BtrfsChunkMapAddDevLeaf(*node, reader_.params.deviceId, map);
          return true;
        });
    if (!done) return false;
  }
  // With found results the map is the volume's mapping, whole or not.
  if (map.rows.size() > before) map.complete = true;
  return true;
}

BtrfsNodeRef BtrfsVolume::ReadFoundNode(int32_t n, FsStatus& status) {
  const BtrfsFoundNode& f = found_.At(n);
  BtrfsBlockExpect e;
  e.bytenr = f.logical;
  e.generation = f.generation;
  e.owner = f.owner;
  e.level = f.level;
  e.hasFirstKey = true;
  e.firstKey = f.firstKey;
  BtrfsBlockWhere where;
  where.devicePosition = f.position;
  return BtrfsReadTreeBlock(reader_.Source(), reader_.params, nullptr, e, status, where);
}

void BtrfsVolume::WorkFoundLeaf(LeafWalk& walk, const BtrfsNodeRef& node, int32_t found, bool secondCopy) {
  const BtrfsNode& leaf = *node;
  walk.nodeMarks = kVfsFound | (secondCopy ? kVfsRemoved : 0);
  walk.entryMarks = kVfsEntryFound | (secondCopy ? kVfsEntryRemoved : 0);
  walk.foundLeaf = node;
  walk.found = found;
  // The INODE_ITEM met last names the INODE_REF after it only in one leaf
  // run; a folder node made with other marks is not reused.
  BtrfsItem item;
  if (BtrfsNodeItem(leaf, 0, item) && walk.cachedInode != item.key.objectid) walk.cacheValid = false;
  walk.lastNode = -1;
  for (uint32_t i = 0; i < leaf.ItemLimit(); ++i) {
    if (!BtrfsNodeItem(leaf, i, item)) continue;
    LeafItemToTree(walk, item, {&leaf, i});
    if (item.key.type != kBtrfsInodeItem || !FitsKey(item.key.objectid) || !FitsKey(walk.tree)) continue;
    BtrfsNodeRef& newest = foundInodeLeaves_[InodeKey(walk.tree, item.key.objectid)];
    if (!newest || node->generation > newest->generation) newest = node;
  }
  walk.nodeMarks = 0;
  walk.entryMarks = 0;
  walk.foundLeaf = nullptr;
  walk.found = -1;
  walk.lastNode = -1;
}

void BtrfsVolume::LeafItemToTree(LeafWalk& walk, const BtrfsItem& item, LeafSlot at) {
  switch (item.key.type) {
    case kBtrfsInodeItem:
      walk.cacheValid = item.size >= kBtrfsInodeItemBytes;
      walk.cachedInode = item.key.objectid;
      walk.cachedMode = walk.cacheValid ? LoadLe32(item.data + kInodeModeOffset) : 0;
      // A folder's dates are its inode's.
      if (walk.cacheValid && (walk.cachedMode & kModeTypeMask) == kModeDirectory) {
        const int32_t node = WalkParent(walk, item.key.objectid);
        if (node >= 0) VfsNodeMergeDates(*this, node, BtrfsInodeCoarseDates(item.data));
      }
      break;
    case kBtrfsInodeRef:
      AddInodeRef(walk, item, at);
      break;
    case kBtrfsDirItem:
    case kBtrfsDirIndex:
      AddDirEntries(walk, item);
      break;
    default:
      break;
  }
}

int32_t BtrfsVolume::WalkParent(LeafWalk& walk, uint64_t inode) {
  if (inode == kBtrfsTopDirInode) return walk.top;
  if (walk.lastNode >= 0 && walk.lastParent == inode) return walk.lastNode;
  if (!FitsKey(inode) || !FitsKey(walk.tree)) return -1;
  const int32_t node =
      VfsAddNode(*this, int32_t(inode), int32_t(walk.tree), kVfsCodePlaceholder, 0, kVfsNotLoaded | walk.nodeMarks);
  NoteFoundFolder(walk, node);
  walk.lastParent = inode;
  walk.lastNode = node;
  return node;
}

void BtrfsVolume::AddDirEntries(LeafWalk& walk, const BtrfsItem& item) {
  const int32_t parent = WalkParent(walk, item.key.objectid);
  if (parent < 0) return;
  char16_t name[kVfsEntryNameMax + 1];
  uint32_t at = 0;
  // A DIR_ITEM holds every name of its hash; a DIR_INDEX one name only.
  while (at < item.size) {
    const BtrfsDirEntry e = BtrfsDirEntryParse(item.data + at, item.size - at, name, kVfsEntryNameMax);
    if (e.length == 0) break;
    at += e.length;
    if (e.location.type != 0) {
      const bool subvolume = e.location.type == kBtrfsRootItem;
      const uint64_t childTree = subvolume ? e.location.objectid : walk.tree;
      const uint64_t inode = subvolume ? kBtrfsTopDirInode : e.location.objectid;
      AddWalkEntry(walk, parent, inode, childTree, subvolume || e.fileType == kFileTypeDirectory,
                   std::u16string(name, size_t(e.nameUnits)));
    }
    if (item.key.type == kBtrfsDirIndex) break;
  }
}

void BtrfsVolume::AddInodeRef(LeafWalk& walk, const BtrfsItem& item, LeafSlot at) {
  // The top directory names itself ("..") as its parent.
  if (item.key.offset == item.key.objectid) return;
  char16_t name[kVfsEntryNameMax + 1];
  const BtrfsInodeRef ref = BtrfsInodeRefParse(item.data, item.size, name, kVfsEntryNameMax);
  if (!ref.fits) return;
  const bool known = walk.cacheValid && walk.cachedInode == item.key.objectid;
  const bool directory = known ? (walk.cachedMode & kModeTypeMask) == kModeDirectory
                               : at.leaf && DirItemsFollow(*at.leaf, at.slot, item.key.objectid);
  const int32_t parent = WalkParent(walk, item.key.offset);
  if (parent < 0) return;
  AddWalkEntry(walk, parent, item.key.objectid, walk.tree, directory, std::u16string(name, size_t(ref.nameUnits)));
}

void BtrfsVolume::AddWalkEntry(LeafWalk& walk, int32_t parent, uint64_t inode, uint64_t childTree, bool directory,
                               const std::u16string& name) {
  if (!FitsKey(inode) || !FitsKey(childTree)) return;
  if (!directory) {
    const std::u16string listed = FileEntryName(fileNames_, parent, inode, name);
    // An old entry that names the same inode the same way again is shown
    // only when the options ask for every old entry.
    const auto [named, first] = named_.try_emplace(EntryKey{parent, inode, listed}, files_.size());
    if (first || (walk.entryMarks && (optionsWord & kBtrfsOptionOldFileEntries))) {
      AddFile(parent, childTree, inode, listed, walk.entryMarks, walk.foundLeaf, walk.found);
      return;
    }
    // Of old entries shown once, the newest generation's names the file.
    if (named->second >= files_.size()) return;
    FileEntry& shown = files_[named->second];
    if (shown.foundLeaf && walk.foundLeaf && walk.foundLeaf->generation > shown.foundLeaf->generation) {
      shown.foundLeaf = walk.foundLeaf;
      shown.found = walk.found;
    }
    return;
  }
  const int32_t before = NodeCount();
  const int32_t node = FolderNode(parent, childTree, inode, name, walk.nodeMarks);
  NoteFoundFolder(walk, node);
  if (node >= before) ++counts_.directories;
}

std::u16string BtrfsVolume::FileEntryName(FileNames& taken, int32_t parent, uint64_t inode,
                                          const std::u16string& name) {
  if (inode != kBtrfsTopDirInode) {
    const auto [at, fresh] = taken.try_emplace(EntryKey{parent, 0, name}, inode);
    if (fresh || at->second == inode) return name;
  }
  char16_t lost[kVfsEntryNameMax + 1];
  return std::u16string(lost, size_t(std::max(0, BtrfsLostName(inode, lost, kVfsEntryNameMax))));
}

void BtrfsVolume::NoteFoundFolder(const LeafWalk& walk, int32_t node) {
  if (walk.found >= 0 && node >= 0 && (Flags(node) & kVfsFound)) foundFolders_.try_emplace(node, walk.found);
}

void BtrfsVolume::FinishTree() {
  for (int32_t n = kVfsRootNode; n < NodeCount(); ++n) {
    if (Flags(n) & kVfsVirtual) continue;
    if (Flags(n) & kVfsNotLoaded) VfsNodeRefresh(*this, n);
    if (n == kVfsRootNode || Node(n).parent != -1) continue;
    if (!Row(n).children.Exists() && Row(n).entries.Count() == 0) continue;
    // A folder whose name was never met hangs under the volume root.
    VfsAttachChild(*this, kVfsRootNode, n);
  }
}

}  // namespace zova
