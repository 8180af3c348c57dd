/*
 * Gate for the NTFS write tools, combining volume-wide checks with checks on the record or
 * directory to be changed. The volume check takes the cheapest facts first (system tables at hand,
 * the stored header of record 0), then the dirty flag, then the log file, and stops at the first
 * refusal, so one run shows one reason. Target checks follow parent links upward through file
 * names, and the directory check reads only the start of the index root. The tests themselves only
 * read; refusals and doubtful cases go through the notice and question hooks.
 */
#include "fs/ntfs/ntfs_tool_checks.h"

#include <algorithm>
#include <set>
#include <vector>

#include "base/bits.h"
#include "base/endian.h"
#include "device/transfer.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_index_edit.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_tool_hooks.h"

namespace zova {
namespace {

constexpr uint32_t kVolumeRecord = 3;
constexpr uint32_t kLogFileRecord = 2;
constexpr uint32_t kAttrVolumeInformation = 0x70;
constexpr size_t kVolumeFlagsAt = 10;
constexpr uint16_t kVolumeIsDirty = 0x0001;
constexpr uint16_t kShortHeaderUsa = 42;
constexpr uint16_t kLongHeaderUsa = 48;

// $LogFile restart pages: header, and the restart area they point to.
constexpr uint32_t kSigRstr = 0x52545352;  // "RSTR"
constexpr size_t kRestartPageSizeAt = 16;
constexpr size_t kRestartAreaAt = 24;
constexpr size_t kAreaInUseListAt = 12;
constexpr size_t kAreaFlagsAt = 14;
constexpr size_t kAreaBytes = 16;  // what is read of an area
constexpr uint16_t kNoClient = 0xFFFF;
constexpr uint16_t kAreaVolumeClean = 0x0002;
// Both the smallest log size accepted and the stretch tested for 0xFF.
constexpr uint32_t kFirstPageBytes = 4096;
constexpr size_t kMaxParentDepth = 64;

constexpr uint32_t kCollationFileName = 1;
constexpr uint32_t kRootFirstEntry = 16;

// Finds and loads one attribute; null when it is absent or fails to load. The pointer goes into
// t.entries, so it holds only while the table lives and its entries are not moved.
NtfsAttrEntry* LoadedAttr(NtfsAttrTable& t, uint32_t type, std::u16string_view name) {
  const int32_t i = NtfsAttrFind(&t, type, name);
  FsStatus s = kFsOk;
  if (i < 0 || !NtfsAttrEnsureLoaded(t, i, ReadOptions{}, s) || s != kFsOk) return nullptr;
  return &t.entries[size_t(i)];
}

// The size of out is the length asked for. A read that ends early without an error becomes
// kFsNotMapped, so callers never parse a partly filled buffer.
FsStatus ReadAttr(NtfsReader& r, NtfsAttrEntry& e, std::vector<uint8_t>& out, int64_t pos) {
  TransferCursor c{out.data(), int32_t(out.size()), ReadOptions{}, 0, TransferMode::Read};
  const FsStatus s = NtfsAttrRead(&r, &e, c, pos);
  if (s != kFsOk) return s;
  return c.count == int32_t(out.size()) ? kFsOk : kFsNotMapped;
}

// One restart page: whether it could be read, and what its area says.
struct RestartPage {
  bool valid = false;
  uint64_t lsn = 0;
  bool clean = false;
};

// Reads twice: one stride to learn the page size, then the whole page. pageSize is set as soon as
// the signature matches, even if the page then proves invalid, because the caller needs it to find
// the second page; without the signature it keeps the caller's value.
RestartPage ReadRestartPage(NtfsReader& r, NtfsAttrEntry& log, int64_t pos, uint32_t& pageSize) {
  RestartPage page;
  std::vector<uint8_t> head(kNtfsStride, 0);
  if (ReadAttr(r, log, head, pos) != kFsOk || LoadLe32(head.data()) != kSigRstr) return page;
  pageSize = LoadLe32(head.data() + kRestartPageSizeAt);
  // The size comes from the disk, so it is bounded before it sizes a buffer.
  if (pageSize < kNtfsStride || pageSize > kNtfsMaxRecordSize || !IsPowerOfTwo(pageSize)) return page;
  std::vector<uint8_t> bytes(pageSize, 0);
  // The end of each stride holds sequence numbers in place of data until the fixups are applied,
  // so fields are read only after this.
  if (ReadAttr(r, log, bytes, pos) != kFsOk || !NtfsApplyFixups(bytes, kSigRstr, pageSize)) return page;
  const size_t area = LoadLe16(bytes.data() + kRestartAreaAt);
  // In a 4096-byte page an area at 4080 still fits its 16 bytes, and one at 4081 is refused.
  if (area + kAreaBytes > bytes.size()) return page;
  page.valid = true;
  page.lsn = LoadLe64(bytes.data() + area);
  // Either sign is enough: no client on the in-use list, or the clean flag set.
  page.clean = LoadLe16(bytes.data() + area + kAreaInUseListAt) == kNoClient ||
               (LoadLe16(bytes.data() + area + kAreaFlagsAt) & kAreaVolumeClean);
  return page;
}

// The update-sequence offset of record 0 as the disk holds it (the reader
// repairs the header it keeps).
bool StoredUsaOffset(NtfsReader& r, uint16_t& usa) {
  uint8_t head[8] = {};
  // With the volume at byte 0, the MFT at cluster 4 and 4096-byte clusters, this is byte 16384.
  const int64_t pos = r.volumeStart + r.mftLcn * r.clusterSize;
  uint32_t done = 0;
  if (!r.device || DevReadWrite(*r.device, head, sizeof head, pos, &done, kIoNone, 0) != kDevOk || done != sizeof head)
    return false;
  usa = LoadLe16(head + kNtfsUsaOffset);
  return true;
}

bool HasSystemFiles(NtfsReader& r) {
  const NtfsAttrEntry* mft = r.MftDataHead();
  return r.MftTable() && r.mftSource == kNtfsUseMft && !r.mftFile && mft && mft->NonResident() &&
         r.systemTables[kNtfsTableMftMirr] && r.systemTables[kNtfsTableBitmap];
}

// The first parent of a record's names (48-bit record number), -1 without.
int64_t FirstParent(NtfsReader& r, uint32_t n) {
  NtfsAttrTable t;
  FsStatus s = kFsOk;
  if (!NtfsAttrTableOpen(t, r, NtfsRecordRef{-1, n}, s, ReadOptions{}, 0)) return -1;
  for (const int32_t i : NtfsFileNames(t)) {
    const std::vector<uint8_t> value = NtfsFileNameValue(t, i);
    // The low 48 bits of a reference are the record number and the high 16 a sequence number:
    // 0x0005000000000005 gives record 5.
    if (!value.empty()) return int64_t(NtfsFileNameParent(value) & 0xFFFFFFFFFFFFull);
  }
  return -1;
}

}  // namespace

// Writes dirty only when it returns true, so a caller should preset the answer it wants for a
// failed read.
bool NtfsVolumeDirty(NtfsReader& reader, bool& dirty) {
  NtfsAttrTable volume;
  FsStatus s = kFsOk;
  if (!NtfsOpenSystemFile(volume, reader, kVolumeRecord, s, ReadOptions{}) || s != kFsOk) return false;
  NtfsAttrEntry* info = LoadedAttr(volume, kAttrVolumeInformation, {});
  if (!info || info->NonResident()) return false;
  // Twelve bytes, just enough to reach the two flag bytes at offset 10.
  std::vector<uint8_t> value(kVolumeFlagsAt + 2, 0);
  if (NtfsResidentRead(*info, 0, int32_t(value.size()), value.data()) != kFsOk) return false;
  dirty = LoadLe16(value.data() + kVolumeFlagsAt) & kVolumeIsDirty;
  return true;
}

bool NtfsLogFileClean(NtfsReader& reader, bool& clean) {
  NtfsAttrTable logFile;
  FsStatus s = kFsOk;
  if (!NtfsOpenSystemFile(logFile, reader, kLogFileRecord, s, ReadOptions{}) || s != kFsOk) return false;
  NtfsAttrEntry* log = LoadedAttr(logFile, kNtfsAttrData, {});
  if (!log || log->DataSize() < int64_t(kFirstPageBytes)) return false;
  std::vector<uint8_t> first(kFirstPageBytes, 0);
  if (ReadAttr(reader, *log, first, 0) != kFsOk) return false;
  // An erased log has no restart page, so this must be settled before looking for signatures.
  if (std::all_of(first.begin(), first.end(), [](uint8_t b) { return b == 0xFF; })) {
    clean = true;
    return true;
  }
  uint32_t pageSize = 0;
  const RestartPage a = ReadRestartPage(reader, *log, 0, pageSize);
  uint32_t secondSize = 0;
  // The second page starts right after the first, so its place is known only if the first one gave
  // a size.
  const RestartPage b = pageSize ? ReadRestartPage(reader, *log, pageSize, secondSize) : RestartPage();
  if (!a.valid && !b.valid) return false;
  // The higher sequence number wins and a tie goes to the first page: 900 against 1000 picks b.
  // When b is invalid, a must be valid, as the case of neither has already returned.
  const RestartPage& newest = !b.valid || (a.valid && a.lsn >= b.lsn) ? a : b;
  clean = newest.clean;
  return true;
}

bool NtfsToolVolumeCheck(NtfsReader& reader) {
  if (!HasSystemFiles(reader)) {
    NtfsNotice(kMsgCouldNotInitialize);
    return false;
  }
  uint16_t usa = 0;
  if (!StoredUsaOffset(reader, usa)) {
    NtfsNotice(kMsgCouldNotInitialize);
    return false;
  }
  // The two known offsets pass silently. Any other is left to the user, and a No ends the check
  // without a further notice.
  if (usa != kShortHeaderUsa && usa != kLongHeaderUsa && !NtfsAskYes(kMsgNtfsVersion)) return false;
  // Preset to the refusing answers; a flag or log that cannot be read is refused with the same
  // message as a bad one.
  bool dirty = true, clean = false;
  if (!NtfsVolumeDirty(reader, dirty) || dirty) {
    NtfsNotice(kMsgVolumeDirty);
    return false;
  }
  if (!NtfsLogFileClean(reader, clean) || !clean) {
    NtfsNotice(kMsgLogNotClean);
    return false;
  }
  return true;
}

// Climbs from n by the first usable name of each record. For example 40 with parent 24, whose
// parent is 11, returns true on the second step. Reaching the root, a record without a name, a
// loop, or 64 records visited ends in false.
bool NtfsRecordInExtend(NtfsReader& reader, uint32_t n) {
  std::set<int64_t> seen;
  for (int64_t at = n; seen.size() < kMaxParentDepth && seen.insert(at).second;) {
    const int64_t parent = FirstParent(reader, uint32_t(at));
    if (parent == kNtfsExtendRecord) return true;
    if (parent < 0 || parent == kNtfsRootRecord || parent == at) return false;
    at = parent;
  }
  return false;
}

bool NtfsToolTargetAllowed(NtfsReader& reader, uint32_t n) {
  // The number is compared first, so system records are refused without walking their parents.
  if (n >= kNtfsFirstUserRecord && !NtfsRecordInExtend(reader, n)) return true;
  NtfsNotice(kMsgSystemFile);
  return false;
}

bool NtfsToolParentAllowed(NtfsReader& reader, uint32_t n) {
  // The root is itself a system record, so it needs this exception to take new entries.
  return n == kNtfsRootRecord || NtfsToolTargetAllowed(reader, n);
}

bool NtfsToolCheckDirectory(NtfsAttrTable& dir) {
  NtfsDirIndexSource source(dir);
  // Room for the root's own header and the node header behind it, which holds the first-entry
  // offset read last.
  std::vector<uint8_t> root(kNtfsRootHeader + kNtfsRootHeader, 0);
  size_t done = 0;
  const FsStatus s = source.ReadRoot(root, done);
  if (s != kFsOk || done < root.size()) {
    NtfsNoticeStatus(kMsgReadDirError, s != kFsOk ? s : kFsNotMapped);
    return false;
  }
  const NtfsReader& r = *dir.reader;
  // Entries are ordered and blocks sized by these four values, so each must match what the volume
  // uses.
  const bool supported = LoadLe32(root.data()) == kNtfsAttrFileName && LoadLe32(root.data() + 4) == kCollationFileName &&
                         LoadLe32(root.data() + kNtfsRootBlockSizeAt) == r.indexRecordSize &&
                         root[kNtfsRootVcnsPerBlockAt] == NtfsVolumeVcnsPerIndexBlock(r);
  if (!supported) {
    NtfsNotice(kMsgDirNotSupported);
    return false;
  }
  // An unusual first-entry offset is not refused outright: the user's answer becomes the result.
  if (LoadLe32(root.data() + kNtfsRootHeader + kNtfsIndexFirstEntryAt) != kRootFirstEntry)
    return NtfsAskYes(kMsgDirVersion);
  return true;
}

}  // namespace zova
