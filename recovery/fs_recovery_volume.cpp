#include "recovery/fs_recovery_volume.h"

#include <iterator>

#include "volume/file_panel.h"
#include "volume/fs_volume.h"
#include "volume/row_texts.h"
#include "volume/vfs_marks.h"

namespace zova {
namespace {

static_assert(sizeof(FsVolume::checkedDestination) / sizeof(char16_t) == kCheckedDestinationUnits);

// The engine's walk item around one level of the volume's walk.
struct FsWalkItem : RecoveryWalkItem {
  explicit FsWalkItem(WalkItemPtr w) : walk(std::move(w)) {}
  WalkItemPtr walk;
};

RecoverWalkItem& LevelOf(RecoveryWalkItem& item) { return *static_cast<FsWalkItem&>(item).walk; }

// A folder that gave no item because it could not be read is unreadable;
// one read in part is incomplete.
RecoveryWalkItem* Wrap(WalkItemPtr walk, const WalkOutcome& out, RecoveryWalkFlags& flags) {
  flags.abortRequested = out.aborted;
  flags.unreadable = out.readError && !walk;
  flags.incomplete = out.readError && walk;
  return walk ? new FsWalkItem(std::move(walk)) : nullptr;
}

bool NoDosAttributes(FsTypeCode type) {
  return type == kFsExt || type == kFsHfs || type == kFsApfsVolume || type == kFsBtrfs;
}

}  // namespace

FsRecoveryVolume::~FsRecoveryVolume() {
  if (madeBusy_) VfsSetBusyMode(volume_, false);
}

DeviceObject* FsRecoveryVolume::Device() { return volume_.device; }

bool FsRecoveryVolume::ReadEntry(VfsItemId item, int32_t openMode, ItemFileRecord& entry, RecoveryOptions& options) {
  return volume_.VolumeReadItemEntry(item, options.itemContext, &entry, openMode, options.fileRef, &options);
}

RecoveryWalkItem* FsRecoveryVolume::WalkEntry(RecoveryOptions& options, ItemFileRecord& entry,
                                              RecoveryWalkFlags& flags) {
  WalkOutcome out;
  WalkItemPtr walk = RecoverWalkEntry(volume_, options, &entry, out);
  return Wrap(std::move(walk), out, flags);
}

RecoveryWalkItem* FsRecoveryVolume::WalkNext(RecoveryWalkItem& dir, ItemFileRecord& entry, RecoveryWalkFlags& flags,
                                             VfsItemId& id) {
  WalkOutcome out;
  WalkItemPtr walk = RecoverWalkNext(volume_, LevelOf(dir), &entry, out, id);
  return Wrap(std::move(walk), out, flags);
}

bool FsRecoveryVolume::WalkCheckItem(RecoveryOptions& options, RecoveryWalkItem& item, bool& failed, VfsItemId& id,
                                     FileRef* file, ItemFileRecord& entry) {
  return RecoverWalkCheckItem(volume_, options, LevelOf(item), &entry, file, id, failed);
}

bool FsRecoveryVolume::WalkChild(VfsItemId id, RecoveryOptions& options, bool open, ItemFileRecord& entry) {
  return RecoverWalkChild(volume_, id, options, &entry, open);
}

bool FsRecoveryVolume::WalkEnter(VfsItemId id, RecoveryOptions& options, bool& failed, ItemFileRecord& entry) {
  return RecoverWalkEnter(volume_, id, options, &entry, failed);
}

bool FsRecoveryVolume::NextItem(RecoveryWalkItem& item, ItemFileRecord& entry) {
  return volume_.FsVolumeAcceptItem(LevelOf(item), &entry);
}

void FsRecoveryVolume::FreeWalkItem(RecoveryWalkItem* item) {
  if (!item) return;
  auto* level = static_cast<FsWalkItem*>(item);
  volume_.FsVolumeFreeItem(level->walk);
  delete level;
}

bool FsRecoveryVolume::NextStream(RecoveryOptions& options, bool, bool& first, ItemFileRecord&) {
  const bool fromFirst = first;
  first = false;
  return volume_.FsVolumeNextExtraStream(options, fromFirst);
}

bool FsRecoveryVolume::OpenStream(RecoveryOptions& options) { return volume_.FsVolumeOpenExtraStream(options); }

// The listing holds still while the engine walks it; only the switch this
// object made is undone.
void FsRecoveryVolume::SetRecoveryMode(bool on) {
  if (on && !madeBusy_) {
    madeBusy_ = VfsSetBusyMode(volume_, true);
  } else if (!on && madeBusy_) {
    VfsSetBusyMode(volume_, false);
    madeBusy_ = false;
  }
}

bool FsRecoveryVolume::ForEachPanelItem(RecoveryOptions& options, const std::function<bool(VfsItemId)>& fn) {
  return !options.panel || options.panel->PanelForEachItem(fn);
}

// The volume has no count of its listings without reading them: the
// counting walk gives the figures.
bool FsRecoveryVolume::QuickCount(VfsItemId, RecoveryOptions&, bool, RecoveryQuickCount&) { return false; }

void FsRecoveryVolume::SelectItem(VfsItemId item, int32_t mode) { VfsSelectItem(volume_, item, VfsMarkMode(mode)); }

const char* FsRecoveryVolume::StateGlyphs(uint32_t attributes, uint32_t walkFlags, ArgRecord& args) {
  const zova::StateGlyphs g = VolumeStateGlyphs(volume_, attributes, walkFlags);
  if (!g.shown) return "";
  glyphs_.assign(g.attributes, std::size(g.attributes));
  glyphs_ += u' ';
  glyphs_.append(g.state, std::size(g.state));
  args.ptr(glyphs_.c_str());
  return "%W";
}

bool FsRecoveryVolume::HasDosAttributes() { return !NoDosAttributes(volume_.fsType); }

bool FsRecoveryVolume::DeliversEncryptedRaw() { return volume_.fsType == kFsNtfs; }

char16_t* FsRecoveryVolume::CheckedDestination() { return volume_.checkedDestination; }

}  // namespace zova
