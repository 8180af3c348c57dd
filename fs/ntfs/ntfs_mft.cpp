/*
 * Reads and checks the records of an NTFS volume's master file table and sets up the state that
 * other reads depend on. NtfsLoadSystemRecords has to run first: it builds the table of record 0,
 * finds the $DATA runs that map the MFT, and from them the record count; until then reads by
 * number fail with kFsNotMapped. A record then comes from a cached system table, from a held block
 * of neighbours, or from the MFT itself, and in the last two cases passes through NtfsRecordCheck.
 * The rest builds the upper-case table and converts between positions, clusters and records.
 */
#include "fs/ntfs/ntfs_mft.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/codepage_case.h"
#include "base/dos_file.h"
#include "base/checked_math.h"
#include "base/endian.h"
#include "device/device.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_reader.h"
#include "partition/device_part.h"

namespace zova {
namespace {

constexpr uint16_t kMaxLinkCount = 255;
constexpr uint16_t kMaxRecordFlags = 15;
constexpr uint32_t kUpcaseUnits = 65536;
constexpr uint32_t kUpcaseBlock = 256;
constexpr uint32_t kBlockOwnMin = 8;     // entries of a block that must map to themselves or agree
constexpr uint32_t kBlockStayMin = 64;   // entries of a block that must stay inside it
constexpr int32_t kFirstExtension = 12;  // records 12 to 23 may extend $MFT's runs
constexpr int32_t kLastExtension = 23;
constexpr uint32_t kUpcaseRecord = 10;
constexpr uint8_t kDosSeekStart = 0;
// Records asked for one at a time close to the one before are read as a
// block of this size around them: a listing reads its files' records in
// about the order the MFT holds them.
constexpr int64_t kHeldRecordBytes = 64 * 1024;

// The first failure wins, so a later success or a follow-up error does not hide the original
// cause.
void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

// A header whose base reference cannot be real loses it, so that the
// record is not taken for another file's extension.
void JudgeHeader(std::span<uint8_t> r) {
  uint8_t* p = r.data();
  // A file reference is a 48-bit record number followed by a 16-bit sequence, so bytes 4 and 5 are
  // the top of the number: anything but zero there means a record number of 2^32 or more.
  const bool implausible = LoadLe16(p + kNtfsFileBaseRef + 4) != 0 ||
                           LoadLe16(p + kNtfsFileLinkCount) > kMaxLinkCount || NtfsRecordFlags(r) > kMaxRecordFlags ||
                           LoadLe32(p + kNtfsFileBytesInUse) <= 48 ||
                           LoadLe32(p + kNtfsFileBytesAllocated) < LoadLe32(p + kNtfsFileBytesInUse);
  if (implausible) StoreLe64(p + kNtfsFileBaseRef, 0);
}

bool IsSystemRecord(int64_t n, int& slot) {
  // The slot doubles as the index into systemTables. After a miss it is 3, so it may be used only
  // when the result is true.
  for (slot = 0; slot < 3; ++slot)
    if (n == kNtfsSystemRecords[slot]) return true;
  return false;
}

FsStatus ReadFromMft(NtfsReader& reader, int64_t pos, std::span<uint8_t> dst, int32_t& done, ReadOptions flags,
                     int32_t setId) {
  done = 0;
  if (reader.mftFile) {
    // The handle seeks with 32 bits. With 1024-byte records, record 4194304 would start at 4 GiB
    // and is refused.
    if (pos > UINT32_MAX || DosSeekHandle(reader.mftFile, uint32_t(pos), kDosSeekStart) < 0) return kFsNotMapped;
    uint32_t got = 0;
    if (!DosReadHandle(reader.mftFile, dst.data(), uint32_t(dst.size()), &got)) return kFsNotMapped;
    // A short read at the end of the file still returns kFsOk; callers have to compare done with
    // what they asked for.
    done = int32_t(got);
    return kFsOk;
  }
  NtfsAttrEntry* head = reader.MftDataHead();
  if (!head) return kFsNotMapped;
  TransferCursor c{dst.data(), int32_t(dst.size()), flags, setId, TransferMode::Read};
  const FsStatus s = NtfsAttrRead(&reader, head, c, pos);
  done = c.count;
  return s;
}

bool HeldRecordsCurrent(const NtfsReader& reader) {
  const NtfsHeldRecords& h = reader.heldRecords;
  if (h.count == 0) return false;
  const DeviceObject* d = reader.device;
  // The three counters were copied when the block was read, so a change in one of them makes the
  // block stale. Without a device there is nothing to compare and the block counts as current.
  return !d ||
         (h.changeSeq == d->changeSeq && h.virtualWrites == d->virtualWrites && h.directWrites == d->directWrites);
}

// The block of records around n, read quietly in one request. Only what
// the device itself holds is kept: with a change not yet confirmed, a later
// discard could change what the records read without a write.
void HoldRecordsAround(NtfsReader& reader, int64_t n, int64_t perBlock) {
  NtfsHeldRecords& h = reader.heldRecords;
  // Cleared first, so that each early return below leaves no block held.
  h.count = 0;
  const DeviceObject* d = reader.device;
  if (d && d->overlay.OverlayHasUnconfirmed()) return;
  const int64_t size = reader.mftRecordSize;
  // Blocks are aligned to multiples of perBlock. With 1024-byte records perBlock is 64, so record
  // 100 loads records 64 to 127.
  const int64_t first = n - n % perBlock;
  // A block that met an error is not read again: a failing disk is asked
  // only for the records wanted.
  if (first == h.failedFirst) return;
  // The last block is cut at the end of the MFT: with 100 records, the block from 64 holds 36.
  const int64_t count = std::min(perBlock, reader.mftRecordCount - first);
  h.bytes.resize(size_t(count * size));
  ReadOptions quiet{kIoQuiet | kIoNoRetry | kIoNoKeep};
  quiet.stopAtError = true;
  quiet.skippedOwnStatus = true;
  int32_t done = 0;
  // All or nothing: a block read only in part is dropped and remembered as failed, and its records
  // are then read one by one.
  if (ReadFromMft(reader, first * size, h.bytes, done, quiet, 0) != kFsOk || done != count * size) {
    h.failedFirst = first;
    return;
  }
  h.first = first;
  h.count = int32_t(count);
  if (d) {
    h.changeSeq = d->changeSeq;
    h.virtualWrites = d->virtualWrites;
    h.directWrites = d->directWrites;
  }
}

// Record n's raw bytes from the held block into r, holding a new block
// when n follows closely on a record read alone; false: read it alone.
bool TakeHeldRecord(NtfsReader& reader, int64_t n, std::span<uint8_t> r) {
  NtfsHeldRecords& h = reader.heldRecords;
  const int64_t size = reader.mftRecordSize;
  const int64_t perBlock = kHeldRecordBytes / size;
  // Records larger than 32 KiB leave room for just one per block, which would save no request.
  if (perBlock < 2) return false;
  const bool held = HeldRecordsCurrent(reader) && n >= h.first && n < h.first + h.count;
  if (!held) {
    // With 64 records per block, reading 100 and then 103 loads the block. Asking for the same
    // record again does not count as near, so a plain repeat still goes to the MFT.
    const bool near = h.lastAlone >= 0 && n != h.lastAlone && std::abs(n - h.lastAlone) < perBlock;
    h.lastAlone = n;
    if (!near) return false;
    HoldRecordsAround(reader, n, perBlock);
    // The load may have failed or been refused, so the range is tested again before bytes are
    // taken from it.
    if (h.count == 0 || n < h.first || n >= h.first + h.count) return false;
  }
  // The held bytes stay as read. The check can change a record's header, so it has to work on the
  // caller's copy.
  std::copy_n(h.bytes.begin() + ptrdiff_t((n - h.first) * size), size_t(size), r.begin());
  return true;
}

// The table of a system record, built from its record bytes.
std::unique_ptr<NtfsAttrTable> BuildTable(NtfsReader& reader, std::vector<uint8_t> record, uint32_t number,
                                          FsStatus baseStatus, FsStatus& status) {
  auto table = std::make_unique<NtfsAttrTable>();
  // Position -1 in the reference marks a record known by its number rather than by a place on the
  // device.
  NtfsAttrTableInit(*table, &reader, reader.device, status, ReadOptions{}, false, {}, baseStatus, true,
                    int32_t(reader.mftRecordSize), std::move(record), NtfsRecordRef{-1, number});
  return table;
}

bool MftDataComplete(NtfsReader& r) {
  NtfsAttrEntry* head = r.MftDataHead();
  if (!head || !head->NonResident() || head->groupCount != 1 || !head->IsLoaded() || head->startVcn != 0) return false;
  // The last VCN is inclusive, hence the + 1: highest VCN 63 with 4096-byte clusters covers 262144
  // bytes. The 128-bit product keeps a damaged VCN from overflowing.
  return (__int128(head->fields.highestVcn) + 1) * r.clusterSize >= head->fields.dataSize;
}

// The record an extension of $MFT's $DATA: in use, its base record 0 with a
// sequence, an unnamed non-resident $DATA not in the table yet.
bool IsMftExtension(NtfsReader& r, std::span<uint8_t> rec, uint32_t number) {
  if (!NtfsRecordIsInUse(rec)) return false;
  const uint64_t base = NtfsRecordBaseRef(rec);
  // The low 48 bits must name record 0. The sequence must not be zero, because a reference that is
  // zero throughout is what a base record has.
  if ((base & 0xFFFFFFFFFFFFull) != 0 || (base >> 48) == 0) return false;
  bool damaged = false;
  const std::span<uint8_t> data = NtfsRecordFindAttr(rec, false, damaged, false, {}, kNtfsAttrData, 0);
  if (data.empty() || !NtfsAttrIsNonResident(data)) return false;
  // Looks for this record and attribute id in the table, so that the same extension is not added
  // twice.
  return NtfsAttrFindById(*r.MftTable(), NtfsRecordRef{-1, number}, LoadLe16(data.data() + kNtfsAttrIdAt)) < 0;
}

void AddExtension(NtfsReader& r, std::span<uint8_t> rec, uint32_t number, FsStatus& status, ReadOptions flags) {
  const NtfsRecordRef ref{-1, number};
  NtfsTableAddRecords(*r.MftTable(), std::span<const NtfsRecordRef>(&ref, 1), status, flags, false, false, kFsOk, rec);
  // The added runs have no effect on reads by number until the refresh has found the $DATA entry
  // again and recounted the records.
  NtfsMftDataRefresh(r, status, flags);
}

// Marks the state word of the MFT copy in use as loaded with errors.
void MarkSourceDamaged(NtfsReader& r) {
  if (r.mftSource == kNtfsUseMftMirr)
    r.params.mirrState = kNtfsVerdictDoubtful;
  else
    r.params.mftState = kNtfsVerdictDoubtful;
}

}  // namespace

bool NtfsRecordNeverWritten(std::span<const uint8_t> record) {
  // True for an empty span as well, so NtfsRecordCheck reports an empty buffer as damaged and
  // unusable.
  return std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; });
}

bool NtfsRecordCheck(uint32_t recordSize, int64_t expected, std::span<uint8_t> buffer, FsStatus& status,
                     FsStatus readStatus) {
  // A record never written is left as it is, so that callers still see it
  // free; it holds nothing to take.
  if (NtfsRecordNeverWritten(buffer)) {
    status = kFsDamaged;
    return false;
  }
  const uint32_t problems = NtfsNormalizeRecordHeader(buffer, kNtfsSigFile, recordSize);
  if (!problems) {
    const int64_t own = NtfsRecordOwnNumber(buffer);
    // The result and the status answer different questions: true means the record can be used, the
    // status whether it is intact. A record carrying another number is therefore usable but
    // damaged. A negative number on either side skips the comparison.
    status = expected >= 0 && own >= 0 && own != expected ? kFsDamaged : kFsOk;
    return true;
  }
  status = kFsDamaged;
  if (buffer.size() < kNtfsFileHeaderBytes) return false;
  std::span<uint8_t> r = buffer.first(std::min<size_t>(buffer.size(), recordSize ? recordSize : buffer.size()));
  NtfsAttrWalk w{r};
  bool found = false;
  // One attribute found by the recovering walk is enough to make a damaged record usable.
  for (auto a = NtfsFirstAttrRecovering(w); NtfsAttrWalkGoesOn(w) && !found; a = NtfsNextAttr(w)) found = !a.empty();
  // The header loses its trust when no attribute backs it up or when the sectors were read with an
  // error.
  if (!found || readStatus == kFsIoError) JudgeHeader(r);
  return found;
}

bool NtfsRecordApplyFixups(const NtfsReader& reader, std::span<uint8_t> buffer) {
  return NtfsApplyFixups(buffer, kNtfsSigFile, reader.mftRecordSize);
}

bool NtfsReadRecordAt(int64_t expected, PartDevice& device, std::span<uint8_t> buffer, FsStatus& status,
                      ReadOptions flags, int32_t setId, int64_t position) {
  const DevStatus dev = device.ReadBytes(position, buffer.data(), uint32_t(buffer.size()),
                                       TransferDeviceFlags(flags), setId, nullptr);
  const FsStatus read = FsStatusFromIo(dev, TransferDeviceFlags(flags));
  // Only an abort ends the read here. After other errors the buffer is still checked, since part
  // of the record may be usable.
  if (read == kFsAborted) {
    status = read;
    return false;
  }
  FsStatus check = kFsOk;
  const bool usable = NtfsRecordCheck(uint32_t(buffer.size()), expected, buffer, check, read);
  // A read error outranks the result of the check, so a usable record can come back together with
  // an error status.
  status = read != kFsOk ? read : check;
  return usable;
}

bool NtfsReadMftRecord(NtfsReader& reader, int64_t n, std::span<uint8_t> buffer, FsStatus& status, ReadOptions flags,
                       int32_t setId) {
  status = kFsOk;
  if (!reader.MftTable() || buffer.size() < reader.mftRecordSize) {
    status = kFsNotMapped;
    return false;
  }
  const std::span<uint8_t> r = buffer.first(reader.mftRecordSize);
  int slot = 0;
  // While the slot is still empty, as it is during NtfsLoadSystemRecords, the request goes on to
  // the MFT itself.
  if (IsSystemRecord(n, slot) && reader.systemTables[size_t(slot)]) {
    const std::vector<uint8_t>& cached = reader.systemTables[size_t(slot)]->record;
    // Clears the buffer first, so that a cached record shorter than the buffer leaves none of the
    // caller's old bytes behind it.
    std::fill(r.begin(), r.end(), uint8_t(0));
    std::copy_n(cached.begin(), std::min(cached.size(), r.size()), r.begin());
    return true;
  }
  if (n < 0 || n >= reader.mftRecordCount) {
    status = kFsNotMapped;
    return false;
  }
  // The held block is read with flags of its own, so it may answer only plain requests; a caller
  // with special flags or a set id gets its own read.
  if (flags == ReadOptions{} && setId == 0 && TakeHeldRecord(reader, n, r)) {
    FsStatus check = kFsOk;
    const bool usable = NtfsRecordCheck(reader.mftRecordSize, n, r, check, kFsOk);
    status = check;
    return usable;
  }
  int32_t done = 0;
  FsStatus read = ReadFromMft(reader, n * reader.mftRecordSize, r, done, flags, setId);
  // A record cut off by the end of the mapped data counts as an error, but what arrived is still
  // checked below.
  if (read == kFsOk && done < int32_t(r.size())) read = kFsNotMapped;
  if (read == kFsAborted) {
    status = read;
    return false;
  }
  FsStatus check = kFsOk;
  const bool usable = NtfsRecordCheck(reader.mftRecordSize, n, r, check, read);
  status = read != kFsOk ? read : check;
  return usable;
}

int32_t NtfsReadMftRecords(NtfsReader& reader, int64_t first, int32_t count, std::span<uint8_t> buffer,
                           int64_t& buffered, FsStatus& status, ReadOptions flags, int32_t setId) {
  const int64_t size = reader.mftRecordSize;
  // Limits the count to the records that exist and to what the buffer holds; a first record past
  // the end gives 0 instead of a negative count.
  count = int32_t(std::clamp<int64_t>(std::min<int64_t>(count, reader.mftRecordCount - first), 0,
                                      int64_t(buffer.size()) / std::max<int64_t>(size, 1)));
  const int64_t want = count * size;
  FsStatus read = kFsOk;
  // The buffer may already hold the start of the range from an earlier call. With 1024-byte
  // records, count 4 and 1536 bytes buffered, only the remaining 2560 bytes are read, and buffered
  // grows by what arrives.
  if (buffered < want) {
    int32_t done = 0;
    read = ReadFromMft(reader, first * size + buffered, buffer.subspan(size_t(buffered), size_t(want - buffered)), done,
                       flags, setId);
    buffered += done;
  }
  const int32_t whole = int32_t(std::min(buffered, want) / size);
  int32_t usable = 0;
  // Stops at the first unusable record, so the result counts the usable ones at the front of the
  // buffer. With 3536 bytes buffered, just 3 whole records of 1024 bytes are looked at.
  for (; usable < whole; ++usable) {
    const int64_t n = first + usable;
    const std::span<uint8_t> r = buffer.subspan(size_t(usable * size), size_t(size));
    int slot = 0;
    if (IsSystemRecord(n, slot) && reader.systemTables[size_t(slot)]) {
      const std::vector<uint8_t>& cached = reader.systemTables[size_t(slot)]->record;
      std::copy_n(cached.begin(), std::min(cached.size(), r.size()), r.begin());
      continue;
    }
    FsStatus check = kFsOk;
    // The read's error is charged to the last whole record, the one nearest to where the data
    // stopped.
    const FsStatus recordRead = usable + 1 == whole ? read : kFsOk;
    if (!NtfsRecordCheck(uint32_t(size), n, r, check, recordRead)) break;
  }
  // Reports the read alone. A record that failed its check shows only as a count lower than asked
  // for.
  status = read;
  return usable;
}

bool NtfsReadRecordByRef(NtfsReader* reader, const NtfsRecordRef& ref, std::span<uint8_t> buffer, FsStatus& status,
                         ReadOptions flags, int32_t setId) {
  if (ref.position >= 0) {
    if (!reader || !reader->device) {
      status = kFsNotMapped;
      return false;
    }
    DeviceObjectPart part(*reader->device);
    // A record found by position has no expected number, so -1 turns the number comparison off.
    return NtfsReadRecordAt(-1, part, buffer, status, flags, setId, ref.position);
  }
  // By number, the buffer must be exactly one record long; a mismatch returns it zeroed rather
  // than with old contents.
  if (!reader || buffer.size() != reader->mftRecordSize) {
    std::fill(buffer.begin(), buffer.end(), uint8_t(0));
    status = kFsNotMapped;
    return false;
  }
  return NtfsReadMftRecord(*reader, ref.number, buffer, status, flags, setId);
}

std::span<uint8_t> NtfsRecordFindAttr(std::span<uint8_t> record, bool checkId, bool& damaged, bool tolerant,
                                      std::u16string_view name, uint32_t type, uint16_t attrId) {
  NtfsAttrWalk w{record};
  std::span<uint8_t> found;
  for (auto a = tolerant ? NtfsFirstAttrRecovering(w) : NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    // An empty step is not the end of the walk, which NtfsAttrWalkGoesOn decides.
    if (a.empty()) continue;
    if (checkId && LoadLe16(a.data() + kNtfsAttrIdAt) != attrId) continue;
    // kNtfsAttrEnd as the type accepts an attribute of any type and name, which with checkId gives
    // a search by id alone.
    if (type == kNtfsAttrEnd || (NtfsAttrType(a) == type && NtfsAttrNameIs(a, name))) {
      found = a;
      break;
    }
  }
  // Covers the walk up to where it stopped: damage behind the attribute that was found is not
  // seen. The returned span points into the record and is valid only as long as those bytes are.
  damaged = w.damaged;
  return found;
}

bool NtfsAttrTableOpen(NtfsAttrTable& table, NtfsReader& reader, const NtfsRecordRef& ref, FsStatus& status,
                       ReadOptions flags, int32_t setId) {
  int slot = 0;
  if (ref.position < 0 && IsSystemRecord(ref.number, slot)) {
    // A system record comes from its cached table or not at all; an empty slot is an error here
    // and does not lead to a read. The caller gets a copy of the table.
    if (!reader.systemTables[size_t(slot)]) {
      status = kFsNotMapped;
      return false;
    }
    table = *reader.systemTables[size_t(slot)];
    status = kFsOk;
    return true;
  }
  std::vector<uint8_t> record(reader.mftRecordSize, 0);
  FsStatus read = kFsOk;
  if (!NtfsReadRecordByRef(&reader, ref, record, read, flags, setId)) {
    status = read != kFsOk ? read : kFsNotMapped;
    return false;
  }
  // A usable record may still carry an error, which is passed on as the table's base status
  // instead of failing the open.
  status = read;
  NtfsAttrTableInit(table, &reader, reader.device, status, flags, false, {}, read, true, int32_t(reader.mftRecordSize),
                    std::move(record), ref);
  return true;
}

bool NtfsOpenSystemFile(NtfsAttrTable& table, NtfsReader& reader, uint32_t record, FsStatus& status, ReadOptions flags) {
  if (!reader.MftTable()) {
    status = kFsNotMapped;
    return false;
  }
  return NtfsAttrTableOpen(table, reader, NtfsRecordRef{-1, record}, status, flags, 0);
}

void NtfsUpdateMftRecordCount(NtfsReader& reader) {
  // The held block was read through the old mapping and cut at the old count, so it must go before
  // either changes.
  reader.heldRecords.count = 0;
  NtfsAttrEntry* head = reader.MftDataHead();
  if (!head || !reader.mftRecordSize) {
    reader.mftRecordCount = 0;
    return;
  }
  const __int128 mapped = __int128(NtfsAttrEndVcn(*head)) * reader.clusterSize;
  // A record counts only if it is both mapped and inside the data size. With 409600 bytes mapped,
  // a data size of 262144 and 1024-byte records, the count is 256. A negative size ends up as 0.
  const __int128 bytes = std::min<__int128>(mapped, head->fields.dataSize);
  reader.mftRecordCount = int64_t(std::max<__int128>(bytes, 0) / reader.mftRecordSize);
}

void NtfsMftDataRefresh(NtfsReader& reader, FsStatus& status, ReadOptions flags) {
  reader.heldRecords.count = 0;
  NtfsAttrTable* mft = reader.MftTable();
  const int32_t kept = reader.mftData;
  // mftData is an index into the entries, which may have moved when records were added. It is kept
  // only if it still points to the unnamed $DATA and not to a continuation of it; otherwise the
  // entry is searched for again.
  const bool stillThere = mft && kept >= 0 && size_t(kept) < mft->entries.size() &&
                          mft->entries[size_t(kept)].type == kNtfsAttrData && mft->entries[size_t(kept)].name.empty() &&
                          !mft->entries[size_t(kept)].continuation;
  reader.mftData = stillThere ? kept : NtfsAttrFind(mft, kNtfsAttrData, {});
  if (reader.mftData < 0) {
    reader.mftRecordCount = 0;
    return;
  }
  FsStatus s = kFsOk;
  // Without loaded runs the MFT cannot be mapped, so the index and the count are both withdrawn.
  if (!NtfsAttrEnsureLoaded(*mft, reader.mftData, flags, s)) {
    reader.mftData = -1;
    reader.mftRecordCount = 0;
    Keep(status, s);
    return;
  }
  Keep(status, s);
  NtfsUpdateMftRecordCount(reader);
}

bool NtfsMftAddExtension(NtfsReader& reader, int64_t n, std::span<uint8_t> record, ReadOptions flags, int64_t& firstVcn,
                         int64_t& endVcn) {
  if (!reader.MftTable() || n < 0 || n > UINT32_MAX || !IsMftExtension(reader, record, uint32_t(n))) return false;
  bool damaged = false;
  const std::span<uint8_t> data = NtfsRecordFindAttr(record, false, damaged, false, {}, kNtfsAttrData, 0);
  firstVcn = NtfsAttrLowestVcn(data);
  // The end is one past the inclusive highest VCN; saturating keeps the largest value from
  // wrapping to a negative one.
  endVcn = SaturatingAdd(NtfsAttrHighestVcn(data), int64_t(1));
  // A record must lie before the runs it supplies, or reading it would need those same runs. With
  // 1024-byte records and 4096-byte clusters, record 40 starts at byte 40960 and may supply VCN 11
  // onwards, but not VCN 10. Both VCNs are already set when this refuses.
  if (__int128(n) * reader.mftRecordSize >= __int128(firstVcn) * reader.clusterSize) return false;
  FsStatus status = kFsOk;
  AddExtension(reader, record, uint32_t(n), status, flags);
  return true;
}

FsStatus NtfsLoadSystemRecords(NtfsReader& reader, std::span<uint8_t> records, int32_t count, FsStatus checkStatus,
                               FsStatus readStatus) {
  NtfsReader& r = reader;
  // Tables of an earlier load go first, because reads by number would otherwise be answered from
  // them.
  for (auto& t : r.systemTables) t.reset();
  r.mftData = -1;
  r.mftRecordCount = 0;
  const size_t size = r.mftRecordSize;
  FsStatus status = kFsOk;

  // A failed check outranks a failed read, and a read failure of whatever kind is recorded as
  // kFsIoError.
  const FsStatus zeroStatus = checkStatus != kFsOk ? checkStatus : readStatus != kFsOk ? kFsIoError : kFsOk;
  r.systemTables[kNtfsTableMft] =
      BuildTable(r, std::vector<uint8_t>(records.begin(), records.begin() + ptrdiff_t(size)), 0, zeroStatus, status);
  if (zeroStatus != kFsOk) MarkSourceDamaged(r);
  FsStatus refresh = kFsOk;
  // Has to follow the table of record 0, which it searches, and come before reads by number, which
  // need the record count it sets.
  NtfsMftDataRefresh(r, refresh, ReadOptions{});
  if (refresh != kFsOk || !r.MftDataHead()) MarkSourceDamaged(r);
  Keep(status, refresh);

  // Extensions are looked for only when the runs in record 0 do not cover the whole data size and
  // the records passed in reach beyond number 12.
  if (!MftDataComplete(r) && count > kFirstExtension) {
    for (int32_t n = kFirstExtension; n <= kLastExtension && n < count; ++n) {
      std::span<uint8_t> rec = records.subspan(size_t(n) * size, size);
      if (r.MftTable() && IsMftExtension(r, rec, uint32_t(n))) AddExtension(r, rec, uint32_t(n), status, ReadOptions{});
    }
  }
  NtfsAttrEntry* head = r.MftDataHead();
  // Without a non-resident $DATA no record can be located, so the load fails and leaves the reader
  // with no tables at all.
  if (!head || !head->NonResident()) {
    for (auto& t : r.systemTables) t.reset();
    r.mftData = -1;
    r.mftRecordCount = 0;
    return head ? kFsNotMapped : status;
  }

  std::vector<uint8_t> one(size, 0);
  FsStatus s1 = kFsOk;
  bool have1 = false;
  if (count >= 2) {
    std::copy_n(records.begin() + ptrdiff_t(size), size, one.begin());
    // Uses the copy already in memory when it is intact; otherwise record 1 is read through the
    // MFT mapping built above.
    have1 = NtfsRecordCheck(uint32_t(size), 1, one, s1, kFsOk) && s1 == kFsOk;
  }
  if (!have1) have1 = NtfsReadMftRecord(r, 1, one, s1, ReadOptions{}, 0) && s1 == kFsOk;
  if (have1) {
    FsStatus built = kFsOk;
    auto t = BuildTable(r, std::move(one), 1, kFsOk, built);
    // Only a table built without errors is kept. If not, the slot stays empty and opening this
    // record later gives kFsNotMapped.
    if (built == kFsOk) r.systemTables[kNtfsTableMftMirr] = std::move(t);
  }
  std::vector<uint8_t> six(size, 0);
  FsStatus s6 = kFsOk;
  if (NtfsReadMftRecord(r, 6, six, s6, ReadOptions{}, 0) && s6 == kFsOk) {
    FsStatus built = kFsOk;
    auto t = BuildTable(r, std::move(six), 6, kFsOk, built);
    if (built == kFsOk) r.systemTables[kNtfsTableBitmap] = std::move(t);
  }
  NtfsAttrTable upcase;
  FsStatus su = kFsOk;
  const bool opened = NtfsOpenSystemFile(upcase, r, kUpcaseRecord, su, ReadOptions{}) && su == kFsOk;
  // A missing or damaged upper-case file is no failure: with null the table is built from the
  // defaults.
  NtfsBuildUpcase(r, opened ? &upcase : nullptr, ReadOptions{});
  // Only $MFT is required. Success does not mean that the other two slots are filled, and damage
  // in record 0 shows in the reader's state words, not here.
  return kFsOk;
}

void NtfsBuildUpcase(NtfsReader& reader, NtfsAttrTable* upcase, ReadOptions flags) {
  // Starts as the identity and is then upper-cased, giving defaults for the blocks the volume
  // cannot supply.
  std::vector<char16_t> table(kUpcaseUnits);
  for (uint32_t u = 0; u < kUpcaseUnits; ++u) table[u] = char16_t(u);
  WideUpcaseInPlace(table.data(), int(kUpcaseUnits));
  std::vector<uint8_t> bytes;
  FsStatus status = kFsNotMapped;
  int32_t got = 0;
  if (upcase) {
    bytes.assign(size_t(kUpcaseUnits) * 2, 0);
    TransferCursor c{bytes.data(), int32_t(bytes.size()), flags, 0, TransferMode::Read};
    status = NtfsAttrReadByName(*upcase, kNtfsAttrData, {}, c, 0);
    got = c.count;
  }
  for (uint32_t block = 0; block < kUpcaseUnits / kUpcaseBlock; ++block) {
    const uint32_t first = block * kUpcaseBlock;
    // Each block is judged alone, so a short read still supplies the blocks it covers in full: the
    // block at 768 needs (768 + 256) * 2 = 2048 bytes.
    const bool covered = upcase && status == kFsOk && int64_t(first + kUpcaseBlock) * 2 <= got;
    uint32_t ownDefault = 0, stayDefault = 0, ownVolume = 0, stayVolume = 0;
    for (uint32_t u = first; u < first + kUpcaseBlock; ++u) {
      const char16_t d = table[u];
      const char16_t v = covered ? char16_t(LoadLe16(bytes.data() + 2 * u)) : d;
      ownDefault += d == u || d == v;
      stayDefault += (d >> 8) == (u >> 8);
      // Counts entries that map to themselves or agree with the default; the next line counts
      // those whose result stays in the same block of 256. A block of zeros at 0x0100 scores 0 on
      // both, so the defaults stay.
      ownVolume += v == u || v == d;
      stayVolume += (v >> 8) == (u >> 8);
    }
    if (covered && ownVolume >= kBlockOwnMin && stayVolume >= kBlockStayMin) {
      for (uint32_t u = first; u < first + kUpcaseBlock; ++u) table[u] = char16_t(LoadLe16(bytes.data() + 2 * u));
    } else if (ownDefault < kBlockOwnMin || stayDefault < kBlockStayMin) {
      for (uint32_t u = first; u < first + kUpcaseBlock; ++u) table[u] = char16_t(u);
    }
  }
  // The table has 65536 entries whatever the volume held, so every 16-bit unit is a valid index.
  reader.upcase = std::move(table);
}

int64_t NtfsRecordAtPosition(NtfsReader& reader, int64_t& offsetInCluster, int64_t& record, int64_t position) {
  record = -1;
  const BlockPosition at = reader.FsReaderPositionToBlock(position);
  offsetInCluster = at.remainder;
  NtfsAttrEntry* head = reader.MftDataHead();
  if (at.block < 0 || !head || !reader.mftRecordSize) return -1;
  const int64_t vcn = NtfsLcnToVcn(head, at.block);
  if (vcn < 0) return -1;
  const int64_t c = reader.clusterSize, size = reader.mftRecordSize;
  // With 4096-byte records on 512-byte clusters, VCN 20 belongs to record 20 / 8 = 2. With
  // 1024-byte records on 4096-byte clusters, VCN 5 and remainder 2500 give 5 * 4 + 2 = 22.
  record = size >= c ? vcn / (size / c) : vcn * (c / size) + at.remainder / size;
  // Returns the cluster number on the volume, not the VCN. On the -1 paths the record stays -1,
  // though offsetInCluster is already set.
  return at.block;
}

int64_t NtfsLcnToOffset(const NtfsReader& reader, int64_t lcn) {
  // The upper bound applies only when the volume's size is known; a negative cluster number, such
  // as a sparse one, has no position.
  if (lcn < 0 || (reader.volumeSectors > 0 && lcn >= reader.clusterBound)) return -1;
  return reader.volumeStart + lcn * reader.clusterSize;
}

bool NtfsBitmapBit(NtfsReader& reader, NtfsAttrEntry* head, FsStatus& status, ReadOptions flags, int64_t bit) {
  uint8_t byte = 0;
  TransferCursor c{&byte, 1, flags, 0, TransferMode::Read};
  // Bit 13 is bit 5 of byte 1. The byte starts as 0, so a read that delivers nothing looks like a
  // clear bit, and callers have to look at the status to tell them apart.
  status = NtfsAttrRead(&reader, head, c, bit / 8);
  return byte & (1u << (bit % 8));
}

}  // namespace zova
