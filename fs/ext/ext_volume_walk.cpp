/*
 * Adds a modification-date filter to the shared recovery walk. Creating a walk item and seeking on
 * from it both use the same reader, so a file outside the dates is filtered in either step.
 */
#include "fs/ext/ext_volume.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_iter.h"

namespace zova {
namespace {

// A file's time outside the options' date range; files without a time pass.
bool OutsideDates(const ItemFileRecord& r, const RecoveryOptions& o) {
  if (!o.dateFilterOn || r.modified == 0) return false;
  // Both bounds are inclusive, and an upper bound of 0 sets no limit.
  return r.modified < o.modifiedFrom || (o.modifiedTo > 0 && r.modified > o.modifiedTo);
}

WalkItemReader ExtWalkReader(ExtVolume& volume, RecoveryOptions* o) {
  return [&volume, o](VfsItemId item, ItemFileRecord& r) {
    const WalkRead got = RecoverWalkRead(volume, o, item, r);
    // Only files already taken are checked by date; nodes and folders keep their result, and null
    // options end here before being dereferenced.
    if (got != WalkRead::kTaken || !o || VfsItemIsNode(item) || (r.attributes & kVfsAttrFolder)) return got;
    return OutsideDates(r, *o) ? WalkRead::kFiltered : got;
  };
}

}  // namespace

WalkItemPtr ExtVolume::FsVolumeCreateWalkItem(int32_t node, RecoveryOptions* o, const VfsIterator& iterator,
                                              ItemFileRecord* record, bool& notFolder) {
  notFolder = false;
  return RecoverWalkCreate(*this, node, o, iterator, record, ExtWalkReader(*this, o));
}

bool ExtVolume::FsVolumeAcceptItem(RecoverWalkItem& walk, ItemFileRecord* record) {
  if (!walk.valid || !VfsIterCount(*this, walk.iterator)) return false;
  return RecoverWalkSeek(*this, walk, record, ExtWalkReader(*this, walk.options));
}

}  // namespace zova
