// The NTFS volume's commands and the parts of the recovery walk that differ
// from every volume's: the NTFS streams choice, and the alternate data
// streams (and the $EFS stream of an encrypted file) recovered behind each
// file.
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_cluster_map.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"
#include "fs/ntfs/ntfs_volume_tools.h"
#include "volume/editor_link.h"
#include "volume/recovery_options.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// Item kinds of the recovery options that a plain view cannot hold.
constexpr uint32_t kRemovedKinds = 0x2 | 0x8;
// The output name of an encrypted file's $EFS stream.
constexpr char16_t kEfsSuffix[] = u".efk";

bool IsTool(uint16_t command) {
  return command == kCmdNtfsCopyFileIn || command == kCmdNtfsCreateDirectory || command == kCmdNtfsRepairDirectory ||
         command == kCmdNtfsCreateAttrList || command == kCmdNtfsRemove;
}

// The handle of the options' FileRef when it is an NTFS file of this volume.
NtfsFileHandle* OwnHandle(NtfsVolume& v, RecoveryOptions& o) {
  if (!o.fileRef || o.fileRef->reader != &v.Reader()) return nullptr;
  auto* h = dynamic_cast<NtfsFileHandle*>(o.fileRef->handle);
  return h && !h->rawRecord ? h : nullptr;
}

// The next head of a named $DATA after entry `after`; -1 when none.
int32_t NextDataHead(const NtfsAttrTable& t, int32_t after) {
  for (size_t i = size_t(after + 1); i < t.entries.size(); ++i) {
    const NtfsAttrEntry& e = t.entries[i];
    if (!e.continuation && e.type == kNtfsAttrData && !e.name.empty()) return int32_t(i);
  }
  return -1;
}

}  // namespace

bool NtfsVolume::VolumePanelCommand(View* owner, bool execute, uint16_t command, FilePanel* panel,
                                    RecoveryOptions* request) {
  if (command == kCmdNtfsToolsQuery) return !VfsIsBusy(*this);
  if (!IsTool(command)) return NtfsVolumeBase::VolumePanelCommand(owner, execute, command, panel, request);
  if (VfsIsBusy(*this) || !execute) return true;
  NtfsFollowDevice();
  if (command == kCmdNtfsCreateAttrList) return NtfsVolumeCreateAttrList(*this, panel);
  return NtfsVolumeToolRun(*this, owner, command, panel);
}

void NtfsVolume::VfsEnableCommands(Menu* menu) {
  NtfsVolumeBase::VfsEnableCommands(menu);
  if (entriesUnavailable) return;
  if (auto* nav = dynamic_cast<NtfsReaderNav*>(&Reader())) nav->AddNavigationMenuItems(menu);
  Views().EnableCommands(menu, kCmdNtfsCopyFileIn, kCmdNtfsRemove, Reader().MftTable() && !VfsIsBusy(*this));
}

void NtfsVolume::NtfsNoteDeviceSeen() {
  toolRan_ = true;
  seenChangeSeq_ = Reader().device ? Reader().device->changeSeq : 0;
}

bool NtfsVolume::NtfsFollowDevice() {
  const DeviceObject* dev = Reader().device;
  if (!toolRan_ || !dev || dev->changeSeq == seenChangeSeq_) return false;
  seenChangeSeq_ = dev->changeSeq;
  Reader().ReloadMft();
  IndexEntries().Clear();
  return true;
}

void NtfsVolume::VolumeDeviceChanged(FilePanel* panel) {
  if (VfsIsBusy(*this) || !NtfsFollowDevice()) return;
  // The list panel that shows the volume, never one made for the notice.
  FilePanel* list = panel && !panel->isTree ? panel : Views().DesktopFindPanel(*this, kPanelKindFileList);
  if (list && (list->isTree || list->volume != this)) list = nullptr;
  const ListingCursor* cursor = list ? PanelRefreshCurrentNode(*list) : nullptr;
  NtfsToolRefreshView(*this, list, cursor ? cursor->node : kVfsRootNode);
}

void NtfsVolume::VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) {
  NtfsFollowDevice();
  NtfsVolumeBase::VolumeLoadChildren(node, argument, status);
}

uintptr_t NtfsVolume::VfsHandleCommand(View* target, uint16_t command, uintptr_t info) {
  if (uintptr_t mapped = 0; NtfsMapCommand(*this, command, info, mapped)) return mapped;
  if (command != kCmdNtfsRetakeRecord) return NtfsVolumeBase::VfsHandleCommand(target, command, info);
  if (!VfsIsBusy(*this)) NtfsRetakeRecord(int64_t(intptr_t(info)));
  return 1;
}

bool NtfsVolume::FsVolumePrepareRecovery(RecoveryOptions& o, FilePanel* panel, bool fromExisting, bool singleItem) {
  if (!NtfsVolumeBase::FsVolumePrepareRecovery(o, panel, fromExisting, singleItem)) return false;
  if (!fromExisting && PlainView()) {
    o.selection &= ~kRemovedKinds;
    o.present &= ~kRemovedKinds;
  }
  o.present |= kRecoveryAlternateStreams;
  if (!fromExisting) o.selection |= kRecoveryAlternateStreams;
  o.streamsVolume = 1;
  return true;
}

bool NtfsVolume::NtfsRecoverNextStream(RecoveryOptions& o, bool fromFirst, ItemFileRecord* out) {
  NtfsFileHandle* h = OwnHandle(*this, o);
  if (!h) return false;
  NtfsAttrTable& t = h->table;
  const int32_t start = fromFirst || extraStream_ < 0 ? h->stream : extraStream_;
  const NtfsAttrEntry* from = h->At(start);
  extraStream_ = -1;
  // A file without data of its own (start -1) still has its named streams.
  if (from ? from->type == kNtfsAttrLoggedUtility : start >= 0) return false;
  const int32_t main = NtfsAttrFind(&t, kNtfsAttrData, {});
  const bool encrypted = main >= 0 && (t.entries[size_t(main)].fields.flags & kNtfsAttrEncrypted);
  int32_t next = -1;
  // The portable form of an encrypted file holds its streams; other files keep theirs.
  const bool streamsInExport = encrypted && o.efsMode == kNtfsEfsPortable;
  if ((o.selection & kRecoveryAlternateStreams) && !streamsInExport) next = NextDataHead(t, start);
  if (next < 0 && encrypted) next = NtfsAttrFind(&t, kNtfsAttrLoggedUtility, kNtfsNameEfs);
  if (next < 0) return false;
  extraStream_ = next;
  if (!out) return true;
  const NtfsAttrEntry& e = t.entries[size_t(next)];
  std::u16string name(out->name);
  name = name.substr(0, size_t(std::max(0, out->nameLength)));
  const int32_t colon = int32_t(name.size());
  name += e.type == kNtfsAttrLoggedUtility ? std::u16string(kEfsSuffix)
                                           : NtfsAttrSuffix(&e, kItemFileNameMax + 1 - colon);
  name.resize(std::min<size_t>(name.size(), kItemFileNameMax));
  std::copy(name.begin(), name.end(), out->name);
  out->name[name.size()] = 0;
  out->nameLength = colon;
  out->size = NtfsStreamSize(t, &e, out->attributes, Reader().clusterSize);
  return true;
}

bool NtfsVolume::FsVolumeNextExtraStream(RecoveryOptions& o, bool fromFirst, ItemFileRecord* entry) {
  return NtfsRecoverNextStream(o, fromFirst, entry);
}

bool NtfsVolume::FsVolumeOpenExtraStream(RecoveryOptions& o) {
  NtfsFileHandle* h = OwnHandle(*this, o);
  if (!h || extraStream_ < 0) return false;
  FsStatus status = kFsOk;
  if (!NtfsAttrEnsureLoaded(h->table, extraStream_, ReadOptions{}, status)) {
    extraStream_ = -1;
    return false;
  }
  h->stream = extraStream_;
  h->efsExport = false;
  extraStream_ = -1;
  NtfsHandleFill(Reader(), *h, h->table.baseRecord.number);
  o.fileRef->viewMode = EditorDefaultViewMode();
  return true;
}

}  // namespace zova
