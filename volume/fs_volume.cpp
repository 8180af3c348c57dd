#include "volume/fs_volume.h"

#include "base/message_ids.h"
#include "base/strings.h"
#include "volume/item_filter.h"
#include "volume/panel_commands.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

bool RootMarked(const VolumePanel& volume) { return VfsNodeMarkKind(volume, kVfsVolumeNode) > 0; }

// With something marked, a panel whose rows are all unmarked gives no scope.
bool PanelUsable(const VolumePanel& volume, FilePanel* panel) {
  if (!panel) return false;
  if (!RootMarked(volume) || panel->searchMode) return true;
  return !(panel->PanelHasCurrentItem() && panel->PanelItemKind(0) < 1);
}

FilePanel* RequestPanel(FsVolume& volume, FilePanel* panel) {
  if (!PanelUsable(volume, panel)) panel = nullptr;
  if (!panel) {
    panel = Views().FindPanel(volume, nullptr, 0, true, true);
    if (!PanelUsable(volume, panel)) panel = nullptr;
  }
  if (!panel) panel = Views().FindFilePanel(volume, true);
  if (panel && !Views().InActiveWindow(*panel)) panel->Raise();
  return panel;
}

void PostRequest(std::unique_ptr<RecoveryOptions> request) {
  if (request) Views().PostCommand(kCmdRecoverFiles, PayloadInfo<kCmdRecoverFiles>(request.release()));
}

bool RecoverCommand(FsVolume& volume, bool execute, uint16_t command, FilePanel* panel) {
  if (VfsIsBusy(volume) || !execute) return true;
  if (command == kCmdRecoverListing && !panel) return false;
  PostRequest(FsVolumeRecoverRequest(volume, nullptr, panel, command == kCmdRecoverListing));
  return true;
}

// A request record the caller made; this command releases it.
bool GivenRequestCommand(FsVolume& volume, bool execute, uint16_t command, RecoveryOptions* request) {
  if (VfsIsBusy(volume)) return true;
  if (!request || request->volume != &volume) return false;
  if (!execute) return true;
  std::unique_ptr<RecoveryOptions> given(request);
  FilePanel* panel = given->panel;
  if (command == kCmdRecoverClusterItem) {
    panel = Views().FindFilePanel(volume, false);
    if (!panel || !panel->PanelItemRef(false, {given->currentNode, kNodeItself})) return false;
    panel->Raise();
    given->panel = panel;
    given->scope = kScopeListItems;
    given->precount = RecoveryPrecount();
    given->excluded = ExcludedCounters();
    if (!VolumePrepareScope(volume, *given, panel, false, given->selection & kStateMaskMarkedOnly, true,
                            kScopeListItems))
      return false;
  }
  PostRequest(FsVolumeRecoverRequest(volume, given.get(), panel, false));
  given->volume = nullptr;
  return true;
}

}  // namespace

bool FsVolume::VolumePanelCommand(View* owner, bool execute, uint16_t command, FilePanel* panel,
                                  RecoveryOptions* request) {
  if (VolumePanel::VolumePanelCommand(owner, execute, command, panel, request)) return true;
  switch (command) {
    case kCmdRecover:
    case kCmdRecoverListing: return RecoverCommand(*this, execute, command, panel);
    case kCmdRecoverRequest:
    case kCmdRecoverClusterItem: return GivenRequestCommand(*this, execute, command, request);
    default: return false;
  }
}

bool FsVolume::VolumeSearchForFiles(FilePanel* panel, RecoveryOptions& o) {
  return Views().SearchOptionsDialog(panel, kMsgSearchForFiles, o);
}

std::unique_ptr<RecoveryOptions> FsVolumeRecoverRequest(FsVolume& volume, const RecoveryOptions* request,
                                                        FilePanel* panel, bool wholeListing) {
  if (VfsIsBusy(volume)) return nullptr;
  if (!request) panel = RequestPanel(volume, panel);
  auto record = std::make_unique<RecoveryOptions>();
  if (request) *record = *request;
  if (!volume.FsVolumePrepareRecovery(*record, panel, request != nullptr, wholeListing)) return nullptr;
  return record;
}

bool FsVolume::FsVolumePrepareRecovery(RecoveryOptions& o, FilePanel* panel, bool fromExisting, bool singleItem) {
  if (VfsIsBusy(*this)) return false;
  if (!fromExisting) {
    WStrLCopy(o.nameMasks, options.nameMasks, kRecoveryNameMaskUnits - 1);
    o.sizeFilterOn = o.dateFilterOn = o.idFilterOn = 0;
    o.minSize = options.minSize;
    o.maxSize = options.maxSize;
    o.modifiedFrom = options.modifiedFrom;
    o.modifiedTo = options.modifiedTo;
    o.minId = options.minId;
    o.maxId = options.maxId;
    o.includeDirNames = 0;
    o.listOnPanel = 0;
    o.unmark = int32_t(VfsMarkMode::Unmark);
    o.selection = 0;
    o.present = 0;
    o.filterCheck = 1;
    if (RootMarked(*this)) o.selection |= kStateMaskMarkedOnly;
  } else if (o.nameFilter) {
    o.nameFilter = o.nameMasks;
  }
  o.valid = 1;
  o.sourceSet = 0;
  o.volume = this;
  if (!fromExisting) {
    o.panel = panel;
    if (panel && singleItem) {
      o.resultPanel = Views().FindPanel(*this, panel, 0, false, false);
      o.scope = o.resultPanel == panel ? kScopeCurrentFolder : kScopeMarkedFolder;
      const VfsItemId current = panel->currentItem;
      if (panel->currentState != kPanelItemCurrent || !VfsItemIsValid(*this, current)) return false;
      if ((o.selection & kStateMaskMarkedOnly) && VfsItemMarkKind(*this, current) < kVfsWhollyMarked) return false;
      o.scopesAvailable = ScopeBit(o.scope);
      o.sourceItem = current;
    } else if (!VolumePrepareScope(*this, o, panel, false, o.selection & kStateMaskMarkedOnly, false,
                                   kScopeVolume)) {
      return false;
    }
  }
  o.fileRef = nullptr;
  o.openMode = 0;
  o.readMode = 0;
  o.skipDestinationCheck = 0;
  o.sourceSet = 1;
  return true;
}

bool FsVolume::FsVolumeNextExtraStream(RecoveryOptions&, bool, ItemFileRecord*) { return false; }

bool FsVolume::FsVolumeOpenExtraStream(RecoveryOptions&) { return false; }

std::vector<UnreadItem> FsVolume::FsVolumeUnreadItems() { return {}; }

}  // namespace zova
