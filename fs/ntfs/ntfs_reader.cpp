/*
 * Reads one NTFS volume for the rest of the program: sizes, names, block mapping, contents and
 * limited writes for files, streams and bare records. Construction derives the geometry, sets how
 * cluster runs reach the device, opens an MFT image file when one is to be used and loads the
 * first records; the tables this leaves are what later calls map record numbers with. A handle's
 * flags choose between contents, stored bytes and the bare record. PlaceOf turns an offset into a
 * device position or a mapped attribute, and Transfer moves the bytes for the public read and
 * write calls.
 */
#include "fs/ntfs/ntfs_reader.h"

#include <algorithm>
#include <cstring>

#include "base/bits.h"
#include "base/checked_math.h"
#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/path_shorten.h"
#include "device/device.h"
#include "device/transfer.h"
#include "device/write_paths.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_efs_export.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_mft.h"

namespace zova {
namespace {

constexpr int32_t kFirstRecords = 24;  // read at start: the system records and the first extensions
constexpr uint32_t kDefaultSector = 512;
constexpr uint32_t kDefaultCluster = 4096;
constexpr uint16_t kDosReadOnly = 0;
constexpr uint16_t kDosOpenExisting = 1;
constexpr char16_t kNoBreakSpace = u'\u00A0';
// The fewest characters that must be left for the name after the kind word; with less room the
// word is dropped.
constexpr int32_t kMinRoomForKind = 5;
constexpr int32_t kMinRoomForRaw = 10;
constexpr std::u16string_view kSectorsBin = u"sectors.bin";
constexpr std::u16string_view kRawMark = u"(raw) ";
constexpr size_t kIndexUsedAt = 28;  // an INDX block's index length
constexpr size_t kIndexHeaderBytes = 24;

bool IsRecordSize(uint32_t v) { return v >= kNtfsStride && v <= kNtfsMaxRecordSize && IsPowerOfTwo(v); }

// A boot sector's cluster number, or 0 (none) when it names no byte a
// 64-bit position can reach from the volume's start.
int64_t ReachableCluster(int64_t lcn, uint32_t clusterSize, int64_t volumeStart) {
  // With 4096-byte clusters, cluster 2^51 would start at byte 2^63 and gives 0. An unknown start
  // (-1) counts as 0 here.
  int64_t offset = 0;
  if (lcn <= 0 || !CheckedMul(lcn, int64_t(clusterSize), offset) ||
      !CheckedAdd(std::max<int64_t>(volumeStart, 0), offset, offset))
    return 0;
  return lcn;
}

int32_t Append(char16_t* buffer, int32_t at, int32_t capacity, std::u16string_view text) {
  // One place stays reserved for the terminator, which the caller writes: with capacity 10 and at
  // 7, two characters are copied. A full buffer returns at unchanged.
  const int32_t n = std::min<int32_t>(int32_t(text.size()), capacity - 1 - at);
  if (n <= 0) return at;
  std::copy_n(text.begin(), n, buffer + at);
  return at + n;
}

// The record holding a stream, as a reference: the stream's, else the base's.
const NtfsRecordRef& RecordOf(NtfsFileHandle& h, NtfsAttrEntry* s) { return s ? s->record : h.table.baseRecord; }

}  // namespace

// The order matters: Geometry uses volumeStart and sets mftSource, which OpenMftFile tests;
// LoadMft needs both the run mapping and the opened file.
NtfsReader::NtfsReader(DeviceObject* dev, const NtfsParams& p) : FsReader(dev, kFsNtfs), params(p) {
  volumeStart = params.startOffset;
  Geometry();
  // Without a start every cluster would be read from the wrong place.
  SetRunMapping(volumeStart != kNtfsUnknownStart);
  OpenMftFile();
  LoadMft();
}

NtfsReader::~NtfsReader() {
  if (mftFile) DosCloseHandle(mftFile);
}

void NtfsReader::Geometry() {
  // The defaults keep the divisions below defined when the record gives no sector or cluster size.
  bytesPerSector = params.bytesPerSector ? params.bytesPerSector : kDefaultSector;
  clusterSize = params.clusterSize ? params.clusterSize : kDefaultCluster;
  mftRecordSize = params.mftRecordSize;
  indexRecordSize = params.indexRecordSize;
  clustersPerMftRecord = mftRecordSize >= clusterSize ? mftRecordSize / clusterSize : 0;
  // A record smaller than a cluster is held as the negative power of two, as a boot sector stores
  // it: 1024 bytes give -10, which is 246 as an unsigned byte.
  if (!clustersPerMftRecord && mftRecordSize) clustersPerMftRecord = uint8_t(-FloorLog2(mftRecordSize));
  clustersPerIndexRecord = indexRecordSize >= clusterSize ? indexRecordSize / clusterSize : 0;
  // Counts clusters when an index record fills at least one, else sectors: a 4096-byte record
  // gives 1 with 4096-byte clusters, but 8 with 8192-byte clusters and 512-byte sectors.
  sectorsPerIndexRecord = clustersPerIndexRecord ? clustersPerIndexRecord : indexRecordSize / bytesPerSector;
  volumeSectors = params.totalSectors;
  int64_t bytes = 0;
  // A product too large for 64 bits becomes the largest value instead of wrapping to a small or
  // negative size.
  volumeBytes = __builtin_mul_overflow(int64_t(bytesPerSector), volumeSectors, &bytes) ? INT64_MAX : bytes;
  // Whole clusters without the backup boot sector: 2049 sectors of 512 bytes in 4096-byte clusters
  // give 256. The wide product cannot overflow.
  clusterBound = volumeSectors > 0 ? int64_t(__int128(volumeSectors - 1) * bytesPerSector / clusterSize) : 0;
  const uint32_t block = device && device->blockSize ? device->blockSize : bytesPerSector;
  // A last, partly filled device block still counts as one.
  volumeBlocks = volumeBytes / block + (volumeBytes % block ? 1 : 0);
  mftLcn = ReachableCluster(params.mftCluster, clusterSize, volumeStart);
  mftMirrLcn = ReachableCluster(params.mftMirrCluster, clusterSize, volumeStart);
  mftSource = params.mftSource;
  deviceSectorSize = int32_t(bytesPerSector);
  runSource.regionStart = volumeStart;
  const __int128 region = __int128(clusterSize) * clusterBound;
  // The region ends at the last whole cluster, and never past the volume's byte size when that is
  // known.
  runSource.regionSize = int64_t(volumeBytes > 0 ? std::min<__int128>(region, volumeBytes) : region);
  runSource.unitSize = clusterSize;
  runSource.writeAllowed = true;
}

void NtfsReader::SetRunMapping(bool enabled) {
  // Records held from an earlier mapping may come from other places on the device, so they are
  // dropped before it changes.
  heldRecords.count = 0;
  runSource.device = enabled ? device : nullptr;
  if (enabled)
    RunSourceUseExtentLists(runSource);
  else
    RunSourceSetDefaults(runSource);
}

void NtfsReader::OpenMftFile() {
  if (mftSource != kNtfsUseNeither || !params.mftFileName[0]) return;
  // One unit longer than the stored field, so a path that fills the field still ends in a
  // terminator.
  char16_t path[kNtfsMftFileNameUnits + 1] = {};
  std::copy_n(params.mftFileName, kNtfsMftFileNameUnits, path);
  // A failed open leaves mftFile at 0, which LoadMft takes as an MFT it cannot read.
  const int handle = DosOpenExWide(path, kDosReadOnly, kDosOpenExisting, 0);
  if (handle > 0) mftFile = uint16_t(handle);
}

// Starts the load again with the geometry and the source already set; params are not evaluated a
// second time.
void NtfsReader::ReloadMft() {
  prepared = false;
  mftZone = NtfsClusterRange();
  LoadMft();
}

void NtfsReader::LoadMft() {
  heldRecords.count = 0;
  const bool fromFile = mftSource == kNtfsUseNeither;
  // Checked before the record size is used as a buffer size and a divisor; a size that is no power
  // of two ends the load here.
  if ((fromFile && !mftFile) || !IsRecordSize(mftRecordSize) || !IsPowerOfTwo(clusterSize)) {
    params.mftState = kNtfsVerdictInvalid;
    return;
  }
  std::vector<uint8_t> first(size_t(kFirstRecords) * mftRecordSize, 0);
  FsStatus read = kFsOk;
  int64_t got = 0;
  if (fromFile) {
    uint32_t n = 0;
    // On failure the file is given up for good, and the zero handle keeps the size query further
    // down from using it.
    if (DosSeekHandle(mftFile, 0, 0) < 0 || !DosReadHandle(mftFile, first.data(), uint32_t(first.size()), &n)) {
      DosCloseHandle(mftFile);
      mftFile = 0;
    }
    got = n;
  } else {
    const int64_t lcn = mftSource == kNtfsUseMftMirr ? mftMirrLcn : mftLcn;
    // The count goes in as the bytes wanted and is read back as the bytes moved, so a short read
    // still yields its leading records.
    TransferCursor c{first.data(), int32_t(first.size()), kTransferStopAtError, 0, TransferMode::Read};
    // The cluster is 0 when the boot sector's value was missing or out of reach; nothing is read
    // then.
    read = lcn > 0 ? ExtentReadRun(runSource, c, lcn * clusterSize) : kFsNotMapped;
    got = c.count;
  }
  // Whole records only: 10,000 bytes of 1024-byte records count as 9.
  const int32_t records = int32_t(got / mftRecordSize);
  FsStatus check = kFsOk;
  const bool usable =
      records > 0 && NtfsRecordCheck(mftRecordSize, 0, std::span<uint8_t>(first).first(mftRecordSize), check, read);
  if (usable) NtfsLoadSystemRecords(*this, first, records, check, read);
  // The steps from here on are for an MFT image file; a load from the volume leaves the verdicts
  // in params alone at this point.
  if (!fromFile) return;
  mftRecordCount = mftFile ? DosFileSizeHandle(mftFile) / mftRecordSize : 0;
  // When loading the system records left no $MFT table, one is built from the image's first record
  // alone.
  if (!MftTable() && records > 0) {
    FsStatus s = kFsOk;
    auto table = std::make_unique<NtfsAttrTable>();
    NtfsAttrTableInit(*table, this, device, s, ReadOptions{}, false, {}, kFsNotMapped, false, int32_t(mftRecordSize),
                      std::vector<uint8_t>(first.begin(), first.begin() + mftRecordSize), NtfsRecordRef{-1, 0});
    systemTables[kNtfsTableMft] = std::move(table);
  }
  params.mftState = records == 0 ? kNtfsVerdictInvalid : check != kFsOk ? kNtfsVerdictDoubtful : kNtfsVerdictQuick;
  params.mirrState = kNtfsVerdictNone;
  // Makes MftDataHead return null. The image's records do not lie where the volume's MFT runs
  // point, so PlaceOf must not map their numbers to the device.
  mftData = -1;
}

// mftData is an index and is checked against the table on each call. The pointer returned leads
// into the table's entries, so it must not be kept while they change.
NtfsAttrEntry* NtfsReader::MftDataHead() {
  NtfsAttrTable* t = MftTable();
  if (!t || mftData < 0 || size_t(mftData) >= t->entries.size()) return nullptr;
  return &t->entries[size_t(mftData)];
}

NtfsTableVolume NtfsReader::TableVolume(const NtfsAttrTable* table) const {
  return NtfsTableVolume{clusterSize, mftRecordSize, table && table == systemTables[kNtfsTableMft].get()};
}

// A raw volume gets the sector size and no NTFS handle; other references get a fresh handle, for
// which FreeHandle is the matching delete.
void NtfsFileRefInit(FileRef& ref, DeviceObject* device, NtfsReader* reader, bool rawVolume) {
  if (rawVolume) {
    FileRefInitSectors(ref, device, reader, reader ? int32_t(reader->bytesPerSector) : 0);
    return;
  }
  FileRefInitSectors(ref, device, reader, 0);
  ref.handle = new NtfsFileHandle();
}

void NtfsReader::FreeHandle(FsHandle* handle) { delete handle; }

uint8_t NtfsReader::HandleTypeFlags(FsHandle* handle) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  return h && !h->encrypted && !h->rawRecord;
}

// Builds the name from left to right: kind word, raw mark, opening quote, shortened path, closing
// quote. The result is the length without the terminator; a null handle or an unusable buffer
// gives 0.
int32_t NtfsReader::GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool displayForm, bool plain) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h) return 0;
  NtfsAttrEntry* s = h->Stream();
  const bool directory = s && s->type == kNtfsAttrIndexRoot && s->name == kNtfsNameI30;
  const bool file = !s || (!h->rawRecord && s->type == kNtfsAttrData);
  bool display = displayForm;
  bool kindWritten = false;
  int32_t at = 0;
  auto kind = [&](uint32_t id) {
    char16_t text[64] = {};
    TextCopyWide(text, id, 63);
    const std::u16string_view word(text);
    // With capacity 10 and a word of 4 letters, 4 characters would remain, fewer than the 5
    // needed. A single no-break space is written instead, and clearing display also suppresses the
    // quotes.
    if (capacity - 1 - int32_t(word.size()) - 1 < kMinRoomForKind) {
      at = Append(buffer, at, capacity, std::u16string_view(&kNoBreakSpace, 1));
      display = false;
      return;
    }
    at = Append(buffer, at, capacity, word);
    at = Append(buffer, at, capacity, std::u16string_view(&kNoBreakSpace, 1));
    kindWritten = true;
  };
  if (directory) {
    if (display) kind(kMsgDirectory);
  } else if (file) {
    if (display && !plain) kind(kMsgFile);
  } else if (!display) {
    at = Append(buffer, at, capacity, kSectorsBin);
    buffer[at] = 0;
    return at;
  }
  if (h->encrypted && !plain && capacity - 1 - at >= kMinRoomForRaw) {
    if (!display) {
      // Written from position 0: without the display form the fixed file name replaces the
      // stream's own.
      at = Append(buffer, 0, capacity, kSectorsBin);
      buffer[at] = 0;
      return at;
    }
    at = Append(buffer, at, capacity, kRawMark);
  }
  const bool quote = kindWritten && display && !h->displayName.empty() && capacity - 1 - at >= 3;
  if (quote) at = Append(buffer, at, capacity, u"\"");
  // Keeps a place for the closing quote, so a long path is shortened and never pushes it out.
  const int32_t room = capacity - 1 - at - (quote ? 1 : 0);
  if (room > 0 && !h->displayName.empty())
    at += ShortenPathText(h->displayName.c_str(), int(h->displayName.size()), buffer + at, !h->rawRecord, room);
  if (quote) at = Append(buffer, at, capacity, u"\"");
  buffer[at] = 0;
  return at;
}

FsHandle* NtfsReader::DuplicateHandle(FsHandle* handle) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  return h ? new NtfsFileHandle(*h) : nullptr;
}

int64_t NtfsReader::GetFileSize(FsHandle* handle, bool allocated) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h) return 0;
  // These views, and a request for the allocated size, use the size kept in the handle; otherwise
  // the stream's data size counts.
  if (h->encrypted || h->rawRecord || h->efsExport || allocated) return h->size;
  NtfsAttrEntry* s = h->Stream();
  return s ? s->DataSize() : 0;
}

int64_t NtfsReader::FsReaderBlockCount(FsHandle* handle) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  return h ? h->blockCount : 0;
}

// Answers true when in doubt: no handle, no bitmap or a failed bitmap read must not make a block
// look free.
bool NtfsReader::IsBlockInUse(FsHandle* handle, ReadOptions flags, int64_t block, int32_t) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h || h->encrypted) return true;
  NtfsAttrEntry* s = h->Stream();
  if (h->rawRecord) {
    // Block 0 of a raw record is the record itself and later blocks belong to the second stream,
    // so block n is looked up there as n - 1.
    if (block == 0) return true;
    s = h->At(h->secondStream);
    --block;
  }
  if (!s || !s->NonResident()) return block == 0;
  NtfsAttrEntry* bitmap = h->At(h->bitmapStream);
  if (!bitmap) return true;
  FsStatus status = kFsOk;
  const bool bit = NtfsBitmapBit(*this, bitmap, status, flags, block);
  return bit || status != kFsOk;
}

bool NtfsReader::HasPlainBlocks(FsHandle* handle) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  return !h || !h->rawRecord;
}

int32_t NtfsReader::GetBlockSize(FsHandle* handle) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  return h ? int32_t(h->blockSize) : 0;
}

int64_t NtfsReader::FsReaderBlockToOffset(FsHandle* handle, int32_t remainder, int64_t block) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h) return remainder;
  // The record comes first in its own size, then full blocks: with 1024-byte records and 4096-byte
  // blocks, block 2 with remainder 5 is 1024 + 4096 + 5 = 5125. FsReaderSplitOffset reverses this.
  if (h->rawRecord && block > 0) return mftRecordSize + (block - 1) * h->blockSize + remainder;
  return block * h->blockSize + remainder;
}

BlockPosition NtfsReader::FsReaderSplitOffset(FsHandle* handle, int64_t offset) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h || !h->blockSize) return BlockPosition{-1, 0};
  const int64_t bs = h->blockSize;
  // Rounds down for negative offsets too, so the remainder stays in range: -1 with 4096-byte
  // blocks is block -1, remainder 4095.
  auto floorSplit = [&](int64_t o, int64_t first) {
    int64_t q = o / bs, r = o % bs;
    if (r < 0) {
      --q;
      r += bs;
    }
    return BlockPosition{q + first, int32_t(r)};
  };
  if (h->rawRecord) {
    if (offset >= 0 && offset < mftRecordSize) return BlockPosition{0, int32_t(offset)};
    if (offset >= mftRecordSize) return floorSplit(offset - mftRecordSize, 1);
  }
  return floorSplit(offset, 0);
}

int32_t NtfsReader::FsReaderBytesInBlock(FsHandle* handle, int64_t block) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h) return 0;
  NtfsAttrEntry* s = h->Stream();
  const bool residentBlock = (h->rawRecord && block == 0) || (!h->rawRecord && s && !s->NonResident());
  if (!residentBlock) return int32_t(h->blockSize);
  if (h->encrypted || h->rawRecord) return int32_t(mftRecordSize);
  // A resident value in the plain view forms one block of exactly its data size, with the result
  // held to 32 bits.
  return int32_t(std::min<int64_t>(s->DataSize(), INT32_MAX));
}

// Changes offset to count from the part returned, so the two must be used together. Null stands
// for the record itself, or for a handle without a stream.
NtfsAttrEntry* NtfsReader::Split(NtfsFileHandle& h, int64_t& offset) {
  if (h.rawRecord && offset >= mftRecordSize) {
    offset -= mftRecordSize;
    return h.At(h.secondStream);
  }
  return h.rawRecord ? nullptr : h.Stream();
}

// Where a stream's offset lies: a device position, or an attribute whose
// runs map it (with the offset in that attribute).
struct NtfsPlace {
  int64_t devPos = -1;
  NtfsAttrEntry* attr = nullptr;
  int64_t offset = 0;
};

static NtfsPlace PlaceOf(NtfsReader& r, NtfsFileHandle& h, NtfsAttrEntry* s, bool byPosition, int64_t offset) {
  NtfsPlace p;
  if (s && s->NonResident()) {
    p.attr = s;
    p.offset = offset;
    return p;
  }
  // Turns an offset in a resident value into one in the record: an attribute at 256 with its value
  // at 24 puts byte 10 at 290. With byPosition the offset already counts from the record's start.
  if (s && !byPosition) offset += s->offsetInRecord + s->fields.valueOffset;
  if (offset < 0 || offset >= r.mftRecordSize) return p;
  const NtfsRecordRef& ref = RecordOf(h, s);
  if (ref.position >= 0) {
    p.devPos = ref.position + offset;
  } else if (ref.number != kNtfsNoRecord && r.MftDataHead() && r.MftDataHead()->NonResident()) {
    // The record has no known position, so it is found through the MFT's own runs: record 5 of
    // 1024 bytes begins at byte 5120 of the MFT data.
    p.attr = r.MftDataHead();
    p.offset = int64_t(ref.number) * r.mftRecordSize + offset;
  }
  return p;
}

int64_t NtfsReader::DevicePos(NtfsFileHandle& h, NtfsAttrEntry* s, bool byPosition, int64_t offset) {
  // Past offset 0 the contents of a compressed stream do not lie at matching places on the disk,
  // so no position is given unless stored bytes are meant.
  if (s && s->NonResident() && (s->fields.flags & kNtfsAttrCompressed) && !byPosition && offset > 0) return -1;
  const NtfsPlace p = PlaceOf(*this, h, s, byPosition, offset);
  if (p.devPos >= 0) return p.devPos;
  if (!p.attr) return -1;
  const int64_t lcn = NtfsVcnToLcn(*p.attr, p.offset / clusterSize);
  if (lcn < 0) return -1;
  // On a volume starting at 1,048,576, offset 4100 is byte 4 of the second 4096-byte cluster; if
  // that is cluster 10, the result is 1,048,576 + 40,960 + 4 = 1,089,540.
  return volumeStart + lcn * clusterSize + p.offset % clusterSize;
}

int64_t NtfsReader::FsReaderOffsetToLba(FsHandle* handle, int64_t offset) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h) return -1;
  NtfsAttrEntry* s = Split(*h, offset);
  return DevicePos(*h, s, h->encrypted, offset);
}

// The reverse mapping, tried in order: the record's own bytes, the runs of the first place, then
// the second stream of a raw record. The offset stays negative when none of them holds the
// position.
FilePlace NtfsReader::FsReaderBlockToLba(FsHandle* handle, int64_t position) {
  FilePlace place;
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h) return place;
  NtfsAttrEntry* first = h->rawRecord ? nullptr : h->Stream();
  const NtfsPlace p = PlaceOf(*this, *h, first, h->encrypted, 0);
  if (p.devPos >= 0 && position >= p.devPos && position < p.devPos + mftRecordSize) {
    place.offset = position - p.devPos;
  } else {
    const BlockPosition at = FsReaderPositionToBlock(position);
    if (at.block < 0) return place;
    if (p.attr) {
      const int64_t vcn = NtfsLcnToVcn(p.attr, at.block);
      // When the runs are the MFT's, the record's start is subtracted so that the offset counts
      // from the record and not from the MFT.
      if (vcn >= 0) place.offset = vcn * clusterSize + at.remainder - (p.attr == first ? 0 : p.offset);
    }
    NtfsAttrEntry* second = h->At(h->secondStream);
    if (place.offset < 0 && h->rawRecord && second && second->NonResident()) {
      const int64_t vcn = NtfsLcnToVcn(second, at.block);
      if (vcn >= 0) place.offset = mftRecordSize + vcn * clusterSize + at.remainder;
    }
  }
  if (place.offset >= 0) place.block = FsReaderSplitOffset(handle, place.offset).block;
  return place;
}

RunValidity NtfsReader::RunInfo(FsHandle* handle, int32_t length, bool, bool) {
  RunValidity v{0, length, 0};
  auto* h = static_cast<NtfsFileHandle*>(handle);
  NtfsAttrEntry* s = h ? h->Stream() : nullptr;
  // Non-resident data and handles without a stream count as valid over the whole length; the
  // trimming below is for resident values.
  if (!s || s->NonResident()) return v;
  if (h->rawRecord) {
    v.flag = 1;
    if (h->encrypted) {
      v.validStart = std::min(s->offsetInRecord, length);
      v.validEnd = std::min(s->offsetInRecord + s->recordLength, length);
    }
    return v;
  }
  v.validEnd = int32_t(std::min<int64_t>(length, s->DataSize()));
  return v;
}

bool NtfsReader::FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) {
  run = ReaderRun{};
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h || index < 0) return false;
  NtfsAttrEntry* s = h->Stream();
  if (h->rawRecord) {
    // Run 0 of a raw record is the record, so the second stream's runs are numbered one higher
    // than in its own list.
    if (index > 0) {
      s = h->At(h->secondStream);
      --index;
    } else {
      s = nullptr;
    }
  }
  if (s && s->NonResident()) {
    NtfsVcnRun r;
    if (!NtfsRunByIndex(*s, index, r)) return false;
    run.status = r.status;
    run.gap = r.gap * clusterSize;
    if (r.lcn >= 0) {
      run.devPos = volumeStart + r.lcn * clusterSize;
      run.length = r.length * clusterSize;
    } else {
      // A run without clusters has no bytes on the device, so its length is added to the gap
      // instead.
      run.gap += r.length * clusterSize;
    }
    return true;
  }
  // A resident stream or a bare record: the runs that hold the record.
  run.skip = true;
  run.inlineData = true;
  run.status = kFsOk;
  const NtfsRecordRef& ref = RecordOf(*h, s);
  if (ref.position >= 0) {
    if (index > 0) return false;
    run.devPos = ref.position;
    run.length = mftRecordSize;
    return true;
  }
  NtfsAttrEntry* mft = MftDataHead();
  if (ref.number == kNtfsNoRecord || !mft || !mft->NonResident()) return false;
  // A record larger than a cluster can be split over several MFT runs, so index counts the pieces
  // from the one holding its first byte.
  const int64_t start = int64_t(ref.number) * mftRecordSize;
  const int64_t end = start + mftRecordSize;
  NtfsVcnRun r;
  const int32_t first = NtfsVcnToRun(*mft, start / clusterSize, r);
  if (first < 0) return false;
  // The first piece begins inside a cluster when records are smaller: record 5 of 1024 bytes
  // starts at 5120, which is 1024 bytes into a 4096-byte cluster, and those bytes are taken off
  // the run's length.
  int64_t runStart = start, runBytes = r.length * clusterSize - start % clusterSize;
  if (index > 0) {
    runStart = start - start % clusterSize + r.length * clusterSize;
    for (int32_t d = 1; d <= index; ++d) {
      // False once the pieces before have covered the record, which ends the caller's walk over
      // the runs.
      if (runStart >= end || !NtfsRunByIndex(*mft, first + d, r)) return false;
      if (d < index) runStart += r.length * clusterSize;
    }
    runBytes = r.length * clusterSize;
  }
  run.length = std::min(runBytes, end - runStart);
  run.devPos = r.lcn >= 0
                   ? volumeStart + (NtfsVcnToLcn(*mft, runStart / clusterSize)) * clusterSize + runStart % clusterSize
                   : -1;
  if (run.devPos < 0) {
    run.gap = run.length;
    run.length = 0;
  }
  return true;
}

// The common path of reads and writes. byPosition moves bytes as stored, from the record or the
// stream's clusters; otherwise NtfsAttrRead delivers contents. A bad status kept from loading the
// table or the attribute outranks the result, though bytes may have been moved.
FsStatus NtfsReader::Transfer(NtfsFileHandle& h, NtfsAttrEntry* s, uint8_t* buffer, int32_t& done, ReadOptions flags,
                              int32_t setId, bool directWrite, bool byPosition, int32_t count, int64_t offset,
                              int32_t* clean) {
  done = 0;
  int32_t cleanBytes = 0;
  FsStatus kept = h.table.baseStatus;
  if (s) {
    if (!s->IsLoaded()) return kFsNotMapped;
    kept = s->status;
  }
  // A null buffer asks for the kept status alone, without touching the device.
  if (!buffer) return kept;
  FsStatus result = kFsOk;
  if (byPosition) {
    if (!s || !s->NonResident()) {
      if (offset < 0 || offset >= mftRecordSize) return kept;
      // Record bytes end at the record's size, so the count is cut: offset 1000 in a 1024-byte
      // record leaves 24.
      count = int32_t(std::min<int64_t>(count, mftRecordSize - offset));
    }
    const NtfsPlace p = PlaceOf(*this, h, s, true, offset);
    if (p.devPos >= 0) {
      uint32_t moved = 0, good = 0;
      const DevIoFlags deviceFlags = TransferDeviceFlags(flags);
      const DevStatus st =
          directWrite ? DevWriteDirect(*device, buffer, uint32_t(count), deviceFlags, p.devPos)
                      : DevReadWriteClean(*device, buffer, uint32_t(count), p.devPos, &moved, good, deviceFlags, setId);
      result = FsStatusFromIo(st, deviceFlags);
      // A direct write reports all or nothing, while a read reports the bytes that arrived even
      // when it failed.
      done = directWrite ? (st == kDevOk ? count : 0) : int32_t(moved);
      cleanBytes = int32_t(good);
    } else if (p.attr) {
      TransferCursor c{buffer, count, flags, setId, directWrite ? TransferMode::DirectWrite : TransferMode::Read};
      result = NtfsAttrReadPlain(this, p.attr, c, p.offset);
      done = c.count;
      cleanBytes = c.clean;
    } else {
      return kept;
    }
  } else {
    if (!s) return kFsNotMapped;
    // Contents may be resident or compressed, so direct writes are accepted by position alone.
    if (directWrite) return kFsNotSupported;
    TransferCursor c{buffer, count, flags, setId, TransferMode::Read};
    result = NtfsAttrRead(this, s, c, offset);
    done = c.count;
    cleanBytes = c.clean;
  }
  // No byte counts as clean when the attribute itself was loaded with an error, and never more
  // than were moved.
  if (clean) *clean = kept != kFsOk ? 0 : std::clamp(cleanBytes, 0, done);
  return kept != kFsOk ? kept : result;
}

FsRead NtfsReader::FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                                    int32_t setId) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h) return FsRead{kFsNotMapped, 0, 0};
  FsRead r;
  NtfsAttrEntry* second = h->At(h->secondStream);
  if (h->rawRecord) {
    // The record, then the second stream when there is one.
    if (offset < mftRecordSize) {
      // With 1024-byte records, 100 bytes at offset 1000 become 24 from the record and 76 from the
      // start of the second stream.
      const int32_t first = int32_t(std::min<int64_t>(count, mftRecordSize - offset));
      r.status = Transfer(*h, nullptr, buffer, r.done, flags, setId, false, true, first, offset);
      if (!second || r.done < first || count == first || (flags.stopAtError && r.status != kFsOk))
        return r;
      int32_t more = 0;
      const FsStatus s =
          Transfer(*h, second, buffer ? buffer + first : nullptr, more, flags, setId, false, false, count - first, 0);
      // The first error is the one reported, while the byte counts of both parts are added.
      if (r.status == kFsOk) r.status = s;
      r.done += more;
      return r;
    }
    if (second)
      r.status = Transfer(*h, second, buffer, r.done, flags, setId, false, false, count, offset - mftRecordSize);
    return r;
  }
  if (h->efsExport && h->Stream()) return NtfsEfsExportRead(*this, *h, count, buffer, flags, setId, offset);
  // In the stored-bytes view, and when the caller asks through negativeRuns, the stream is read by
  // position.
  const bool byPosition = h->encrypted || flags.negativeRuns;
  r.status = Transfer(*h, h->Stream(), buffer, r.done, flags, setId, false, byPosition, count, offset, &r.clean);
  return r;
}

FsRead NtfsReader::ReadBlock(FsHandle* handle, uint8_t* buffer, int64_t block, int32_t count, ReadOptions flags, uint8_t,
                             int32_t setId) {
  FsRead r{kFsOk, count, 0};
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h || !buffer) return FsRead{kFsNotMapped, 0, 0};
  NtfsAttrEntry* s = h->Stream();
  // Past the record of a raw-record handle lies its second stream.
  const bool second = h->rawRecord && block != 0;
  if (!s && !second) {
    if (!h->encrypted) {
      // Copied from the table's record in memory and not read again; the rest of the buffer is
      // zeroed first so no old bytes remain.
      const int32_t n = int32_t(std::min<size_t>({size_t(count), h->table.record.size(), mftRecordSize}));
      std::memset(buffer, 0, size_t(count));
      std::memcpy(buffer, h->table.record.data(), size_t(n));
      return FsRead{h->table.baseStatus, n, 0};
    }
    const int64_t offset = FsReaderBlockToOffset(handle, 0, block);
    r.status = Transfer(*h, nullptr, buffer, r.done, flags, setId, false, true, count, offset);
    return r;
  }
  if (h->encrypted || second || s->NonResident()) {
    int64_t offset = FsReaderBlockToOffset(handle, 0, block);
    if (offset < 0) {
      std::memset(buffer, 0, size_t(count));
      return FsRead{kFsOk, 0, 0};
    }
    NtfsAttrEntry* part = Split(*h, offset);
    int32_t moved = 0;
    r.status = Transfer(*h, part, buffer, moved, flags, setId, false, h->encrypted, count, offset);
    r.done = moved;
    if (part && !part->NonResident() && offset < mftRecordSize) {
      // extra is where the value begins in the buffer and done where it ends: an attribute at 256
      // with its value at 24 and 100 data bytes gives 280 and 380 for a read from the record's
      // start.
      r.extra = std::max<int32_t>(0, int32_t(part->offsetInRecord + part->fields.valueOffset - offset));
      r.done = int32_t(std::min<int64_t>(count, r.extra + part->DataSize()));
    }
    if (!h->encrypted && part) {
      const bool mftRecords = part->type == kNtfsAttrData && part->name.empty() &&
                              (h->table.baseRecord.number == 0 || h->table.baseRecord.number == 1);
      // Blocks of records 0 and 1 are MFT records and INDX blocks carry a length too, so done
      // shrinks to the bytes in use. The fields are trusted only when the read reached them. An
      // index length of 4000 counts from byte 24 and gives 4024, at most what was read.
      if (mftRecords && moved >= int32_t(kNtfsFileBytesInUse + 4))
        r.done = int32_t(std::min<uint32_t>(h->blockSize, LoadLe32(buffer + kNtfsFileBytesInUse)));
      else if (part->type == kNtfsAttrIndexAllocation && moved >= int32_t(kIndexUsedAt + 4))
        r.done = int32_t(std::min<int64_t>(moved, int64_t(LoadLe32(buffer + kIndexUsedAt)) + kIndexHeaderBytes));
    }
    return r;
  }
  r.status = Transfer(*h, s, buffer, r.done, flags, setId, false, h->encrypted, count, 0);
  return r;
}

FsRead NtfsReader::WriteData(FsHandle* handle, int32_t count, int64_t offset, const uint8_t* buffer, ReadOptions flags,
                             int32_t setId) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  // Writing is limited to the stored-bytes view of a stream, where an offset names the same bytes
  // on the disk that a read showed.
  if (!h || !h->encrypted || h->rawRecord) return FsRead{kFsNotSupported, 0, 0};
  FsRead r;
  r.status = Transfer(*h, h->Stream(), const_cast<uint8_t*>(buffer), r.done, flags, setId, true, true, count, offset);
  return r;
}

bool NtfsReader::AltViewState(FsHandle* handle) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  return h && h->encrypted;
}

bool NtfsReader::ToggleAltView(FsHandle* handle) {
  auto* h = static_cast<NtfsFileHandle*>(handle);
  if (!h) return false;
  // Changes what the handle's later calls mean: sizes, positions and reads follow the stored bytes
  // while the flag is set, and WriteData needs it.
  h->encrypted = !h->encrypted;
  return h->encrypted;
}

}  // namespace zova
