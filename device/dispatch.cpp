#include "device/dispatch.h"

#include <algorithm>
#include <cstring>

#include "device/ata_backend.h"
#include "device/bios_backend.h"
#include "device/device_settings.h"
#include "device/error_policy.h"
#include "device/image_backend.h"
#include "device/service_backends.h"
#include "host/block_move.h"

namespace zova {
namespace {

constexpr uint32_t kMaxReadAheadBytes = 33554432;
constexpr uint32_t kMinReadAheadBytes = 4096;
constexpr DevStatus kBiosNotReadyStatus = 170;

bool GoodStatus(DevStatus s) {
  return s != kDevErrSkipped && s != kDevErrSkipUnmapped && s != kDevErrNoData && s != kDevErrInternal;
}

uint8_t* SectorAt(ReadAheadBuffer& ra, uint32_t index, uint32_t bs) { return ra.buffer.data() + size_t(index) * bs; }

bool HeldEndsInError(const ReadAheadBuffer& ra, DevIoFlags flags) {
  return ra.heldStatus != kDevOk && !(flags & kIoFast);
}

struct Fetched {
  uint32_t done = 0;
  uint32_t good = 0;
  DevStatus status = kDevOk;
  bool aborted = false;
};

// Reads from first into the buffer from its start; the held run is what
// came back good.
Fetched Refill(DeviceObject& device, int64_t first, uint32_t count) {
  ReadAheadBuffer& ra = device.readAhead;
  Fetched f;
  bool stop = false;
  const DevStatus result = DevMemberIo(kDevOpRead, device, count, first, ra.buffer.data(), f.done, f.good, f.status,
                                       stop);
  if (result != kDevErrAborted) f.done = std::max<uint32_t>(f.done, 1);
  f.good = std::min(f.good, f.done);
  f.aborted = result == kDevErrAborted;
  ra.stop = f.aborted || (f.status != kDevOk && stop);
  ra.start = first;
  ra.held = f.good;
  ra.heldStatus = f.good < f.done && !GoodStatus(f.status) ? kDevOk : f.status;
  return f;
}

// A request just before the held run reads only the gap and keeps the held
// sectors behind it.
bool ReadGapKeepingHeld(DeviceObject& device, int64_t first, uint32_t gap, DevIoFlags flags, Fetched& f) {
  ReadAheadBuffer& ra = device.readAhead;
  const uint32_t bs = device.blockSize;
  const bool errorEnd = HeldEndsInError(ra, flags);
  if ((errorEnd && ra.held <= 1) || gap >= ra.capacity) return false;
  const uint32_t keep = std::min(ra.held - (errorEnd ? 1 : 0), ra.capacity - gap);
  const DevStatus keptStatus = keep == ra.held ? ra.heldStatus : kDevOk;
  std::memmove(SectorAt(ra, gap, bs), SectorAt(ra, 0, bs), size_t(keep) * bs);
  f = Refill(device, first, gap);
  if (f.good == gap && f.done == gap && f.status == kDevOk) {
    ra.held = gap + keep;
    ra.heldStatus = keptStatus;
    f = {ra.held, ra.held, keptStatus};
  }
  return true;
}

// Only good sectors go into the cache: a filler must never come back later
// as data.
bool StoreServed(DeviceObject& device, int64_t first, uint32_t count, uint32_t index, int32_t setId) {
  if (count == 0) return true;
  return device.overlay.OverlayStoreRead(uint64_t(first), count, setId, 0, kDevOk, 0,
                                         SectorAt(device.readAhead, index, device.blockSize));
}

// The sectors the retry engine gave up on already carry their filler, so a
// caller without the good-bytes output gets everything that was handed back;
// one with it gets the good bytes only.
void DeliverBytes(DeviceObject& device, DevRequestRecord& record, uint32_t index, uint32_t served,
                  uint32_t goodSectors, uint32_t offset, DevIoFlags flags) {
  const uint32_t bs = device.blockSize;
  const int64_t servedBytes = int64_t(served) * bs - offset;
  const uint32_t bytes = uint32_t(std::clamp<int64_t>(servedBytes, 0, record.bytes));
  const uint32_t good = uint32_t(std::clamp<int64_t>(int64_t(goodSectors) * bs - offset, 0, bytes));
  record.bytes = bytes;
  record.good = good;
  if (!record.data) return;
  const uint8_t* from = SectorAt(device.readAhead, index, bs) + offset;
  BlockMove(record.data, from, (flags & kIoGoodOnly) ? good : bytes);
}

}  // namespace

void DevReadAheadInit(DeviceObject& device) {
  const uint32_t b = std::clamp(DevSettings().readAheadBytes, kMinReadAheadBytes, kMaxReadAheadBytes);
  const uint32_t m = (b + device.blockSize - 1) / device.blockSize;
  ReadAheadBuffer& ra = device.readAhead;
  ra.capacity = m + 1;
  ra.buffer.assign(size_t(ra.capacity) * device.blockSize, 0);
  ra.start = -1;
  ra.held = 0;
  ra.heldStatus = kDevOk;
  ra.stop = 0;
}

void DevReadCached(DeviceObject& device, uint32_t count, int32_t setId, DevRequestRecord& record, DevIoFlags flags,
                   uint32_t offset, int64_t first) {
  ReadAheadBuffer& ra = device.readAhead;
  ++device.physicalReads;
  if (flags & kIoRefresh) {
    ra.start = -1;
    ra.held = 0;
  }
  Fetched f;
  bool fetched = false;
  if (ra.held > 0 && ra.start >= 0) {
    const int64_t heldEnd = ra.start + ra.held;
    if (first < ra.start && ra.start - first <= int64_t(count)) {
      fetched = ReadGapKeepingHeld(device, first, uint32_t(ra.start - first), flags, f);
    } else if (first >= ra.start && first < heldEnd &&
               !(HeldEndsInError(ra, flags) && first == heldEnd - 1)) {
      const bool cut = HeldEndsInError(ra, flags);
      const uint32_t held = cut ? ra.held - 1 : ra.held;
      f = {held, held, cut ? kDevOk : ra.heldStatus};
      fetched = true;
    }
  }
  if (!fetched) f = Refill(device, first, uint32_t(std::min<int64_t>(ra.capacity, device.geometry.totalSectors - first)));

  const uint32_t skip = uint32_t(first - ra.start);
  uint32_t done = f.done > skip ? f.done - skip : 0;
  uint32_t good = f.good > skip ? f.good - skip : 0;
  DevStatus status = f.status;
  DevStatus result = status;
  if (good >= count) {
    done = good = count;
    result = kDevOk;
  } else if (done < count) {
    result = status != kDevOk ? status : kDevErrPartial;
  } else {
    done = count;
  }
  // The user's abort ends the whole transfer, not just this piece.
  if (f.aborted) result = kDevErrAborted;
  if (!(flags & kIoNoKeep) || (flags & kIoRefresh)) {
    if (!StoreServed(device, first, good, skip, setId) && (flags & kIoReportOverlayFull) && setId != 0 &&
        status == kDevOk)
      status = result = kDevErrOverlayFull;
  }
  DeliverBytes(device, record, skip, done, good, offset, flags);
  record.status = status == kDevErrNoData ? kDevOk : status;
  record.result = result == kDevErrNoData ? kDevOk : result;
}

DevStatus DevMemberIo(uint8_t kind, DeviceObject& device, uint32_t count, int64_t first, uint8_t* buffer,
                      uint32_t& done, uint32_t& good, DevStatus& status, bool& stop) {
  const DevIoFlags flags = device.request.flags;
  const uint32_t bs = device.blockSize;
  const int64_t total = device.geometry.totalSectors;
  done = good = 0;
  status = kDevOk;
  stop = false;
  if (DevPendingAbort(kind, device, count, buffer, done, status)) return kDevErrAborted;
  while (done < count) {
    const int64_t at = first + done;
    uint8_t* to = buffer + size_t(done) * bs;
    if (at < 0 || at >= total) {
      if (done > 0 && (flags & kIoStopAtFirstError)) return kDevErrPartial;
      const uint32_t outside = at < 0 ? uint32_t(std::min<int64_t>(count - done, -at)) : count - done;
      if (kind == kDevOpRead) std::memset(to, 0, size_t(outside) * bs);
      DevSetLastError(&device.descriptor, kDevErrInvalidSector);
      status = kDevErrSkipped;
      done += outside;
      return kDevErrPartial;
    }
    const uint32_t run = uint32_t(std::min<int64_t>(count - done, total - at));
    uint32_t n = 0;
    DevStatus st = kDevOk;
    bool runStop = false, attempted = false;
    uint8_t decision = 0;
    const DevStatus r = DevRequestSingle(kind, device, 0, device.descriptor, at, run, to, flags & kIoNoRetry,
                                         done > 0 && (flags & kIoDefer), n, st, runStop, attempted, decision);
    if (n == 0 && done > 0 && runStop && (flags & kIoDefer)) return kDevErrPartial;
    if (r != kDevErrAborted) n = std::max<uint32_t>(n, 1);
    status = st;
    if (st == kDevErrNoData && !(flags & kIoStopAtFirstError)) {
      if (kind == kDevOpRead) std::memset(to, 0, size_t(n) * bs);
      done += n;
      good += n;
      status = kDevOk;
      continue;
    }
    // The sector a stopped run failed on holds a filler, not data.
    if (GoodStatus(st)) good += runStop && st != kDevOk ? n - 1 : n;
    done += n;
    if ((flags & kIoSkipRestOfPiece) && st != kDevOk && GoodStatus(st) && done < count) {
      if (kind == kDevOpRead) DevFillSkipPattern(device, buffer + size_t(done) * bs, size_t(count - done) * bs);
      done = count;
    }
    if (runStop) {
      stop = true;
      return r;
    }
  }
  if (status == kDevOk && (flags & kIoStopAtFirstError) && done < count) return kDevErrPartial;
  return status;
}

DevStatus DevRequest(DevRequestBlock& block, uint32_t tryNumber, uint32_t count, int64_t first, uint8_t* buffer,
                     uint32_t& sectors, DevErrorClass& errorClass, bool& attempted) {
  errorClass = DevErrorClass::IoError;
  attempted = false;
  sectors = 0;
  const DeviceDescriptor& d = *block.descriptor;
  const uint32_t bps = d.geometry.bytesPerSector;
  uint32_t bytes = count * bps;
  if (d.geometry.lastSectorBytes != 0 && first + count == d.geometry.totalSectors) {
    bytes -= bps - d.geometry.lastSectorBytes;
    if (buffer && block.kind == kDevOpRead) std::memset(buffer + bytes, 0, bps - d.geometry.lastSectorBytes);
  }
  if (!buffer) {
    attempted = true;
    return kDevOk;
  }
  if (block.kind == kDevOpWrite && (DevSettings().readOnly || !(d.options & kDevOptionWriteAllowed))) {
    block.noQuestions = 1;
    errorClass = DevErrorClass::NotReady;
    return kDevErrReadOnly;
  }
  const DevStatus status = DevBackendIo(block.kind, d, tryNumber, first, count, bytes, buffer, errorClass);
  attempted = true;
  sectors = count;
  if (block.device && status != kDevErrNoData && status != kDevErrSkipUnmapped && status != kDevErrInternal)
    DevErrorZoneUpdate(*block.device, block, tryNumber, status, count, first);
  return status;
}

DevStatus DevBackendIo(uint8_t kind, const DeviceDescriptor& d, uint32_t tryNumber, int64_t first, uint32_t count,
                       uint32_t byteCount, uint8_t* buffer, DevErrorClass& errorClass) {
  DevStatus status = kDevErrInternal;
  switch (d.accessMethod) {
    case DevAccessMethod::AtaDirect:
    case DevAccessMethod::AtapiDirect:
      status = DevAtaIo(kind, d, tryNumber, first, count, byteCount, buffer);
      break;
    case DevAccessMethod::DosAbsolute:
    case DevAccessMethod::DosFat32:
    case DevAccessMethod::Aspi:
    case DevAccessMethod::Mscdex:
      return DevServiceIo(kind, d, first, count, buffer);
    case DevAccessMethod::BiosChs:
      status = count > UINT16_MAX ? kDevErrInternal : BiosRwChs(kind, d, uint16_t(count), buffer, first);
      break;
    case DevAccessMethod::BiosExtended:
      status = count > UINT16_MAX ? kDevErrInternal
                                  : BiosRwExt(kind, d.backendUnit, uint16_t(count), byteCount, buffer, first);
      break;
    case DevAccessMethod::ImageFile:
      return DevImageIo(kind, d, first, byteCount, buffer);
    default:
      return kDevErrInternal;
  }
  if (status == kBiosNotReadyStatus || (kind == kDevOpWrite && status == kBiosWriteProtect))
    errorClass = DevErrorClass::NotReady;
  return status;
}

DevStatus DevReadMemberSectors(DeviceDescriptor& d, uint32_t count, uint8_t* buffer, int64_t first) {
  DevRequestBlock block;
  block.kind = kDevOpRead;
  block.descriptor = &d;
  block.bytesPerSector = d.geometry.bytesPerSector;
  uint32_t sectors = 0;
  DevErrorClass errorClass = DevErrorClass::IoError;
  bool attempted = false;
  return DevRequest(block, 0, count, first, buffer, sectors, errorClass, attempted);
}

}  // namespace zova
