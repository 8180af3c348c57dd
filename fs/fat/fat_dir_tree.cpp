// Reading one directory of the tree: its subdirectories become nodes (or,
// when they cannot be followed, listing entries marked as directories), its
// files listing entries of the node, exFAT's bitmap and up-case table
// entries of "$MetaData".
#include <algorithm>
#include <vector>

#include "fs/fat/fat_dir_cursor.h"
#include "fs/fat/fat_find_cluster.h"
#include "fs/fat/fat_names.h"
#include "fs/fat/fat_settings.h"
#include "fs/fat/fat_volume_base.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

constexpr char kDotName[] = ".          ";
constexpr char kDotDotName[] = "..         ";
// The abort question is polled every so many entries.
constexpr int32_t kAbortPollEntries = 256;
// Name references whose high bits would read as a raw-file class are not
// stored (the tree keeps that class in the same word).
constexpr uint32_t kNameRefClassBits = 0xF0000000;

bool IsDotEntry(const uint8_t* e) {
  return std::equal(kDotName, kDotName + kFatShortNameBytes, e) ||
         std::equal(kDotDotName, kDotDotName + kFatShortNameBytes, e);
}

struct ReadItem {
  int64_t index = 0;
  uint32_t cluster = 0;
  bool deleted = false;
  uint32_t newest = 0;
  int32_t code = 0;
  std::u16string name;
};

// The order of deleted subdirectories: by low word, candidates of one low
// word with the larger high word first, then the newest entry first.
uint32_t FatClusterSortKey(uint32_t cluster) { return (cluster & 0xFFFF) << 16 | (0xFFFF - (cluster >> 16)); }

class DirectoryReader {
 public:
  DirectoryReader(FatVolumeBase& volume, int32_t node)
      : v_(volume), reader_(volume.fat), node_(node), place_(FatNodePlace(volume, node)),
        deletedBranch_(FatNodeInDeletedBranch(volume, node)) {}

  FsStatus Run() {
    FileRef dir;
    FsStatus s = FatOpenNodeDirectory(v_, node_, dir, kFatItemReadFlags);
    if (s != kFsOk) return s;
    const ExtentList& clusters = static_cast<const FatHandle*>(dir.handle)->extents;
    s = ReadEntries(clusters);
    // Found directories inside this one's clusters are parts of it.
    if (s == kFsOk && !v_.foundDirs.Empty()) v_.foundDirs.MarkExtents(clusters);
    FileRefClose(dir);
    if (s != kFsOk && s != kFsAborted) return s;
    AddDirectories();
    return s;
  }

 private:
  FsStatus ReadEntries(const ExtentList& list) {
    FatDirCursorOptions o;
    o.flags = kFatItemReadFlags;
    const bool subdirectory = place_.cluster != 0 && !reader_.IsExfat();
    if (subdirectory) o.expectedParent = place_.parent < 0 ? -1 : place_.parent;
    FatDirCursor cursor;
    if (!cursor.Open(reader_, list, o)) {
      // Nothing readable but the lost sectors: those are what it held.
      if (cursor.status == kFsNotMapped && !cursor.unreadSectors.empty()) {
        v_.FatNoteUnreadSectors(node_, cursor.unreadSectors, reader_.bytesPerSector);
        return kFsOk;
      }
      return EmptyOrBad(cursor.status, subdirectory);
    }
    const int32_t accept = -FatSettingsInForce().dirEntryAccept;
    int32_t seen = 0;
    do {
      if (++seen % kAbortPollEntries == 0 && Views().ProgressAbort(v_.progressWindow, false)) return kFsAborted;
      if (!cursor.realEntry || cursor.score < accept) continue;
      const uint8_t* e = cursor.record.entry;
      if (!cursor.record.exfat && ((e[fat_entry::kAttributes] & kFatAttrVolume) || IsDotEntry(e))) continue;
      Take(cursor);
    } while (cursor.Advance());
    v_.FatNoteUnreadSectors(node_, cursor.unreadSectors, reader_.bytesPerSector);
    return cursor.status == kFsAborted ? kFsAborted : kFsOk;
  }

  // A FAT subdirectory whose cursor finds nothing is empty when it starts
  // with its own dot pair; otherwise it is not the directory it claims.
  FsStatus EmptyOrBad(FsStatus status, bool subdirectory) {
    if (status != kFsNotMapped) return status;
    if (!subdirectory) return kFsOk;
    return FatIsDirectoryStart(reader_, uint64_t(place_.cluster), place_.parent, kFatItemReadFlags) ? kFsOk
                                                                                                    : kFsNotMapped;
  }

  void Take(const FatDirCursor& c) {
    ReadItem item;
    item.index = c.entryPosition / int64_t(kFatDirEntryBytes);
    item.deleted = c.deleted;
    item.cluster = FatDirEntryFirstCluster(c.record.entry);
    item.newest = FatEntryNewestDate(c.record.entry);
    char16_t name[kFatLongNameMax + 1];
    const int n = FatEntryWideName(c.record.entry, c.longName, c.longNameLength, false, kFatLongNameMax, name);
    item.name.assign(name, size_t(n));
    // The volume's bitmap and up-case table are entries of the root alone:
    // in another folder (a file's data read as one) they describe nothing.
    if (c.systemEntry) {
      if (node_ == kVfsRootNode) AddMetaData(item);
      return;
    }
    if (!(c.record.entry[fat_entry::kAttributes] & kFatAttrDirectory)) {
      AddEntry(item, 0);
      return;
    }
    item.code = DirectoryCode(c.record);
    (item.deleted ? deletedDirs_ : liveDirs_).push_back(std::move(item));
  }

  // A subdirectory's length in entries and the exFAT contiguous flag; FAT
  // entries give neither.
  static int32_t DirectoryCode(const FatEntryRecord& r) {
    if (!r.exfat) return 0;
    const uint64_t units = (r.allocatedSize + kFatDirEntryBytes - 1) / kFatDirEntryBytes;
    int32_t code = int32_t(std::min<uint64_t>(units, uint64_t(kFatCodeLengthMask)));
    if (r.noFatChain) code |= kFatCodeContiguous;
    return code;
  }

  uint32_t EntryWord(const ReadItem& item) const {
    uint32_t w = 0;
    if (item.deleted) w |= kVfsEntryRemoved;
    if (deletedBranch_) w |= kVfsEntryFound;
    return w;
  }

  VfsNameRef StoreName(const std::u16string& name) {
    const VfsName n{name.data(), uint8_t(std::min<size_t>(name.size(), kVfsNameMaxLength)), 0};
    const VfsNameRef ref = v_.Names().VfsNameAdd(n);
    if (ref & kNameRefClassBits) {
      VfsNameRef drop = ref;
      v_.Names().VfsNameFree(drop);
      return 0;
    }
    return ref;
  }

  void AddEntry(const ReadItem& item, uint32_t extra) {
    VfsEntryListAdd(v_, node_, EntryWord(item) | extra, int32_t(item.index), StoreName(item.name), VfsEntryCaption{},
                    nullptr);
  }

  void AddMetaData(const ReadItem& item) {
    if (!v_.InRange(kVfsMetaDataNode)) return;
    if (v_.Node(kVfsMetaDataNode).parent == -1) VfsAttachChild(v_, kVfsVolumeNode, kVfsMetaDataNode);
    VfsEntryListAdd(v_, kVfsMetaDataNode, EntryWord(item), int32_t(item.index), StoreName(item.name),
                    VfsEntryCaption{}, nullptr);
    v_.Attr(kVfsMetaDataNode).flags &= ~(kVfsNotLoaded | kVfsEmpty);
  }

  void AddDirectories() {
    std::stable_sort(deletedDirs_.begin(), deletedDirs_.end(), [](const ReadItem& a, const ReadItem& b) {
      const uint32_t ka = FatClusterSortKey(a.cluster), kb = FatClusterSortKey(b.cluster);
      return ka != kb ? ka < kb : a.newest > b.newest;
    });
    for (const ReadItem& item : liveDirs_) AddDirectory(item, false);
    for (size_t i = 0; i < deletedDirs_.size(); ++i) {
      if (i > 0 && Duplicate(deletedDirs_[i - 1].cluster, deletedDirs_[i].cluster)) {
        // "fatinvdirtotree=" leaves duplicates out; otherwise they are
        // listed as directories that are not read.
        if (!FatSettingsInForce().invalidDirsToTree) AddEntry(deletedDirs_[i], kFatEntryDirectory);
        continue;
      }
      AddDirectory(deletedDirs_[i], true);
    }
  }

  bool Duplicate(uint32_t previous, uint32_t cluster) const {
    if (cluster == previous) return true;
    return reader_.params.fatType == kFatType32 && cluster < kFatLowWordStep && cluster == (previous & 0xFFFF);
  }

  // The first cluster of a deleted FAT32 directory, its lost high word
  // searched by the "." and ".." entries.
  uint32_t Settled(const ReadItem& item) const {
    if (!item.deleted || reader_.params.fatType != kFatType32 || item.cluster >= kFatLowWordStep) return item.cluster;
    if (!v_.foundDirs.Empty())
      return v_.foundDirs.LookupHigh(item.cluster, place_.cluster, reader_.rootCluster);
    const FatClusterFind f = FatFindDirCluster(reader_, nullptr, place_.cluster, kFatItemReadFlags, item.cluster, false);
    return f.cluster > 0 ? uint32_t(f.cluster) : item.cluster;
  }

  bool Followable(uint32_t cluster) const {
    if (cluster < 2 || cluster > reader_.highestCluster) return false;
    if (int64_t(cluster) == place_.cluster) return false;
    return reader_.HasFixedRoot() || cluster != reader_.rootCluster;
  }

  void AddDirectory(const ReadItem& item, bool deleted) {
    const uint32_t cluster = Settled(item);
    const bool followable = Followable(cluster);
    if (!followable && !FatSettingsInForce().invalidDirsToTree) {
      AddEntry(item, kFatEntryDirectory);
      return;
    }
    const int32_t key1 = int32_t(cluster);
    const int32_t key2 = int32_t(place_.cluster);
    const int32_t known = VfsFindByKey(v_, v_.MainKeyIndex(), key1, key2);
    if (known >= 0) {
      // Already in the tree: attached again when it lost its parent.
      if (v_.Node(known).parent == -1) VfsAttachChild(v_, node_, known);
      return;
    }
    VfsNodeRequest r;
    r.key1 = key1;
    r.key2 = key2;
    r.code = item.code | (deleted ? kFatCodeFromDeletedEntry : 0);
    r.value = int32_t(item.index);
    // A directory that fails the checks is shown as one that cannot be read.
    r.flags = (followable ? kVfsNotLoaded : kVfsReadError) | (deleted ? kVfsRemoved : 0) |
              (deletedBranch_ ? kVfsFound : 0);
    const VfsName name{item.name.data(), uint8_t(std::min<size_t>(item.name.size(), kVfsNameMaxLength)), 0};
    r.name = &name;
    r.options = kVfsInsertAlwaysNew;
    const int32_t made = VfsAddNamedNode(v_, r).node;
    if (made >= 0) VfsAttachChild(v_, node_, made);
  }

  FatVolumeBase& v_;
  FatReader& reader_;
  int32_t node_;
  FatDirPlace place_;
  bool deletedBranch_;
  std::vector<ReadItem> liveDirs_;
  std::vector<ReadItem> deletedDirs_;
};

}  // namespace

void FatVolumeBase::VolumeLoadChildren(int32_t node, intptr_t, FsStatus& status) {
  if (!InRange(node) || node < kVfsRootNode || (Flags(node) & kVfsVirtual)) {
    status = kFsNotMapped;
    return;
  }
  status = DirectoryReader(*this, node).Run();
}

}  // namespace zova
