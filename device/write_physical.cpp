#include "device/write_physical.h"

#include <algorithm>
#include <cstring>

#include "device/bios_backend.h"
#include "device/dispatch.h"
#include "device/write_paths.h"

namespace zova {
namespace {

void EmptyReadAhead(ReadAheadBuffer& ra) {
  ra.start = -1;
  ra.held = 0;
  ra.heldStatus = kDevOk;
}

// Reads count sectors from first through the read-ahead path and moves them
// to index in the buffer, where the assembled run wants them.
DevStatus ReadPartial(DeviceObject& device, int64_t first, uint32_t count, uint32_t index) {
  DevRequestRecord read;
  read.bytes = count * device.blockSize;
  DevReadCached(device, count, 0, read, device.request.flags & ~kIoGoodOnly, 0, first);
  if (read.result != kDevOk) return read.status != kDevOk ? read.status : read.result;
  ReadAheadBuffer& ra = device.readAhead;
  const size_t bs = device.blockSize;
  std::memmove(ra.buffer.data() + index * bs, ra.buffer.data() + size_t(first - ra.start) * bs, count * bs);
  return kDevOk;
}

}  // namespace

void DevWritePhysical(DeviceObject& device, uint32_t count, uint32_t offset, int64_t first) {
  DevRequestRecord& r = device.request;
  ReadAheadBuffer& ra = device.readAhead;
  const uint32_t bs = device.blockSize;
  count = std::min(count, ra.capacity);
  r.good = 0;
  const bool partialEnd = (uint64_t(offset) + r.bytes) % bs != 0;
  if (offset > 0 || partialEnd) {
    const bool firstOnly = offset > 0 && !partialEnd;
    DevStatus s = kDevOk;
    if (offset > 0)
      s = ReadPartial(device, first, firstOnly ? 1 : count, 0);
    else
      s = ReadPartial(device, first + count - 1, 1, count - 1);
    if (s != kDevOk) {
      r.bytes = 0;
      r.status = r.result = s;
      return;
    }
  }
  const uint32_t bytes = std::min(r.bytes, ra.capacity * bs - offset);
  std::memcpy(ra.buffer.data() + offset, r.data, bytes);
  ra.start = first;
  ra.held = count;
  ra.heldStatus = kDevOk;
  uint32_t done = 0, good = 0;
  DevStatus status = kDevOk;
  bool stop = false;
  const DevStatus result = DevMemberIo(kDevOpWrite, device, count, first, ra.buffer.data(), done, good, status, stop);
  r.bytes = uint32_t(std::clamp<int64_t>(int64_t(done) * bs - offset, 0, bytes));
  r.good = r.bytes;
  r.status = status;
  r.result = result;
  DevChangeSeqAdvance(device);
  // What the device holds now is worth keeping, like a read. Cached copies
  // of the written sectors are brought up to date in any case, also when
  // the write stopped short, so that no read is served the old contents.
  const bool ok = status == kDevOk && result == kDevOk;
  const bool keep = ok && (!r.flags.Has(kIoNoKeep) || r.flags.Has(kIoRefresh));
  const uint32_t written = ok ? count : std::min(good, count);
  if (written > 0)
    device.overlay.OverlayStoreRead(uint64_t(first), written, 0, keep ? 0 : kStoreUpdateOnly, kDevOk, 0,
                                    ra.buffer.data());
  if (!ok) EmptyReadAhead(ra);
}

}  // namespace zova
