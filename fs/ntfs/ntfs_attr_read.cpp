#include "fs/ntfs/ntfs_attr_read.h"

#include <algorithm>
#include <cstring>

#include "fs/ntfs/ntfs_lznt1.h"
#include "fs/ntfs/ntfs_reader.h"
#include "volume/run_source.h"

namespace zova {
namespace {

constexpr size_t kUnitSlack = 1024;  // the work buffers' room past one unit

void Zeros(TransferCursor& c, int64_t n) {
  if (c.buffer && n > 0) TransferCursorZeroSkip(c, int32_t(n));
}

// A non-resident attribute has no data past the clusters it owns: a data
// size beyond its allocated size is damage, and reads end at those.
int64_t ReadableSize(const NtfsAttrEntry& head) {
  const NtfsAttrHeaderFields& f = head.fields;
  return head.NonResident() && f.allocatedSize >= 0 && f.dataSize > f.allocatedSize ? f.allocatedSize : f.dataSize;
}

// Whether clusters first .. first + count - 1 touch runs that point past
// the volume.
bool TouchesPastVolume(const NtfsAttrEntry& head, int64_t first, int64_t count) {
  return std::any_of(head.pastVolume.begin(), head.pastVolume.end(),
                     [&](const NtfsRun& r) { return r.vcn < first + count && first < r.vcn + r.length; });
}

// The 16 clusters of one compression unit as the runs map them.
struct UnitMap {
  int64_t mapped = 0;  // clusters mapped from the unit's start
  bool startsSparse = false;
  FsStatus status = kFsOk;
};

UnitMap MapUnit(const NtfsAttrEntry& head, int64_t firstVcn) {
  UnitMap m;
  bool sparseSeen = false;
  for (int64_t vcn = firstVcn; vcn < firstVcn + kNtfsUnitClusters;) {
    NtfsVcnRun run;
    if (NtfsVcnToRun(head, vcn, run) < 0 || run.length <= 0) {
      if (vcn == firstVcn) m.status = kFsNotMapped;
      break;
    }
    if (run.status != kFsOk && m.status == kFsOk) m.status = run.status;
    const int64_t take = std::min(run.length, firstVcn + kNtfsUnitClusters - vcn);
    if (run.lcn == kNtfsLcnSparse) {
      if (vcn == firstVcn) m.startsSparse = true;
      sparseSeen = true;
    } else if (run.lcn >= 0) {
      if (sparseSeen) {
        m.status = kFsDamaged;  // a compressed unit's clusters come before its hole
        break;
      }
      m.mapped += take;
    } else {
      if (m.status == kFsOk) m.status = kFsNotMapped;
      break;
    }
    vcn += take;
  }
  return m;
}

void GrowBuffers(NtfsReader& r, size_t unitBytes) {
  if (r.packed.size() < unitBytes) r.packed.assign(unitBytes + kUnitSlack, 0);
  if (r.unpacked.size() < unitBytes) r.unpacked.assign(unitBytes + kUnitSlack, 0);
}

// One compressed unit: the bytes [pos, pos + n) of it, decompressed to dst
// (null: counted only).
FsStatus CompressedPiece(NtfsReader& r, const NtfsAttrEntry& head, const TransferCursor& c, uint8_t* dst,
                         int64_t unitStart, int64_t mapped, int64_t pos, int64_t n) {
  const int64_t unitBytes = kNtfsUnitClusters * r.clusterSize;
  if (mapped * r.clusterSize < 2) return kFsDamaged;
  GrowBuffers(r, size_t(unitBytes));
  const int64_t packedBytes = std::min(mapped * r.clusterSize, unitBytes);
  TransferCursor inner{r.packed.data(), int32_t(packedBytes),
                       c.flags.WithoutStops(), c.setId, TransferMode::Read};
  const FsStatus read = NtfsAttrReadPlain(&r, &head, inner, unitStart);
  if (read == kFsAborted) return read;
  const uint32_t offset = uint32_t(pos - unitStart);
  const int64_t chunk = Lznt1ChunkOffset(std::span<const uint8_t>(r.packed.data(), size_t(packedBytes)), offset);
  if (chunk < 0) return kFsDamaged;
  const size_t inChunk = offset % kLznt1ChunkBytes;
  std::fill_n(r.unpacked.begin(), size_t(unitBytes), uint8_t(0));
  const std::span<uint8_t> out(r.unpacked.data(), inChunk + size_t(n));
  const std::span<const uint8_t> in(r.packed.data() + chunk, size_t(packedBytes - chunk));
  const int status = NtfsLznt1Decompress(out, in);
  if (dst) std::memcpy(dst, r.unpacked.data() + inChunk, size_t(n));
  if (read != kFsOk) return read;
  return status == 0 ? kFsOk : kFsDamaged;
}

}  // namespace

FsStatus NtfsResidentRead(const NtfsAttrEntry& head, int64_t pos, int32_t count, uint8_t* dst) {
  if (!head.IsLoaded() || head.header.empty()) return kFsNotMapped;
  const std::span<const uint8_t> value = NtfsAttrValue(head.header);
  if (pos < 0 || count < 0 || size_t(pos) + size_t(count) > value.size()) return kFsNotMapped;
  if (dst && count) std::memcpy(dst, value.data() + pos, size_t(count));
  return head.status;
}

FsStatus NtfsResidentWrite(int64_t pos, NtfsAttrEntry& head, int32_t count, const uint8_t* src) {
  if (!head.IsLoaded() || head.header.empty() || !NtfsAttrValueLength(head.header)) return kFsNotMapped;
  const size_t at = NtfsAttrValueOffset(head.header);
  if (pos < 0 || count < 0 || size_t(pos) + size_t(count) > NtfsAttrValueLength(head.header)) return kFsNotMapped;
  if (count) std::memcpy(head.header.data() + at + pos, src, size_t(count));
  head.state = NtfsEntryState::kChanged;
  return kFsOk;
}

FsStatus NtfsAttrReadPlain(NtfsReader* reader, const NtfsAttrEntry* head, TransferCursor& cursor, int64_t pos) {
  if (cursor.count == 0) return kFsOk;
  if (!reader || !head || !head->NonResident()) {
    if (cursor.mode == TransferMode::Read) Zeros(cursor, cursor.count);
    cursor.count = 0;
    return kFsNotMapped;
  }
  const int64_t count = cursor.count;
  FsStatus status = ExtentRead(reader->runSource, const_cast<ExtentList*>(&head->runs), cursor, pos);
  const int64_t c = reader->clusterSize;
  if (status == kFsNotMapped && !head->pastVolume.empty() &&
      TouchesPastVolume(*head, pos / c, (pos % c + count + c - 1) / c))
    status = kFsPastRegion;
  return status;
}

FsStatus NtfsAttrReadCompressed(NtfsReader* reader, NtfsAttrEntry* head, TransferCursor& cursor, int64_t pos) {
  NtfsReader& r = *reader;
  uint8_t* const base = cursor.buffer;  // every byte not read stays zero
  int64_t n = cursor.count;
  if (base) std::memset(base, 0, size_t(n));
  const int64_t dataSize = ReadableSize(*head);
  cursor.count = 0;
  if (pos >= dataSize) return kFsOk;
  n = std::min(n, dataSize - pos);
  const int64_t initialized = std::max<int64_t>(0, head->fields.initializedSize);
  const int64_t stored = pos >= initialized ? 0 : std::min(n, initialized - pos);
  const int64_t unitBytes = kNtfsUnitClusters * r.clusterSize;
  const ReadOptions flags = cursor.flags;
  FsStatus result = kFsOk;
  int64_t done = 0, good = 0;
  bool stopped = false;
  while (done < stored) {
    const int64_t at = pos + done;
    const int64_t unitStart = at / unitBytes * unitBytes;
    const int64_t take = std::min(stored - done, unitStart + unitBytes - at);
    uint8_t* dst = base ? base + done : nullptr;
    const UnitMap map = MapUnit(*head, unitStart / r.clusterSize);
    FsStatus status = map.status;
    if (map.startsSparse || (map.mapped == 0 && status != kFsOk)) {
      // a hole, or clusters the runs do not hold: zeros
    } else if (map.mapped >= kNtfsUnitClusters) {
      TransferCursor plain{dst, int32_t(take), flags, cursor.setId, TransferMode::Read};
      status = NtfsAttrReadPlain(reader, head, plain, at);
    } else {
      const FsStatus piece = CompressedPiece(r, *head, cursor, dst, unitStart, map.mapped, at, take);
      if (status == kFsOk || piece == kFsAborted) status = piece;
    }
    if (status == kFsAborted) {
      result = status;
      stopped = true;
      break;
    }
    if (status != kFsOk && result == kFsOk) result = status;
    done += take;
    if (result == kFsOk) good = done;
    if ((flags.stopAfterPiece && done > 0) || (flags.stopAtError && result != kFsOk)) {
      stopped = true;
      break;
    }
  }
  // What follows the part read is delivered as zeros, unless the read stopped.
  const int64_t delivered = stopped ? (result == kFsAborted ? n : done) : n;
  cursor.count = int32_t(result == kFsAborted && flags.stopAtError ? good : delivered);
  cursor.clean = int32_t(std::min<int64_t>(good, cursor.count));
  if (base) cursor.buffer = base + cursor.count;
  return result;
}

FsStatus NtfsAttrRead(NtfsReader* reader, NtfsAttrEntry* head, TransferCursor& cursor, int64_t pos) {
  if (!head || !head->IsLoaded()) {
    cursor.count = 0;
    return kFsNotMapped;
  }
  cursor.mode = TransferMode::Read;
  int64_t n = cursor.count;
  if (n <= 0) {
    cursor.count = 0;
    return kFsOk;
  }
  const int64_t dataSize = ReadableSize(*head);
  if (pos < 0 || pos >= dataSize) {
    if (cursor.buffer) std::memset(cursor.buffer, 0, size_t(n));
    cursor.count = 0;
    return kFsOk;
  }
  if (pos + n > dataSize) {
    if (cursor.buffer) std::memset(cursor.buffer + (dataSize - pos), 0, size_t(pos + n - dataSize));
    n = dataSize - pos;
  }
  if (!head->NonResident()) {
    const FsStatus status = NtfsResidentRead(*head, pos, int32_t(n), cursor.buffer);
    if (cursor.buffer) cursor.buffer += n;
    cursor.count = int32_t(n);
    return status;
  }
  if (!reader) {
    cursor.count = 0;
    return kFsNotMapped;
  }
  const int64_t initialized = std::max<int64_t>(0, head->fields.initializedSize);
  const bool compressed = head->fields.flags & kNtfsAttrCompressed;
  if (pos >= initialized) {
    Zeros(cursor, n);
    cursor.count = int32_t(n);
    return kFsOk;
  }
  // The nested reads leave the buffer where they stopped; it moves on by
  // what was delivered.
  uint8_t* const base = cursor.buffer;
  const int64_t stored = std::min(n, initialized - pos);
  cursor.count = int32_t(stored);
  const FsStatus status =
      compressed ? NtfsAttrReadCompressed(reader, head, cursor, pos) : NtfsAttrReadPlain(reader, head, cursor, pos);
  const bool stop = cursor.flags.stopAtError && (status != kFsOk || cursor.count < stored);
  if (stored < n && !stop) {
    if (base) std::memset(base + stored, 0, size_t(n - stored));
    cursor.count = int32_t(n);
  }
  if (base) cursor.buffer = base + cursor.count;
  return status;
}

}  // namespace zova
