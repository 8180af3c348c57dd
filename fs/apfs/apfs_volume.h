#pragma once
// The opened APFS volume: directories are tree nodes keyed by their object
// id, files entries of their directory's listing. The plain view reads a
// directory's records from the file-system tree when it is opened; the
// assembled view walks every leaf the volume's object map maps: the newest
// mapping of each node as the live tree, older ones as a group of their own
// whose items carry the older-version mark. With the APFS scanner's results
// the found leaves no mapping reaches join the tree group whose ids they
// repeat, or form groups of their own; their items carry the found mark.
// Each group keeps where its records of every id lie, so that a file is
// read from the tree that names it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fs/apfs/apfs_facts.h"
#include "fs/apfs/apfs_file_versions.h"
#include "fs/apfs/apfs_found_blocks.h"
#include "fs/apfs/apfs_inode_index.h"
#include "fs/apfs/apfs_reader_nav.h"
#include "volume/fs_volume.h"
#include "volume/vfs_assembly_options.h"

namespace zova {

// What an entry or node of the tree stands for (its value is the index).
struct ApfsPlace {
  uint64_t id = 0;      // the file's or directory's object id
  uint64_t block = 0;   // of the leaf that holds the naming record
  uint32_t index = 0;   // of the record in that leaf
  bool older = false;   // from a node an older mapping names
  bool directory = false;
  int32_t group = 0;    // the tree group: 0 the live tree
  int32_t found = -1;   // the found block that holds the record, -1 none
  uint64_t xid = 0;     // of that leaf
  std::u16string name;
};

// Where the editor shows a found block: its device position, its size and
// the offset in it of the first byte the object template reads.
struct ApfsEditorGeometry {
  int64_t position = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

struct ApfsItemInfo : VfsEntryRecord {
  uint64_t fileId = 0;
  int64_t created = 0;  // FILETIMEs
  int64_t accessed = 0;
  int64_t changed = 0;
  int64_t resourceForkSize = 0;
  FsStatus status = kFsOk;
  bool folder = false;
};

class ApfsVolume : public FsVolume {
 public:
  explicit ApfsVolume(ApfsReaderNav& reader);

  void VfsClearTree() override;
  void VolumeBuildVirtualFolders() override;
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override;
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* options) override;
  // The open dialog offers "Include all old file entries": every version
  // of a file its trees hold, not only those that differ.
  bool VolumeAssembleVfs(View* owner, uint32_t modeFlags) override;
  // Enter: a file's data; the record of a folder and of a file without data
  // in the editor.
  bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) override;
  // The id column shows "x" and the object id in hexadecimal.
  // A found item's name is followed by its found block's number.
  int32_t VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) override;
  void VolumeGetVfsOptions(VfsAssemblyOptions& options) override;
  bool VfsDescribeVolume(VolumeDescription& out) override;
  void VfsEnableCommands(Menu* menu) override;
  // A found block opens as the object it is, in units of its own size.
  void VolumeFoundEntryDetails(int32_t fragment, FileRef& file) override;
  // The node that holds the item's record, for the editor's go-to commands.
  bool FsViewOpenItemRecord(VfsItemId item, uint16_t command, intptr_t extra, FileRef* file) override;
  // The node filter: only the plain view reads folders.
  bool FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) override;
  // The resource fork, offered to recovery as "name:resfork".
  bool FsVolumeNextExtraStream(RecoveryOptions& options, bool fromFirst, ItemFileRecord* entry) override;
  bool FsVolumeOpenExtraStream(RecoveryOptions& options) override;

  // The found-results node ("$FSFragTree") and each found block's node fill
  // on their first opening: the found object-map roots and the file-system
  // roots no object map claims directly, every other unclaimed block in
  // "$OrphanOmap", "$OrphanFS", "$Other" or (outside the volume)
  // "$OtherVol"; an object-map node shows the blocks it maps, a file-system
  // index node its found children, a found leaf its records.
  void VolumeLoadFoundFolder(int32_t node) override;
  // A found block's node: what the block is, its block number and ids.
  int32_t VolumeFoundEntryName(int32_t code, int32_t value, char16_t* out, int32_t capacity) override;

  bool ApfsReadItem(VfsItemId id, ApfsItemInfo& info);
  // The found block a node of the found-object folders stands for, or -1.
  int32_t FoundIndexOf(VfsItemId id) const;
  ApfsEditorGeometry EditorGeometry(int32_t found) const;
  const ApfsPlace* PlaceOf(VfsItemId id) const;
  ApfsReaderNav& reader() { return reader_; }
  // The found blocks of the last assembly, by position.
  const std::vector<ApfsFoundBlock>& foundBlocks() const { return found_; }
  int32_t groupCount() const { return int32_t(groups_.size()); }

 private:
  // How one walked leaf's records are placed.
  struct WalkMarks {
    int32_t group = 0;
    int32_t found = -1;
    bool older = false;
    // A found leaf shown as it is: every record under the walked node,
    // directories through aliases.
    bool direct = false;
  };
  struct Mapping {
    uint64_t oid = 0;
    ApfsOmapMapping m;
  };
  // The id, parent, kind and name a directory record, sibling link or (in
  // the assembly) inode gives; false for other records.
  bool DecodeNaming(const ApfsEntry& entry, ApfsNamedRecord& record, bool everyRecord) const;
  // One record of the file-system tree placed under parent (-1: its own
  // parent's node).
  void AddFsRecord(int32_t parent, const ApfsEntry& entry, const ApfsNode& node, uint32_t index,
                   const WalkMarks& marks);
  int32_t NodeOfDirectory(uint64_t id, const WalkMarks& marks);
  ApfsFileVersion VersionOf(const ApfsEntry& entry, const ApfsNode& node, uint32_t index, uint32_t marks) const;
  ApfsVersionMerge MergeVersion(const std::vector<ApfsFileVersion>& known, const ApfsFileVersion& version,
                                const ApfsPlace& place, size_t& at) const;
  int32_t AddPlace(ApfsPlace place);
  // The newest mapping not past the volume's transaction of every node the
  // object map maps (live), and every other one (older); false when stopped.
  bool ReadMappings(std::vector<Mapping>& live, std::vector<Mapping>& older);
  void WalkLiveTrees(bool withFound);
  // The found leaves no mapping reaches, in batches of their tree groups.
  std::vector<ApfsFoundBatch> PlanFound(const std::vector<int64_t>& walked, std::vector<ApfsGroupIds>& ids);
  bool ReadFoundOmap(int32_t n, std::vector<ApfsOmapRecord>& out);
  // Walks the leaves of one group's found batches; false when stopped.
  bool WalkFoundBatches(const std::vector<ApfsFoundBatch>& batches, int32_t group);
  // The assembly's progress; false when the user stopped it.
  bool Progress(uint64_t done, uint64_t total);
  void WalkLeaf(const ApfsNode& node, const WalkMarks& marks);
  int32_t NewGroup();
  // Where an item's file records come from: its group's leaves unless the
  // live tree holds it.
  ApfsRecordSource SourceOf(const ApfsPlace& place) const;
  bool OpenItemRecord(VfsItemId id, const ApfsItemInfo& info);
  bool OpenPlaceRecord(const ApfsPlace& place);
  // The file of an item: from the live tree, else its group's leaves.
  bool LoadItemFile(const ApfsPlace* place, uint64_t fileId, ApfsFileInfo& file, bool wantData);
  void FinishAssembly();

  // Found-object folders (apfs_found_folders.cpp).
  // The found blocks and their claims, built on first use; false without
  // found blocks.
  bool BuildOmapIndex();
  void FillFoundResults(int32_t results);
  void ExpandFoundBlock(int32_t node, int32_t found);
  void ShowOmapTargets(int32_t node, int32_t found);
  void ShowFsChildren(int32_t node, int32_t found);
  void WalkFoundLeaf(int32_t node, int32_t found);
  // The node of a found block, made when missing and hung under parent
  // (when not -1) unless it hangs elsewhere.
  int32_t AddFoundNode(int32_t parent, int32_t found);
  // The found block shown under parent through an alias.
  void LinkFoundBlock(int32_t parent, bool otherTree, int32_t found);
  // The tree group a found leaf's records are read from: the one the
  // assembly walked it in, else one of its own.
  int32_t GroupOfFoundLeaf(int32_t found, const ApfsNode& leaf);

  ApfsReaderNav& reader_;
  std::vector<ApfsPlace> places_;
  // The versions the assembly placed, by folder, file id and name: the
  // versions of one leaf that several mappings name list a file once.
  std::map<std::tuple<int32_t, uint64_t, std::u16string>, std::vector<ApfsFileVersion>> placed_;
  // The progress caption: the found leaves' part of the walk says so.
  static constexpr const char* kCaptionFileSystem = "File System";
  static constexpr const char* kCaptionWithFound = "FS + Found Results";
  const char* progressCaption_ = kCaptionFileSystem;
  bool plainView_ = true;
  uint64_t folders_ = 0;  // placed, for the progress
  uint64_t files_ = 0;
  uint64_t walked_ = 0;
  uint64_t toWalk_ = 1;
  std::vector<std::shared_ptr<ApfsInodeIndex>> groups_;
  std::vector<ApfsFoundBlock> found_;
  bool foundLoaded_ = false;
  std::unique_ptr<ApfsFoundGrouping> grouping_;  // over found_
  std::vector<int32_t> foundGroup_;  // per found block, -1 not walked
  std::vector<std::pair<uint64_t, int32_t>> foundByOid_;  // file-system nodes: {object id, found index}
  // The nodes of found blocks, by (kind, found index + 1), and the folders.
  VfsKeyIndex foundKeys_;
  // The open dialog's choice; without a dialog the found results are taken.
  VfsAssemblyState assemblyState_;
  uint32_t optionWord_ = 0;  // its check boxes
};

// The volume over the APFS reader; null for any other reader.
std::unique_ptr<FsVolume> MakeApfsVolume(FsReader& reader);

}  // namespace zova
