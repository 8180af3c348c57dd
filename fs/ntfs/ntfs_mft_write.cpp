/*
 * Gives out, adds and frees records of a mounted volume's MFT. A number comes either from a scan
 * of the $MFT bitmap or from growing $MFT by one record, and neither step sets that number's bit:
 * NtfsMftBitmapSetBit does that. All of it works on the reader's one cached $MFT table and on
 * mftRecordCount, which has to stay in step with the size of $DATA and the length of the bitmap.
 * Freeing goes the other way, first the record's header and then its bit.
 */
#include "fs/ntfs/ntfs_mft_write.h"

#include <algorithm>
#include <vector>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_clusters.h"
#include "fs/ntfs/ntfs_protect.h"
#include "fs/ntfs/ntfs_write_attr.h"
#include "fs/ntfs/ntfs_write_flush.h"

namespace zova {
namespace {

constexpr uint16_t kShortHeaderUsa = 42;
constexpr uint16_t kFreshUsn = 1;
constexpr uint32_t kWindowBytes = 1024;
constexpr uint32_t kHeaderBytes = 24;     // what freeing a record rewrites
constexpr int64_t kGrowthPerMille = 1000;  // the MFT grows by a thousandth of the free space
constexpr int64_t kRecordsPerUnit = 8;
constexpr int64_t kBitmapStep = 8;         // the $MFT bitmap grows in 8-byte steps
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 32;

int64_t RoundUp(int64_t v, int64_t unit) { return (v + unit - 1) / unit * unit; }
int64_t RoundDown(int64_t v, int64_t unit) { return v / unit * unit; }

// Null when $MFT has no bitmap or it cannot be loaded. The pointer leads into the table's entries,
// so it is fetched again after a resize.
NtfsAttrEntry* MftBitmap(NtfsReader& reader) {
  NtfsAttrTable* mft = reader.MftTable();
  const int32_t i = NtfsAttrFind(mft, kNtfsAttrBitmap, {});
  FsStatus s = kFsOk;
  if (i < 0 || !NtfsAttrEnsureLoaded(*mft, i, ReadOptions{}, s)) return nullptr;
  return &mft->entries[size_t(i)];
}

// The size the MFT's allocation grows to for one record more.
int64_t GrowthTarget(NtfsReader& r, const NtfsAttrEntry& data, FsStatus& status) {
  const int64_t cs = r.clusterSize, rs = r.mftRecordSize;
  int64_t longest = 0;
  const int64_t free = NtfsCountFreeClusters(r, longest);
  status = kFsOk;
  if (free * cs < rs) {
    status = kFsNoFreeSpace;
    return 0;
  }
  const int64_t alloc = data.fields.allocatedSize;
  // With 4096-byte clusters and 1024-byte records the unit is 8192. A million free clusters give a
  // growth of 1000 clusters, 4096000 bytes or 500 units; below 1000 free clusters the division
  // gives 0 and one cluster stands in, rounded up to a unit.
  const int64_t unit = std::max(kRecordsPerUnit * rs, cs);
  const int64_t growth = std::max((free / kGrowthPerMille) * cs, cs);
  int64_t target = alloc + RoundUp(growth, unit);
  // No more is asked for than the longest free run can hold. If that run is shorter than a unit
  // this rounds down to no growth at all, and the final max still asks for one record.
  if ((target - alloc) / cs > longest) target = alloc + RoundDown(longest * cs, unit);
  const int64_t zone = r.mftZone.end - r.mftZone.first;
  if (zone * cs > rs && (target - alloc + cs - 1) / cs > zone) target = alloc + zone * cs;
  return std::max(target, data.DataSize() + rs);
}

// The $MFT bitmap grown to hold a bit for every record, its new bytes zero.
FsStatus FollowWithBitmap(NtfsReader& r) {
  NtfsAttrEntry* bitmap = MftBitmap(r);
  if (!bitmap) return kFsNotMapped;
  const int64_t size = bitmap->DataSize();
  if (size * 8 >= r.mftRecordCount) return kFsOk;
  const int64_t needed = (r.mftRecordCount + 7) / 8;
  // One step is enough because the caller adds a single record. At 65 records an 8-byte bitmap
  // covers only 64, needs 9 bytes and grows to 16.
  const int64_t grown = RoundDown(size + kBitmapStep, kBitmapStep);
  if (size >= kMaxBitmapBytes || needed > grown) return kFsNotMapped;
  NtfsAttrTable& mft = *r.MftTable();
  FsStatus s = NtfsAttrSetSize(mft, *bitmap, grown);
  if (s != kFsOk) return s;
  bitmap = MftBitmap(r);
  if (!bitmap) return kFsNotMapped;
  if (!bitmap->NonResident()) return kFsOk;
  // The added part may lie on clusters with old contents, where stray one bits would mark records
  // as taken.
  const std::vector<uint8_t> zeros(size_t(grown - size), 0);
  return NtfsAttrWriteAll(mft, *bitmap, zeros, size);
}

}  // namespace

// Growth is done only on a $DATA held in one piece from VCN 0 whose allocated size matches its
// mapped clusters exactly; an end VCN of 64 with 4096-byte clusters must mean 262144. Anything
// else gives null, and the callers answer kFsSkipped.
NtfsAttrEntry* NtfsMftDataUsable(NtfsReader& reader) {
  NtfsAttrEntry* d = reader.MftDataHead();
  if (!d || !d->IsLoaded() || !d->NonResident() || d->groupCount != 1 || d->startVcn != 0 || d->status != kFsOk)
    return nullptr;
  if (!reader.mftRecordSize || d->DataSize() > d->fields.allocatedSize) return nullptr;
  if (d->fields.allocatedSize != NtfsAttrEndVcn(*d) * reader.clusterSize) return nullptr;
  return d;
}

void NtfsInitFileRecord(NtfsReader& reader, std::span<uint8_t> image, int64_t n, uint16_t sequence) {
  std::fill(image.begin(), image.end(), uint8_t(0));
  const NtfsAttrTable* mft = reader.MftTable();
  // New records copy the header layout of record 0; without a table, the long one is used.
  const bool shortHeader = mft && mft->record.size() > kNtfsUsaOffset + 1 &&
                           LoadLe16(mft->record.data() + kNtfsUsaOffset) == kShortHeaderUsa;
  const uint16_t usa = shortHeader ? kShortHeaderUsa : kNtfsLongHeaderUsa;
  const uint16_t count = uint16_t(image.size() / kNtfsStride + 1);
  // The first attribute starts on the next multiple of 8 after the update sequence array: at 42
  // with three words, (42 + 6 + 7) / 8 * 8 = 48. The flags stay zero, so the record is not yet in
  // use.
  const uint16_t first = uint16_t((usa + 2 * count + 7) / 8 * 8);
  uint8_t* r = image.data();
  StoreLe32(r, kNtfsSigFile);
  StoreLe16(r + kNtfsUsaOffset, usa);
  StoreLe16(r + kNtfsUsaCount, count);
  StoreLe16(r + kNtfsFileSequence, sequence);
  StoreLe16(r + kNtfsFileLinkCount, 1);
  StoreLe16(r + kNtfsFileFirstAttr, first);
  StoreLe32(r + kNtfsFileBytesInUse, uint32_t(first + 8));
  StoreLe32(r + kNtfsFileBytesAllocated, uint32_t(image.size()));
  // In the short header the update sequence array covers the place of this field.
  if (usa >= kNtfsLongHeaderUsa) StoreLe32(r + kNtfsFileOwnNumber, uint32_t(n));
  StoreLe16(r + usa, kFreshUsn);
  StoreLe32(r + first, kNtfsAttrEnd);
}

FsStatus NtfsFindFreeMftRecord(NtfsReader& reader, int64_t& record) {
  record = -1;
  if (!NtfsMftDataUsable(reader)) return kFsSkipped;
  NtfsAttrEntry* bitmap = MftBitmap(reader);
  if (!bitmap) return kFsSkipped;
  std::vector<uint8_t> window(kWindowBytes);
  for (int64_t pos = 0; pos * 8 < reader.mftRecordCount; pos += kWindowBytes) {
    TransferCursor c{window.data(), int32_t(window.size()), ReadOptions{}, 0, TransferMode::Read};
    // An unreadable window is passed over, so 8192 records are left out and the search goes on.
    if (NtfsAttrRead(&reader, bitmap, c, pos) != kFsOk) continue;
    if (c.count <= 0) break;
    for (int64_t byte = std::max<int64_t>(pos, kNtfsFirstFreeRecord / 8); byte < pos + c.count; ++byte) {
      const uint8_t bits = window[size_t(byte - pos)];
      if (bits == 0xFF) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int64_t n = byte * 8 + bit;
        // The bitmap can be longer than the MFT, and its spare bits stand for no record. With 100
        // records, bit 4 of byte 12 ends the search.
        if (n >= reader.mftRecordCount) return kFsNoFreeSpace;
        if (!(bits & (1u << bit))) {
          record = n;
          return kFsOk;
        }
      }
    }
  }
  return kFsNoFreeSpace;
}

FsStatus NtfsExtendMft(NtfsReader& reader, std::span<uint8_t> buffer, int64_t& record) {
  record = -1;
  NtfsAttrEntry* data = NtfsMftDataUsable(reader);
  if (!data || buffer.size() != reader.mftRecordSize) return kFsSkipped;
  NtfsAttrTable& mft = *reader.MftTable();
  const int64_t rs = reader.mftRecordSize;
  // Clusters are needed only when the allocation has no room left for one more record.
  if (data->fields.allocatedSize < data->DataSize() + rs) {
    FsStatus s = kFsOk;
    int64_t target = GrowthTarget(reader, *data, s);
    if (s != kFsOk) return s;
    if ((s = NtfsAttrGrowAllocation(mft, *data, target, kNtfsAllocWhole)) != kFsOk) return s;
    NtfsComputeMftZone(reader);
  }
  const int64_t oldSize = data->DataSize();
  // Size and count rise before the bitmap is checked, since FollowWithBitmap measures against the
  // new count; both are put back if it fails.
  data->fields.dataSize += rs;
  data->state = NtfsEntryState::kChanged;
  ++reader.mftRecordCount;
  const FsStatus followed = FollowWithBitmap(reader);
  data = reader.MftDataHead();
  if (followed != kFsOk) {
    data->fields.dataSize = oldSize;
    --reader.mftRecordCount;
    return followed;
  }
  const int64_t n = reader.mftRecordCount - 1;
  NtfsInitFileRecord(reader, buffer, n, 1);
  // The record is written before this flush of $MFT, so that a failed write does not go on to
  // store the new size here.
  FsStatus s = NtfsWriteMftRecord(reader, n, buffer);
  if (s == kFsOk) s = NtfsFileFlush(mft);
  if (s != kFsOk) return s;
  record = n;
  return kFsOk;
}

FsStatus NtfsMftBitmapSetBit(NtfsReader& reader, int64_t record, bool set) {
  NtfsAttrEntry* bitmap = reader.prepared ? MftBitmap(reader) : nullptr;
  if (!bitmap || record < 0 || record / 8 >= bitmap->DataSize()) return kFsDamaged;
  uint8_t byte = 0;
  TransferCursor in{&byte, 1, ReadOptions{}, 0, TransferMode::Read};
  if (NtfsAttrRead(&reader, bitmap, in, record / 8) != kFsOk || in.count != 1) return kFsDamaged;
  // Record 77 is bit 5 of byte 9. The byte is read first so that its seven neighbours keep their
  // values.
  const uint8_t bit = uint8_t(1u << (record % 8));
  byte = set ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
  NtfsAttrTable& mft = *reader.MftTable();
  if (NtfsAttrWriteAll(mft, *bitmap, std::span<const uint8_t>(&byte, 1), record / 8) != kFsOk) return kFsDamaged;
  // A resident bitmap lives in record 0.
  return NtfsFileFlush(mft) == kFsOk ? kFsOk : kFsDamaged;
}

FsStatus NtfsFreeMftRecord(NtfsReader& reader, int64_t record) {
  NtfsAttrTable* mft = reader.MftTable();
  if (!mft || record < kNtfsFirstUserRecord || record >= reader.mftRecordCount) return kFsNotMapped;
  const int64_t pos = record * reader.mftRecordSize;
  uint8_t header[kHeaderBytes] = {};
  TransferCursor in{header, int32_t(kHeaderBytes), ReadOptions{}, 0, TransferMode::Read};
  if (NtfsAttrReadByName(*mft, kNtfsAttrData, {}, in, pos) != kFsOk || in.count != int32_t(kHeaderBytes))
    return kFsNotMapped;
  const uint16_t sequence = LoadLe16(header + kNtfsFileSequence);
  // A new sequence number makes old references to this record stop matching.
  StoreLe16(header + kNtfsFileSequence, NtfsNextSequence(sequence));
  StoreLe16(header + kNtfsFileFlags, uint16_t(LoadLe16(header + kNtfsFileFlags) & ~kNtfsRecordInUse));
  // These 24 bytes reach neither the update sequence array nor a sector's end, so they can be
  // written without redoing the fixups. The bit is cleared last: if this write fails, the number
  // stays taken.
  const FsStatus s = NtfsFileWriteAll(*mft, kNtfsAttrData, {}, header, pos);
  return s != kFsOk ? s : NtfsMftBitmapSetBit(reader, record, false);
}

// Goes backwards through the records the table visited. A record reached by device position has no
// number to free by and stops the loop, as does a failure; those already freed stay freed.
FsStatus NtfsFileFreeRecords(NtfsAttrTable& file) {
  for (auto it = file.visited.rbegin(); it != file.visited.rend(); ++it) {
    if (it->position >= 0) return kFsNotSupported;
    const FsStatus s = NtfsFreeMftRecord(*file.reader, it->number);
    if (s != kFsOk) return s;
  }
  return kFsOk;
}

}  // namespace zova
