/*
 * Builds a new file's MFT record in memory, flushes it and then enters its name in the parent's
 * index; plain files and directories share this path and differ by a flag. The MFT bitmap bit is
 * claimed first, so the failure paths after it must decide whether to give it back. When creation
 * fails after the table was set up, the caller's table is reset to an empty one. Deletion loads
 * the file's attributes before it changes anything, because its last step still needs them after
 * the records are gone.
 */
#include "fs/ntfs/ntfs_file_create.h"

#include <vector>

#include "base/datetime.h"
#include "base/dos_system.h"
#include "base/endian.h"
#include "base/message_ids.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_clusters.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_index_edit.h"
#include "fs/ntfs/ntfs_mft_write.h"
#include "fs/ntfs/ntfs_reader.h"
#include "fs/ntfs/ntfs_tool_hooks.h"
#include "fs/ntfs/ntfs_write_attr.h"
#include "fs/ntfs/ntfs_write_flush.h"

namespace zova {
namespace {

constexpr uint32_t kStdInfoBytes = 48;
constexpr uint32_t kStdInfoWithSecurityBytes = 72;
// The id takes bytes 52 to 55, past the end of the 48-byte form. A nonzero id therefore needs the
// 72-byte value, and reading one back takes at least 56 bytes.
constexpr size_t kSecurityIdAt = 52;
constexpr size_t kAttributesAt = 32;
constexpr uint32_t kHeaderBytes = 24;
constexpr uint8_t kNamespacePosix = 0;

// A record for the new file: one more at the end while the MFT's allocation
// has room, else a free one, else the MFT grown. fresh: made by growing.
FsStatus ChooseRecord(NtfsReader& r, std::span<uint8_t> image, int64_t& n, bool& fresh) {
  // Not null here: NtfsCreateFileRecord turns away a reader without usable MFT data before it
  // calls this.
  const NtfsAttrEntry* mft = NtfsMftDataUsable(r);
  fresh = true;
  // With 1024-byte records, a data size of 64,512 and 65,536 allocated, the sum equals the
  // allocation and still fits. A failure to extend is not returned; the search for a free record
  // gets its turn.
  if (mft->DataSize() + r.mftRecordSize <= mft->fields.allocatedSize && NtfsExtendMft(r, image, n) == kFsOk)
    return kFsOk;
  fresh = false;
  const FsStatus s = NtfsFindFreeMftRecord(r, n);
  // Only a full MFT leads on to growing it; other errors go to the caller.
  if (s != kFsNoFreeSpace) return s;
  fresh = true;
  return NtfsExtendMft(r, image, n);
}

// The sequence number a free record is reused with; kFsSkipped when the
// record is in use although its bit was clear.
FsStatus ReusedSequence(NtfsReader& r, int64_t n, uint16_t& sequence) {
  uint8_t header[kHeaderBytes] = {};
  TransferCursor c{header, int32_t(kHeaderBytes), ReadOptions{}, 0, TransferMode::Read};
  const FsStatus s = NtfsAttrReadByName(*r.MftTable(), kNtfsAttrData, {}, c, n * r.mftRecordSize);
  // A short read counts as a failure, so the flags and the sequence below are never taken from the
  // zeroed buffer.
  if (s != kFsOk || c.count != int32_t(kHeaderBytes)) return s != kFsOk ? s : kFsNotMapped;
  if (LoadLe16(header + kNtfsFileFlags) & kNtfsRecordInUse) return kFsSkipped;
  sequence = LoadLe16(header + kNtfsFileSequence);
  // A stored 7 is reused as 7, while 0 and 0xFFFF start again at 1.
  if (sequence == 0 || sequence == 0xFFFF) sequence = 1;
  return kFsOk;
}

NtfsFileNameInfo TimesOf(const NtfsNewFileTimes& times, uint32_t flags) {
  // One reading of the clock serves all the times left at 0, so they agree with each other. The
  // MFT change time takes it whatever the caller gave.
  const uint64_t now = NtfsCurrentFileTime();
  NtfsFileNameInfo info;
  info.creation = times.creation ? times.creation : now;
  info.modification = times.modification ? times.modification : now;
  info.mftChange = now;
  info.access = times.access ? times.access : now;
  info.flags = flags;
  return info;
}

FsStatus AddStdInfo(NtfsAttrTable& file, const NtfsFileNameInfo& info, uint32_t attributes, uint32_t securityId) {
  std::vector<uint8_t> v(securityId ? kStdInfoWithSecurityBytes : kStdInfoBytes, 0);
  StoreLe64(v.data(), info.creation);
  StoreLe64(v.data() + 8, info.modification);
  StoreLe64(v.data() + 16, info.mftChange);
  StoreLe64(v.data() + 24, info.access);
  // The directory bit belongs to the $FILE_NAME flags only, so it is masked out should the
  // caller's attributes carry it.
  StoreLe32(v.data() + kAttributesAt, attributes & ~kNtfsFileNameDirectory);
  if (securityId) StoreLe32(v.data() + kSecurityIdAt, securityId);
  int32_t index = -1;
  return NtfsFileAddResidentAttr(file, kNtfsAttrStandardInfo, {}, v, index);
}

std::vector<uint8_t> FileNameValue(const NtfsAttrTable& parent, std::u16string_view name,
                                   const NtfsFileNameInfo& info) {
  std::vector<uint8_t> v(kNtfsFileNameTextAt + 2 * name.size(), 0);
  // The record number fills the low 48 bits and the sequence the high 16: record 5 with sequence 5
  // gives 0x0005000000000005.
  StoreLe64(v.data() + kNtfsFileNameParentAt, uint64_t(parent.baseRecord.number) | uint64_t(parent.baseSequence) << 48);
  NtfsPutFileNameInfo(v, info);
  // The length field is one byte, so this relies on the kNtfsMaxNameUnits limit checked in
  // NtfsCreateFileRecord.
  v[kNtfsFileNameLengthAt] = uint8_t(name.size());
  v[kNtfsFileNameSpaceAt] = kNamespacePosix;
  for (size_t i = 0; i < name.size(); ++i) StoreLe16(v.data() + kNtfsFileNameTextAt + 2 * i, name[i]);
  return v;
}

FsStatus AddContent(NtfsAttrTable& file, bool directory) {
  if (directory) return NtfsAddEmptyIndexRoot(file);
  int32_t index = -1;
  return NtfsFileAddResidentAttr(file, kNtfsAttrData, {}, {}, index);
}

}  // namespace

uint64_t NtfsCurrentFileTime() {
  DateTimeRec now;
  // Gives 0 when the clock cannot be read, and new files then carry 0 as their default times.
  return DosGetDateTime(&now) ? DateTimeToFileTime(now) : 0;
}

FsStatus NtfsCreateFileRecord(NtfsAttrTable& parent, NtfsAttrTable& file, std::u16string_view name,
                              uint32_t attributes, const NtfsNewFileTimes& times, uint32_t securityId,
                              bool directory) {
  NtfsReader* r = parent.reader;
  if (!r || name.empty() || name.size() > kNtfsMaxNameUnits) return kFsNotMapped;
  if (!NtfsMftDataUsable(*r)) return kFsSkipped;
  std::vector<uint8_t> image(r->mftRecordSize, 0);
  int64_t n = -1;
  bool fresh = false;
  FsStatus s = ChooseRecord(*r, image, n, fresh);
  if (s != kFsOk) return s;
  if ((s = NtfsMftBitmapSetBit(*r, n, true)) != kFsOk) return s;
  uint16_t sequence = 1;
  if (!fresh && (s = ReusedSequence(*r, n, sequence)) != kFsOk) {
    // On kFsSkipped the bit stays set: the record proved to be in use, so the bitmap now agrees
    // with it and a later search passes it by. Other errors give the bit back.
    if (s != kFsSkipped) NtfsMftBitmapSetBit(*r, n, false);
    return s;
  }
  NtfsInitFileRecord(*r, image, n, sequence);
  StoreLe16(image.data() + kNtfsFileFlags, uint16_t(kNtfsRecordInUse | (directory ? kNtfsRecordDirectory : 0)));
  FsStatus init = kFsOk;
  const NtfsRecordRef ref{-1, uint32_t(n)};
  NtfsAttrTableInit(file, r, r->device, init, ReadOptions{}, false, {}, kFsOk, false, int32_t(r->mftRecordSize),
                    std::move(image), ref);
  file.visited = {ref};
  const uint32_t flags = attributes | (directory ? kNtfsFileNameDirectory : 0);
  const NtfsFileNameInfo info = TimesOf(times, flags);
  const std::vector<uint8_t> fileName = FileNameValue(parent, name, info);
  int32_t index = -1;
  s = AddStdInfo(file, info, attributes, securityId);
  if (s == kFsOk) s = NtfsFileAddResidentAttr(file, kNtfsAttrFileName, {}, fileName, index);
  if (s == kFsOk) s = AddContent(file, directory);
  // The record is on the disk before any index names it.
  if (s == kFsOk) s = NtfsFileFlush(file);
  // No index names the record yet, so clearing its bit is enough to undo the creation.
  if (s != kFsOk) {
    NtfsMftBitmapSetBit(*r, n, false);
    file = NtfsAttrTable();
    return s;
  }
  s = NtfsIndexAddName(parent, file, fileName, &info);
  // If the user accepts, the call succeeds with a record that no index names. If not, the record
  // is already on the disk and has to be freed, not just its bit cleared.
  if (s != kFsOk && !NtfsAskYes(kMsgNameNotIndexed)) {
    NtfsFreeMftRecord(*r, n);
    file = NtfsAttrTable();
    return s;
  }
  return kFsOk;
}

FsStatus NtfsCreateFile(NtfsAttrTable& parent, NtfsAttrTable& file, std::u16string_view name, uint32_t attributes,
                        const NtfsNewFileTimes& times, uint32_t securityId) {
  return NtfsCreateFileRecord(parent, file, name, attributes, times, securityId, false);
}

FsStatus NtfsCreateDirectory(NtfsAttrTable& parent, NtfsAttrTable& dir, std::u16string_view name,
                             uint32_t attributes, const NtfsNewFileTimes& times, uint32_t securityId) {
  const FsStatus s = NtfsCreateFileRecord(parent, dir, name, attributes, times, securityId, true);
  if (s != kFsOk) return s;
  // The parent goes first, then the new directory. An error here is returned with both tables left
  // filled and the new record in place.
  const FsStatus p = NtfsFileFlush(parent);
  return p != kFsOk ? p : NtfsFileFlush(dir);
}

FsStatus NtfsDeleteFile(NtfsAttrTable& file) {
  // A load that fails ends the deletion before any name, record or cluster has been touched.
  for (size_t i = 0; i < file.entries.size(); ++i) {
    if (file.entries[i].continuation || file.entries[i].state == NtfsEntryState::kRemoved) continue;
    FsStatus s = kFsOk;
    if (!NtfsAttrEnsureLoaded(file, int32_t(i), ReadOptions{}, s)) return s != kFsOk ? s : kFsNotMapped;
  }
  FsStatus s = NtfsRemoveAllNames(file);
  // Each step runs only if the one before succeeded, so a failure leaves clusters allocated
  // instead of freeing ones that a record may still claim.
  if (s == kFsOk) s = NtfsFileFreeRecords(file);
  if (s == kFsOk) s = NtfsFileFreeClusters(file);
  return s;
}

uint32_t NtfsDirSecurityId(NtfsAttrTable& dir) {
  constexpr int32_t kWanted = 56;
  uint8_t v[kWanted] = {};
  TransferCursor c{v, kWanted, ReadOptions{}, 0, TransferMode::Read};
  // The 48-byte form ends before the id and cannot fill all 56 bytes, so it gives 0, the value
  // that makes AddStdInfo write the short form again.
  if (NtfsAttrReadByName(dir, kNtfsAttrStandardInfo, {}, c, 0) != kFsOk || c.count != kWanted) return 0;
  return LoadLe32(v + kSecurityIdAt);
}

}  // namespace zova
