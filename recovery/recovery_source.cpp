#include "recovery/recovery_source.h"

#include "recovery/recovery_options.h"
#include "volume/display_flags.h"
#include "volume/fs_volume.h"
#include "volume/vfs_marks.h"

namespace zova {
namespace {

constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kLiveCategories = kDisplayNormal | kDisplayFoundGroup;
constexpr uint32_t kRemovedCategories = kDisplayRemovedGroup | kDisplayFoundRemovedGroup;
constexpr uint32_t kStateBits = kDisplayRemoved | kDisplayFound;

// The base categories a directory source holds: those its listing shows
// (of what is marked, when only marked items count), and its own state.
uint32_t DirectoryCategories(const RecoveryOptions& o) {
  uint32_t s = o.sourceEntry.displayFlags;
  if ((o.selection & kRecoveryMarkedOnly) && VfsItemIsNode(o.sourceItem) && o.volume->InRange(o.sourceItem.node))
    s = NodeFlagsToDisplayFlags(VfsNodeMarkKind(*o.volume, o.sourceItem.node),
                                VfsNodeMarkState(*o.volume, o.sourceItem.node));
  const uint32_t t = o.sourceEntry.displayFlags & kStateBits;
  uint32_t present = s & kDisplayGroupMask;
  if (t == 0) present |= kDisplayNormal;
  if (t == kDisplayRemoved) present |= kDisplayRemovedGroup;
  if (t == kDisplayFound) present |= kDisplayFoundGroup;
  if (t == kStateBits) present |= kDisplayFoundRemovedGroup;
  return present;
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
  o.present = (o.present & kRecoveryAlternateStreams) | DirectoryCategories(o);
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
