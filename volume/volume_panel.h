#pragma once
// The listing model every opened volume shows in its file panels: the last
// class of the volume core below FsVolume. It keeps the volume's recovery and
// search options, the search in folders, the raw-file verdicts, the found
// fragment selection and the assembly flags, and introduces the operations
// through which the panels, the shell and the recovery engine ask the volume
// for rows, names, entries, menus and actions. The file systems override
// them; this class gives the defaults that every virtual item uses.
//
// The volume never draws: whatever it needs of panels, windows, dialogs and
// progress windows it asks through Views() (volume/volume_views.h).
#include <cstdint>
#include <memory>
#include <vector>

#include "base/command_ids.h"
#include "volume/file_panel.h"
#include "volume/folder_search.h"
#include "volume/fs_view.h"
#include "volume/raw_filter.h"
#include "volume/recovery_options.h"
#include "volume/vfs_assembly_options.h"

namespace zova {

class VolumeMenu;
struct ItemFileRecord;

// Commands of the volume's panels and of the shell.
// The shell's notice that a device's contents as read changed (an undo,
// redo, discard or apply of its changes).

// The mode flags of VolumeAssembleVfs.
constexpr uint32_t kAssembleUpdate = 0x1;
constexpr uint32_t kAssembleQuickScan = 0x2;
constexpr uint32_t kAssembleAllFound = 0x4;
constexpr uint32_t kAssembleOutdated = 0x8;

// Raw-file verdicts.
enum RawVerdict : uint8_t {
  kVerdictNone = 0,
  kVerdictConfirmed = 1,
  kVerdictRejected = 2,
  kVerdictUnmapped = 3,
  kVerdictNoRuns = 4,
  kVerdictUndecided = 5,
};

class VolumePanel : public FsView {
 public:
  VolumePanel(const VfsTreeSource& source, int32_t entryRecordSize);
  ~VolumePanel() override;

  uintptr_t VfsHandleCommand(View* target, uint16_t command, uintptr_t info) override;
  void VfsListingChanged() override;
  int32_t VfsSyntheticName(int32_t node, char16_t* out, int32_t capacity) override;
  VfsReadResult VfsReadEntry(VfsItemId id, VfsEntryRecord& out, int32_t mode, intptr_t extra) override;
  void VfsClearTree() override;
  bool FsViewItemInfo(VfsItemId item, char16_t* path, int32_t& room, int32_t mode, FileRef* file,
                      intptr_t extra) override;
  // The node filter: loads a node's children from the medium when it may be
  // expanded now; fixed and virtual nodes never are. File systems narrow it
  // by the view-mode byte (VfsPlainView) and for the folders they fill
  // themselves (VolumeExpandFilled).
  bool FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) override;

  // The cursor's folder state: its display flags and whether it is live.
  virtual void VolumeCursorState(ListingCursor& cursor);
  // Places the cursor on the node's entries (node -1 releases it).
  virtual bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool flag);
  virtual std::unique_ptr<ListingCursor> VolumeCursorCreate();
  virtual void VolumePanelNotify(FilePanel* panel, Menu* menu);
  virtual bool VolumeContextMenu(FilePanel* panel, VolumeMenu& menu, bool onListRow);
  virtual int32_t VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity);
  // Reads the node's children and entries from the medium.
  virtual void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status);
  virtual void VolumeChildrenLoaded(int32_t node);
  // The action of a fixed node being opened; true when it opens normally.
  virtual bool VolumeVirtualNodeCommand(int32_t node);
  virtual int32_t VolumeFoundEntryName(int32_t code, int32_t value, char16_t* out, int32_t capacity);
  // The item's file record (when given), opening its data into file.
  virtual bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode,
                                   FileRef* file, RecoveryOptions* options);
  virtual bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request,
                                     bool deep, intptr_t context);
  virtual void VolumeGetVfsOptions(VfsAssemblyOptions& options);
  virtual void VolumeBuildVirtualFolders();
  // A found fragment (its number in the scan module) opened into file as a
  // range of the device: the file system sets what the editor shows it as.
  virtual void VolumeFoundEntryDetails(int32_t fragment, FileRef& file);
  virtual void VolumeFragmentMarks(VfsAssemblyOptions& options);
  virtual void VolumeLoadFoundFolder(int32_t node);
  virtual bool VolumeAssembleVfs(View* owner, uint32_t modeFlags);
  virtual bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode);
  // Idle work in the window; true while a search in folders goes on.
  virtual bool VolumeIdle(void* window);
  // A panel or shell command; without execute only whether it is handled.
  virtual bool VolumePanelCommand(View* owner, bool execute, uint16_t command, FilePanel* panel,
                                  RecoveryOptions* request);
  virtual bool VolumeSearchForFiles(FilePanel* panel, RecoveryOptions& options);
  // The device's contents changed under the panel: a volume that keeps what
  // it read takes it again and lists its folders anew. Every panel of the
  // volume passes the notice on, so one change may arrive more than once.
  virtual void VolumeDeviceChanged(FilePanel*) {}

  uint8_t vfsAssembled = 0;
  uint8_t assemblyOption = 0;
  uint8_t hasWalkResults = 0;
  uint8_t hasScanResults = 0;
  uint8_t reassemblyHint = 0;
  RecoveryOptions options;
  FolderSearch search;
  uint32_t searchStamp = 0;
  uint8_t searchDone = 0;
  // Per node, one verdict byte per entry.
  std::vector<std::vector<uint8_t>> rawVerdicts;
  uint8_t rawCoveredFully = 0;
  int64_t rawScanEnd = 0;
  uint8_t rawResultsPresent = 0;
  uint8_t rawCoverageKnown = 0;
  RawResultFilter rawFilter;
  int32_t scanResultIndex = -1;  // the scan result the volume was opened from
  uint64_t scanStamp = 0;
  uint8_t hasScanLink = 0;
  uint8_t changeMarkA = 0;
  uint8_t changeMarkB = 0;
  VfsKeyIndex privateKeyIndex;
  int32_t privateKeyId = -1;
  FragmentSelectionSlot fragments;
  int32_t foundViewMode = 0;  // of the files of found fragments
  uint32_t rawVerdictMask = 0;
  int32_t ownerIndex = -1;
  FilePanel* lastSearchPanel = nullptr;
};

// The options of a new panel: "*.*;", both state words 31, results in a
// search panel, toggling marks.
void VolumeOptionsInit(RecoveryOptions& options);

// Key indexes: the built-in one, or a private one for a group of keys.
int32_t VolumeKeyIndexCount(const VolumePanel& volume);
void VolumeSetKeyIndex(VolumePanel& volume, VfsKeyIndex* index);
bool VolumeUsesPrivateKeyIndex(const VolumePanel& volume);
void VolumeUsePrivateKeyIndex(VolumePanel& volume, int32_t id);
void VolumeFreePrivateKeyIndex(VolumePanel& volume);
void VolumeResetKeyIndex(VolumePanel& volume);
void VolumeSwitchKeyIndex(VolumePanel& volume, int32_t id);
void VolumeRebuildKeyIndex(VolumePanel& volume, bool checkDates);

// The node filter's answer for a folder whose contents the volume fills
// itself (its "$MetaData"): nothing to read, it is re-evaluated and counts as
// expanded; false for a node out of range.
bool VolumeExpandFilled(VolumePanel& volume, int32_t node, bool& aborted);

void VolumeCallItemHook(RecoveryOptions* options, VfsItemId item, bool readFailed, bool wasRead);
// A main-menu rebuild, and whether anything of the volume is marked.
void VolumeNotifyRootKind(VolumePanel& volume);
void VolumeMarkChanged(VolumePanel& volume);
void VolumeSetOwnerIndex(VolumePanel& volume, int32_t index);

// How far the device scan covers the volume (run when the fixed folders are
// built).
void VolumeCheckRawCoverage(VolumePanel& volume);
struct ScanCoverage {
  int64_t start = 0;
  int64_t end = 0;
  bool deviceCovered = false;
  bool scanned = false;
  bool wholeDevice = false;
  bool isScanVolume = false;
};
ScanCoverage VolumeScanCoverage(VolumePanel& volume, ScanModule* module, int64_t start, int64_t end,
                                bool clampToScan);
// From the volume's first byte over its size, clamped to the scan.
ScanCoverage VolumeRangeScanCoverage(VolumePanel& volume, ScanModule* module);
// The scan result a volume stands for: the one it was opened from, else the
// one the module keeps under the volume's key (its options' first key), as
// for a volume opened from the partitions; -1 none.
int32_t VolumeScanResult(const VolumePanel& volume, ScanModule& module, int64_t key);

}  // namespace zova
