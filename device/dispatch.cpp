#include "device/dispatch.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "device/ata_backend.h"
#include "device/bios_backend.h"
#include "device/composite_hooks.h"
#include "device/device_settings.h"
#include "device/error_policy.h"
#include "device/error_questions.h"
#include "device/image_backend.h"
#include "device/io_log.h"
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

// What a request is served from: the sectors from `start` on, at `data`.
struct Fetched {
  int64_t start = -1;
  uint8_t* data = nullptr;
  uint32_t done = 0;
  uint32_t good = 0;
  DevStatus status = kDevOk;
  bool aborted = false;
  bool stop = false;
  bool held = false;  // served from the held run, not read for this request
};

// Reads up to count sectors from first into `into`: at least one sector
// counts as done unless the user aborted, and the good ones come first.
Fetched ReadWindow(DeviceObject& device, int64_t first, uint32_t count, uint8_t* into) {
  Fetched f;
  f.start = first;
  f.data = into;
  const DevStatus result = DevMemberIo(kDevOpRead, device, count, first, into, f.done, f.good, f.status, f.stop);
  f.aborted = result == kDevErrAborted;
  if (!f.aborted) f.done = std::max<uint32_t>(f.done, 1);
  f.good = std::min(f.good, f.done);
  return f;
}

// The window becomes the held run: its good sectors, and the error met right
// after them.
void Hold(ReadAheadBuffer& ra, const Fetched& f) {
  ra.stop = f.aborted || (f.status != kDevOk && f.stop);
  ra.start = f.start;
  ra.held = f.good;
  ra.heldStatus = f.good < f.done && !GoodStatus(f.status) ? kDevOk : f.status;
}

// The short last piece of a large transfer that keeps nothing: it follows
// a whole window of its own transfer. What lies behind it is read by the
// next transfer in whole windows of its own, or never (a scan jumps on).
// A whole window that the held run answered in part is followed by such a
// piece too: read as a window of its own, it would leave the next window
// in part in the held run again, and every later one after it, each copied
// out of the buffer instead of read into the caller's data.
bool TailOfWholeWindows(const DeviceObject& device, int64_t first, DevIoFlags flags) {
  return flags.Has(kIoNoKeep) && first == device.readAhead.windowEnd;
}

// What a refill from first reads for a request of count sectors: the
// capacity less one sector, which keeps sector-aligned readers (their chunk
// is that long) on the windows' bounds, one refill per chunk; the whole
// capacity only for a request that needs it, one that starts inside a
// sector; only the request for the tail of a large transfer. Never past the
// end of the device.
uint32_t WindowSectors(const DeviceObject& device, int64_t first, uint32_t count, DevIoFlags flags) {
  const int64_t window =
      TailOfWholeWindows(device, first, flags) ? count : std::max(count, DevAlignedPieceSectors(device));
  return uint32_t(std::clamp<int64_t>(device.geometry.totalSectors - first, 1, window));
}

Fetched Refill(DeviceObject& device, int64_t first, uint32_t count, DevIoFlags flags) {
  ReadAheadBuffer& ra = device.readAhead;
  const Fetched f = ReadWindow(device, first, WindowSectors(device, first, count, flags), ra.buffer.data());
  Hold(ra, f);
  return f;
}

// A whole window that more of the same transfer follows would be overwritten
// by the next refill before anything could be served from it: it is read
// into the caller's data. The held run stays as it was unless the window
// ended short or in error; then it lands in the buffer like any refill.
// Behind the good bytes of a window that failed, a caller of good bytes only
// finds what the failed read left in its data: no data either way.
Fetched RefillStraight(DeviceObject& device, int64_t first, uint32_t count, uint8_t* data) {
  ReadAheadBuffer& ra = device.readAhead;
  Fetched f = ReadWindow(device, first, count, data);
  if (f.good == count && f.status == kDevOk && !f.aborted) return f;
  BlockMove(ra.buffer.data(), data, size_t(f.done) * device.blockSize);
  f.data = ra.buffer.data();
  Hold(ra, f);
  return f;
}

// A transfer of good bytes only stops at its first error and so never says
// that more follows; after a good window it reads on all the same. A lone
// whole window of a large transfer, one that keeps nothing, goes straight
// too: held in the buffer, it would only be copied out once more.
bool Straight(const DeviceObject& device, const DevRequestRecord& record, uint32_t count, uint32_t offset,
              DevIoFlags flags, int64_t first) {
  return (record.moreFollows || flags.HasAny(kIoGoodOnly | kIoNoKeep)) && record.data && offset == 0 &&
         count == WindowSectors(device, first, count, flags) && record.bytes == count * device.blockSize;
}

// The read-ahead buffer is read by this thread right after a refill: copied
// out to the caller, or shown to it and written out. A caller's own data
// goes where the caller said it goes.
MoveReader ReaderOf(const DeviceObject& device, const uint8_t* buffer) {
  const auto& held = device.readAhead.buffer;
  const std::less_equal<const uint8_t*> notAfter;
  const bool inside = !held.empty() && notAfter(held.data(), buffer) && !notAfter(held.data() + held.size(), buffer);
  return inside ? MoveReader::kThisThread : device.dataReader;
}

Fetched FromHeldRun(ReadAheadBuffer& ra) {
  Fetched f;
  f.start = ra.start;
  f.data = ra.buffer.data();
  f.done = f.good = ra.held;
  f.status = ra.heldStatus;
  f.held = true;
  return f;
}

// A request just before the held run reads only the gap and keeps the held
// sectors behind it.
bool ReadGapKeepingHeld(DeviceObject& device, int64_t first, uint32_t gap, Fetched& f) {
  ReadAheadBuffer& ra = device.readAhead;
  const uint32_t bs = device.blockSize;
  if (gap >= ra.capacity) return false;
  const uint32_t keep = std::min(ra.held, ra.capacity - gap);
  const DevStatus keptStatus = keep == ra.held ? ra.heldStatus : kDevOk;
  std::memmove(SectorAt(ra, gap, bs), SectorAt(ra, 0, bs), size_t(keep) * bs);
  f = ReadWindow(device, first, gap, ra.buffer.data());
  Hold(ra, f);
  if (f.good == gap && f.done == gap && f.status == kDevOk) {
    ra.held = gap + keep;
    ra.heldStatus = keptStatus;
    f = FromHeldRun(ra);
  }
  return true;
}

Fetched Fetch(DeviceObject& device, uint32_t count, const DevRequestRecord& record, DevIoFlags flags,
              uint32_t offset, int64_t first) {
  ReadAheadBuffer& ra = device.readAhead;
  if (ra.held > 0 && ra.start >= 0) {
    Fetched f;
    if (first < ra.start && ra.start - first <= int64_t(count) &&
        ReadGapKeepingHeld(device, first, uint32_t(ra.start - first), f))
      return f;
    if (first >= ra.start && first < ra.start + ra.held) return FromHeldRun(ra);
  }
  if (Straight(device, record, count, offset, flags, first)) return RefillStraight(device, first, count, record.data);
  return Refill(device, first, count, flags);
}

// Only good sectors go into the cache: a filler must never come back later
// as data.
bool StoreServed(DeviceObject& device, int64_t first, uint32_t count, const uint8_t* from, int32_t setId) {
  if (count == 0) return true;
  return device.overlay.OverlayStoreRead(uint64_t(first), count, setId, 0, kDevOk, 0, from);
}

// The sectors the retry engine gave up on already carry their filler, so a
// caller without the good-bytes output gets everything that was handed back;
// one with it gets the good bytes only.
void DeliverBytes(DeviceObject& device, DevRequestRecord& record, const uint8_t* from, uint32_t served,
                  uint32_t goodSectors, uint32_t offset, DevIoFlags flags) {
  const uint32_t bs = device.blockSize;
  const int64_t servedBytes = int64_t(served) * bs - offset;
  const uint32_t bytes = uint32_t(std::clamp<int64_t>(servedBytes, 0, record.bytes));
  const uint32_t good = uint32_t(std::clamp<int64_t>(int64_t(goodSectors) * bs - offset, 0, bytes));
  record.bytes = bytes;
  record.good = good;
  // A straight window is in place already.
  if (record.data && record.data != from + offset)
    BlockMove(record.data, from + offset, flags.Has(kIoGoodOnly) ? good : bytes);
}

}  // namespace

uint32_t DevAlignedPieceSectors(const DeviceObject& device) {
  return std::max<uint32_t>(device.readAhead.capacity - 1, 1);
}

const uint8_t* DevReadAheadAt(const DeviceObject& device, int64_t sector) {
  const ReadAheadBuffer& ra = device.readAhead;
  return ra.buffer.data() + size_t(sector - ra.start) * device.blockSize;
}

// A RAID-0 of a member count that is no power of two with a stripe that is
// one: a window of a multiple of the members keeps every member's share
// whole.
uint32_t ReadAheadSectors(const DeviceObject& device, uint32_t m) {
  const RaidSet& set = device.raidSet;
  const uint32_t n = uint32_t(set.MemberCount());
  const auto power = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  if (set.type != RaidType::Stripe || n == 0 || power(n) || !power(uint32_t(set.stripe))) return m;
  uint32_t w = n;
  while (w < m) w *= 2;
  return w;
}

void DevReadAheadInit(DeviceObject& device) {
  const uint32_t b = std::clamp(DevSettings().readAheadBytes, kMinReadAheadBytes, kMaxReadAheadBytes);
  const uint32_t m = ReadAheadSectors(device, (b + device.blockSize - 1) / device.blockSize);
  ReadAheadBuffer& ra = device.readAhead;
  ra.capacity = m + 1;
  ra.buffer.assign(size_t(ra.capacity) * device.blockSize, 0);
  ra.start = -1;
  ra.held = 0;
  ra.heldStatus = kDevOk;
  ra.stop = 0;
  ra.windowEnd = -1;
}

void DevReadCached(DeviceObject& device, uint32_t count, int32_t setId, DevRequestRecord& record, DevIoFlags flags,
                   uint32_t offset, int64_t first) {
  ReadAheadBuffer& ra = device.readAhead;
  ++device.physicalReads;
  if (flags.Has(kIoRefresh)) {
    ra.start = -1;
    ra.held = 0;
  }
  const Fetched f = Fetch(device, count, record, flags, offset, first);
  const uint32_t skip = uint32_t(first - f.start);
  const uint8_t* from = f.data + size_t(skip) * device.blockSize;
  uint32_t done = f.done > skip ? f.done - skip : 0;
  uint32_t good = f.good > skip ? f.good - skip : 0;
  const bool heldPart = f.held && f.status == kDevOk && good == done && done < count;
  ra.windowEnd = count < DevAlignedPieceSectors(device) ? -1 : first + (heldPart ? done : count);
  DevStatus status = f.status;
  DevStatus result = status;
  if (good >= count) {
    // Everything asked for was read: an error met further on belongs to the
    // sector that failed, when it is asked for.
    done = good = count;
    status = result = kDevOk;
  } else if (done < count) {
    result = status != kDevOk ? status : kDevErrPartial;
    // The held error now reached the request that asked for its sector; a
    // later request (a retry) reads that sector again.
    if (status != kDevOk && f.data == ra.buffer.data()) ra.heldStatus = kDevOk;
  } else {
    done = count;
  }
  // The user's abort ends the whole transfer, not just this piece.
  if (f.aborted) result = kDevErrAborted;
  if (!flags.Has(kIoNoKeep) || flags.Has(kIoRefresh)) {
    if (!StoreServed(device, first, good, from, setId) && flags.Has(kIoReportOverlayFull) && setId != 0 &&
        status == kDevOk)
      status = result = kDevErrOverlayFull;
  }
  if (device.ioLog.active) DevIoLogData(device, first, good, from, setId, flags);
  DeliverBytes(device, record, from, done, good, offset, flags);
  // Zeros behind a missing member of a set are no data to a caller that
  // counts good bytes (except a range dump's empty gaps).
  const bool reportNoData =
      flags.Has(kIoGoodOnly) && IsCompositeDevice(device) && !(device.raidSet.flags & kRaidEmptyGaps);
  record.status = status == kDevErrNoData && !reportNoData ? kDevOk : status;
  record.result = result == kDevErrNoData && !reportNoData ? kDevOk : result;
}

DevStatus DevOutsideDevice(uint8_t kind, DeviceObject& device, uint32_t count, int64_t at, uint8_t* to,
                           uint32_t& done, DevStatus& status) {
  if (done > 0 && device.request.flags.Has(kIoStopAtFirstError)) return kDevErrPartial;
  const uint32_t outside = at < 0 ? uint32_t(std::min<int64_t>(count - done, -at)) : count - done;
  if (kind == kDevOpRead) std::memset(to, 0, size_t(outside) * device.blockSize);
  DevSetLastError(&device.descriptor, kDevErrInvalidSector);
  status = kDevErrSkipped;
  done += outside;
  return kDevErrPartial;
}

DevStatus DevMemberIo(uint8_t kind, DeviceObject& device, uint32_t count, int64_t first, uint8_t* buffer,
                      uint32_t& done, uint32_t& good, DevStatus& status, bool& stop) {
  if (IsCompositeDevice(device)) {
    const CompositeHooks* hooks = GetCompositeHooks();
    if (!hooks) return kDevErrInternal;
    return hooks->memberIo(kind, device, count, first, buffer, done, good, status, stop);
  }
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
    if (at < 0 || at >= total) return DevOutsideDevice(kind, device, count, at, to, done, status);
    const uint32_t run = uint32_t(std::min<int64_t>(count - done, total - at));
    const DevRequestOutcome o = DevRequestSingle(device, {.kind = kind,
                                                          .descriptor = &device.descriptor,
                                                          .first = at,
                                                          .count = run,
                                                          .buffer = to,
                                                          .noRetry = flags.Has(kIoNoRetry),
                                                          .defer = done > 0 && flags.Has(kIoDefer)});
    const DevStatus r = o.result;
    const DevStatus st = o.status;
    const bool runStop = o.stop;
    uint32_t n = o.done;
    if (n == 0 && done > 0 && runStop && flags.Has(kIoDefer)) return kDevErrPartial;
    if (r != kDevErrAborted) n = std::max<uint32_t>(n, 1);
    status = st;
    if (st == kDevErrNoData && !flags.Has(kIoStopAtFirstError)) {
      if (kind == kDevOpRead) std::memset(to, 0, size_t(n) * bs);
      done += n;
      good += n;
      status = kDevOk;
      continue;
    }
    // The sector a stopped run failed on holds a filler, not data.
    if (GoodStatus(st)) good += runStop && st != kDevOk ? n - 1 : n;
    done += n;
    if (flags.Has(kIoSkipRestOfPiece) && st != kDevOk && GoodStatus(st) && done < count) {
      if (kind == kDevOpRead) DevFillSkipPattern(device, buffer + size_t(done) * bs, size_t(count - done) * bs);
      done = count;
    }
    if (runStop) {
      stop = true;
      return r;
    }
  }
  if (status == kDevOk && flags.Has(kIoStopAtFirstError) && done < count) return kDevErrPartial;
  return status;
}

DevStatus DevRequest(DevRequestBlock& block, uint32_t tryNumber, uint32_t count, int64_t first, uint8_t* buffer,
                     uint32_t& sectors, DevErrorClass& errorClass, bool& attempted, DevUnread unread) {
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
  if (block.device && DevResetIfRequested(block, count, first) != kDevOk) {
    if (block.kind == kDevOpRead) std::memset(buffer, 0, unread == DevUnread::kZeros ? size_t(count) * bps : bps);
    errorClass = DevErrorClass::NotReady;
    attempted = true;
    sectors = 1;
    return kBiosNotReadyStatus;
  }
  if (block.kind == kDevOpWrite && (DevSettings().readOnly || !(d.options & kDevOptionWriteAllowed))) {
    block.noQuestions = 1;
    errorClass = DevErrorClass::NotReady;
    return kDevErrReadOnly;
  }
  const MoveReader reader = block.device ? ReaderOf(*block.device, buffer) : MoveReader::kOtherThreads;
  const DevStatus status =
      DevBackendIo(block.kind, d, tryNumber, first, count, bytes, buffer, errorClass, unread, reader);
  attempted = true;
  sectors = count;
  if (block.device && status != kDevErrNoData && status != kDevErrSkipUnmapped && status != kDevErrInternal)
    DevErrorZoneUpdate(*block.device, block, tryNumber, status, count, first);
  return status;
}

DevStatus DevBackendIo(uint8_t kind, const DeviceDescriptor& d, uint32_t tryNumber, int64_t first, uint32_t count,
                       uint32_t byteCount, uint8_t* buffer, DevErrorClass& errorClass, DevUnread unread,
                       MoveReader reader) {
  const bool zeroUnread = kind == kDevOpRead && unread == DevUnread::kZeros;
  // Only the extended BIOS read and an image file say what they moved; the
  // others get a cleared buffer.
  const bool saysMoved =
      d.accessMethod == DevAccessMethod::BiosExtended || d.accessMethod == DevAccessMethod::ImageFile;
  if (zeroUnread && !saysMoved) std::memset(buffer, 0, byteCount);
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
      if (count > UINT16_MAX) {
        if (zeroUnread) std::memset(buffer, 0, byteCount);
        status = kDevErrInternal;
      } else {
        status = BiosRwExt(kind, d.backendUnit, uint16_t(count), byteCount, buffer, first, zeroUnread, reader);
      }
      break;
    case DevAccessMethod::ImageFile:
      return DevImageIo(kind, d, first, byteCount, buffer, zeroUnread);
    default:
      return kDevErrInternal;
  }
  if (status == kBiosNotReadyStatus || (kind == kDevOpWrite && status == kBiosWriteProtect))
    errorClass = DevErrorClass::NotReady;
  return status;
}

DevStatus DevResetIfRequested(DevRequestBlock& block, uint32_t count, int64_t first) {
  DeviceObject& device = *block.device;
  if (!device.progress.resetRequested) return kDevOk;
  device.progress.resetRequested = 0;
  if (AtaUnitReset(*block.descriptor, DevSettings().ataResetDetect)) return kDevOk;
  device.progress.resetRequested = 1;
  DevReportError(device, block, count, first, 0, kBiosNotReadyStatus, DevErrorClass::NotReady, false);
  return kBiosNotReadyStatus;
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
