#pragma once
// The abstract class of every opened file-system volume. It adds what the
// recovery engine needs: the Recover commands that turn the user's choice
// into a recovery request (posted as kCmdRecoverFiles with a RecoveryOptions
// record the engine then owns), the Search for Files options, and the walk
// with which the engine visits the chosen items one folder level at a time.
// A file system derives its volume from FsVolume and overrides the walk
// where its own listings need it; virtual folders use these versions.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/command_ids.h"
#include "volume/unread_item.h"
#include "volume/volume_panel.h"

namespace zova {

// The engine owns the request from the moment it is posted.
template <>
struct CommandPayload<kCmdRecoverFiles> { using Type = RecoveryOptions; };

// One level of the recovery walk: a folder being visited.
struct RecoverWalkItem {
  bool valid = false;
  RecoveryOptions* options = nullptr;
  VfsIterator iterator;
  VfsItemId current;
  int32_t node = -1;
  int32_t nodeMarkKind = 0;  // VolumeNodeDisplayFlags of the node
  uint32_t nodeDisplayFlags = 0;
};
using WalkItemPtr = std::unique_ptr<RecoverWalkItem>;

// The walk's three out bytes.
struct WalkOutcome {
  bool notFolder = false;
  bool readError = false;
  bool aborted = false;
};

class FsVolume : public VolumePanel {
 public:
  using VolumePanel::VolumePanel;

  // FsVolumeCommand: the panel's commands first, then the Recover commands.
  bool VolumePanelCommand(View* owner, bool execute, uint16_t command, FilePanel* panel,
                          RecoveryOptions* request) override;
  // FsVolumeSearchForFiles: the options dialog.
  bool VolumeSearchForFiles(FilePanel* panel, RecoveryOptions& options) override;

  virtual bool FsVolumePrepareRecovery(RecoveryOptions& options, FilePanel* panel, bool fromExisting,
                                       bool singleItem);
  // The walk item's current item, its data opened into file when given.
  virtual bool FsVolumeItemPosition(RecoverWalkItem* walk, FileRef* file, int32_t readMode, VfsItemId& item);
  // Null when the folder holds no accepted item.
  virtual WalkItemPtr FsVolumeCreateWalkItem(int32_t node, RecoveryOptions* options, const VfsIterator& iterator,
                                             ItemFileRecord* record, bool& notFolder);
  virtual bool FsVolumeFreeItem(WalkItemPtr& walk);
  virtual void FsItemGetPos(const RecoverWalkItem& walk, VfsItemId& item);
  // Moves to the next accepted item; false at the folder's end.
  virtual bool FsVolumeAcceptItem(RecoverWalkItem& walk, ItemFileRecord* record);
  // Additional data streams of the item the options' file holds; none here.
  // entry, when given, gets the stream's output name and size.
  virtual bool FsVolumeNextExtraStream(RecoveryOptions& options, bool fromFirst, ItemFileRecord* entry);
  virtual bool FsVolumeOpenExtraStream(RecoveryOptions& options);
  // What the last assembly could not read; none here.
  virtual std::vector<UnreadItem> FsVolumeUnreadItems();

  // The last destination that passed recovery's destination check, so that
  // its question is asked once per volume and destination.
  char16_t checkedDestination[4096] = {};
};

// A new request record, or null when the volume refuses.
std::unique_ptr<RecoveryOptions> FsVolumeRecoverRequest(FsVolume& volume, const RecoveryOptions* request,
                                                        FilePanel* panel, bool wholeListing);

WalkItemPtr RecoverWalkEntry(FsVolume& volume, RecoveryOptions& options, ItemFileRecord* record, WalkOutcome& out);
WalkItemPtr RecoverWalkNext(FsVolume& volume, RecoverWalkItem& walk, ItemFileRecord* record, WalkOutcome& out,
                            VfsItemId& item);
// The single item of a request: its record read and its data opened.
bool RecoverWalkEnter(FsVolume& volume, VfsItemId& item, RecoveryOptions& options, ItemFileRecord* record,
                      bool& failed);
bool RecoverWalkCheckItem(FsVolume& volume, RecoveryOptions& options, RecoverWalkItem& walk, ItemFileRecord* record,
                          FileRef* file, VfsItemId& item, bool& failed);
bool RecoverWalkChild(FsVolume& volume, VfsItemId& item, RecoveryOptions& options, ItemFileRecord* record, bool deep);
WalkItemPtr RecoverWalkOpenNode(FsVolume& volume, int32_t node, intptr_t argument, RecoveryOptions* options,
                                ItemFileRecord* record, WalkOutcome& out);
// What reading one item of a walk gave.
enum class WalkRead { kFailed, kFiltered, kTaken };
// A file system's reading of a walk item into its record, with its own
// filters; the default reads through VolumeReadItemEntry.
using WalkItemReader = std::function<WalkRead(VfsItemId item, ItemFileRecord& record)>;
WalkRead RecoverWalkRead(FsVolume& volume, RecoveryOptions* options, VfsItemId item, ItemFileRecord& record);
// Moves the walk to the first item from its iterator's position that is
// listed, readable and taken.
bool RecoverWalkSeek(FsVolume& volume, RecoverWalkItem& walk, ItemFileRecord* record, const WalkItemReader& read);
WalkItemPtr RecoverWalkCreate(FsVolume& volume, int32_t node, RecoveryOptions* options, const VfsIterator& iterator,
                              ItemFileRecord* record, const WalkItemReader& read);
// A maximum above 0 bounds; with both bounds 0 only empty files pass.
bool RecoverSizeAccepted(int64_t size, int64_t minimum, int64_t maximum);
// Node 3 and the raw-type folders.
bool RecoverWalkIsSpecialNode(const FsVolume& volume, int32_t node);

}  // namespace zova
