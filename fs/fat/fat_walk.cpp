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

bool NameAccepted(const ItemFileRecord& record, const FatEntryRecord& entry, const char16_t* masks) {
  // The alias is tried only when the record's own name fails, so a mask can still take a file
  // whose long name has another extension.
  if (WMatchMaskList(record.name, masks)) return true;
  char16_t shortName[kFatShortNameDisplayMax + 1];
  // The 8.3 name as stored, without the case byte's lower-case display.
  FatShortNameToWide(entry.entry, 0, shortName, kFatShortNameDisplayMax, false);
  return WMatchMaskList(shortName, masks) != nullptr;
}

// A FAT item read from its directory entry, with FAT's filters; fixed and
// virtual items through the volume's generic reading.
WalkRead FatWalkRead(FatVolume& volume, RecoveryOptions* o, VfsItemId item, ItemFileRecord& record) {
  FatItemEntry entry;
  // False here hands the item to the generic reader, and only when that fails as well is the
  // answer kFailed. With a null o the read mode is 0 and no filter runs.
  if (!volume.FatReadItemEntry(item, kFatItemReadFlags, true, entry))
    return volume.FsVolume::VolumeReadItemEntry(item, 0, &record, o ? o->readMode : 0, nullptr, o) ? WalkRead::kTaken
                                                                                                   : WalkRead::kFailed;
  // Filling comes first because FatWalkTakes reads the record's attributes, size, date and fsWord;
  // a filtered item has therefore already overwritten the record.
  FatFillFileRecord(item, entry, record);
  return !o || FatWalkTakes(record, entry.record, *o) ? WalkRead::kTaken : WalkRead::kFiltered;
}

// The volume is captured by reference and o as a bare pointer, so both must outlive the reader.
WalkItemReader FatWalkReader(FatVolume& volume, RecoveryOptions* o) {
  return [&volume, o](VfsItemId item, ItemFileRecord& record) { return FatWalkRead(volume, o, item, record); };
}

}  // namespace

bool FatWalkTakes(const ItemFileRecord& r, const FatEntryRecord& entry, const RecoveryOptions& o) {
  if (r.attributes & kVfsAttrFolder) return true;
  if (o.sizeFilterOn && !RecoverSizeAccepted(r.size, o.minSize, o.maxSize)) return false;
  // A modified time of 0 passes whatever the range. Both ends are inclusive, and a modifiedTo of 0
  // or less leaves the range open upwards.
  if (o.dateFilterOn && r.modified != 0 &&
      (r.modified < o.modifiedFrom || (o.modifiedTo > 0 && r.modified > o.modifiedTo)))
    return false;
  const int64_t cluster = int64_t(r.fsWord);
  // With minId 100 and maxId 0, cluster 99 is rejected and 100 and all above it pass.
  if (o.idFilterOn && (cluster < o.minId || (o.maxId > 0 && cluster > o.maxId))) return false;
  return !o.nameFilter || NameAccepted(r, entry, o.nameFilter);
}

WalkItemPtr FatVolume::FsVolumeCreateWalkItem(int32_t node, RecoveryOptions* o, const VfsIterator& iterator,
                                              ItemFileRecord* record, bool& notFolder) {
  notFolder = false;
  return RecoverWalkCreate(*this, node, o, iterator, record, FatWalkReader(*this, o));
}

bool FatVolume::FsVolumeAcceptItem(RecoverWalkItem& walk, ItemFileRecord* record) {
  if (!walk.valid || !VfsIterCount(*this, walk.iterator)) return false;
  return RecoverWalkSeek(*this, walk, record, FatWalkReader(*this, walk.options));
}

}  // namespace zova
