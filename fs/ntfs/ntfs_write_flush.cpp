/*
 * Rebuilds the MFT records of a changed file from its attribute table and writes them through
 * $MFT's $DATA. NtfsFileFlush checks the whole table first, then hands each record with pending
 * entries to FlushRecord, where BuildRecord lays out a new image, NtfsWriteMftRecord stores it and
 * CommitPlaces brings the table in line. The steps share the entries' state, offsetInRecord and
 * recordLength, which must describe the image being replaced. Clusters let go are freed last, once
 * the records are written.
 */
#include "fs/ntfs/ntfs_write_flush.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_clusters.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_protect.h"
#include "fs/ntfs/ntfs_reader.h"
#include "fs/ntfs/ntfs_write_attr.h"

namespace zova {
namespace {

// The 4-byte end marker and the 4 zero bytes kept behind it; both count as bytes in use.
constexpr uint32_t kEndMarkerBytes = 8;

bool Pending(const NtfsAttrEntry& e) {
  return e.state == NtfsEntryState::kChanged || e.state == NtfsEntryState::kRemoved;
}

bool InRecord(const NtfsAttrEntry& e, uint32_t record) {
  return e.record.position < 0 && e.record.number == record;
}

// A loaded entry counts by its header, which may have grown or shrunk since the record was read;
// one not loaded still has its length on the disk.
int64_t EntryBytes(const NtfsAttrEntry& e) {
  if (e.state == NtfsEntryState::kRemoved) return 0;
  if (e.IsLoaded() && !e.header.empty()) return NtfsAttrLength(e.header);
  return e.recordLength;
}

uint16_t FirstAttrOffset(const NtfsAttrTable& file) {
  return file.record.size() > kNtfsFileFirstAttr + 1 ? LoadLe16(file.record.data() + kNtfsFileFirstAttr) : 0;
}

// A changed non-resident head carries its sizes in its header.
void SyncSizes(NtfsAttrEntry& e) {
  if (!e.NonResident() || e.continuation || e.header.size() < kNtfsNonResidentHeaderBytes) return;
  StoreLe64(e.header.data() + kNtfsAttrAllocatedSizeAt, uint64_t(e.fields.allocatedSize));
  StoreLe64(e.header.data() + kNtfsAttrDataSizeAt, uint64_t(e.fields.dataSize));
  StoreLe64(e.header.data() + kNtfsAttrInitializedSizeAt, uint64_t(e.fields.initializedSize));
}

// Where an attribute lands in its rebuilt record.
struct Placed {
  size_t entry = 0;
  int32_t offset = -1;
  int32_t length = 0;
};

// The attributes of record n in their order on the disk, new ones before
// the first attribute of a higher type; false when the ones on the disk do
// not tile the record from its first attribute to its end marker.
bool RecordOrder(const NtfsAttrTable& file, uint32_t n, std::span<const uint8_t> image, std::vector<size_t>& order) {
  std::vector<size_t> onDisk, fresh;
  for (size_t i = 0; i < file.entries.size(); ++i) {
    const NtfsAttrEntry& e = file.entries[i];
    if (!InRecord(e, n)) continue;
    // A removed entry still belongs here, since its bytes lie in the old image and the tiling
    // check below has to count them; one that never reached the disk goes to neither list.
    if (e.offsetInRecord >= 0 && e.recordLength > 0)
      onDisk.push_back(i);
    else if (e.state == NtfsEntryState::kChanged)
      fresh.push_back(i);
  }
  std::sort(onDisk.begin(), onDisk.end(),
            [&](size_t a, size_t b) { return file.entries[a].offsetInRecord < file.entries[b].offsetInRecord; });
  // With the first attribute at 56 and lengths 96 and 104, the second must start at 152 and the
  // end marker lie at 256; a gap or overlap means the table does not describe this image.
  size_t at = LoadLe16(image.data() + kNtfsFileFirstAttr);
  for (size_t i : onDisk) {
    if (size_t(file.entries[i].offsetInRecord) != at) return false;
    at += size_t(file.entries[i].recordLength);
  }
  if (at + 4 > image.size() || LoadLe32(image.data() + at) != kNtfsAttrEnd) return false;
  order.clear();
  // The comparison below is strict, so a new attribute lands behind those of its own type: a new
  // 0x30 among 0x10, 0x30 and 0x80 goes just before 0x80.
  size_t next = 0;
  for (size_t i : onDisk) {
    while (next < fresh.size() && file.entries[fresh[next]].type < file.entries[i].type) order.push_back(fresh[next++]);
    order.push_back(i);
  }
  order.insert(order.end(), fresh.begin() + ptrdiff_t(next), fresh.end());
  return true;
}

// Record n rebuilt from the table into out.
FsStatus BuildRecord(NtfsAttrTable& file, uint32_t n, std::span<const uint8_t> image, std::vector<uint8_t>& out,
                     std::vector<Placed>& placed) {
  std::vector<size_t> order;
  // Has to come first: it also proves that the header length read next lies inside the image.
  if (!RecordOrder(file, n, image, order)) return kFsNotMapped;
  const size_t first = LoadLe16(image.data() + kNtfsFileFirstAttr);
  // Zeroed so that no bytes of old attributes stay behind the new end marker.
  out.assign(image.size(), 0);
  std::copy_n(image.begin(), first, out.begin());
  size_t at = first;
  placed.clear();
  for (size_t i : order) {
    NtfsAttrEntry& e = file.entries[i];
    if (e.state == NtfsEntryState::kRemoved) {
      placed.push_back({i, -1, 0});
      continue;
    }
    std::span<const uint8_t> bytes;
    if (e.state == NtfsEntryState::kChanged) {
      SyncSizes(e);
      bytes = std::span<const uint8_t>(e.header).first(NtfsAttrLength(e.header));
    } else {
      bytes = image.subspan(size_t(e.offsetInRecord), size_t(e.recordLength));
    }
    if (at + bytes.size() + kEndMarkerBytes > out.size()) return kFsNotMapped;
    std::copy(bytes.begin(), bytes.end(), out.begin() + ptrdiff_t(at));
    placed.push_back({i, int32_t(at), int32_t(bytes.size())});
    at += bytes.size();
  }
  StoreLe32(out.data() + at, kNtfsAttrEnd);
  StoreLe32(out.data() + kNtfsFileBytesInUse, uint32_t(at + kEndMarkerBytes));
  return kFsOk;
}

// Called only after a successful write, as the offsets would otherwise describe an image that was
// never stored. A removed entry keeps its state, but offset -1 keeps it out of later layouts.
void CommitPlaces(NtfsAttrTable& file, const std::vector<Placed>& placed) {
  for (const Placed& p : placed) {
    NtfsAttrEntry& e = file.entries[p.entry];
    e.offsetInRecord = p.offset;
    e.recordLength = p.length;
    if (e.state == NtfsEntryState::kChanged) e.state = NtfsEntryState::kLoaded;
  }
}

bool HoldsPending(const NtfsAttrTable& file, uint32_t n) {
  return std::any_of(file.entries.begin(), file.entries.end(),
                     [&](const NtfsAttrEntry& e) { return InRecord(e, n) && Pending(e); });
}

FsStatus FlushRecord(NtfsAttrTable& file, uint32_t n) {
  NtfsReader& reader = *file.reader;
  const bool base = n == file.baseRecord.number;
  std::vector<uint8_t> scratch;
  if (!base) {
    scratch.assign(reader.mftRecordSize, 0);
    FsStatus read = kFsOk;
    if (!NtfsReadMftRecord(reader, n, scratch, read, ReadOptions{}, 0) || read != kFsOk) return read != kFsOk ? read : kFsNotMapped;
  }
  std::span<uint8_t> image = base ? std::span<uint8_t>(file.record) : std::span<uint8_t>(scratch);
  std::vector<uint8_t> out;
  std::vector<Placed> placed;
  FsStatus s = BuildRecord(file, n, image, out, placed);
  if (s != kFsOk) return s;
  // The new bytes go into the existing buffer because NtfsWriteMftRecord accepts a system record
  // only from there; the saved copy restores it when the write fails, so image and table offsets
  // still agree.
  const std::vector<uint8_t> before(image.begin(), image.end());
  std::copy(out.begin(), out.end(), image.begin());
  if ((s = NtfsWriteMftRecord(reader, n, image)) != kFsOk) {
    std::copy(before.begin(), before.end(), image.begin());
    return s;
  }
  CommitPlaces(file, placed);
  return kFsOk;
}

// The clusters the file's attributes let go, now that no record names them.
FsStatus FreeLetGo(NtfsAttrTable& file) {
  std::vector<NtfsClusterRange> ranges;
  ranges.swap(file.freeAfterFlush);
  for (const NtfsClusterRange& r : ranges) {
    const FsStatus s = NtfsFreeClusters(*file.reader, r.end - r.first, r.first);
    if (s != kFsOk) return s;
  }
  return kFsOk;
}

// The slot serves as index into kNtfsSystemRecords and reader.systemTables alike, so both must
// keep the same order.
int SystemSlot(int64_t n) {
  for (int slot = 0; slot < 3; ++slot)
    if (n == kNtfsSystemRecords[slot]) return slot;
  return -1;
}

// The record's copy in $MFTMirr, which holds the first records.
FsStatus NtfsUpdateMftMirror(NtfsReader& reader, int64_t n, std::span<uint8_t> protectedImage) {
  NtfsAttrTable* mirror = reader.systemTables[kNtfsTableMftMirr].get();
  if (!mirror) return kFsNotMapped;
  const int32_t data = NtfsAttrFind(mirror, kNtfsAttrData, {});
  if (data < 0) return kFsNotMapped;
  const int64_t pos = n * reader.mftRecordSize;
  // Records behind the mirror's end need no copy: with 1024-byte records and 4096 bytes of data,
  // record 3 ends at 4096 and is copied, record 4 is not.
  if (pos + int64_t(protectedImage.size()) > mirror->entries[size_t(data)].DataSize()) return kFsOk;
  return NtfsFileWriteAll(*mirror, kNtfsAttrData, {}, protectedImage, pos);
}

}  // namespace

int64_t NtfsRecordUsedSize(const NtfsAttrTable& file, uint32_t record) {
  int64_t used = FirstAttrOffset(file) + kEndMarkerBytes;
  for (const NtfsAttrEntry& e : file.entries)
    if (InRecord(e, record)) used += EntryBytes(e);
  return used;
}

int64_t NtfsFileMaxRecordSize(const NtfsAttrTable& file) {
  int64_t most = 0;
  for (const NtfsRecordRef& ref : file.visited)
    if (ref.position < 0) most = std::max(most, NtfsRecordUsedSize(file, ref.number));
  return most;
}

FsStatus NtfsFileFlush(NtfsAttrTable& file) {
  if (!file.reader || file.recordSize != int32_t(file.reader->mftRecordSize)) return kFsNotMapped;
  bool pending = false;
  for (const NtfsAttrEntry& e : file.entries) {
    if (!Pending(e)) continue;
    pending = true;
    // Caught here, before the first record is written, because BuildRecord needs the header bytes
    // of each changed entry.
    if (e.state == NtfsEntryState::kChanged && (e.header.empty() || (e.NonResident() && e.loadedSegments < 1)))
      return kFsNotMapped;
  }
  if (!pending) return FreeLetGo(file);
  if (NtfsFileMaxRecordSize(file) > file.recordSize) return kFsNotSupported;
  for (const NtfsRecordRef& ref : file.visited) {
    if (ref.position >= 0) return kFsNotSupported;
    if (!HoldsPending(file, ref.number)) continue;
    const FsStatus s = FlushRecord(file, ref.number);
    // Records written before a failure stay written, and the clusters are then not freed, since a
    // record may still name them.
    if (s != kFsOk) return s;
  }
  return FreeLetGo(file);
}

FsStatus NtfsWriteMftRecord(NtfsReader& reader, int64_t n, std::span<uint8_t> image) {
  const int slot = SystemSlot(n);
  if (slot >= 0) {
    const NtfsAttrTable* own = reader.systemTables[size_t(slot)].get();
    // Writing from another copy would leave the reader's own image of a system record out of date.
    if (!own || own->record.data() != image.data()) return kFsNotMapped;
  } else if (n < 0 || n >= reader.mftRecordCount) {
    return kFsNotMapped;
  }
  NtfsAttrTable* mft = reader.MftTable();
  if (!mft || image.size() != reader.mftRecordSize || !NtfsProtectRecord(image)) return kFsNotMapped;
  FsStatus s = NtfsFileWriteAll(*mft, kNtfsAttrData, {}, image, n * reader.mftRecordSize);
  if (s == kFsOk) s = NtfsUpdateMftMirror(reader, n, image);
  // Undone after a failed write too, so the caller gets a usable image back; the mirror needs the
  // protected form and so comes before.
  NtfsRecordApplyFixups(reader, image);
  return s;
}

}  // namespace zova
