// The FAT recovery walk: the generic walk over a folder's items, with FAT's
// own filters for files.
#include "base/mask_match.h"
#include "fs/fat/fat_names.h"
#include "fs/fat/fat_volume.h"
#include "volume/display_flags.h"
#include "volume/item_filter.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_iter.h"

namespace zova {

namespace {

// A maximum above 0 bounds; with both bounds 0 only empty files pass.
bool SizeAccepted(int64_t size, int64_t minimum, int64_t maximum) {
  if (size < minimum) return false;
  if (maximum > 0 || minimum == 0) return size <= maximum;
  return true;
}

bool NameAccepted(const ItemFileRecord& record, const FatEntryRecord& entry, const char16_t* masks) {
  if (WMatchMaskList(record.name, masks)) return true;
  char16_t shortName[kFatShortNameDisplayMax + 1];
  // The 8.3 name as stored, without the case byte's lower-case display.
  FatShortNameToWide(entry.entry, 0, shortName, kFatShortNameDisplayMax, false);
  return WMatchMaskList(shortName, masks) != nullptr;
}

// Moves the walk to the first item from its iterator's position that is
// listed, readable and taken.
bool FatWalkSeek(FatVolume& volume, RecoverWalkItem& walk, ItemFileRecord* given) {
  ItemFileRecord local;
  ItemFileRecord& record = given ? *given : local;
  RecoveryOptions* o = walk.options;
  for (;;) {
    const VfsItemId item = VfsIterNext(volume, walk.iterator);
    walk.current = item;
    const bool check = !o || o->filterCheck;
    const FilterResult filter = VolumeItemPassesFilter(volume, item, walk.nodeMarkKind, o ? o->selection : ~0u,
                                                       check, check, walk.nodeDisplayFlags);
    bool readFailed = false;
    bool found = false;
    if (filter.passes) {
      FatItemEntry entry;
      if (!volume.FatReadItemEntry(item, kFatItemReadFlags, true, entry)) {
        if (!volume.FsVolume::VolumeReadItemEntry(item, 0, &record, o ? o->readMode : 0, nullptr, o)) {
          readFailed = true;
        } else {
          return true;  // a fixed or virtual item
        }
      } else {
        found = true;
        FatFillFileRecord(item, entry, record);
        if (!o || FatWalkTakes(record, entry.record, *o)) return true;
      }
    }
    if (!filter.skipSubtree) VolumeCallItemHook(o, item, readFailed, found);
    if (!VfsIterCount(volume, walk.iterator)) return false;
  }
}

}  // namespace

bool FatWalkTakes(const ItemFileRecord& r, const FatEntryRecord& entry, const RecoveryOptions& o) {
  if (r.attributes & kVfsAttrFolder) return true;
  if (o.sizeFilterOn && !SizeAccepted(r.size, o.minSize, o.maxSize)) return false;
  if (o.dateFilterOn && r.modified != 0 &&
      (r.modified < o.modifiedFrom || (o.modifiedTo > 0 && r.modified > o.modifiedTo)))
    return false;
  const int64_t cluster = int64_t(r.fsWord);
  if (o.idFilterOn && (cluster < o.minId || (o.maxId > 0 && cluster > o.maxId))) return false;
  return !o.nameFilter || NameAccepted(r, entry, o.nameFilter);
}

WalkItemPtr FatVolume::FsVolumeCreateWalkItem(int32_t node, RecoveryOptions* o, const VfsIterator& iterator,
                                              ItemFileRecord* record, bool& notFolder) {
  notFolder = false;
  auto walk = std::make_unique<RecoverWalkItem>();
  walk->valid = true;
  walk->options = o;
  walk->iterator = iterator;
  walk->node = node;
  const NodeDisplay display = VolumeNodeDisplayFlags(*this, node);
  walk->nodeMarkKind = display.markKind;
  walk->nodeDisplayFlags = display.flags;
  if (!FatWalkSeek(*this, *walk, record)) return nullptr;
  return walk;
}

bool FatVolume::FsVolumeAcceptItem(RecoverWalkItem& walk, ItemFileRecord* record) {
  if (!walk.valid || !VfsIterCount(*this, walk.iterator)) return false;
  return FatWalkSeek(*this, walk, record);
}

}  // namespace zova
