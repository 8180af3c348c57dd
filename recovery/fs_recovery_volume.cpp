#include "recovery/fs_recovery_volume.h"

#include <iterator>
#include <vector>

#include "partition/fs_facts.h"
#include "volume/display_flags.h"
#include "volume/file_panel.h"
#include "volume/fs_volume.h"
#include "volume/item_filter.h"
#include "volume/row_texts.h"
#include "volume/vfs_content.h"
#include "volume/vfs_iter.h"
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

// A type without facts is taken as one with DOS attributes and no
// encrypted files.
const FsFacts& FactsOf(FsTypeCode type) {
  static constexpr FsFacts kNone{};
  const FsFacts* facts = FsFactsOf(type);
  return facts ? *facts : kNone;
}

bool IsFolderEntry(const FsVolume& volume, VfsItemId item) {
  return volume.Row(item.node).entries.At(item.entry).word & kVfsEntryLinked;
}

// The files and folders of the node's listing and of the listings of its
// folders that the recovery walk visits: those the state filter takes and
// those it reports as excluded. No entry is read.
void QuickCountListing(FsVolume& volume, int32_t node, const RecoveryOptions& options, RecoveryQuickCount& count) {
  const bool check = options.filterCheck;
  std::vector<int32_t> pending{node};
  for (int32_t visits = 0; !pending.empty() && visits <= volume.NodeCount(); ++visits) {
    const int32_t level = pending.back();
    pending.pop_back();
    VfsIterator it;
    if (!VfsNodeHasContent(volume, level) || !VfsIterInit(volume, level, true, it)) continue;
    const NodeDisplay display = VolumeNodeDisplayFlags(volume, level);
    do {
      const VfsItemId id = VfsIterNext(volume, it);
      const FilterResult filter =
          VolumeItemPassesFilter(volume, id, display.markKind, options.selection, check, check, display.flags);
      if (!filter.passes && filter.skipSubtree) continue;
      if (VfsItemIsNode(id)) {
        ++count.directories;
        if (filter.passes) pending.push_back(id.node);
      } else {
        ++(IsFolderEntry(volume, id) ? count.directories : count.files);
      }
    } while (VfsIterCount(volume, it));
  }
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

bool FsRecoveryVolume::NextStream(RecoveryOptions& options, bool, bool& first, ItemFileRecord& entry) {
  const bool fromFirst = first;
  first = false;
  return volume_.FsVolumeNextExtraStream(options, fromFirst, &entry);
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

std::vector<UnreadItem> FsRecoveryVolume::UnreadItems() { return volume_.FsVolumeUnreadItems(); }

bool FsRecoveryVolume::ForEachPanelItem(RecoveryOptions& options, const std::function<bool(VfsItemId)>& fn) {
  return !options.panel || options.panel->PanelForEachItem(fn);
}

// Only what the listings already hold is counted: a folder not read yet
// adds nothing, and the estimate then falls short of the counting walk.
bool FsRecoveryVolume::QuickCount(VfsItemId item, RecoveryOptions& options, bool panelScope,
                                  RecoveryQuickCount& count) {
  if (!VfsItemIsValid(volume_, item)) return false;
  if (!VfsItemIsNode(item)) {
    ++(IsFolderEntry(volume_, item) ? count.directories : count.files);
    return true;
  }
  if (!panelScope && (options.selection & kRecoveryMarkedOnly) &&
      VfsNodeMarkKind(volume_, item.node) == kVfsUnmarked)
    return true;
  QuickCountListing(volume_, item.node, options, count);
  return true;
}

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

bool FsRecoveryVolume::HasDosAttributes() { return !FactsOf(volume_.fsType).noDosAttributes; }

bool FsRecoveryVolume::DeliversEncryptedRaw() { return FactsOf(volume_.fsType).encryptedFilesRaw; }

char16_t* FsRecoveryVolume::CheckedDestination() { return volume_.checkedDestination; }

}  // namespace zova
