// The INDX merge: after the MFT phase, each directory's $I30 entries (the
// root and every index block, also blocks no longer referenced) that name
// a subdirectory of it make that subdirectory a node under it. A folder
// whose own record could not be read is then known by its name and place,
// and what the walk hung on it as a lost folder comes back to its path.
#include <algorithm>

#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_item_info.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr size_t kProgressStep = 64;
// Index entry: the file reference, then its $FILE_NAME key from byte 16.
constexpr size_t kEntryKeyLengthAt = 10;
constexpr size_t kEntryKeyAt = 16;
// $FILE_NAME: parent reference, four times, file-attribute flags, name.
constexpr size_t kKeyTimesAt = 8;
constexpr size_t kKeyFlagsAt = 0x38;
constexpr size_t kKeyNameLengthAt = 0x40;
constexpr size_t kKeySpaceAt = 0x41;
constexpr size_t kKeyNameAt = 0x42;
constexpr int kSequenceShift = 48;
constexpr uint8_t kNameSpaceDos = 2;

// The subdirectory an entry of directory d names, placed under it.
void MergeEntry(NtfsVolume& v, const NtfsIndexedDirectory& d, std::span<const uint8_t> entry, int64_t position) {
  if (entry.size() < kEntryKeyAt + kKeyNameAt) return;
  const size_t keyLength = LoadLe16(entry.data() + kEntryKeyLengthAt);
  if (keyLength < kKeyNameAt || kEntryKeyAt + keyLength > entry.size()) return;
  const std::span<const uint8_t> key = entry.subspan(kEntryKeyAt, keyLength);
  if (kKeyNameAt + 2 * size_t(key[kKeyNameLengthAt]) > key.size() || key[kKeyNameLengthAt] == 0) return;
  if (!(LoadLe32(key.data() + kKeyFlagsAt) & kNtfsFileNameDirectory) || key[kKeySpaceAt] == kNameSpaceDos) return;
  const uint64_t parent = LoadLe64(key.data());
  if ((parent & kNtfsRecordNumberMask) != d.record || uint16_t(parent >> kSequenceShift) != d.sequence) return;
  const uint64_t child = LoadLe64(entry.data());
  if ((child & kNtfsRecordNumberMask) > uint64_t(INT32_MAX) || (child & kNtfsRecordNumberMask) == d.record) return;
  int64_t times[4];
  for (int i = 0; i < 4; ++i) times[i] = int64_t(LoadLe64(key.data() + kKeyTimesAt + 8 * size_t(i)));
  const VfsDatePair dates = NtfsDateRange(times);
  const std::u16string text = NtfsFileNameText(key);
  const VfsName name{text.data(), uint8_t(std::min<size_t>(text.size(), kVfsNameMaxLength)), key[kKeySpaceAt]};
  NtfsPlacement p;
  p.parentRecord = int32_t(d.record);
  p.parentKey2 = d.sequence;
  p.record = int32_t(child & kNtfsRecordNumberMask);
  p.key2 = int32_t(child >> kSequenceShift);
  p.word = uint32_t(kNtfsSourceIndex);
  p.value = int32_t(std::clamp<int64_t>(position, 0, INT32_MAX));
  p.flags = v.Flags(d.node) & (kVfsRemoved | kVfsFound);
  p.name = &name;
  p.dates = &dates;
  int32_t node = d.node;
  NtfsAddDirNode(v, node, p);
}

void MergeDirectory(NtfsVolume& v, const NtfsIndexedDirectory& d) {
  if (!v.InRange(d.node) || (!d.inUse && !v.vfsOptions.fullIndxProcessing)) return;
  NtfsAttrTable table;
  FsStatus status = kFsOk;
  const NtfsRecordRef ref{d.position, d.position < 0 ? d.record : kNtfsNoRecord};
  if (!NtfsAttrTableOpen(table, v.Reader(), ref, status, ReadOptions{}, 0)) return;
  NtfsDirIndexSource source(table);
  NtfsIndexCursor c;
  // Block by block, so that entries of blocks the tree no longer reaches
  // count too; a bad block is passed over.
  for (bool more = NtfsIndexOpen(c, source, ReadOptions{}, status, {}, true); more; more = NtfsIndexNext(c, status))
    MergeEntry(v, d, c.entry, c.position);
  NtfsIndexClose(c);
}

}  // namespace

bool NtfsVolume::NtfsIndxMerge() {
  if (!vfsOptions.indxProcessing || !(vfsOptions.fullIndxProcessing || walk.needIndx)) return true;
  std::vector<NtfsIndexedDirectory>& dirs = walk.indexedDirectories;
  for (; walk.indxDone < dirs.size(); ++walk.indxDone) {
    if (walk.indxDone % kProgressStep == 0) {
      if (Views().ProgressAbort(progressWindow, false)) return false;
      ArgRecord a;
      a.ptr(u"INDX").u32(uint32_t(walk.indxDone * 100 / dirs.size())).u32(uint32_t(VolumeKeyIndexCount(*this)))
          .u64(uint64_t(walk.fileItems));
      Views().ProgressText(progressWindow, kMsgWalkProgress, &a, int32_t(walk.indxDone * 100 / dirs.size()));
    }
    MergeDirectory(*this, dirs[walk.indxDone]);
  }
  dirs.clear();
  walk.indxDone = 0;
  return true;
}

}  // namespace zova
