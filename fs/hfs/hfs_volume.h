#pragma once
// The opened HFS+ or HFSX volume: folders are tree nodes keyed by their
// CNID, files entries of their folder's listing. The plain view reads a
// folder's children from the catalog B-tree when it is opened; the
// assembled view reads the extents-overflow file, the whole catalog file and
// the journal node by node and places every record it can use.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "fs/hfs/hfs_found_volumes.h"
#include "fs/hfs/hfs_reader_nav.h"
#include "volume/fs_volume.h"
#include "volume/vfs_assembly_options.h"

namespace zova {

// Where a tree entry's record lies (the low bits of its code).
constexpr uint32_t kHfsSourceCatalog = 0;
constexpr uint32_t kHfsSourceExtents = 1;
constexpr uint32_t kHfsSourceJournal = 2;
constexpr uint32_t kHfsSourceFoundRun = 3;  // 3 + the run's number
constexpr uint32_t kHfsJournalStep = 512;
// Key 2 of the node of a folder hard link (key 1 the linked folder's CNID):
// the link shows the folder's children under its own name and place.
constexpr int32_t kHfsDirLinkKey = 1;

// What the volume reads of one item; the panels get its entry-record part.
struct HfsItemInfo : VfsEntryRecord {
  uint32_t cnid = 0;
  uint32_t parentCnid = 0;
  uint32_t source = 0;
  uint32_t nodeIndex = 0;     // of the record's node in its source
  uint32_t recordOffset = 0;  // in that node; 0 none
  uint32_t owner = 0;
  uint32_t group = 0;
  int64_t created = 0;  // FILETIMEs
  int64_t accessed = 0;
  int64_t changed = 0;
  FsStatus status = kFsOk;
  bool folder = false;
  bool special = false;  // one of the volume's own files, opened by CNID
  bool recordRead = false;
};

class HfsVolume : public FsVolume {
 public:
  explicit HfsVolume(HfsReaderNav& reader);
  ~HfsVolume() override;

  void VfsClearTree() override;
  void VolumeBuildVirtualFolders() override;
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override;
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* options) override;
  int32_t VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) override;
  bool VolumeAssembleVfs(View* owner, uint32_t modeFlags) override;
  void VolumeGetVfsOptions(VfsAssemblyOptions& options) override;
  bool VfsDescribeVolume(VolumeDescription& out) override;
  void VfsEnableCommands(Menu* menu) override;
  // The catalog record of an item, for the editor's go-to commands.
  bool FsViewOpenItemRecord(VfsItemId item, uint16_t command, intptr_t extra, FileRef* file) override;
  // The node filter: only the plain view reads folders; "$MetaData" stands
  // for the root folder.
  bool FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) override;
  // Enter: a file's data; the catalog record of a folder, of an empty file
  // and of the volume's own files in the editor.
  bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) override;
  // The resource fork, offered to recovery as "name:resfork".
  bool FsVolumeNextExtraStream(RecoveryOptions& options, bool fromFirst, ItemFileRecord* entry) override;
  bool FsVolumeOpenExtraStream(RecoveryOptions& options) override;
  std::unique_ptr<ListingCursor> VolumeCursorCreate() override;
  bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool flag) override;
  void VolumeCursorState(ListingCursor& cursor) override;

  // The item as the listing shows it; record gets its catalog record (key
  // and data) when it has one.
  bool HfsReadItem(VfsItemId id, HfsItemInfo& info, std::vector<uint8_t>* record = nullptr);
  // The item's data (a file's data fork) opened into file.
  bool HfsOpenItemData(const HfsItemInfo& info, std::span<const uint8_t> record, FileRef& file);
  HfsReaderNav& reader() { return reader_; }
  // The found runs the last assembly read: source kHfsSourceFoundRun + i is
  // run i of this list and of the scan (empty when it was not read).
  const std::vector<HfsFoundRun>& foundRuns() const { return foundRuns_; }

 private:
  struct NodeCache {
    uint32_t source = UINT32_MAX;
    uint32_t index = 0;
    std::vector<uint8_t> bytes;
    FsStatus status = kFsOk;
  };
  const HfsFoundRun* FoundRunOf(uint32_t source) const;
  // Found runs share one source in an entry's code: the entry's value
  // numbers the node among the nodes of every run, run after run.
  uint32_t EntryValue(uint32_t source, uint32_t nodeIndex) const;
  // The source and node index an entry's code source and value name.
  void EntrySource(uint32_t codeSource, uint32_t value, uint32_t& source, uint32_t& nodeIndex) const;
  // A leaf of a source by its index (cached); null when none can be read.
  const NodeCache* SourceNode(uint32_t source, uint32_t index);
  void AddCatalogRecord(std::span<const uint8_t> record, uint32_t recordIndex, uint32_t nodeIndex, uint32_t source,
                        int32_t parentNode);
  int32_t ParentNodeOf(uint32_t parentCnid);
  void AddSpecialFiles();
  void ReadVolumePass(bool withFound);
  bool ScanFile(HfsFileHandle& file, uint32_t nodeSize, uint32_t step, uint32_t source);
  // The found runs this assembly reads, by the scan's run numbers: the
  // selected fragments, else every run that fits the volume.
  std::vector<HfsFoundRun> FoundRunsToRead(const HfsFoundVolumes& table) const;
  bool RunFitsVolume(const HfsFoundRun& run) const;
  bool ScanFoundRuns();
  bool ScanFoundRun(const HfsFoundRun& run, uint32_t source);
  // A node at this device position that the catalog or journal phase read
  // already.
  bool NodeIsKnown(int64_t position) const;
  void PassNode(std::span<const uint8_t> node, uint32_t index, uint32_t source);
  void ExtendMetadataHandle(std::span<const uint8_t> record);
  // An extents-overflow record filed by its fork and file, where it lies.
  void IndexExtentRecord(std::span<const uint8_t> record, uint32_t recordIndex, uint32_t nodeIndex);
  // The extents-overflow records the reading pass filed for the handle's
  // fork, added to its runs where the tree's own search left them out.
  void AddFoundExtents(HfsFileHandle& handle);
  bool PassProgress(uint32_t source, uint64_t done, uint64_t total, uint64_t item = 0, uint64_t items = 0);
  void FinishAssembly();
  // A folder's children from the catalog into its node.
  void LoadFolder(int32_t node, FsStatus& status);
  // The item's catalog record (or special file) in file.
  bool OpenRecordInEditor(const HfsItemInfo& info, FileRef& file);
  // A hard link's target: the iNode file's catalog record in the private
  // folder; false when it cannot be found.
  bool ResolveHardLink(uint32_t linkNumber, std::vector<uint8_t>& record);
  uint32_t PrivateFolderCnid();

  struct PassCounts {
    int64_t folders = 0;
    int64_t files = 0;
  };

  HfsReaderNav& reader_;
  NodeCache cache_;
  std::vector<uint8_t> journalRecord_;  // the ".journal" file's catalog record, once seen
  std::unique_ptr<HfsFileHandle> journal_;
  std::vector<HfsFoundRun> foundRuns_;
  std::vector<uint32_t> foundRunFirst_;  // the entry value of each run's first node
  struct ExtentPlace {
    uint32_t node = 0;  // of the extents file
    uint32_t record = 0;
  };
  // By fork type (high half) and CNID.
  static uint64_t ExtentIndexKey(uint8_t fork, uint32_t cnid) { return (uint64_t(fork) << 32) | cnid; }
  std::map<uint64_t, std::vector<ExtentPlace>> extentIndex_;
  VfsAssemblyState assemblyState_;
  bool plainView_ = true;
  uint32_t parentCnidCache_ = 0;
  int32_t parentNodeCache_ = -1;
  uint32_t privateFolder_ = 0;  // 0 not looked up, UINT32_MAX none
  PassCounts counts_;
};

// The volume over the HFS+ module's reader; null for any other reader.
std::unique_ptr<FsVolume> MakeHfsVolume(FsReader& reader);

}  // namespace zova
