#include "device/error_policy.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "device/bios_backend.h"
#include "device/error_questions.h"
#include "device/io_hooks.h"
#include "device/request_pass.h"
#include "device/sector_retries.h"
#include "device/sector_try.h"

namespace zova {
namespace {

void FillPattern(uint8_t* buffer, size_t bytes, uint32_t pattern) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) StoreLe32(buffer + i, pattern);
}

// A missing member has no bytes: what it answers for reads as zeros, never
// as whatever the buffer held before.
DevRequestOutcome NullMemberOutcome(const DevSingleRequest& request) {
  DevRequestOutcome out;
  if (!request.defer) {
    out.done = request.count;
    out.status = kDevErrNoData;
    if (request.kind == kDevOpRead && request.buffer)
      std::memset(request.buffer, 0, size_t(request.count) * request.descriptor->geometry.bytesPerSector);
  }
  out.stop = true;
  out.result = kDevErrPartial;
  return out;
}

DevRequestBlock& StartBlock(DeviceObject& device, const DevSingleRequest& request) {
  DevRequestBlock& block = device.requestBlock;
  block = {};
  block.kind = request.kind;
  block.device = &device;
  block.member = request.member;
  block.descriptor = request.descriptor;
  block.bytesPerSector = request.descriptor->geometry.bytesPerSector;
  return block;
}

}  // namespace

void DevFillSkipPattern(const DeviceObject& device, uint8_t* buffer, size_t bytes) {
  FillPattern(buffer, bytes, DevPolicy(device).skipFiller);
}

void DevFillBadPattern(const DeviceObject& device, uint8_t* buffer, size_t bytes) {
  if (DevPolicy(device).badFillerOn) FillPattern(buffer, bytes, DevPolicy(device).badFiller);
}

DevRequestOutcome DevRequestSingle(DeviceObject& device, const DevSingleRequest& request) {
  if (request.descriptor->isNullMember) return NullMemberOutcome(request);
  DevRequestBlock& block = StartBlock(device, request);
  DevPumpProgress(device);
  // The whole transfer ends here.
  if (DevPendingQuestion(device, true) == kAnswerAbort) {
    DevRequestOutcome out;
    out.stop = true;
    out.result = kDevErrAborted;
    return out;
  }
  PassResult pass = RequestPass(device, block, request).Run();
  DevRequestOutcome out;
  out.attempted = pass.attempted;
  if (pass.done == 0) {
    if (request.defer && pass.stop && pass.status == kDevOk) {
      out.stop = true;
      out.result = kDevErrPartial;
      return out;
    }
    pass.done = 1;
    if (pass.status == kDevOk) pass.status = kDevErrInternal;
  }
  out.status = pass.status;
  if (pass.status == kDevOk) {
    out.done = pass.done;
    return out;
  }
  // Deferred, an error met after data ends the request before the failing
  // sector: the next request starts there and gives it its retries.
  const DevStatus s = pass.status;
  if (request.defer && pass.attempted && s != kDevErrSkipped && s != kDevErrAborted && s != kDevErrInternal) {
    out.done = pass.done - 1;
    out.status = kDevOk;
    out.stop = true;
    out.result = kDevErrPartial;
    return out;
  }
  return SectorRetries(device, block, request, pass).Run();
}

bool DevPendingAbort(uint8_t kind, DeviceObject& device, uint32_t count, uint8_t* buffer, uint32_t& done,
                     DevStatus& status) {
  if (DevPendingQuestion(device, false) != kAnswerAbort) return false;
  if (kind == kDevOpRead && !DevFlags(device).Has(kIoStopAtFirstError)) {
    done = count;
    std::memset(buffer, 0, size_t(count) * device.blockSize);
    status = kDevErrSkipped;
  } else {
    status = kDevErrNoData;
  }
  return true;
}

void DevErrorZoneUpdate(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, DevStatus status,
                        uint32_t count, int64_t first) {
  BadRunRecord& r = device.badRun;
  if (r.length != 0) {
    if (status != kDevOk && tryNumber == 0) {
      r.length = 0;
    } else if (tryNumber > 0 && r.kind == block.kind && r.member == block.member && !r.firstSectorOnly &&
               first == r.first + r.next) {
      if (status == kDevOk) {
        r.next += count;
        if (r.next >= r.length) r.length = 0;
      } else {
        r.length = 0;
      }
    }
  }
  ErrorZone& z = block.descriptor->ioParams.errorZone;
  const int64_t end = first + count;
  const bool open = z.start < z.resume && z.kind == block.kind;
  if (status == kDevOk) {
    if (!open || tryNumber > 1) return;
    if (first <= z.start && end >= z.resume) {
      z.resume = 0;
    } else if (first <= z.start) {
      if (z.start < end) z.start = end;
      if (z.lowest < end) z.lowest = end;
    } else if (end >= z.resume && first <= z.resume) {
      z.resume = first;
      z.readBackStarted = 1;
    }
    if (z.start >= z.resume) z.resume = 0;
    return;
  }
  const int64_t jump = DevPolicy(device).jumpSectors;
  const bool inside = open && first < z.resume && end > z.lowest &&
                      (first >= z.start || (block.kind == kDevOpRead && first + jump > z.start));
  if (inside) {
    if (tryNumber > 0 && end <= z.start) return;
    if (first < z.lowest) z.lowest = first;
    if (first < z.start) z.start = first;
    if (!z.readBackStarted && end < z.resume) z.resume = end;
    return;
  }
  if (tryNumber == 0) z = {0, first, end, 0, block.kind};
}

void ReadBackReset(ReadBackSamples& samples) {
  samples.sampleCount = 0;
  for (ReadBackSlot& s : samples.slots) s.score = 0;
}

uint32_t ReadBackCompareBytes(const uint8_t* a, const uint8_t* b, uint8_t* mask, size_t n) {
  uint32_t equal = 0;
  for (size_t i = 0; i < n; ++i) {
    mask[i] = a[i] == b[i];
    equal += mask[i];
  }
  return equal;
}

void ReadBackAddSample(DeviceObject& device, int32_t member, int64_t sector, const uint8_t* reading, uint32_t bs) {
  if (DevPolicy(device).badFillerOn || bs == 0) return;
  ReadBackSamples& rb = device.readBack;
  // Sized by the sector read, not the device's block: a set's member may
  // have smaller sectors than the set.
  const bool resized = rb.slotCount == 0 || rb.slots[0].reading.size() != bs;
  if (resized) {
    rb.slots.assign(kReadBackSlots, ReadBackSlot{std::vector<uint8_t>(bs), std::vector<uint8_t>(bs), 0});
    rb.slotCount = kReadBackSlots;
  }
  if (resized || rb.member != member || rb.sector != sector) {
    ReadBackReset(rb);
    rb.member = member;
    rb.sector = sector;
  }
  if (rb.sampleCount == 0) {
    std::memcpy(rb.slots[0].reading.data(), reading, bs);
    std::fill(rb.slots[0].agreement.begin(), rb.slots[0].agreement.end(), 0);
    rb.slots[0].score = 0;
    rb.sampleCount = 1;
    return;
  }
  std::vector<uint8_t> mask(bs), bestMask(bs);
  uint32_t best = 0;
  bool absorbed = false;
  for (uint32_t i = 0; i < rb.sampleCount; ++i) {
    ReadBackSlot& slot = rb.slots[i];
    const uint32_t equal = ReadBackCompareBytes(slot.reading.data(), reading, mask.data(), bs);
    if (slot.score < equal) {
      slot.score = equal;
      slot.agreement = mask;
    }
    if (equal > best || (i == 0 && best == 0)) {
      best = equal;
      bestMask = mask;
    }
    if (equal == bs) absorbed = true;
  }
  if (absorbed) return;
  uint32_t target = rb.sampleCount;
  if (target == kReadBackSlots) {
    target = 0;
    for (uint32_t i = 1; i < kReadBackSlots; ++i)
      if (rb.slots[i].score < rb.slots[target].score) target = i;
    if (rb.slots[target].score >= best) return;
  } else {
    ++rb.sampleCount;
  }
  ReadBackSlot& slot = rb.slots[target];
  std::memcpy(slot.reading.data(), reading, bs);
  slot.agreement = bestMask;
  slot.score = best;
}

bool ReadBackCompose(const DeviceObject& device, int32_t member, int64_t sector, uint8_t* out, uint32_t bytes) {
  const ReadBackSamples& rb = device.readBack;
  if (rb.sampleCount < 2 || rb.member != member || rb.sector != sector) return false;
  if (rb.slots[0].reading.size() != bytes) return false;
  uint32_t best = 0;
  for (uint32_t i = 1; i < rb.sampleCount; ++i)
    if (rb.slots[i].score > rb.slots[best].score) best = i;
  const ReadBackSlot& slot = rb.slots[best];
  for (size_t i = 0; i < bytes; ++i) out[i] = slot.agreement[i] ? slot.reading[i] : 0;
  return true;
}

}  // namespace zova
