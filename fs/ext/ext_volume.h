#pragma once
// The opened ext2/3/4 volume: its directories read into the virtual tree on
// demand (deleted entries from the slack of their neighbours included), the
// items of that tree with their inodes, and their data opened for copying.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "fs/ext/ext_dir_entries.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_found.h"
#include "fs/ext/ext_inode_cache.h"
#include "fs/ext/ext_nav.h"
#include "volume/fs_volume.h"
#include "volume/vfs_assembly_options.h"

namespace zova {

// VolumeOpenNodeData's mode: the item's entry rather than its data.
constexpr int32_t kExtOpenItemEntry = 1;

// The found fragment of an item of the live tables.
constexpr int32_t kExtLiveTables = -1;

// What the volume reads of one item; the panels get its entry-record part.
struct ExtItemInfo : VfsEntryRecord {
  int64_t inodeNumber = 0;
  int64_t inodePosition = -1;  // device byte position; -1 not read
  uint32_t owner = 0;
  uint32_t group = 0;
  int64_t created = 0;  // FILETIMEs; 0 unknown
  int64_t accessed = 0;
  int64_t changed = 0;
  FsStatus status = kFsOk;
  bool inodeRead = false;
  bool directory = false;
  int32_t fragment = kExtLiveTables;  // of an inode read from a found inode table
};

// An ext time and its extra word (epoch bits, nanoseconds) as FILETIME;
// seconds are signed, so times before 1970 stay before it.
int64_t ExtTimeToFileTime(uint32_t seconds, uint32_t extra);
// The inode's times as FILETIMEs, each extra word used only where the
// inode's extra size covers it.
struct ExtInodeTimes {
  int64_t changed = 0;
  int64_t modified = 0;
  int64_t accessed = 0;
  int64_t created = 0;
};
ExtInodeTimes ExtInodeFileTimes(std::span<const uint8_t> inode);
// Coarse dates: the earliest non-zero and the latest of the inode's times.
VfsDatePair ExtInodeDates(std::span<const uint8_t> inode);
// The names of the reserved inodes 1 to 10; null for others.
const char16_t* ExtReservedInodeName(int64_t n);

class ExtVolume : public FsVolume {
 public:
  explicit ExtVolume(ExtReaderNav& reader);
  ~ExtVolume() override;

  void VfsClearTree() override;
  void VfsEnableCommands(Menu* menu) override;
  // kExtQueryRecordAt: the inode of a found inode table at a position.
  uintptr_t VfsHandleQuery(uint16_t command, uintptr_t info) override;
  bool VfsDescribeVolume(VolumeDescription& out) override;
  void VolumeBuildVirtualFolders() override;
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override;
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* options) override;
  int32_t VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) override;
  // Enter: the item's data, else its inode record; with kExtOpenItemEntry a
  // file's inode record and a folder's entries.
  bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) override;
  // The item's inode record in the inode-table view, where the item's inode
  // was read (a found copy's place for an item of one).
  bool FsViewOpenItemRecord(VfsItemId item, uint16_t command, intptr_t extra, FileRef* file) override;
  // Reads every inode table: folders no other folder names, and files no
  // folder names ("$NonameFiles", reserved inodes in "$MetaData").
  bool VolumeAssembleVfs(View* owner, uint32_t modeFlags) override;
  // The recovery walk: the base's filters and the modification-date range.
  WalkItemPtr FsVolumeCreateWalkItem(int32_t node, RecoveryOptions* options, const VfsIterator& iterator,
                                     ItemFileRecord* record, bool& notFolder) override;
  bool FsVolumeAcceptItem(RecoverWalkItem& walk, ItemFileRecord* record) override;
  std::unique_ptr<ListingCursor> VolumeCursorCreate() override;
  bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool flag) override;
  void VolumeCursorState(ListingCursor& cursor) override;

  // The item as the listing shows it, its inode read.
  bool ExtVolumeReadItem(VfsItemId id, ExtItemInfo& info);
  ExtReaderNav& reader() { return reader_; }
  const ExtFoundInodes& foundInodes() const { return found_; }

 private:
  struct DirBlock {
    std::vector<uint8_t> bytes;
    FsStatus status = kFsOk;
  };
  // A folder's inode: at copyAt in a found copy, else (copyAt -1) by number.
  bool OpenDirectory(int64_t inode, int64_t copyAt, FileRef& ref, FsStatus& status);
  // Where the folder's inode lies in a found copy, or -1.
  int64_t CopyPositionOf(int32_t node) const;
  // Block k of the directory whose node is given (cached).
  const DirBlock* DirectoryBlock(int32_t node, int64_t block);
  void ReadEntries(int32_t node, const FileRef& dir, FsStatus& status);
  void ExtReadTree();
  // One pass over the live inode tables; false after an abort.
  bool ScanLiveTables(std::vector<bool>& referenced);
  // The found inode tables' parts the live tables do not hold; false after
  // an abort.
  bool ScanFoundTables(std::vector<bool>& referenced);
  bool ScanFoundRun(const ExtFoundRun& run, std::vector<bool>& referenced, uint32_t& done);
  // The inodes a copy's folders name, and the copy.
  struct CopyMarks {
    int32_t fragment = kExtLiveTables;
    std::vector<bool> referenced;
  };
  // A copy's folders get nodes of their own, found by key only among the
  // fragment's; its inodes are the ones its folders name.
  void EnterRun(const ExtFoundRun& run, CopyMarks& marks);
  bool UseFoundResults(const VfsAssemblyOptions& options) const;
  void LoadFoundTables(const ScanModule& scan);
  bool ScanProgress(uint64_t done, uint64_t total, const char16_t* title);
  void ScanDirectory(uint32_t inode, int64_t copyAt);
  void FinishTree();
  void AddDirEntry(int32_t node, std::span<const uint8_t> block, const ExtDirEntry& e, int64_t position);
  bool NamesAncestor(int32_t node, uint32_t inode) const;
  // The found fragment of a folder read from a copy, or kExtLiveTables.
  int32_t CopyFragmentOf(int32_t node) const;
  // The found fragment an entry's code names, or kExtLiveTables.
  int32_t FragmentOfCode(uint32_t word) const;
  uint8_t FileTypeOf(const ExtDirEntry& e, int32_t fragment);
  bool ReadInode(int64_t n, std::vector<uint8_t>& bytes, int64_t& position);
  bool ReadInodeAt(int64_t position, std::vector<uint8_t>& bytes);
  // The inode of an item: by its number, or where its found table holds it.
  bool ReadItemInode(const ExtItemInfo& info, std::vector<uint8_t>& bytes, int64_t& position);
  // The name of an inode known only by its place in a found table.
  void FragmentInodeName(int64_t position, char16_t* name);
  void FillFromInode(std::span<const uint8_t> inode, ExtItemInfo& info);
  bool OpenItemData(const ExtItemInfo& info, FileRef& file);

  struct ScanCounts {
    int64_t directories = 0;
    int64_t files = 0;
  };

  ExtReaderNav& reader_;
  ExtInodeCache inodes_;
  ScanCounts counts_;
  // While the inode tables are read: the inodes that live entries name.
  std::vector<bool>* referenced_ = nullptr;
  // From the live pass to the found tables: the regular files it found no
  // folder naming, which a found folder then names twice (as its copy has
  // it and as the live table has it).
  std::vector<bool> liveLost_;
  // The folders read from a found copy: the copy and where their inode is.
  struct CopyFolder {
    int32_t fragment = 0;
    int64_t position = -1;
  };
  std::unordered_map<int32_t, CopyFolder> copyFolders_;
  // While a copy is scanned: its fragment, else kExtLiveTables.
  int32_t copyFragment_ = kExtLiveTables;
  // The directory blocks read last, for the names of listing entries.
  int32_t cachedNode_ = -1;
  int64_t cachedBlock_ = -1;
  DirBlock cached_;
  std::unique_ptr<FileRef> cachedDir_;
  VfsAssemblyState assemblyState_;
  ExtFoundInodes found_;  // empty unless the assembly takes found results
  // While the found tables are scanned: the marks of what they add.
  uint32_t foundNodeMarks_ = 0;
  uint32_t foundEntryMarks_ = 0;
};

// The volume over the ext module's reader; null for any other reader.
std::unique_ptr<FsVolume> MakeExtVolume(FsReader& reader);

}  // namespace zova
