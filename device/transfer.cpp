/*
 * Reads bytes from a device object into a caller's buffer, or shows sectors in place. The
 * byte-range calls share one loop, which settles the flags, asks the overlay about the next
 * sectors, and then copies what is held or makes a physical request. A Transfer carries the totals
 * and the last error from piece to piece, and the loop runs until the byte count is used up or a
 * stop rule ends it. DevPhysicalIo, which also takes writes, fills the device's single request
 * record and refuses a second request while one runs.
 */
#include "device/transfer.h"

#include <algorithm>
#include <cstring>

#include "device/dispatch.h"
#include "device/error_questions.h"
#include "device/io_log.h"
#include "device/write_physical.h"

namespace zova {
namespace {

constexpr DevIoFlags kIoAcceptFlagged = kIoCacheOnly | kIoFast | kIoNoRetry;

DevIoFlags NormaliseFlags(const DeviceObject& device, DevIoFlags flags, int32_t setId, bool goodWanted) {
  if (device.forceCache) {
    if (!flags.Has(kIoRefresh)) flags &= ~kIoBypassCache;
    flags &= ~kIoNoKeep;
  }
  // Goes with Lookup, which asks the overlay to keep what is read for a set; kIoNoKeep beside a
  // set id would contradict that.
  if (setId != 0) flags &= ~kIoNoKeep;
  // The order of these two tests counts: kIoQuiet adds kIoNeverAsk and kIoFast, and the next line
  // turns either of them into kIoNoAskIoErrors.
  if (flags.Has(kIoQuiet)) flags |= kIoNeverAsk | kIoFast;
  if (flags.HasAny(kIoNeverAsk | kIoFast)) flags |= kIoNoAskIoErrors;
  // Asking for the good count changes how the read runs. Without it kIoGoodOnly is cleared even if
  // the caller passed it.
  if (goodWanted)
    flags |= kIoStopAtFirstError | kIoGoodOnly;
  else
    flags &= ~kIoGoodOnly;
  return flags;
}

// Positions outside the device: everything counts as consumed, nothing as
// good, and an invalid sector is shown.
DevStatus OutsideDevice(DeviceObject& device, uint8_t* buffer, uint32_t count, uint32_t* done, uint32_t* good) {
  if (done) *done = count;
  // A caller that takes good learns from the zero that nothing is valid, so its buffer stays as it
  // was.
  if (good)
    *good = 0;
  else if (buffer)
    std::memset(buffer, 0, count);
  DevSetLastError(&device.descriptor, kDevErrInvalidSector);
  device.lastStatus = kDevErrInvalidSector;
  return kDevErrInvalidSector;
}

// The state of one call. consumed is both the progress through the caller's range and the write
// offset into buffer, which may be null. status keeps the last error: a later piece that succeeds
// does not set it back to kDevOk.
struct Transfer {
  DeviceObject& device;
  uint8_t* buffer;
  uint32_t count;
  bool doneWanted;
  bool goodWanted;
  DevIoFlags flags;
  int32_t setId;
  uint32_t consumed = 0;
  uint32_t good = 0;
  uint32_t clean = 0;     // consumed bytes before the first one that is no data
  bool faulted = false;   // clean has met such a byte
  DevStatus status = kDevOk;
  bool aborted = false;

  uint8_t* At() const { return buffer ? buffer + consumed : nullptr; }
  void ZeroFill(uint32_t n) const {
    if (buffer && !goodWanted) std::memset(buffer + consumed, 0, n);
  }
  bool StopOnShort() const {
    return doneWanted && (flags.Has(kIoStopAtFirstError) || (status != kDevOk && flags.Has(kIoStopAfterErrorPiece)));
  }
  // Whether a physical piece of `bytes` is followed by more of this transfer.
  bool MoreFollows(uint32_t bytes) const {
    // With done and kIoStopAtFirstError the loop makes no further physical request once something
    // was consumed, so such a piece is already the last one.
    return count - consumed > bytes && !(doneWanted && flags.Has(kIoStopAtFirstError));
  }
  // The good sectors of a piece come first: its first bad byte ends the
  // clean prefix of the transfer.
  void NoteClean(uint32_t pieceBytes, uint32_t pieceGood) {
    // Three pieces of 4096 bytes with 4096, 1024 and 4096 good bytes bring clean to 4096, then
    // 5120, where it stays: faulted shuts the third piece out.
    if (faulted) return;
    clean += std::min(pieceGood, pieceBytes);
    faulted = pieceGood < pieceBytes;
  }
};

struct Piece {
  uint32_t consumed = 0;
  uint32_t good = 0;
  bool shortPiece = false;
};

// Takes the held bytes from offset on, cut to what the transfer still needs: 4 sectors of 512
// bytes at offset 100 give at most 1948. Without a buffer nothing is copied and the transfer only
// moves on.
Piece HeldPiece(Transfer& t, const OverlayHit& hit, uint32_t offset) {
  const uint32_t bs = t.device.blockSize;
  Piece p;
  p.consumed = std::min(hit.count * bs - offset, t.count - t.consumed);
  p.good = p.consumed;
  DevStatus s = kDevOk;
  if (t.buffer)
    s = t.device.overlay.OverlayCopy(hit.entry, hit.offset * bs + offset, t.At(), t.flags.Has(kIoVisible), p.consumed);
  if (s == kDevOk && hit.createFailed && t.flags.Has(kIoReportOverlayFull)) s = kDevErrOverlayFull;
  if (s != kDevOk) t.status = s;
  return p;
}

Piece PhysicalPiece(Transfer& t, int64_t sector, uint32_t run, uint32_t offset) {
  DeviceObject& device = t.device;
  const uint32_t bs = device.blockSize;
  const uint32_t most = offset == 0 ? DevAlignedPieceSectors(device) : device.readAhead.capacity;
  // A large read, one that fills whole pieces, stays one to its end: none of
  // its pieces are kept in the cache, the last and shorter one included.
  if (!t.flags.HasAny(kIoNoKeep | kIoRefresh) && t.setId == 0 && run >= most) t.flags |= kIoNoKeep;
  run = uint32_t(std::min<int64_t>({int64_t(run), int64_t(most), device.geometry.totalSectors - sector}));
  Piece p;
  uint32_t bytes = std::min(run * bs - offset, t.count - t.consumed);
  // DevPhysicalIo overwrites bytes, with 0 when the device is busy, so the size asked for is saved
  // for the filler and the count.
  const uint32_t asked = bytes;
  const DevPiece order = t.MoreFollows(bytes) ? DevPiece::kMoreFollow : DevPiece::kLast;
  DevStatus status = kDevOk;
  const DevStatus result = DevPhysicalIo(kPhysicalRead, device, run, sector, t.At(), offset, bytes, p.good, status,
                                         t.flags, t.setId, order);
  if (status != kDevOk) t.status = status;
  // Both cases are passed on as kDevErrDoubleAccess; the whole range asked for counts as consumed
  // and none of it as good.
  if (status == kDevErrDoubleAccess || status == kDevErrAborted) {
    t.ZeroFill(asked);
    t.status = kDevErrDoubleAccess;
    p = {asked, 0, true};
    return p;
  }
  p.consumed = bytes;
  // A request that delivered nothing still moves on by the rest of its sector, 412 bytes at offset
  // 100 of 512, since a piece of 0 bytes would keep the loop at the same place. After an abort the
  // loop ends anyway.
  if (bytes == 0 && result != kDevErrAborted) {
    p.consumed = std::min(bs - offset, t.count - t.consumed);
    p.shortPiece = true;
  }
  if (result == kDevErrAborted) t.aborted = true;
  if (result == kDevErrPartial) p.shortPiece = true;
  return p;
}

OverlayHit Lookup(const Transfer& t, int64_t sector, uint64_t n) {
  OverlayHit hit;
  hit.count = uint32_t(std::min<uint64_t>(n, UINT32_MAX));
  if (t.flags.Has(kIoBypassCache)) return hit;
  OverlayLookupRequest r;
  r.start = uint64_t(sector);
  r.count = hit.count;
  r.setId = t.setId;
  r.keep = t.setId != 0;
  r.acceptFlagged = t.flags.Has(kIoAcceptFlagged) || !t.device.descriptor.ioParams.queryIoErrors;
  r.acceptStatus = !t.flags.Has(kIoNoStatusRuns);
  r.visible = t.flags.Has(kIoVisible);
  return t.device.overlay.OverlayLookup(r);
}

// DevIo with the clean prefix of what it delivered, when asked for.
DevStatus IoCounting(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t position, uint32_t* done,
                     uint32_t* good, uint32_t* clean, DevIoFlags flags, int32_t setId) {
  flags = NormaliseFlags(device, flags, setId, good != nullptr);
  if (device.ioLog.active) DevIoLogRequest(device, position, byteCount);
  if (clean) *clean = 0;
  if (position < 0) {
    // With done wanted, a range that reaches into the device is cut at position 0: 1024 bytes from
    // -512 give done 512, and the caller can go on from 0.
    if (done && position + int64_t(byteCount) > 0) byteCount = uint32_t(-position);
    return OutsideDevice(device, buffer, byteCount, done, good);
  }
  const uint32_t bs = device.blockSize;
  const int64_t total = device.geometry.totalSectors;
  int64_t s = position / bs;
  uint32_t o = uint32_t(position % bs);
  if (s >= total) return OutsideDevice(device, buffer, byteCount, done, good);

  Transfer t{device, buffer, byteCount, done != nullptr, good != nullptr, flags, setId};
  // Counts the sectors touched, part sectors included: offset 100 and 1000 bytes at 512 a sector
  // give (100 + 1000 + 511) / 512 = 3.
  uint64_t n = (uint64_t(o) + byteCount + bs - 1) / bs;
  while (t.consumed < byteCount) {
    if (s >= total) {
      if (flags.Has(kIoStopAtFirstError) && t.consumed > 0) break;
      // The tail past the last sector is consumed but not good. Reading 2048 bytes from sector 98
      // of 100, at 512 a sector, gives 1024 bytes of data, 1024 zeros and kDevErrInvalidSector.
      t.ZeroFill(byteCount - t.consumed);
      t.status = kDevErrInvalidSector;
      DevSetLastError(&device.descriptor, kDevErrInvalidSector);
      t.consumed = byteCount;
      break;
    }
    const OverlayHit hit = Lookup(t, s, n);
    Piece p;
    if (hit.entry >= 0) {
      p = HeldPiece(t, hit, o);
    } else {
      if (t.doneWanted && t.consumed > 0 &&
          (flags.Has(kIoStopAtFirstError) || (t.status != kDevOk && flags.Has(kIoStopAfterErrorPiece))))
        break;
      if (flags.Has(kIoCacheOnly)) {
        p.consumed = std::min(hit.count * bs - o, byteCount - t.consumed);
        t.ZeroFill(p.consumed);
        t.status = kDevErrDoubleAccess;
        p.shortPiece = true;
      } else {
        p = PhysicalPiece(t, s, hit.count, o);
      }
    }
    t.consumed += p.consumed;
    t.good += p.good;
    t.NoteClean(p.consumed, p.good);
    if (t.aborted) {
      // After an abort, a caller that can take a short count gets one sector less, 3584 for 4096
      // consumed at 512 a sector, and good is held to that. Otherwise the rest of the buffer is
      // zeroed.
      if (t.doneWanted && !flags.Has(kIoStopAtFirstError)) {
        t.consumed = t.consumed > bs ? t.consumed - bs : 0;
        t.good = std::min(t.good, t.consumed);
      } else if (buffer && !t.goodWanted) {
        std::memset(buffer + t.consumed, 0, byteCount - t.consumed);
      }
      break;
    }
    if ((p.shortPiece || t.status != kDevOk) && t.StopOnShort()) break;
    const uint32_t advanced = (o + p.consumed) / bs;
    s += advanced;
    n -= std::min<uint64_t>(n, advanced);
    o = 0;
  }
  if (done) *done = t.consumed;
  if (good) *good = t.good;
  // The abort branch may have lowered consumed, so clean is cut to match.
  if (clean) *clean = std::min(t.clean, t.consumed);
  device.lastStatus = t.status;
  return t.aborted ? kDevErrAborted : t.status;
}

}  // namespace

DevStatus DevIo(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t position, uint32_t* done,
                uint32_t* good, DevIoFlags flags, int32_t setId) {
  return IoCounting(device, buffer, byteCount, position, done, good, nullptr, flags, setId);
}

// Passes null for good, so NormaliseFlags does not add kIoStopAtFirstError on account of the clean
// count.
DevStatus DevReadWriteClean(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t position,
                            uint32_t* done, uint32_t& clean, DevIoFlags flags, int32_t setId) {
  return IoCounting(device, buffer, byteCount, position, done, nullptr, &clean, flags, setId);
}

DevStatus DevReadWrite(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t position, uint32_t* done,
                       DevIoFlags flags, int32_t setId) {
  return DevIo(device, buffer, byteCount, position, done, nullptr, flags, setId);
}

DevStatus DevReadWriteSectors(DeviceObject& device, uint8_t* buffer, uint32_t byteCount, int64_t sector,
                              uint32_t* done, uint32_t* good, DevIoFlags flags, int32_t setId) {
  // Caught before DevIo, so nothing is logged and the whole byteCount counts as consumed.
  if (sector == -1) return OutsideDevice(device, buffer, byteCount, done, good);
  return DevIo(device, buffer, byteCount, sector * int64_t(device.blockSize), done, good, flags, setId);
}

DevStatus DevPhysicalIo(uint8_t kind, DeviceObject& device, uint32_t count, int64_t sector, uint8_t* data,
                        uint32_t offset, uint32_t& bytes, uint32_t& good, DevStatus& status, DevIoFlags flags,
                        int32_t setId, DevPiece piece) {
  good = 0;
  if (device.inRequest) {
    bytes = 0;
    status = kDevErrDoubleAccess;
    return kDevErrDoubleAccess;
  }
  device.inRequest = 1;
  DevRequestRecord& r = device.request;
  r.data = data;
  r.good = 0;
  r.bytes = bytes;
  // Preset to a failure, so that a path which fills in no result cannot pass for success.
  r.status = r.result = kDevErrDoubleAccess;
  r.flags = flags.Has(kIoStopAtFirstError) ? flags : flags & ~kIoGoodOnly;
  if (device.descriptor.ioParams.retries == 0) r.flags |= kIoNoRetry;
  r.abortPoll = flags.Has(kIoPollAbort) || device.progress.abortEnabled;
  r.moreFollows = piece == DevPiece::kMoreFollow;
  if (kind == kPhysicalWrite)
    DevWritePhysical(device, count, offset, sector);
  else
    DevReadCached(device, count, setId, r, r.flags, offset, sector);
  // Copied out before inRequest is cleared, because the next request reuses the same record.
  good = r.good;
  bytes = r.bytes;
  status = r.status;
  device.inRequest = 0;
  return r.result;
}

DevSectorView DevViewSectors(DeviceObject& device, int64_t sector, uint32_t count, DevIoFlags flags,
                             int32_t setId) {
  DevSectorView v;
  const uint32_t bs = device.blockSize;
  const int64_t total = device.geometry.totalSectors;
  if (sector < 0 || sector >= total || count == 0) {
    v.status = OutsideDevice(device, nullptr, 0, nullptr, nullptr);
    return v;
  }
  // More than a window makes no difference: the view shows one piece.
  count = uint32_t(std::min<int64_t>({count, device.readAhead.capacity, total - sector}));
  // There is no buffer, since the view is to point into the read-ahead buffer. done counts as
  // wanted because a view may be shorter than count.
  Transfer t{device, nullptr, count * bs, true, false, NormaliseFlags(device, flags, setId, false), setId};
  const OverlayHit hit = Lookup(t, sector, count);
  if (hit.entry >= 0 || t.flags.Has(kIoCacheOnly)) {
    // What the overlay holds is not in the read-ahead buffer: a copy of it.
    const uint32_t n = std::min(hit.count, DevAlignedPieceSectors(device));
    device.viewCopy.resize(size_t(n) * bs);
    uint32_t done = 0;
    // Gets the caller's own flags, as DevIo settles them itself.
    v.status = DevIo(device, device.viewCopy.data(), n * bs, sector * bs, &done, nullptr, flags, setId);
    v.data = device.viewCopy.data();
    v.sectors = v.good = done / bs;
    return v;
  }
  const Piece p = PhysicalPiece(t, sector, hit.count, 0);
  v.sectors = p.consumed / bs;
  v.good = p.good / bs;
  v.status = t.aborted ? kDevErrAborted : t.status;
  device.lastStatus = t.status;
  // After these failures the view shows zeros from viewCopy and does not point into the read-ahead
  // buffer.
  if (t.status == kDevErrDoubleAccess || t.aborted) {
    device.viewCopy.assign(p.consumed, 0);
    v.data = device.viewCopy.data();
  } else {
    v.data = DevReadAheadAt(device, sector);
  }
  return v;
}

}  // namespace zova
