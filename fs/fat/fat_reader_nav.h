#pragma once
// The FAT reader the registered modules create: the reader with the disk
// editor's record navigation (the position line, the boot sector, root
// directory and clusters opened in the editor, the allocation state of
// clusters) and the opening of directories by cluster, which the volume
// uses too.
#include <cstdint>

#include "fs/fat/fat_reader.h"
#include "volume/navigator.h"

namespace zova {

struct FatDirOpenRequest;
struct TemplateRecordLinkRequest;

// Editor views of the boot sectors.
constexpr int32_t kFatViewBoot16 = 8;
constexpr int32_t kFatViewBoot32 = 9;
constexpr int32_t kExfatViewBoot = 134;
constexpr int32_t kFatViewBackupBoot32 = 10;
constexpr int32_t kExfatViewBackupBoot = 135;
// Editor views of the FAT copies.
constexpr int32_t kFatViewTable12 = 14;
constexpr int32_t kFatViewTable16 = 15;
constexpr int32_t kFatViewTable32 = 16;

enum class FatClusterState { kFree = 0, kInUse = 1, kUnknown = 2, kBad = 3 };  // kBad: marked bad in the FAT

// The editor follows only a file reference with a view mode; FAT's openers
// name theirs by the requested view: true when `opened`, the mode set.
bool FatNameRequestedView(FileRef& ref, bool opened);

struct FatStateRun {
  FatClusterState state = FatClusterState::kUnknown;
  uint64_t length = 0;
};

class FatReaderNav : public NavigatingReader<FatReader> {
 public:
  using NavigatingReader::NavigatingReader;

  int64_t DisplayStartLba() override { return dataPosition; }
  int64_t LastRecordIndex() override { return int64_t(highestCluster); }
  void OpenRecordArea() override;    // the boot sector
  void OpenStartObject() override;   // the root directory
  void GotoRecord(int64_t cluster) override;
  int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) override;
  ByteSpan RecordArea() override { return ByteSpan{kFirstDataCluster, 0}; }
  bool HasAllocationInfo() override;
  bool AllocationRun(int64_t& count, int64_t startCluster, int64_t maximum) override;
  uint8_t AllocationState(int64_t& count, int64_t startCluster, int64_t maximum) override;
  int64_t RegionOrigin() override { return kFirstDataCluster; }
  // The editor's commands: the backup boot sector, the root, the FATs, and
  // from an object to its directory entry or its cluster's FAT entry.
  void FsReaderCommand(View* target, const ReaderCommand& command) override;
  int16_t CommandHint(FsReader* asking, FsHandle* handle, int16_t command) override;

  // The editor file: a sector view of the volume on its boot sector.
  bool FatNavOpenBoot(FileRef& ref);
  // The root directory, else the boot sector.
  bool FatNavOpenRoot(FileRef& ref);
  // Cluster 0: the root directory; else a sector view on the cluster's
  // first sector.
  bool FatNavOpenCluster(FileRef& ref, int64_t cluster);
  // The directory starting at a cluster, named by its "." entry and its
  // entry in the parent when they fit (else a lost-item name with "R" or
  // "L" as third character).
  FsStatus FatOpenDirByCluster(FileRef& ref, uint64_t cluster, DevIoFlags flags);
  // The directory that holds an object's entry, the editor on the entry;
  // index -1: looked up by the object's cluster.
  bool FatNavOpenDirAtEntry(FileRef& ref, const FatHandle& object, int64_t index);
  // FAT copy `fat` (0 or 1) as a view of its sectors, the editor on the
  // cluster's entry.
  bool FatNavOpenFatEntry(int32_t fat, FileRef& ref, int64_t cluster);
  // Enter on an entry of a directory view: the object it names opened in
  // the editor, with the first cluster the owning volume settles ("."
  // does nothing, ".." shows the parent on this directory's entry).
  bool FatNavGotoEntry(const FatDirOpenRequest& request);
  // A template view's link to an entry of the directory it shows: the entry
  // opened as Enter on it would.
  bool FatNavOpenEntryAtLink(const TemplateRecordLinkRequest& link);
  // The state of a run of clusters from `cluster`, at most count long.
  FatStateRun FatNavClusterState(uint64_t cluster, uint64_t count);
  // Position line of the editor: volume sector and what lies there.
  int32_t FatNavPositionText(char16_t* buffer, int32_t capacity, int64_t position, int64_t record);

  static constexpr int64_t kFirstDataCluster = 2;

 private:
  FatStateRun BitmapState(uint64_t cluster, uint64_t count);
  bool ParentEntry(FatHandle& dir, uint64_t cluster, DevIoFlags flags);
  bool ShowInEditor(bool opened) { return editorFile && FatNameRequestedView(*editorFile, opened); }
  bool EntryOfRequest(const FatDirOpenRequest& request, const FileRef& view, FatHandle& source);
  int64_t SettledCluster(const FatHandle& source);
};

}  // namespace zova
