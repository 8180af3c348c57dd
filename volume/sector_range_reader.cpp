/*
 * Presents a byte range of a device as one unbroken file, so a file offset becomes a device
 * position by adding the range's start. The handle carries the range, and the methods get at it
 * through AsSectorRange and give an empty or failing answer for any other handle. A range has two
 * ends: size is the exact one, while RangeBytes runs to the end of the last block. Reads are cut
 * to one of them, mapped by FsReaderOffsetToLba and passed to the device.
 */
#include "volume/sector_range_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/format.h"
#include "base/strings.h"
#include "device/device.h"
#include "device/transfer.h"

namespace zova {
namespace {

constexpr char kFileName[] = "sectors.bin";
constexpr char kRecordsText[] = "Records";
constexpr char kRecordsAt[] = " @ LBA %~I";
constexpr char kRecordsAtOffset[] = " @ LBA %~I::%l";
constexpr char kSectorsText[] = "Sectors %~I~-~%~I";
// The position suffix of "Records" needs this much room.
constexpr int32_t kSuffixRoom = 11;

// Lets the device own the reader: the slot sits in wholeDeviceReader, and a dynamic_cast to this
// type finds it again.
class WholeDeviceSlot : public DeviceAttachment {
 public:
  explicit WholeDeviceSlot(DeviceObject& device) : reader(&device) {}
  SectorRangeReader reader;
};

// The product is formed in 128 bits and capped, so a huge range cannot turn negative. A size of
// 5000 in 512-byte units has 10 blocks and gives 5120.
int64_t RangeBytes(const SectorRangeHandle& h) {
  const __int128 v = __int128(h.unit) * h.blockCount;
  return v > INT64_MAX ? INT64_MAX : int64_t(v);
}

// Units of a formatted text, the NUL kept inside capacity.
int32_t Put(char16_t* buffer, int32_t capacity, const char* format, const ArgRecord& args) {
  if (capacity <= 0) return 0;
  return FormatWide(buffer, format, args, capacity - 1);
}

bool CoversWholeDevice(const SectorRangeHandle& h, const DeviceObject* device, int32_t sectorSize) {
  return device && h.start == 0 && h.unit == sectorSize && h.size == DevSizeBytes(*device);
}

}  // namespace

// A null handle also comes out as null, so callers need a single check for both cases.
SectorRangeHandle* AsSectorRange(FsHandle* handle) { return dynamic_cast<SectorRangeHandle*>(handle); }

// The answer is in bytes, not in sectors.
int64_t SectorRangeReader::VolumeSectorCount() { return device ? DevSizeBytes(*device) : 0; }

// The first rule that fits decides: no handle gives an empty text, a stored name beats everything
// else, then comes the fixed file name when no display form is wanted, then the empty text for the
// whole device, and last a text made from the range. Returns the length without the NUL.
int32_t SectorRangeReader::GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool displayForm,
                                         bool emptyForWholeDevice) {
  const SectorRangeHandle* h = AsSectorRange(handle);
  if (!buffer || capacity <= 0) return 0;
  ArgRecord none;
  if (!h) return Put(buffer, capacity, "", none);
  if (h->name[0]) return WStrLCopy(buffer, h->name, std::min(capacity - 1, kSectorRangeNameUnits - 1));
  if (!displayForm) return Put(buffer, capacity, kFileName, none);
  if (emptyForWholeDevice && CoversWholeDevice(*h, device, deviceSectorSize)) return Put(buffer, capacity, "", none);
  // Without a known sector size, 1 keeps the divisions below from dividing by zero.
  const int64_t ss = deviceSectorSize > 0 ? deviceSectorSize : 1;
  const int64_t s = h->start / ss;
  const int64_t r = h->start % ss;
  // Sector numbers describe the range only if its blocks are sectors and it starts on a sector
  // boundary. The last number is inclusive: 100 blocks from sector 63 give 63 to 162.
  if (h->unit == deviceSectorSize && r == 0) {
    ArgRecord args;
    args.u64(uint64_t(s)).u64(uint64_t(s + h->blockCount - 1));
    return Put(buffer, capacity, kSectorsText, args);
  }
  int32_t n = Put(buffer, capacity, kRecordsText, none);
  // The position is left out whole rather than cut off. With a capacity of 15, "Records" takes 7
  // units and 7 remain, fewer than 11, so the word stands alone.
  if (capacity - 1 - n < kSuffixRoom) return n;
  ArgRecord args;
  args.u64(uint64_t(s));
  if (r != 0) args.i32(int32_t(r));
  return n + Put(buffer + n, capacity - n, r != 0 ? kRecordsAtOffset : kRecordsAt, args);
}

// The caller owns the copy. Null means a foreign handle or no memory.
FsHandle* SectorRangeReader::DuplicateHandle(FsHandle* handle) {
  const SectorRangeHandle* h = AsSectorRange(handle);
  return h ? new (std::nothrow) SectorRangeHandle(*h) : nullptr;
}

ByteSpan SectorRangeReader::GetVolumeExtentClamped(FsHandle* handle) {
  const SectorRangeHandle* h = AsSectorRange(handle);
  if (!h || type != kFsRaw) return FsReaderGetVolumeExtent(true);
  return ByteSpan{h->start, RangeBytes(*h)};
}

int64_t SectorRangeReader::GetFileSize(FsHandle* handle, bool) {
  const SectorRangeHandle* h = AsSectorRange(handle);
  return h ? h->size : 0;
}

int64_t SectorRangeReader::FsReaderBlockCount(FsHandle* handle) {
  const SectorRangeHandle* h = AsSectorRange(handle);
  return h ? h->blockCount : 0;
}

int32_t SectorRangeReader::GetBlockSize(FsHandle* handle) {
  const SectorRangeHandle* h = AsSectorRange(handle);
  return h ? h->unit : 0;
}

// Offsets behind size but inside the last block still map, which reads with negativeRuns need. The
// last test keeps the sum below from overflowing.
int64_t SectorRangeReader::FsReaderOffsetToLba(FsHandle* handle, int64_t offset) {
  const SectorRangeHandle* h = AsSectorRange(handle);
  if (!h || offset < 0 || offset >= RangeBytes(*h) || offset > INT64_MAX - h->start) return -1;
  return h->start + offset;
}

// The reverse of FsReaderOffsetToLba. A position outside the range leaves the place at its
// default.
FilePlace SectorRangeReader::FsReaderBlockToLba(FsHandle* handle, int64_t position) {
  FilePlace place;
  const SectorRangeHandle* h = AsSectorRange(handle);
  if (h && position >= h->start && position - h->start < RangeBytes(*h)) place.offset = position - h->start;
  return place;
}

// The range is contiguous, so run 0 describes all of it and a higher index ends the caller's walk.
bool SectorRangeReader::FsReaderGetRun(FsHandle* handle, int32_t index, ReaderRun& run) {
  run = ReaderRun{};
  const SectorRangeHandle* h = AsSectorRange(handle);
  if (!h || index > 0) return false;
  run.devPos = FsReaderOffsetToLba(handle, 0);
  run.length = h->size;
  run.status = kFsOk;
  return true;
}

// Cuts the request at the range's end, zeroes the buffer behind the cut, then reads the rest from
// the device.
FsRead SectorRangeReader::FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer,
                                           ReadOptions flags, int32_t setId) {
  const SectorRangeHandle* h = AsSectorRange(handle);
  if (count < 0) return FsRead{kFsNotMapped, 0, 0};
  // For a size of 5000 with 512-byte blocks, reading 6000 bytes from 0 yields 5000, or 5120 with
  // negativeRuns.
  const int64_t limit = !h ? 0 : flags.negativeRuns ? RangeBytes(*h) : h->size;
  int64_t done = count;
  if (offset >= limit)
    done = 0;
  else if (offset >= 0 && __int128(offset) + count > limit)
    done = limit - offset;
  if (buffer && done < count) std::memset(buffer + done, 0, size_t(count - done));
  if (done == 0) return FsRead{};
  // A negative offset passes the cut above unchanged and is caught here, where it has no device
  // position; the buffer is then zeroed.
  const int64_t position = FsReaderOffsetToLba(handle, offset);
  if (position < 0 || !runSource.device) {
    if (buffer) std::memset(buffer, 0, size_t(done));
    return FsRead{kFsNotMapped, int32_t(done), 0};
  }
  // Without a buffer the caller learns how much is readable, and the device is not touched.
  if (!buffer) return FsRead{kFsOk, int32_t(done), 0};
  const bool partial = flags.stopAtError || flags.stopAfterPiece;
  const DevIoFlags deviceFlags = TransferDeviceFlags(flags);
  uint32_t got = 0, clean = 0;
  const DevStatus st = DevReadWriteClean(*runSource.device, buffer, uint32_t(done), position, partial ? &got : nullptr,
                                         clean, deviceFlags, setId);
  // Only a read that may stop early reports a shorter length. Otherwise the full length stands and
  // the status tells of errors.
  if (partial) done = std::min<int64_t>(done, got);
  return FsRead{FsStatusFromIo(st, deviceFlags), int32_t(done), 0, int32_t(std::min<int64_t>(clean, done))};
}

SectorRangeReader& WholeDeviceReader(DeviceObject& device) {
  if (auto* slot = dynamic_cast<WholeDeviceSlot*>(device.wholeDeviceReader.get())) return slot->reader;
  auto slot = std::make_unique<WholeDeviceSlot>(device);
  // The reference is taken before the slot moves. It stays valid, because the move hands over the
  // pointer and leaves the object in place.
  SectorRangeReader& reader = slot->reader;
  device.wholeDeviceReader = std::move(slot);
  return reader;
}

const SectorRangeReader* FindWholeDeviceReader(const DeviceObject& device) {
  const auto* slot = dynamic_cast<const WholeDeviceSlot*>(device.wholeDeviceReader.get());
  return slot ? &slot->reader : nullptr;
}

}  // namespace zova
