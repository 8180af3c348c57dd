#include "volume/item_filter.h"

#include "base/mask_match.h"
#include "volume/display_flags.h"
#include "volume/item_entries.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_marks.h"

namespace zova {

namespace {

constexpr int kNameClassShift = 28;
constexpr uint32_t kNameClassMask = 0x7;
constexpr uint32_t kRemovedOrInherited = kDisplayRemoved | kDisplayInRemovedFolder;

// The state group of an item's own removed and found state.
uint32_t OwnGroup(uint32_t display) {
  const bool removed = display & kRemovedOrInherited;
  const bool found = display & kDisplayFound;
  if (removed && found) return kDisplayFoundRemovedGroup;
  if (found) return kDisplayFoundGroup;
  return removed ? kDisplayRemovedGroup : kDisplayNormal;
}

void Inherit(const VolumePanel& volume, uint32_t& display, uint32_t inherited) {
  if (!volume.removedInherits) return;
  if ((inherited & kRemovedOrInherited) && !(display & kDisplayRemoved)) display |= kDisplayInRemovedFolder;
  if (inherited & kDisplayFound) display |= kDisplayFound;
}

RawVerdict StoredVerdict(const VolumePanel& volume, VfsItemId item) {
  if (size_t(item.node) >= volume.rawVerdicts.size()) return kVerdictNone;
  const std::vector<uint8_t>& bytes = volume.rawVerdicts[size_t(item.node)];
  return size_t(item.entry) < bytes.size() ? RawVerdict(bytes[size_t(item.entry)]) : kVerdictNone;
}

// A node by its own state once the content groups did not decide.
bool NodeStatePasses(const VolumePanel& volume, uint32_t display, uint32_t m) {
  const bool removed = display & kRemovedOrInherited;
  const bool found = display & kDisplayFound;
  const bool alsoRemoved = !(display & kDisplayContentKnown) && volume.removedView;
  if (!removed && !found) return (m & kDisplayNormal) || (alsoRemoved && (m & kDisplayRemovedGroup));
  if (!removed) return (m & kDisplayFoundGroup) || (alsoRemoved && (m & kDisplayFoundRemovedGroup));
  return found ? (m & kDisplayFoundRemovedGroup) : (m & kDisplayRemovedGroup);
}

FilterResult NodePasses(VolumePanel& volume, int32_t node, int32_t markKind, uint32_t m, bool takeFolderEntries,
                        bool takeContentKnown, uint32_t inherited) {
  FilterResult r;
  const FilterResult skip{false, true, 0};
  if ((m & kStateMaskMarkedOnly) && markKind == kVfsUnmarked) return skip;
  r.displayFlags = NodeFlagsToDisplayFlags(markKind, volume.Flags(node));
  if ((m & kStateMaskMarkedOnly) && !(r.displayFlags & kDisplayPartlyMarked))
    return FilterResult{false, true, r.displayFlags};
  Inherit(volume, r.displayFlags, inherited);
  const uint32_t d = r.displayFlags;
  const auto pass = [&](bool ok) {
    r.passes = ok;
    return r;
  };
  if (node == kVfsVolumeNode) return pass(true);
  if (d & kDisplayDetached) return FilterResult{false, true, d};
  if (volume.Node(node).key1 == kVfsKindRawType) return pass(m & kStateMaskRawClasses);
  if (node <= kVfsNonameNode && !(m & kStateMaskFixedFolders) && markKind <= kVfsUnmarked) return pass(false);
  if (!(m & kStateMaskStates)) return pass(takeFolderEntries);
  if (d & m & kDisplayGroupMask) return pass(true);
  if ((d & kDisplayContentKnown) && !takeContentKnown) return pass(false);
  return pass(NodeStatePasses(volume, d, m));
}

FilterResult EntryPasses(VolumePanel& volume, VfsItemId item, int32_t markKind, uint32_t m, bool takeFolderEntries,
                         uint32_t inherited) {
  FilterResult r;
  if ((m & kStateMaskMarkedOnly) && markKind == kVfsUnmarked) return FilterResult{false, true, 0};
  const VfsListEntry& e = volume.Row(item.node).entries.At(item.entry);
  if ((e.word & kVfsEntryLinked) && !takeFolderEntries) return r;
  const bool raw = volume.Node(item.node).key1 == kVfsKindRawType;
  r.displayFlags = EntryFlagsToDisplayFlags(markKind, e.word, raw ? e.name : 0);
  if ((m & kStateMaskMarkedOnly) && !(r.displayFlags & kDisplayPartlyMarked)) {
    r.skipSubtree = true;
    return r;
  }
  if (raw) {
    const uint32_t rawClass = (e.name >> kNameClassShift) & kNameClassMask;
    r.passes = rawClass > 0 && (m & (kStateMaskRawClassFirst << (rawClass - 1)));
    return r;
  }
  Inherit(volume, r.displayFlags, inherited);
  uint32_t& d = r.displayFlags;
  d = (d & ~kDisplayGroupMask) | OwnGroup(d);
  if (d & kDisplayDetached) {
    r.skipSubtree = true;
    return r;
  }
  if ((d & kDisplayEntryBit26) && !(m & kStateMaskEntryBit26)) return r;
  if (!(d & m & kStateMaskStates)) return r;
  if (m & kStateMaskVerdictFilter) {
    if (const RawVerdict v = StoredVerdict(volume, item)) {
      uint32_t shown = d;
      if (!(VolumeVerdictStateBits(shown, v) & m)) return r;
    }
  }
  r.passes = true;
  return r;
}

bool InRange(int64_t value, int64_t minimum, int64_t maximum) {
  return value >= minimum && (maximum <= 0 || value <= maximum);
}

bool SizePasses(int64_t size, int64_t minimum, int64_t maximum) {
  if (maximum <= 0 && minimum <= 0) return size <= 0;
  return InRange(size, minimum, maximum);
}

}  // namespace

FilterResult VolumeItemPassesFilter(VolumePanel& volume, VfsItemId item, int32_t markKind, uint32_t m,
                                    bool takeFolderEntries, bool takeContentKnown, uint32_t inherited) {
  if (!VfsItemIsValid(volume, item)) return FilterResult{false, true, 0};
  if (markKind == -1) {
    const NodeDisplay own = VolumeNodeDisplayFlags(volume, item.node);
    markKind = own.markKind;
    inherited = own.flags;
  }
  if (VfsItemIsNode(item))
    return NodePasses(volume, item.node, markKind, m, takeFolderEntries, takeContentKnown, inherited);
  return EntryPasses(volume, item, markKind, m, takeFolderEntries, inherited);
}

uint32_t VolumeVerdictStateBits(uint32_t& display, RawVerdict verdict) {
  const uint32_t group = display & kDisplayGroupMask;
  display &= ~kDisplayVerdictMask;
  switch (verdict) {
    case kVerdictConfirmed:
      display |= kDisplayVerdictConfirmed;
      return group << kStateConfirmedShift;
    case kVerdictRejected:
    case kVerdictNoRuns:
      display |= kDisplayVerdictRejected;
      return group << kStateRejectedShift;
    default:
      display |= kDisplayVerdictUndecided;
      return group << kStateUndecidedShift;
  }
}

bool VolumeRecoverItemFilter(VolumePanel& volume, VfsItemId item, intptr_t context, bool deep, ItemFileRecord& record,
                             RecoveryOptions& options, bool checkFolders, bool takeContentKnown) {
  const FilterResult filter =
      VolumeItemPassesFilter(volume, item, -1, options.selection, checkFolders, takeContentKnown, 0);
  if (!filter.passes) {
    if (!filter.skipSubtree) VolumeCallItemHook(&options, item, false, false);
    return false;
  }
  const auto reject = [&] {
    VolumeCallItemHook(&options, item, false, true);
    return false;
  };
  if (!volume.VolumeReadItemEntry(item, context, &record, options.readMode, nullptr, &options)) {
    VolumeCallItemHook(&options, item, false, false);
    return false;
  }
  const bool folder = record.attributes & kVfsAttrFolder;
  if (folder && !checkFolders) return true;
  if (!folder) {
    if (options.sizeFilterOn && !SizePasses(record.size, options.minSize, options.maxSize)) return reject();
    if (options.dateFilterOn && record.modified != 0 &&
        !InRange(record.modified, options.modifiedFrom, options.modifiedTo))
      return reject();
    if (options.idFilterOn && !InRange(record.itemNumber, options.minId, options.maxId)) return reject();
  }
  if (options.nameFilter && !WMatchMaskList(record.name, options.nameFilter)) return reject();
  if (folder || (record.displayFlags & kDisplayRawClassMask)) return true;
  if (deep && (options.selection & kStateMaskVerdictFilter) && !(record.displayFlags & kDisplayVerdictMask)) {
    const RawVerdict v = VolumeRawVerdict(volume, item, kDisplayVerdictMask, VerdictRecords{nullptr, &record, nullptr},
                                          context, options.readMode);
    if (!(VolumeVerdictStateBits(record.displayFlags, v) & options.selection)) return reject();
  }
  return true;
}

}  // namespace zova
