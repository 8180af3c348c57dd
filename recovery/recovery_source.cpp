#include "recovery/recovery_source.h"

#include <vector>

#include "recovery/recovery_options.h"
#include "volume/display_flags.h"
#include "volume/file_panel.h"
#include "volume/fs_volume.h"
#include "volume/vfs_marks.h"

namespace zova {
namespace {

constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kLiveCategories = kDisplayNormal | kDisplayFoundGroup;
constexpr uint32_t kRemovedCategories = kDisplayRemovedGroup | kDisplayFoundRemovedGroup;
constexpr uint32_t kStateBits = kDisplayRemoved | kDisplayFound;
constexpr uint32_t kFoundStates = kDisplayFoundGroup | kDisplayFoundRemovedGroup;
constexpr int32_t kPanelItemsLooked = 65536;

// True when a folder below the node has not been read: the groups of the
// node count only what was read, and the walk reads the rest.
bool FolderUnreadBelow(const FsVolume& volume, int32_t node) {
  std::vector<int32_t> pending{node};
  for (int32_t visits = 0; !pending.empty() && visits <= volume.NodeCount(); ++visits) {
    const VfsNodeRow& row = volume.Row(pending.back());
    pending.pop_back();
    for (int32_t i = 0; i < row.children.Count(); ++i) {
      const int32_t c = row.children.At(i);
      if (!volume.InRange(c) || (volume.Flags(c) & kVfsDetached)) continue;
      if (!VfsContentKnown(volume.Flags(c))) return true;
      pending.push_back(c);
    }
  }
  return false;
}

// The base categories a directory source holds: those its listing shows
// (of what is marked, when only marked items count), and its own state.
// Where the volume shows removed files and not all of the source was read,
// removed files may lie in what was not.
uint32_t DirectoryCategories(const RecoveryOptions& o) {
  const bool node = VfsItemIsNode(o.sourceItem) && o.volume->InRange(o.sourceItem.node);
  uint32_t s = o.sourceEntry.displayFlags;
  if ((o.selection & kRecoveryMarkedOnly) && node)
    s = NodeFlagsToDisplayFlags(VfsNodeMarkKind(*o.volume, o.sourceItem.node),
                                VfsNodeMarkState(*o.volume, o.sourceItem.node));
  const uint32_t t = o.sourceEntry.displayFlags & kStateBits;
  uint32_t present = s & kDisplayGroupMask;
  if (t == 0) present |= kDisplayNormal;
  if (t == kDisplayRemoved) present |= kDisplayRemovedGroup;
  if (t == kDisplayFound) present |= kDisplayFoundGroup;
  if (t == kStateBits) present |= kDisplayFoundRemovedGroup;
  if (o.volume->removedView &&
      (!(s & kDisplayContentKnown) || (node && FolderUnreadBelow(*o.volume, o.sourceItem.node)))) {
    present |= kDisplayRemovedGroup;
    if (s & kFoundStates) present |= kDisplayFoundRemovedGroup;
    // Where a removed folder passes its state down, its removed files count
    // as found removed (FAT): a folder not read yet may hold one, and its
    // files must not be excluded for want of a choice the listing cannot
    // show yet.
    if (o.volume->removedInherits) present |= kDisplayFoundRemovedGroup;
  }
  return present;
}

// The base category of a panel item from its entry's removed and found
// bits; 0 for nodes, folder entries and items no listing holds.
uint32_t RecoverCategoryOfItem(const FsVolume& volume, VfsItemId id) {
  if (VfsItemIsNode(id) || !volume.InRange(id.node)) return 0;
  const VfsEntryList& entries = volume.Row(id.node).entries;
  if (id.entry >= entries.Count()) return 0;
  const uint32_t word = entries.At(id.entry).word;
  if (word & kVfsEntryLinked) return 0;
  const bool removed = word & kVfsEntryRemoved;
  const bool found = word & kVfsEntryFound;
  if (removed && found) return kDisplayFoundRemovedGroup;
  if (found) return kDisplayFoundGroup;
  return removed ? kDisplayRemovedGroup : kDisplayNormal;
}

// The base categories of the files a panel shows; false when it shows
// more than are looked at, and the source's listing decides instead.
bool PanelCategories(const RecoveryOptions& o, uint32_t& present) {
  int32_t seen = 0;
  uint32_t categories = 0;
  o.panel->PanelForEachItem([&](VfsItemId id) {
    if (++seen > kPanelItemsLooked) return false;
    categories |= RecoverCategoryOfItem(*o.volume, id);
    return true;
  });
  if (seen > kPanelItemsLooked) return false;
  present = categories;
  return true;
}

// The raw results' classes are offered for the volume or a raw folder once
// the results hang in the tree, and with marked items only when some of
// them are marked.
bool ExtendedGroupOffered(const RecoveryOptions& o) {
  const FsVolume& v = *o.volume;
  if (v.NodeCount() <= kVfsRawNode || v.Node(kVfsRawNode).parent == -1) return false;
  if (!(o.sourceEntry.displayFlags & (kDisplayVolumeRoot | kDisplayRawFolder))) return false;
  return !(o.selection & kRecoveryMarkedOnly) || VfsNodeMarkKind(v, kVfsRawNode) > kVfsUnmarked;
}

}  // namespace

bool RecoverOpenSource(RecoveryOptions& o) {
  o.sourceSet =
      o.volume && o.volume->VolumeReadItemEntry(o.sourceItem, o.itemContext, &o.sourceEntry, o.openMode, nullptr, &o);
  return o.sourceSet;
}

void RecoverSourceUpdate(RecoveryOptions& o) {
  if (!RecoverOpenSource(o)) return;
  o.directoryWalk = RecoverDirectoryWalk(o);
  RecoverCategoriesPresent(o);
}

void RecoverCategoriesPresent(RecoveryOptions& o) {
  const uint32_t marked = o.selection & kRecoveryMarkedOnly;
  const uint32_t d = o.sourceEntry.displayFlags;
  if (d & (kDisplayRawClassMask | kDisplayRawFolder)) {
    o.present = kRecoveryExtendedCategories;
    o.selection = kRecoveryExtendedCategories | marked;
    return;
  }
  if (!(o.sourceEntry.attributes & kAttrDirectory)) {
    o.present = d & kDisplayGroupMask;
    o.selection = o.present | marked;
    return;
  }
  uint32_t base = 0;
  if (o.scope != kRecoveryScopePanelFiles || !o.panel || !PanelCategories(o, base)) base = DirectoryCategories(o);
  if (ExtendedGroupOffered(o)) base |= kRecoveryExtendedCategories;
  o.present = (o.present & kRecoveryAlternateStreams) | base;
  o.selection = (o.selection & kRecoveryAlternateStreams) | marked | RecoverDefaultSelection(o.present, o.recoverMode);
}

uint32_t RecoverDefaultSelection(uint32_t present, bool recoverMode) {
  uint32_t selection = present & kLiveCategories;
  if (recoverMode && selection) return selection;
  selection |= present & kRecoveryExtendedCategories;
  if (recoverMode && selection) return selection;
  return selection | (present & kRemovedCategories);
}

}  // namespace zova
