#include "base/mask_match.h"
#include "device/device.h"
#include "volume/display_flags.h"
#include "volume/file_ref.h"
#include "volume/fs_volume.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/vfs_content.h"
#include "volume/vfs_item_file_record.h"

namespace zova {

namespace {


// Applied when a file's verdict decides whether it is recovered: false
// passes the item over (its data closed).
bool RawVerdictTest(FsVolume& volume, VfsItemId item, RecoveryOptions& options, ItemFileRecord* record, FileRef* file) {
  if (!record || (record->displayFlags & (kDisplayRawClassMask | kDisplayVerdictMask)) ||
      !(options.selection & kStateMaskVerdictFilter))
    return true;
  const RawVerdict v = VolumeRawVerdict(volume, item, kDisplayVerdictMask, VerdictRecords{nullptr, record, file},
                                        options.itemContext, options.readMode);
  if (VolumeVerdictStateBits(record->displayFlags, v) & options.selection) return true;
  if (file) FileRefClose(*file);
  return false;
}

}  // namespace

bool RecoverWalkIsSpecialNode(const FsVolume& volume, int32_t node) {
  return node == kVfsFragmentsNode || (volume.InRange(node) && volume.Node(node).key1 == kVfsKindRawType);
}

WalkItemPtr RecoverWalkEntry(FsVolume& volume, RecoveryOptions& options, ItemFileRecord* record, WalkOutcome& out) {
  out = WalkOutcome();
  if (!VfsItemIsNode(options.sourceItem)) {
    out.notFolder = true;
    return nullptr;
  }
  return RecoverWalkOpenNode(volume, options.sourceItem.node, 0, &options, record, out);
}

// Descends into every folder the walk stands on.
WalkItemPtr RecoverWalkNext(FsVolume& volume, RecoverWalkItem& walk, ItemFileRecord* record, WalkOutcome& out,
                            VfsItemId& item) {
  out = WalkOutcome();
  volume.FsItemGetPos(walk, item);
  if (!VfsItemIsNode(item)) {
    out.notFolder = true;
    return nullptr;
  }
  return RecoverWalkOpenNode(volume, item.node, reinterpret_cast<intptr_t>(&walk), walk.options, record, out);
}

bool RecoverWalkEnter(FsVolume& volume, VfsItemId& item, RecoveryOptions& options, ItemFileRecord* record,
                      bool& failed) {
  if (!volume.VolumeReadItemEntry(item, options.itemContext, record, options.openMode, options.fileRef, &options)) {
    failed = true;
    return false;
  }
  failed = false;
  return RawVerdictTest(volume, item, options, record, options.fileRef);
}

bool RecoverWalkCheckItem(FsVolume& volume, RecoveryOptions& options, RecoverWalkItem& walk, ItemFileRecord* record,
                          FileRef* file, VfsItemId& item, bool& failed) {
  failed = false;
  if (!file && (!record || (record->displayFlags & (kDisplayRawClassMask | kDisplayVerdictMask)) ||
                !(options.selection & kStateMaskVerdictFilter))) {
    volume.FsItemGetPos(walk, item);
    return true;
  }
  if (!volume.FsVolumeItemPosition(&walk, file, options.openMode, item)) {
    failed = true;
    return false;
  }
  return RawVerdictTest(volume, item, options, record, file);
}

bool RecoverWalkChild(FsVolume& volume, VfsItemId& item, RecoveryOptions& options, ItemFileRecord* record, bool deep) {
  ItemFileRecord local;
  return VolumeRecoverItemFilter(volume, item, options.itemContext, deep, record ? *record : local, options, false,
                                 options.filterCheck);
}

WalkItemPtr RecoverWalkOpenNode(FsVolume& volume, int32_t node, intptr_t argument, RecoveryOptions* options,
                                ItemFileRecord* record, WalkOutcome& out) {
  out = WalkOutcome();
  if (node < 0 || !volume.InRange(node)) {
    out.notFolder = true;
    return nullptr;
  }
  const bool special = RecoverWalkIsSpecialNode(volume, node);
  if (!VfsNodeHasContent(volume, node)) {
    if (special) return nullptr;
    // Inside the recovery's guarded run the folder is read there and then:
    // a second guarded operation on the busy device would be refused.
    const bool inGuardedRun = volume.device && volume.device->busy;
    volume.FsViewExpandNode(node, argument, out.aborted, false, inGuardedRun);
    if (!VfsNodeHasContent(volume, node)) {
      out.notFolder = true;
      return nullptr;
    }
  }
  if (volume.Flags(node) & kVfsReadError) out.readError = true;
  VfsIterator iterator;
  if (!VfsIterInit(volume, node, true, iterator)) return nullptr;
  return special ? volume.FsVolume::FsVolumeCreateWalkItem(node, options, iterator, record, out.notFolder)
                 : volume.FsVolumeCreateWalkItem(node, options, iterator, record, out.notFolder);
}

WalkItemPtr RecoverWalkCreate(FsVolume& volume, int32_t node, RecoveryOptions* options, const VfsIterator& iterator,
                              ItemFileRecord* record, const WalkItemReader& read) {
  auto walk = std::make_unique<RecoverWalkItem>();
  walk->valid = true;
  walk->options = options;
  walk->iterator = iterator;
  walk->node = node;
  const NodeDisplay display = VolumeNodeDisplayFlags(volume, node);
  walk->nodeMarkKind = display.markKind;
  walk->nodeDisplayFlags = display.flags;
  if (!RecoverWalkSeek(volume, *walk, record, read)) return nullptr;
  return walk;
}

WalkItemPtr FsVolume::FsVolumeCreateWalkItem(int32_t node, RecoveryOptions* o, const VfsIterator& iterator,
                                             ItemFileRecord* record, bool& notFolder) {
  notFolder = false;
  return RecoverWalkCreate(*this, node, o, iterator, record,
                           [this, o](VfsItemId item, ItemFileRecord& r) { return RecoverWalkRead(*this, o, item, r); });
}

bool RecoverSizeAccepted(int64_t size, int64_t minimum, int64_t maximum) {
  if (size < minimum) return false;
  if (maximum > 0 || (maximum == 0 && minimum == 0)) return size <= maximum;
  return true;
}

WalkRead RecoverWalkRead(FsVolume& volume, RecoveryOptions* o, VfsItemId item, ItemFileRecord& record) {
  if (!volume.VolumeReadItemEntry(item, 0, &record, o ? o->readMode : 0, nullptr, o)) return WalkRead::kFailed;
  if (VfsItemIsNode(item) || !o) return WalkRead::kTaken;
  const bool sizeOk = !o->sizeFilterOn || RecoverSizeAccepted(record.size, o->minSize, o->maxSize);
  const bool numberOk =
      !o->idFilterOn || (record.itemNumber >= o->minId && (o->maxId <= 0 || record.itemNumber <= o->maxId));
  const bool nameOk = !o->nameFilter || WMatchMaskList(record.name, o->nameFilter);
  return sizeOk && numberOk && nameOk ? WalkRead::kTaken : WalkRead::kFiltered;
}

bool RecoverWalkSeek(FsVolume& volume, RecoverWalkItem& walk, ItemFileRecord* given, const WalkItemReader& read) {
  ItemFileRecord local;
  ItemFileRecord& record = given ? *given : local;
  RecoveryOptions* o = walk.options;
  for (;;) {
    const VfsItemId item = VfsIterNext(volume, walk.iterator);
    walk.current = item;
    const bool check = !o || o->filterCheck;
    const FilterResult filter = VolumeItemPassesFilter(volume, item, walk.nodeMarkKind, o ? o->selection : ~0u,
                                                       check, check, walk.nodeDisplayFlags);
    WalkRead got = WalkRead::kFiltered;
    if (filter.passes) {
      got = read(item, record);
      if (got == WalkRead::kTaken) return true;
    }
    if (!filter.skipSubtree)
      VolumeCallItemHook(o, item, filter.passes && got == WalkRead::kFailed, filter.passes && got == WalkRead::kFiltered);
    if (!VfsIterCount(volume, walk.iterator)) return false;
  }
}

bool FsVolume::FsVolumeItemPosition(RecoverWalkItem* walk, FileRef* file, int32_t readMode, VfsItemId& item) {
  if (!walk || !walk->valid) return false;
  item = walk->current;
  if (!file) return true;
  return VolumeReadItemEntry(item, 0, nullptr, readMode, file, walk->options);
}

bool FsVolume::FsVolumeAcceptItem(RecoverWalkItem& walk, ItemFileRecord* record) {
  if (!walk.valid || !VfsIterCount(*this, walk.iterator)) return false;
  RecoveryOptions* o = walk.options;
  return RecoverWalkSeek(*this, walk, record,
                         [this, o](VfsItemId item, ItemFileRecord& r) { return RecoverWalkRead(*this, o, item, r); });
}

bool FsVolume::FsVolumeFreeItem(WalkItemPtr& walk) {
  if (!walk || !walk.get()->valid) return false;
  walk.reset();
  return true;
}

void FsVolume::FsItemGetPos(const RecoverWalkItem& walk, VfsItemId& item) { item = walk.current; }

}  // namespace zova
