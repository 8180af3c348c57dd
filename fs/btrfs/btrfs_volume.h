#pragma once
// The opened Btrfs volume: the folders of the default file-system tree read
// into the virtual tree on demand, subvolumes and snapshots as folders of
// their own trees, and the files of those folders with their inodes and
// data.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_found.h"
#include "fs/btrfs/btrfs_reader.h"
#include "volume/fs_volume.h"
#include "volume/vfs_assembly_options.h"

namespace zova {

constexpr uint64_t kBtrfsTopDirInode = 256;
// Options word: every file entry of the found leaves, also those that name
// an inode again under the same name in the same folder.
constexpr uint32_t kBtrfsOptionOldFileEntries = 0x1;

// What the volume reads of one item; the panels get its entry-record part.
class BtrfsDirList;

struct BtrfsItemInfo : VfsEntryRecord {
  uint64_t tree = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  int64_t created = 0;  // FILETIMEs; 0 unknown
  int64_t accessed = 0;
  int64_t changed = 0;
  FsStatus status = kFsOk;
  bool inodeRead = false;
  bool directory = false;
  bool fromFound = false;   // named by a found leaf
  int32_t found = -1;       // the found-node number of that leaf, when known
  BtrfsNodeRef foundLeaf;   // the found leaf that named it
  BtrfsNodeRef inodeRoot;   // the tree the inode was read from
};

// The coarse dates of an INODE_ITEM (at least 160 bytes).
VfsDatePair BtrfsInodeCoarseDates(const uint8_t* inode);

// The times, mode, owner and size of an INODE_ITEM (at least 160 bytes).
bool BtrfsInodeItemInfo(const uint8_t* item, uint32_t size, BtrfsItemInfo& info);

class BtrfsVolume : public FsVolume {
 public:
  explicit BtrfsVolume(BtrfsReader& reader);

  void VolumeBuildVirtualFolders() override;
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override;
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* options) override;
  // A file's data; for a folder, an empty file or the open-entry command,
  // the leaf that holds the inode's item.
  bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) override;
  // The leaf that holds the item's inode, for the editor's go-to commands.
  bool FsViewOpenItemRecord(VfsItemId item, uint16_t command, intptr_t extra, FileRef* file) override;
  // The node filter: nothing is read in the assembled view; "$MetaData" is
  // the volume's own and counts as read.
  bool FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) override;
  std::unique_ptr<ListingCursor> VolumeCursorCreate() override;
  bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool flag) override;
  void VolumeCursorState(ListingCursor& cursor) override;
  int32_t VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) override;
  void VfsClearTree() override;
  bool VfsDescribeVolume(VolumeDescription& out) override;
  void VfsEnableCommands(Menu* menu) override;
  // Walks the chunk tree into the chunk map, the root tree for the
  // subvolumes, then every leaf of tree 5 and of each subvolume: all folders
  // and files at once, subvolumes and snapshots as folders of their trees.
  bool VolumeAssembleVfs(View* owner, uint32_t modeFlags) override;

  bool BtrfsVolumeReadItem(VfsItemId id, BtrfsItemInfo& info);

  uint32_t optionsWord = 0;  // kBtrfsOption*, as the mode dialog left them

 private:
  // The leaf with the first item of the item's inode, in its own tree.
  bool OpenInodeLeaf(const BtrfsItemInfo& info, FileRef& file);
  // A file of a folder's listing.
  struct FileEntry {
    uint64_t tree = 0;
    uint64_t inode = 0;
    std::u16string name;
    BtrfsNodeRef foundLeaf;  // of an entry of a found leaf
    int32_t found = -1;      // that leaf's found-node number
  };
  // One name of a folder's listing: (folder node, inode, name) once.
  struct EntryKey {
    int32_t node = 0;
    uint64_t inode = 0;
    std::u16string name;
    friend bool operator==(const EntryKey&, const EntryKey&) = default;
  };
  struct EntryKeyHash {
    size_t operator()(const EntryKey& k) const;
  };
  // The inode each (folder node, name) names; the key's inode is 0.
  using FileNames = std::unordered_map<EntryKey, uint64_t, EntryKeyHash>;
  // The name a file entry shows under: its own, or the lost name when the
  // name already names another inode of the folder or the entry names the
  // tree's top folder as a file (a damaged entry, never a second item of
  // the same path).
  static std::u16string FileEntryName(FileNames& taken, int32_t parent, uint64_t inode, const std::u16string& name);
  // The walk of one file-system tree's leaves.
  struct LeafWalk {
    uint64_t tree = 0;
    int32_t top = -1;  // the node of the tree's top folder (inode 256)
    uint64_t lastParent = 0;
    int32_t lastNode = -1;
    uint64_t cachedInode = 0;  // the INODE_ITEM met last, for the INODE_REF after it
    uint32_t cachedMode = 0;
    bool cacheValid = false;
    const BtrfsNode* leaf = nullptr;
    int64_t leaves = 0;
    // Of a found leaf: node and entry marks (found, second copy).
    uint32_t nodeMarks = 0;
    uint32_t entryMarks = 0;
    BtrfsNodeRef foundLeaf;
    int32_t found = -1;  // the found leaf's found-node number
    std::vector<BtrfsNodeRef> leavesRead;  // of the live tree, kept when found leaves follow
  };
  struct WalkCounts {
    int64_t directories = 0;
    int64_t files = 0;
  };
  void EnsureChunkMap();
  void BtrfsVolumeWalk();
  bool WalkFsTree(uint64_t tree, BtrfsNodeRef root, int32_t top);
  bool WalkLiveTree(LeafWalk& walk, BtrfsNodeRef root, BtrfsFoundTree* found);
  // The found leaves of the tree the walk did not reach.
  bool WalkFoundLeaves(LeafWalk& walk, BtrfsFoundTree& found);
  BtrfsNodeRef ReadFoundNode(int32_t n, FsStatus& status);
  bool AddFoundChunks();
  void WorkFoundLeaf(LeafWalk& walk, const BtrfsNodeRef& leaf, int32_t found, bool secondCopy);
  // The trees that only found blocks hold.
  std::vector<uint64_t> FoundOnlyTrees(const std::vector<uint64_t>& subvolumes) const;
  bool UseFoundResults(const VfsAssemblyOptions& options);
  // Where a walked item stands: its leaf and slot.
  struct LeafSlot {
    const BtrfsNode* leaf = nullptr;
    uint32_t slot = 0;
  };
  void LeafItemToTree(LeafWalk& walk, const BtrfsItem& item, LeafSlot at);
  void AddDirEntries(LeafWalk& walk, const BtrfsItem& item);
  void AddInodeRef(LeafWalk& walk, const BtrfsItem& item, LeafSlot at);
  int32_t WalkParent(LeafWalk& walk, uint64_t inode);
  void AddWalkEntry(LeafWalk& walk, int32_t parent, uint64_t inode, uint64_t childTree, bool directory,
                    const std::u16string& name);
  void AddFile(int32_t parent, uint64_t tree, uint64_t inode, const std::u16string& name, uint32_t marks = 0,
               BtrfsNodeRef foundLeaf = nullptr, int32_t found = -1);
  // The found-node number of the leaf an item came from, or -1.
  int32_t FoundNumberOf(VfsItemId id) const;
  // Notes the found leaf a folder node was made from.
  void NoteFoundFolder(const LeafWalk& walk, int32_t node);
  bool LinksBelow(int32_t node, int32_t parent) const;
  void WalkProgress(const char16_t* title, int64_t done, int64_t total);
  void FinishTree();
  BtrfsNodeRef TreeOf(uint64_t tree);
  uint64_t NodeTree(int32_t node) const;
  int32_t FolderNode(int32_t parent, uint64_t tree, uint64_t inode, const std::u16string& name, uint32_t marks = 0);
  void ReadInode(BtrfsItemInfo& info);
  // Stands the list on the item's INODE_ITEM, in the live tree or the
  // found leaves; the root it was found under, or null.
  BtrfsNodeRef OpenInode(const BtrfsItemInfo& info, BtrfsDirList& list, FsStatus& status);
  // The trees the item's inode is looked for in, in order.
  std::vector<BtrfsNodeRef> InodeRoots(const BtrfsItemInfo& info);

  BtrfsReader& reader_;
  std::map<uint64_t, BtrfsNodeRef> trees_;  // roots read so far, by tree id
  std::vector<FileEntry> files_;  // the entry values of the listings
  // While the trees are walked: the file each name gave.
  std::unordered_map<EntryKey, size_t, EntryKeyHash> named_;
  FileNames fileNames_;
  WalkCounts counts_;
  bool chunkMapTried_ = false;
  VfsAssemblyState assemblyState_;
  BtrfsFoundNodes found_;  // empty unless the assembly takes found results
  // By tree: the found leaves worked, alone and with the live leaves, as
  // roots of trees of one level, where the inodes the live tree lacks (and
  // those the found leaves name) are read.
  struct FoundRoots {
    BtrfsNodeRef found;
    BtrfsNodeRef merged;
  };
  std::map<uint64_t, FoundRoots> foundRoots_;
  // By (tree, inode): the newest found leaf that holds the inode's
  // INODE_ITEM, for names whose own leaf lacks it.
  std::unordered_map<uint64_t, BtrfsNodeRef> foundInodeLeaves_;
  // Folders made from a found leaf: the leaf's found-node number.
  std::unordered_map<int32_t, int32_t> foundFolders_;
  static uint64_t InodeKey(uint64_t tree, uint64_t inode) { return (tree << 32) | inode; }

};

// The volume over the Btrfs module's reader; null for any other reader.
std::unique_ptr<FsVolume> MakeBtrfsVolume(FsReader& reader);

}  // namespace zova
