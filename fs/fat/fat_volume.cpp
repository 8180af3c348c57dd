/*
 * Supplies what a FAT volume's listing adds to the shared tree: the texts of the modified and
 * first-cluster columns, the cursor's state, and the opening of an item's own directory entry.
 * FatVolumeCreate makes the volume and gives null for a reader that is not a FatReader. Moving a
 * cursor sets its node first and then has VolumeCursorState derive the flags and key from that
 * node, so the order matters.
 */
#include "fs/fat/fat_volume.h"

#include "base/datetime.h"
#include "base/format.h"
#include "fs/fat/fat_reader_nav.h"
#include "volume/display_flags.h"
#include "volume/row_texts.h"

namespace zova {

namespace {

// The cast is unchecked and relies on records being built as FatListingRecord, whose size the
// FatVolumeBase constructor hands to FsVolume.
const FatListingRecord& Fat(const VfsEntryRecord& r) { return static_cast<const FatListingRecord&>(r); }

int32_t ModifiedText(const FatListingRecord& r, char16_t* out, int32_t capacity) {
  // A zero stamp has month 0 and day 0, which is no date, so the cell is left empty. The capacity
  // test keeps a zero-length buffer untouched.
  if (r.modifiedDos == 0) {
    if (capacity > 0) out[0] = 0;
    return 0;
  }
  DateTimeRec t;
  DosDateTimeToDateTime(r.modifiedDos, &t);
  ArgRecord a;
  a.u16(t.year).u16(t.month).u16(t.day).u16(t.hour).u16(t.minute);
  return FormatWide(out, "%04hu-%02hu-%02hu %02hu:%02hu", a, capacity);
}

int32_t ClusterText(const FatListingRecord& r, char16_t* out, int32_t capacity) {
  if (r.firstCluster < 0) {
    if (capacity > 0) out[0] = 0;
    return 0;
  }
  ArgRecord a;
  a.i32(r.firstCluster);
  // A cluster that lacks its high word is set apart by an underscore and hexadecimal: 673 becomes
  // _02A1h, because only those 16 bits are known.
  return FormatWide(out, r.lostHighWord ? "_%04lXh" : "%l", a, capacity);
}

}  // namespace

FatVolume::FatVolume(FatReader& reader) : FatVolumeBase(reader) {}

std::unique_ptr<FsVolume> FatVolumeCreate(FsReader& reader) {
  auto* fat = dynamic_cast<FatReader*>(&reader);
  if (!fat) return nullptr;
  return std::make_unique<FatVolume>(*fat);
}

int32_t FatVolume::VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) {
  const bool fatColumn = column == kColumnModified || column == kColumnId;
  // Virtual rows stand for no FAT entry, so even these two columns are left to the base class for
  // them.
  if (!fatColumn || (record.displayFlags & kDisplayVirtual))
    return FatVolumeBase::VolumeColumnText(record, column, out, capacity);
  return column == kColumnModified ? ModifiedText(Fat(record), out, capacity) : ClusterText(Fat(record), out, capacity);
}

bool FatVolume::FsViewOpenItemRecord(VfsItemId item, uint16_t, intptr_t, FileRef* file) {
  auto* nav = dynamic_cast<FatReaderNav*>(&fat);
  FatItemEntry entry;
  // An entry that did not come from disk is refused, because the editor is placed by the entry's
  // index in its parent directory.
  if (!nav || !file || !FatReadItemEntry(item, kFatItemReadFlags, false, entry) || !entry.fromDisk) return false;
  FatHandle object;
  object.entry = entry.record;
  object.parent.cluster = entry.parentCluster;
  return FatNameRequestedView(*file, nav->FatNavOpenDirAtEntry(*file, object, entry.entryIndex));
}

std::unique_ptr<ListingCursor> FatVolume::VolumeCursorCreate() { return std::make_unique<FatListingCursor>(); }

void FatVolume::VolumeCursorState(ListingCursor& cursor) {
  const NodeDisplay d = VolumeNodeDisplayFlags(*this, cursor.node);
  cursor.displayFlags = d.flags;
  cursor.live = !(d.flags & (kDisplayVirtual | kDisplayRemoved | kDisplayFound | kDisplayInRemovedFolder));
  if (auto* fat = dynamic_cast<FatListingCursor*>(&cursor)) {
    const bool fixed = cursor.node < kVfsRootNode || (Flags(cursor.node) & kVfsVirtual);
    fat->key = fixed ? -1 : FatNodePlace(*this, cursor.node).cluster;
    // Unlike live, this ignores the virtual flag: a virtual folder is not live but still counts as
    // not deleted.
    fat->notDeleted = !(d.flags & (kDisplayRemoved | kDisplayFound | kDisplayInRemovedFolder));
  }
}

bool FatVolume::VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool) {
  cursor.node = node;
  // A negative node is accepted as a position on no node, and the flags and key keep their earlier
  // values. For a node out of range the result is false, though cursor.node already holds the new
  // number.
  if (node < 0) return true;
  if (!InRange(node)) return false;
  VolumeCursorState(cursor);
  return true;
}

}  // namespace zova
