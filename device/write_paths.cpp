#include "device/write_paths.h"

#include <algorithm>

#include "device/status.h"
#include "device/transfer.h"

namespace zova {
namespace {

// The partial sectors of a virtual write are read first as changes of its
// set, stopping at the first failed piece and polling for an abort.
constexpr DevIoFlags kIoReadForWrite = kIoReportOverlayFull | kIoPollAbort | kIoStopAfterErrorPiece;

bool InsideSector(uint32_t offset, uint32_t bytes, uint32_t bs) {
  return offset != 0 || (uint64_t(offset) + bytes) % bs != 0;
}

// Nothing past the end of the device is written: the write ends there.
DevStatus PastTheEnd(DeviceObject& device) {
  DevSetLastError(&device.descriptor, kDevErrInvalidSector);
  device.lastWriteStatus = kDevErrInvalidSector;
  return kDevErrInvalidSector;
}

}  // namespace

void DevChangeSeqAdvance(DeviceObject& device) {
  int32_t next = int32_t(uint32_t(device.changeSeq) + 1);
  if (next == -1) next = 1;
  device.changeSeq = next;
}

void DevChangesModified(DeviceObject& device) {
  if (device.overlay.OverlayResetHistory()) ++device.virtualWrites;
  DevChangeSeqAdvance(device);
}

// Sets are not opened yet, so every device object is a plain one.
// Only sets without parity are written: parity is never updated.
bool DevWriteSupported(const DeviceObject& device, uint8_t* hasRealMember) {
  if (hasRealMember) *hasRealMember = 0;
  if (!IsCompositeDevice(device)) return !device.descriptor.isNullMember;
  const RaidSet& set = device.raidSet;
  if ((set.flags & kRaidCalculated) || set.configuration > 0) return false;
  if (set.type != RaidType::Stripe && set.type != RaidType::Jbod) return false;
  const bool real = std::any_of(set.members.begin(), set.members.end(),
                                [](const DeviceListEntry& e) { return !e.descriptor.isNullMember; });
  if (hasRealMember) *hasRealMember = real;
  return real;
}

bool DevCanWrite(const DeviceObject* device) { return !device || DevWriteSupported(*device, nullptr); }

bool DescWriteCapable(const DeviceDescriptor&) { return true; }

bool DevCloseAllowed(const DeviceObject&) { return true; }

DevStatus DevWriteVirtual(DeviceObject& device, const uint8_t* data, uint32_t byteCount, uint16_t tag, int32_t setId,
                          int64_t position) {
  if (position < 0) return kDevErrInvalidSector;
  const uint32_t bs = device.blockSize;
  const int64_t total = device.geometry.totalSectors;
  int64_t s = position / bs;
  uint32_t o = uint32_t(position % bs);
  const uint32_t lastBytes = device.geometry.lastSectorBytes;
  if (lastBytes != 0 && s == total - 1) byteCount = o >= lastBytes ? 0 : std::min(byteCount, lastBytes - o);
  if (byteCount == 0) return kDevOk;
  if (setId == 0) setId = kDefaultChangeSet;
  uint64_t n = (uint64_t(byteCount) + o + bs - 1) / bs;
  if (s + int64_t(n) > total) return kDevErrInvalidSector;

  DevStatus error = kDevOk;
  bool aborted = false;
  bool stored = false;
  uint32_t left = byteCount;
  while (left > 0) {
    uint32_t piece = uint32_t(std::min<uint64_t>(n * bs - o, left));
    uint32_t t = uint32_t(std::min<uint64_t>(n, UINT32_MAX / bs));
    if (InsideSector(o, piece, bs)) {
      t = std::min(t, device.readAhead.capacity);
      piece = std::min(piece, t * bs - o);
      if (InsideSector(o, piece, bs)) {
        uint32_t done = 0;
        const DevStatus r = DevReadWriteSectors(device, nullptr, t * bs, s, &done, nullptr, kIoReadForWrite, setId);
        if (r == kDevErrOverlayFull) {
          error = r;
          break;
        }
        if (r == kDevErrAborted) {
          aborted = true;
          break;
        }
        if (r != kDevOk) error = r;
        t = std::max<uint32_t>(done / bs, 1);
        piece = std::min(piece, t * bs - o);
      }
    }
    OverlayWrite w;
    w.start = uint64_t(s);
    w.count = t;
    w.byteOffset = o;
    w.data = data;
    w.byteCount = piece;
    w.tag = tag;
    w.setId = setId;
    OverlayWriteResult result;
    const bool ok = device.overlay.OverlayWriteBytes(w, &result);
    if (result.sectorsDone > 0) stored = true;
    if (!ok) {
      error = result.createFailed ? kDevErrOverlayFull : kDevErrInvalidSector;
      break;
    }
    const uint32_t advanced = uint32_t(std::min<uint64_t>(uint64_t(result.sectorsDone) * bs - o, left));
    data += advanced;
    left -= advanced;
    s += result.sectorsDone;
    n -= std::min<uint64_t>(n, result.sectorsDone);
    o = 0;
  }
  if (stored) ++device.virtualWrites;
  DevChangeSeqAdvance(device);
  if (aborted) return kDevErrAborted;
  if (error == kDevOk) return left == 0 ? kDevOk : kDevErrPartial;
  device.lastWriteStatus = error;
  return error;
}

DevStatus DevWriteDirectAt(DeviceObject& device, uint32_t offset, const uint8_t* data, DevIoFlags flags,
                           uint32_t byteCount, int64_t first) {
  const bool ownChanges = flags.Has(kIoWritePending) && !flags.Has(kIoRefresh);
  if (!ownChanges && device.overlay.OverlayHasUnconfirmed()) return kDevErrInternal;
  if (!DevWriteSupported(device, nullptr)) return kDevErrWriteNotSupported;
  if (!flags.Has(kIoWritePending)) DevChangesModified(device);
  if (first < 0) return kDevErrInvalidSector;
  const uint32_t bs = device.blockSize;
  const int64_t total = device.geometry.totalSectors;
  first += offset / bs;
  offset %= bs;
  if (byteCount > 0 && first >= total) return PastTheEnd(device);
  device.lastWriteStatus = kDevOk;
  const uint32_t chunk = std::max<uint32_t>(device.readAhead.capacity, 1) * bs;
  // The physical path copies from the data; it never writes to it.
  uint8_t* from = const_cast<uint8_t*>(data);
  DevStatus status = kDevOk;
  uint32_t left = byteCount;
  while (left > 0) {
    if (first >= total) {
      status = PastTheEnd(device);
      break;
    }
    uint32_t piece = uint32_t(std::min<int64_t>({chunk - offset, left, (total - first) * bs - offset}));
    uint32_t n = (offset + piece + bs - 1) / bs;
    if (n > 1 && (offset + piece) % bs != 0) {
      --n;
      piece = n * bs - offset;
    }
    uint32_t bytes = piece, good = 0;
    DevStatus s = kDevOk;
    const DevStatus result = DevPhysicalIo(kPhysicalWrite, device, n, first, from, offset, bytes, good, s, flags, 0);
    if (result == kDevErrAborted || (s == kDevOk && result != kDevErrPartial)) s = result;
    if (s != kDevOk) {
      if (flags.Has(kIoNeverAsk) || s == kDevErrAborted) {
        status = s;
        break;
      }
      device.lastWriteStatus = s;
      // The write stopped at the failed sector: the rest of the piece is
      // still to be written.
      const uint32_t oneSector = std::min(piece, bs - offset);
      piece = std::clamp(bytes, oneSector, piece);
    }
    first += (offset + piece) / bs;
    offset = (offset + piece) % bs;
    from += piece;
    left -= piece;
  }
  ++device.directWrites;
  DevChangeSeqAdvance(device);
  return status;
}

DevStatus DevWriteDirect(DeviceObject& device, const uint8_t* data, uint32_t byteCount, DevIoFlags flags,
                         int64_t position) {
  if (position < 0) return kDevErrInvalidSector;
  const uint32_t bs = device.blockSize;
  return DevWriteDirectAt(device, uint32_t(position % bs), data, flags, byteCount, position / bs);
}

}  // namespace zova
