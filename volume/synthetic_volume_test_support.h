/*
 * Links an in-memory item table to the volume interface by item index: a folder's node carries the
 * index as its key, a file's listing entry carries it as its value. A load turns the children of
 * one item into nodes and entries, and the later reads map a node or entry back to its index and
 * copy the facts out of the table. Nodes and entries that stand for no item fall through to the
 * base class. The volume refers to the table without owning it, so the table is set up first and
 * outlives the volume.
 */
#pragma once
// A volume over an in-memory file system, for the tests, the benchmarks and
// the end-to-end demo: folders are read on demand like a real file system's
// directories (children as nodes, files as listing entries), with normal,
// deleted and found items, folders that fail to read, and reads that can be
// counted, slowed or aborted. With a device, a file's data are device
// sectors from its position on.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "device/device.h"
#include "volume/display_flags.h"
#include "volume/file_ref.h"
#include "volume/fixed_folders.h"
#include "volume/fs_volume.h"
#include "volume/sector_range_reader.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"

namespace zova::test {

// The children are indices into SynthDisk::items, in the order a load delivers them. An unreadable
// folder fails only when it is loaded; its own details can still be read.
struct SynthItem {
  std::u16string name;
  bool folder = false;
  int64_t size = 0;
  int64_t modified = 0;  // FILETIME
  uint32_t attributes = 0;
  bool removed = false;
  bool found = false;
  bool unreadable = false;  // reading the folder fails
  int64_t position = 0;  // of the data on the device
  std::vector<int32_t> children;
};

// The in-memory file system: item 0 is the root folder.
class SynthDisk {
 public:
  // The root exists from the start, so 0 is a valid parent for the first item added. It has no
  // name.
  SynthDisk() {
    SynthItem root;
    root.folder = true;
    root.attributes = kVfsAttrFolder;
    items.push_back(root);
  }

  int32_t Folder(int32_t parent, const std::u16string& name, bool removed = false, bool found = false) {
    SynthItem it;
    it.name = name;
    it.folder = true;
    it.attributes = kVfsAttrFolder;
    it.removed = removed;
    it.found = found;
    return Add(parent, std::move(it));
  }
  // The position stays 0 here; a test that reads data from a device sets it on the item afterwards
  // or passes a complete item to Add.
  int32_t File(int32_t parent, const std::u16string& name, int64_t size, int64_t modified = 0, bool removed = false,
               bool found = false) {
    SynthItem it;
    it.name = name;
    it.size = size;
    it.modified = modified;
    it.attributes = 0x20;
    it.removed = removed;
    it.found = found;
    return Add(parent, std::move(it));
  }
  // The parent must be an existing index. Its child list is looked up after the push_back, since
  // growing the vector may move the items and would leave an earlier reference dangling. On a new
  // disk the first call returns 1 and the root's children become {1}.
  int32_t Add(int32_t parent, SynthItem item) {
    items.push_back(std::move(item));
    const int32_t index = int32_t(items.size()) - 1;
    items[size_t(parent)].children.push_back(index);
    return index;
  }

  std::vector<SynthItem> items;
};

// FILETIME of a date and time (UTC).
inline int64_t FileTimeOf(int year, int month, int day, int hour, int minute) {
  // Days since 1970-01-01, counted in 400-year eras of 146097 days with years that begin in March,
  // so a leap day falls at the end of its year. For 1970-01-01 the year becomes 1969, era 4, year
  // 369 of it, day 306: 584388 + 135080 - 719468 = 0.
  const auto days = [](int y, int m, int d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to land in the era
    // below.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t(era) * 146097 + doe - 719468;
  };
  // The seconds from 1601-01-01, where FILETIME starts, to 1970-01-01. FILETIME counts
  // 100-nanosecond steps, hence the factor of ten million; midnight on 1970-01-01 gives
  // 116444736000000000.
  constexpr int64_t kEpochDiffSeconds = 11644473600;
  const int64_t seconds = days(year, month, day) * 86400 + hour * 3600 + minute * 60;
  return (seconds + kEpochDiffSeconds) * 10000000;
}

class SynthCursor : public ListingCursor {};

class SyntheticVolume : public FsVolume {
 public:
  explicit SyntheticVolume(const SynthDisk& disk, DeviceObject* dev = nullptr)
      : FsVolume(VfsTreeSource{nullptr, dev, kStandInFs, nullptr}, int32_t(sizeof(VfsEntryRecord))), disk_(disk) {
    NameRecordSet(*this, u"SYNTH", u"FAT16");
    removedInherits = 1;
    VolumeEnsureExtraRoot(*this);
  }

  void VolumeBuildVirtualFolders() override {
    FsVolume::VolumeBuildVirtualFolders();
    // A node count equal to the root's number means the next node added takes that number, so item
    // 0 becomes the root. Once it is there the count is higher and a repeated call adds nothing.
    if (NodeCount() == kVfsRootNode) FolderNode(0);
  }

  void VolumeDeviceChanged(FilePanel*) override { ++deviceNotices; }

  // The counter goes up before any check, so failed and aborted loads count too. A node that
  // stands for no item reports damage, an unreadable folder an I/O error, both before anything is
  // added.
  void VolumeLoadChildren(int32_t node, intptr_t, FsStatus& status) override {
    ++loads;
    const int32_t index = ItemOf(node);
    if (index < 0) {
      status = kFsDamaged;
      return;
    }
    const SynthItem& folder = disk_.items[size_t(index)];
    if (folder.unreadable) {
      status = kFsIoError;
      return;
    }
    int32_t added = 0;
    for (int32_t child : folder.children) {
      // With abortAfter 2 and five children, two are added and the third ends the load; the two
      // stay in the tree. With exactly two children the load completes, and 0 aborts before the
      // first. A negative value turns this off.
      if (abortAfter >= 0 && added++ >= abortAfter) {
        status = kFsAborted;
        return;
      }
      const SynthItem& it = disk_.items[size_t(child)];
      if (it.folder) {
        VfsAttachChild(*this, node, FolderNode(child));
        continue;
      }
      uint32_t word = 0;
      if (it.removed) word |= kVfsEntryRemoved;
      if (it.found) word |= kVfsEntryFound;
      // The entry holds the item index as its value and no name; the name comes from the table
      // when the item's details are read.
      VfsEntryListAdd(*this, node, word, child, 0, VfsEntryCaption(), nullptr);
    }
    status = kFsOk;
  }

  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& r, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override {
    // Counts the reads passed on to the base class as well.
    ++detailReads;
    status = kFsOk;
    const int32_t index = ItemOfItem(id);
    if (index < 0) return FsVolume::VolumeReadItemDetails(id, r, status, request, deep, context);
    const SynthItem& it = disk_.items[size_t(index)];
    r.attributes = it.attributes;
    r.size = it.size;
    r.modified = it.modified;
    r.position = it.position;
    r.displayFlags = DisplayOf(id);
    WStrLCopy(r.name, it.name.c_str(), kVfsEntryNameMax);
    return true;
  }

  // Record and file are both optional. The record is filled before the file is considered, so a
  // folder, or a volume without a device, leaves a complete record behind even though asking for
  // the file returns false.
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* o) override {
    const int32_t index = ItemOfItem(id);
    if (index < 0) return FsVolume::VolumeReadItemEntry(id, context, record, mode, file, o);
    const SynthItem& it = disk_.items[size_t(index)];
    if (record) {
      *record = ItemFileRecord();
      record->itemNumber = VfsItemIsNode(id) ? -1 : index;
      record->displayFlags = DisplayOf(id);
      record->attributes = it.attributes;
      record->modified = it.modified;
      record->size = it.size;
      record->nameLength = WStrLCopy(record->name, it.name.c_str(), kItemFileNameMax);
    }
    if (!file) return true;
    if (!device || it.folder) return false;
    // Whatever the file held is closed before it is set up over the device's sectors; the range is
    // then narrowed to this item's data.
    FileRefClose(*file);
    FileRefInitSectors(*file, device, nullptr, int32_t(device->blockSize));
    SectorRangeHandle* h = AsSectorRange(file->handle);
    if (!h) return false;
    h->start = it.position;
    h->size = it.size;
    // Rounds up to whole units: 1234 bytes in units of 512 give (1234 + 511) / 512 = 3. An empty
    // file still gets one block.
    h->blockCount = it.size == 0 ? 1 : (it.size + h->unit - 1) / h->unit;
    WStrLCopy(h->name, it.name.c_str(), kSectorRangeNameUnits - 1);
    file->viewMode = 3;
    return true;
  }

  std::unique_ptr<ListingCursor> VolumeCursorCreate() override { return std::make_unique<SynthCursor>(); }
  bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool) override {
    // A negative node is accepted and leaves the cursor's display state as it was.
    cursor.node = node;
    if (node >= 0) VolumeCursorState(cursor);
    return node < 0 || InRange(node);
  }
  void VolumeCursorState(ListingCursor& cursor) override {
    const NodeDisplay d = VolumeNodeDisplayFlags(*this, cursor.node);
    cursor.displayFlags = d.flags;
    cursor.live = !(d.flags & kDisplayVirtual);
  }

  // The node of a folder item (its key), made on first sight.
  int32_t FolderNode(int32_t item) {
    // The item index goes into key1, where ItemOf finds it again. The node starts as not loaded,
    // which leaves its children to a later load.
    const SynthItem& it = disk_.items[size_t(item)];
    VfsNodeRequest r;
    r.key1 = item;
    r.code = 1;
    r.flags = kVfsNotLoaded | (it.removed ? kVfsRemoved : 0) | (it.found ? kVfsFound : 0);
    // The length field is one byte, so longer names are cut at 255; a length of 300 would
    // otherwise wrap to 44. The text is borrowed from the item, not copied here.
    const VfsName name{it.name.c_str(), uint8_t(std::min<size_t>(it.name.size(), 255)), 0};
    r.name = item == 0 ? nullptr : &name;
    r.options = kVfsInsertAnyExisting;
    return VfsAddNamedNode(*this, r).node;
  }

  // The item a node or entry shows; -1 for the fixed and virtual ones.
  int32_t ItemOfItem(VfsItemId id) const {
    if (VfsItemIsNode(id)) return ItemOf(id.node);
    // An entry's value is an item index only under a node that stands for an item, so entries
    // elsewhere give -1 rather than a wrong item.
    if (!VfsEntryInRange(*this, id.node, id.entry) || ItemOf(id.node) < 0) return -1;
    return Row(id.node).entries.At(id.entry).value;
  }
  int32_t ItemOf(int32_t node) const {
    // The range check comes first because the key can be read only for an existing node.
    if (!InRange(node) || node < kVfsRootNode || Node(node).key1 < 0) return -1;
    return Node(node).key1;
  }

  int32_t loads = 0;
  int32_t deviceNotices = 0;
  int32_t detailReads = 0;
  int32_t abortAfter = -1;  // a load is aborted after this many items

 private:
  // An entry's flags depend on its folder's mark as well as on its own word. The entry is not
  // range-checked here; the callers do that by resolving the item first.
  uint32_t DisplayOf(VfsItemId id) const {
    if (VfsItemIsNode(id)) return VolumeNodeDisplayFlags(*this, id.node).flags;
    const VfsListEntry& e = Row(id.node).entries.At(id.entry);
    return EntryFlagsToDisplayFlags(VfsNodeMarkKind(*this, id.node), e.word, e.name);
  }

  // A reference, so items added to the disk later show up in the next load of their folder.
  const SynthDisk& disk_;
};

// The fixture of the browsing checks: five levels of folders, normal,
// deleted and found items, and one folder of many files.
struct SynthFixture {
  // Items are numbered in the order of these calls: readme is 1, the folder "deleted" 2, its two
  // files 3 and 4, level1 to level5 are 5 to 9, the deep file is 10 and "many" is 11. The folder
  // "deleted" is itself a normal one; only the files in it are marked.
  explicit SynthFixture(int32_t manyFiles = 10000) {
    readme = disk.File(0, u"README.TXT", 68, FileTimeOf(2024, 3, 15, 12, 34));
    deletedFolder = disk.Folder(0, u"deleted");
    deletedFile = disk.File(deletedFolder, u"deleted-file.txt", 1234, FileTimeOf(2024, 3, 16, 9, 0), true);
    foundFile = disk.File(deletedFolder, u"found-file.dat", 4096, 0, false, true);
    int32_t level = disk.Folder(0, u"level1");
    // Each new folder becomes the parent of the next, which leaves level5 as the parent of the
    // deep file.
    for (int i = 2; i <= 5; ++i) level = disk.Folder(level, u"level" + std::u16string(1, char16_t(u'0' + i)));
    deepFile = disk.File(level, u"deep-file.bin", 512, FileTimeOf(2023, 1, 2, 3, 4));
    many = disk.Folder(0, u"many");
    for (int32_t i = 0; i < manyFiles; ++i) {
      const std::string n = "file" + std::to_string(i) + ".dat";
      // File i becomes item 12 + i. Sizes grow by 7 and start over below 100000 from i = 14286,
      // which gives 2; the times differ by a single 100-nanosecond step.
      disk.File(many, std::u16string(n.begin(), n.end()), int64_t(i) * 7 % 100000, FileTimeOf(2020, 1, 1, 0, 0) + i);
    }
  }
  SynthDisk disk;
  int32_t readme = 0, deletedFolder = 0, deletedFile = 0, foundFile = 0, deepFile = 0, many = 0;
};

}  // namespace zova::test
