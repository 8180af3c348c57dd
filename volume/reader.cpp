/*
 * Translates between file offsets, blocks and device bytes, and reads file data, using the extent
 * list a derived reader supplies for its handle and the unit size and region in runSource. Offsets
 * go through the list to a unit and from there to a device byte; the reverse path starts from the
 * region. Sums and products that could overflow are formed in 128 bits and then saturated. Without
 * a list or a block size the methods answer with "none" values instead of dividing by zero.
 */
#include "volume/reader.h"

#include <algorithm>
#include <cstring>

#include "device/device.h"
#include "volume/navigator.h"

namespace zova {
namespace {

constexpr int32_t kRegionMaxRuns = INT32_MAX;

int64_t Saturate(__int128 v) {
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return int64_t(v);
}

// C++ division rounds toward zero, so -1 / 4096 would give block 0. The correction yields -1,
// which keeps a negative offset out of the file's first block.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Adds the remainder test instead of b - 1, so large values cannot overflow: 5000 / 4096 gives 1 +
// 1 = 2. Zero and negative sizes give 0.
int64_t CeilDiv(int64_t a, int64_t b) { return a <= 0 ? 0 : a / b + (a % b != 0); }

int32_t WriteEmpty(char16_t* buffer, int32_t capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

}  // namespace

FsReader::FsReader(DeviceObject* dev, FsTypeCode fsType)
    : type(fsType), device(dev), deviceSectorSize(dev ? int32_t(dev->blockSize) : 0) {
  // For a type other than kFsRaw the unit size is left alone here, and the derived reader has to
  // set it before positions can be mapped.
  runSource.device = dev;
  if (fsType == kFsRaw) runSource.unitSize = uint32_t(deviceSectorSize);
}

// Defined here because destroying plainNavigator_ needs the complete FsNavigator, which the header
// only declares.
FsReader::~FsReader() { device = nullptr; }

ByteSpan FsReader::FsReaderGetVolumeExtent(bool clamp) {
  ByteSpan extent{VolumeStartLba(), VolumeSectorCount()};
  // A region at 65536 without a size on a 1048576-byte device becomes 983040 bytes long; one that
  // starts at or past the end becomes empty.
  if (clamp && extent.size <= 0) {
    const int64_t total = device ? DevSizeBytes(*device) : 0;
    extent.size = extent.start >= total ? 0 : Saturate(__int128(total) - extent.start);
  }
  return extent;
}

BlockPosition FsReader::FsReaderPositionToBlock(int64_t position) {
  const int64_t bs = runSource.unitSize;
  if (bs == 0 || position < runSource.regionStart) return BlockPosition{-1, 0};
  const int64_t rel = Saturate(__int128(position) - runSource.regionStart);
  return BlockPosition{rel / bs, int32_t(rel % bs)};
}

int32_t FsReader::GetHandleName(FsHandle*, char16_t* buffer, int32_t capacity, bool, bool) {
  return WriteEmpty(buffer, capacity);
}

int64_t FsReader::FsReaderBlockCount(FsHandle* handle) {
  const int64_t size = GetFileSize(handle, true);
  const int64_t bs = GetBlockSize(handle);
  if (size <= 0 || bs <= 0) return 0;
  return CeilDiv(size, bs);
}

int64_t FsReader::FsReaderBlockToOffset(FsHandle* handle, int32_t remainder, int64_t block) {
  if (block == 0) return remainder;
  return Saturate(__int128(block) * GetBlockSize(handle) + remainder);
}

BlockPosition FsReader::FsReaderSplitOffset(FsHandle* handle, int64_t offset) {
  const int64_t bs = GetBlockSize(handle);
  if (bs <= 0) return BlockPosition{-1, 0};
  // Negative offsets also take this branch: -5 gives block 0 with remainder -5.
  if (offset < bs) return BlockPosition{0, int32_t(uint32_t(uint64_t(offset)))};
  return BlockPosition{offset / bs, int32_t(offset % bs)};
}

int32_t FsReader::FsReaderBytesInBlock(FsHandle* handle, int64_t block) {
  const int32_t bs = GetBlockSize(handle);
  // The INT64_MAX test keeps block + 1 from overflowing. With 4096-byte blocks and a size of 5000,
  // block 1 is the last and holds 904 bytes; other blocks, even those past the end, report the
  // full size.
  if (block != INT64_MAX && block + 1 == FsReaderBlockCount(handle)) {
    const int64_t off = FsReaderBlockToOffset(handle, 0, block);
    const int64_t size = GetFileSize(handle, true);
    if (off >= size) return 0;
    if (size - off < bs) return int32_t(size - off);
  }
  return bs;
}

int64_t FsReader::FsReaderOffsetToLba(FsHandle* handle, int64_t offset) {
  const ExtentList* map = GetExtentList(handle);
  const int64_t bs = runSource.unitSize;
  if (!map || bs == 0) return -1;
  const int64_t block = FloorDiv(offset, bs);
  ExtentRun run;
  if (ExtentListFind(*map, block, run) < 0 || run.gap > 0) return -1;
  int64_t d = run.devPos;
  // The two markers are negative as well, so they must be sorted out before a negative position is
  // taken at its magnitude.
  if (d == kRunHole || d == kRunUnallocated) return -1;
  if (d < 0) {
    if (!UsesMagnitudes()) return -1;
    d = -d;
  }
  return Saturate(__int128(RunSourceUnitPosition(runSource, d)) + runSource.regionStart + (offset - block * bs));
}

FilePlace FsReader::FsReaderBlockToLba(FsHandle* handle, int64_t position) {
  FilePlace place;
  const ExtentList* map = GetExtentList(handle);
  if (!map) return place;
  const BlockPosition at = FsReaderPositionToBlock(position);
  if (at.block < 0) return place;
  place.block = ExtentListFilePosOf(*map, at.block);
  if (place.block < 0) return place;
  place.offset = Saturate(__int128(place.block) * runSource.unitSize + at.remainder);
  return place;
}

bool FsReader::FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) {
  // Resetting first means that a failed call leaves no values of an earlier run behind.
  run = ReaderRun{};
  ExtentList* map = GetExtentList(handle);
  ExtentRun r;
  if (!map || !runSource.run || !runSource.run(map, index, r)) return false;
  const int64_t bs = runSource.unitSize;
  run.status = r.status;
  int64_t d = r.devPos;
  // INT64_MIN is excluded because it cannot be negated.
  if (d < 0 && d != kRunHole && d != kRunUnallocated && UsesMagnitudes() && d != INT64_MIN) d = -d;
  // A run without device data is folded into the gap: a gap of one 4096-byte unit before a hole of
  // one unit is reported as gap 8192, length 0.
  if (d < 0) {
    r.gap = Saturate(__int128(r.gap) + r.length);
    r.length = 0;
  } else {
    run.devPos = Saturate(__int128(RunSourceUnitPosition(runSource, d)) + runSource.regionStart);
  }
  run.gap = Saturate(__int128(r.gap) * bs);
  run.length = Saturate(__int128(r.length) * bs);
  return true;
}

FsRead FsReader::FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                                  int32_t setId) {
  ExtentList* map = GetExtentList(handle);
  if (!map) return FsRead{kFsNotMapped, 0, 0};
  TransferCursor cursor{buffer, count, flags, setId, TransferMode::Read};
  if (runSource.lenient) cursor.flags |= kTransferPastEndOk;
  // Reads normally stop at the file size: 24576 bytes asked from offset 0 of a 21384-byte file
  // become 21384. With negativeRuns set the request goes through uncut.
  if (!flags.negativeRuns && count > 0) {
    const int64_t size = GetFileSize(handle, false);
    if (offset >= size)
      cursor.count = 0;
    else if (__int128(offset) + count > size)
      cursor.count = int32_t(size - offset);
  }
  FsRead r;
  r.status = ExtentRead(runSource, map, cursor, offset);
  r.done = cursor.count;
  r.clean = cursor.clean;
  // The handle's own status replaces that of the transfer. If the transfer itself succeeded,
  // nothing tells which bytes are good, so clean drops to 0; after a failed transfer its count is
  // kept.
  if (const FsStatus s = GetHandleStatus(handle); s != kFsOk) {
    if (r.status == kFsOk) r.clean = 0;
    r.status = s;
  }
  return r;
}

FsRead FsReader::ReadBlock(FsHandle* handle, uint8_t* buffer, int64_t block, int32_t count, ReadOptions flags,
                           uint8_t, int32_t setId) {
  if (count < 0) return FsRead{kFsNotMapped, 0, 0};
  const int64_t offset = FsReaderBlockToOffset(handle, 0, block);
  FsRead r = FsReaderReadData(handle, count, offset, buffer, flags, setId);
  r.extra = 0;
  // Clears what was not served, so the caller finds no stale bytes there. This uses the count
  // before it is cut below, which keeps bytes read beyond the file size in the buffer.
  if (buffer && r.done < count) std::memset(buffer + std::max(r.done, 0), 0, size_t(count - std::max(r.done, 0)));
  if (flags.negativeRuns) {
    const int64_t size = GetFileSize(handle, false);
    if (offset >= size)
      r.done = 0;
    else if (__int128(offset) + r.done > size)
      r.done = int32_t(size - offset);
  }
  return r;
}

FsNavigator& FsReader::Navigator() {
  // Made once and then kept, so repeated calls return the same object.
  if (!plainNavigator_) plainNavigator_ = std::make_unique<FsNavigator>(*this);
  return *plainNavigator_;
}

RegionHit FsReader::RegionTable(FsHandle* handle, ExtentList* list, int64_t p, int64_t windowStart,
                                int64_t windowEnd) {
  RegionHit hit;
  const int64_t bs = runSource.unitSize;
  if (bs == 0) return hit;
  const int64_t origin = DisplayStartLba();
  const int64_t gridOrigin = RegionOrigin();
  int64_t fileBlock = 0;
  ReaderRun run;
  // Walks the runs in file order while fileBlock counts the blocks passed, gaps included. With the
  // grid at 65536 and 4096-byte units, a first run at 77824 of 8192 bytes covers grid blocks 3 and
  // 4, so p = 4 is file block 1.
  for (int32_t index = 0; index < kRegionMaxRuns && FsReaderGetRun(handle, index, run); ++index) {
    if (run.skip) continue;
    if (run.gap > 0) fileBlock = Saturate(__int128(fileBlock) + CeilDiv(run.gap, bs));
    const int64_t next = run.length == 0 ? fileBlock : Saturate(__int128(fileBlock) + CeilDiv(run.length, bs));
    int64_t start = run.devPos;
    int64_t length = run.length;
    if (__int128(start) + length > origin) {
      if (start <= origin) {
        length -= origin - start;
        start = origin;
      }
      const int64_t rel = start - origin;
      const int64_t b = rel / bs + gridOrigin;
      // A run that starts inside a grid block is lengthened back to that block's start. With rel
      // 4608 and length 4096 the length becomes 4608, which makes two blocks from block 1 on.
      if (rel % bs != 0) length = Saturate(__int128(length) + bs - rel % bs);
      const int64_t n = CeilDiv(length, bs);
      // The first matching run wins. Without a list the search can end there; with one, the walk
      // goes on to collect the remaining runs.
      if (hit.fileBlock == -1 && b <= p && p < b + n) {
        hit = RegionHit{b, b + n, p - b + fileBlock};
        if (!list) return hit;
      }
      // Overlapping runs are added whole, not cut to the window.
      if (list && b + n > windowStart && b < windowEnd) ExtentListAppend(*list, false, run.status, b, b, n);
    }
    fileBlock = next;
  }
  return hit;
}

RegionHit FsReaderReadToExtents(FsReader& reader, FsHandle* handle, ExtentList* list, int64_t p, int64_t windowStart,
                                int64_t windowEnd) {
  const RegionHit hit = reader.RegionTable(handle, list, p, windowStart, windowEnd);
  if (list) {
    const int64_t end = ExtentListEnd(*list);
    if (end < windowEnd) ExtentListAppend(*list, true, kFsOk, end, kRunUnallocated, windowEnd - end);
  }
  return hit;
}

}  // namespace zova
