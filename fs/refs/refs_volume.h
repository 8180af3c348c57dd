#pragma once
// The opened ReFS volume: directories are tree nodes keyed by their 64-bit
// object id (high half in key 1, low half in key 2), files entries of their
// directory's listing. The plain view reads a directory's table when it is
// opened; the assembled view reads the object table and then every
// directory table in one run, names directories from their own records and
// pairs the names of hard-linked files.
//
// Where an item's row lives: the code of its node or entry is the number of
// the page in the volume's list of pages rows were read from (cluster,
// device position, table id); the entry's value is the row's index there.
//
// With the device's scan results the assembly also takes the directory
// pages the scan found that no live table reaches (older versions, pages of
// deleted directories): their rows carry the found mark, those of older
// versions the removed mark. A version 3 volume's container map is rebuilt
// first from the live and the found container-table pages.
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/refs/refs_file.h"
#include "fs/refs/refs_found_index.h"
#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_reader.h"
#include "fs/refs/refs_rows.h"
#include "volume/fs_volume.h"

namespace zova {

constexpr uint32_t kRefsDirectorySchema = 0x130;
// Source bits above the code of a node (the entry bits of vfs_types.h for
// entries): dates and page come from the directory's own record.
constexpr uint32_t kRefsSourceSelf = 0x40000000;
// Custom assembly options (the "Custom mode" boxes of the open dialog).
constexpr uint32_t kRefsCustomOldDirPages = 0x1;
constexpr uint32_t kRefsCustomOldFileEntries = 0x2;
constexpr uint32_t kRefsCustomTechRecords = 0x4;
// The volume's status words for refused pages.
constexpr FsStatus kRefsPageRefused = kRefsBadStructure;
constexpr FsStatus kRefsPageUsed = kFsDamaged;

// A page that rows were read from.
struct RefsSourcePage {
  uint64_t cluster = 0;
  int64_t position = kRefsNoPosition;  // -1: the cluster's own place
  uint64_t tableId = 0;
  int32_t foundPage = -1;  // the page's number in the scan's found pages
};


// The names of one hard-linked file in a directory table.
struct RefsLinkEntry {
  uint64_t linkKey = 0;
  uint32_t code = 0;
  int32_t rowIndex = -1;  // -1 while only the file's own row was seen
  uint64_t objectId = 0;
  int32_t slot = -1;  // listing entry made for it
};
struct RefsLinkGroup {
  uint64_t directoryId = 0;
  std::vector<RefsLinkEntry> entries;  // by link key
};

// The two most recently read pages of one directory.
struct RefsPageCache {
  uint64_t objectId = 0;
  RefsPagePtr pages[2];
  int32_t count = 0;
};
void RefsPageCacheInit(RefsPageCache& cache, uint64_t objectId);
void RefsPageCacheClear(RefsPageCache& cache);

// What the volume reads of one item; the panels get its entry-record part.
class RefsBandPages;
class RefsReaderNav;

struct RefsItemInfo : VfsEntryRecord {
  uint64_t objectId = 0;  // a node's own id; an entry's directory
  uint64_t tableId = 0;   // the object an entry's row names, else 0
  uint32_t code = 0;
  uint64_t pageCluster = 0;
  int64_t pagePosition = kRefsNoPosition;
  int32_t rowIndex = -1;
  uint64_t fileId = ~uint64_t(0);  // the row's second id
  uint32_t recordOffset = 0;       // of the row in its page; 0 none
  int64_t created = 0;             // FILETIMEs of the row's time block
  int64_t accessed = 0;
  int64_t changed = 0;
  FsStatus status = kFsOk;
};

// The flags of one directory table read.
struct RefsRowNeeds {
  bool name = false;
  bool dates = false;
};

class RefsVolume : public FsVolume {
 public:
  explicit RefsVolume(RefsReader& reader);
  ~RefsVolume() override;

  void VfsClearTree() override;
  void VolumeBuildVirtualFolders() override;
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override;
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* options) override;
  int32_t VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) override;
  bool VolumeAssembleVfs(View* owner, uint32_t modeFlags) override;
  // The open-mode question's record: the volume's own tables when the
  // object table is there, the device's ReFS scan with its found pages,
  // the fragment selection and the "Custom mode" boxes.
  void VolumeGetVfsOptions(VfsAssemblyOptions& options) override;
  // Enter: a file's data; the row of a file without data, or the table of
  // a directory, in the editor.
  bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) override;
  std::unique_ptr<ListingCursor> VolumeCursorCreate() override;
  bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool flag) override;
  void VolumeCursorState(ListingCursor& cursor) override;
  bool VfsDescribeVolume(VolumeDescription& out) override;
  void VfsEnableCommands(Menu* menu) override;
  // The listing option: while a listing reads its rows, their pages are
  // read through a container context of their own.
  void VfsSetDeepRead(uint8_t on) override;
  // A found superblock or checkpoint opens as one.
  void VolumeFoundEntryDetails(int32_t fragment, FileRef& file) override;
  // The page that holds the item's row, for the editor's go-to commands.
  bool FsViewOpenItemRecord(VfsItemId item, uint16_t command, intptr_t extra, FileRef* file) override;
  // The node filter: only the plain view reads directories.
  bool FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) override;

  // The item as the listing shows it; file (when given) gets the handle of
  // its data.
  bool RefsReadItemEntry(VfsItemId id, RefsItemInfo& info, RefsFileHandle* file);
  // A table page: at the place the scan found it once the found-page index
  // is built, else from the device; a page the scan covered but did not
  // report is refused unless a live reference reached it.
  RefsPagePtr RefsLoadPage(const RefsPageRequest& request, FsStatus& status);
  RefsPagePtr RefsLoadTableRoot(int32_t owner, RefsContainerCtx* ctx, FsStatus& status, uint64_t cluster,
                                uint64_t tableId);
  // With "Include Tech. Records": a nameless entry under the node that
  // stands for a found (or private) page taken.
  void RefsAddPageMarker(int32_t owner, int32_t page, bool live, bool privatePage);
  // A leaf of a live table: false when it is a found page taken already.
  bool RefsMarkLivePageFound(const RefsPage& page, RefsContainerCtx* ctx);
  const RefsFoundIndex& foundIndex() const { return found_; }
  uint64_t RefsGetTableRoot(int32_t node) const;
  void RefsSetTableRoot(int32_t node, uint64_t root);
  const RefsSourcePage* SourcePage(uint32_t code) const;
  // After the assembly: a directory reached only through an alias takes
  // the alias's place, unless it holds the alias's folder.
  void RefsResolveAliases();
  bool plainView() const { return plainView_; }
  RefsReader& reader() { return reader_; }
  uint32_t customFlags = kRefsCustomOldDirPages;
  // Hard links paired: the link row itself adds no entry.
  bool mergeEntries = true;

 private:
  struct Walk;
  // The assembled view's run: the container map, the object table, every
  // directory, then (with found results) the found pages no table reached.
  void RefsVolumeWalk(bool withFound);
  void RefsAddObjectRow(const uint8_t* row, Walk& walk);
  void RefsReadAllDirectories(Walk& walk);
  bool RefsReadDirectoryTable(RefsContainerCtx& ctx, int32_t parent, Walk* walk, FsStatus& status, uint64_t root,
                              uint64_t directoryId);
  bool RefsProcessDirRow(Walk* walk, RefsRowNeeds& needs, const RefsPage& page, int32_t rowIndex, uint32_t code,
                         int32_t parent, uint64_t directoryId);
  // Found results: the pages of one directory after its live read, then
  // every list for the directories no live table holds.
  void RefsFoundPassForDir(Walk& walk, int32_t folder, bool read, uint64_t directoryId);
  void RefsFoundPass(Walk& walk, int32_t list);
  void RefsFoundPassLists(Walk& walk, int32_t& folder, int32_t first, uint64_t directoryId);
  bool RefsFoundPassPage(Walk& walk, int32_t list, int32_t page, uint64_t directoryId, int32_t& folder);
  bool RefsReadFoundLeaves(Walk& walk, int32_t folder, RefsRowNeeds& needs, bool deleted, uint64_t directoryId,
                           const RefsCollectedPages& pages);
  // A file row of a found page that repeats one already listed is skipped.
  bool RefsAcceptFileEntry(Walk& walk, const RefsDirRow& row, const char16_t* name, int32_t length, uint32_t code,
                           uint64_t directoryId);
  void RefsRebuildContainerMap(Walk& walk);
  void RefsCollectFoundBandPages(Walk& walk, RefsBandPages& bands, uint64_t tableId);
  bool RefsAddDirRowEntry(Walk* walk, const RefsPage& page, int32_t rowIndex, uint32_t code, int32_t parent,
                          uint64_t directoryId, bool& recognised);
  bool RefsApplySelfRecord(Walk* walk, RefsRowNeeds& needs, const RefsPage& page, const uint8_t* row, uint32_t code,
                           int32_t parent, uint64_t directoryId);
  void RefsApplyNameRecord(RefsRowNeeds& needs, bool version3, bool compact, const uint8_t* record, uint32_t length,
                           uint32_t code, int32_t parent, uint64_t directoryId);
  bool RefsPairLinkRow(int32_t parent, uint64_t directoryId, const RefsDirRow& row, bool linkRow, uint32_t code,
                       int32_t rowIndex);
  void RefsPlaceNodes();
  bool RefsWalkProgress(Walk& walk, bool force);
  // The code of a page's rows; false when the list is full.
  bool RefsSourceForPage(const RefsPage& page, uint64_t tableId, uint32_t& code, int64_t position = kRefsNoPosition,
                         int32_t foundPage = -1);
  // The found-page index, while the scan it was built from is still the
  // device's (it may have been released or reloaded since the assembly).
  bool FoundIndexUsable() const;
  // Whether rows of the code come from a found page.
  bool FromFoundPage(uint32_t code) const;
  // The node flags of a folder a row of the code names.
  uint32_t RefsFolderFlags(uint32_t code) const;
  int32_t RefsNodeOf(uint64_t objectId, uint32_t flags);
  bool RefsOpenEntryRow(const RefsItemInfo& info, const RefsPage& page, RefsItemInfo& out, RefsFileHandle* file);
  bool RefsFindDirectoryRow(RefsItemInfo& info, int32_t searched, bool selfRecord);
  RefsPagePtr RefsReadItemPage(uint64_t cluster, int64_t position, uint64_t tableId, FsStatus& status);
  void OpenLoadContext();
  bool RefsOpenItemRecord(RefsReaderNav& nav, VfsItemId id, const RefsItemInfo& info, FileRef& file);
  // The found page an item's row was read from, as its name shows it; -1 none.
  int32_t FoundPageOfRow(VfsItemId id, uint32_t code) const;

  RefsReader& reader_;
  bool plainView_ = true;
  std::vector<uint64_t> tableRoots_;
  std::vector<RefsSourcePage> sources_;
  std::vector<RefsLinkGroup> linkGroups_;
  int32_t lastGroup_ = -1;
  RefsContainerCtx loadContext_;
  bool loadContextOpen_ = false;
  RefsContainerCtx listContext_;
  bool listContextOpen_ = false;
  RefsPageCache cache_;  // the listing's pages of the last directory read
  RefsFoundIndex found_;
  VfsAssemblyState assemblyState_;
};

// The coarse dates of a row's time block (creation, modification, change,
// access): the first from the last three, the last from the first three.
VfsDatePair RefsCoarseDateRange(const uint8_t* times);

// The volume over the ReFS module's reader; null for any other reader.
std::unique_ptr<FsVolume> MakeRefsVolume(FsReader& reader);

}  // namespace zova
