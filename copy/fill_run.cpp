#include "copy/fill_run.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "copy/copy_hooks.h"
#include "copy/copy_resolve.h"
#include "device/change_levels.h"
#include "device/write_paths.h"
#include "volume/fs_status.h"

namespace zova {
namespace {

constexpr char kProgressFormat[] = "Filled LBA: %~I (%IV) %l%%";

// Copies of the first length bytes after them while another whole one fits
// into limit; the length filled.
uint32_t Repeat(uint8_t* buffer, uint32_t length, uint32_t limit) {
  uint32_t filled = length;
  while (length > 0 && filled + length <= limit) {
    std::memcpy(buffer + filled, buffer, length);
    filled += length;
  }
  return filled;
}

int32_t PercentOf(int64_t part, int64_t whole) {
  return whole <= 0 ? 100 : int32_t(std::clamp<__int128>(__int128(part) * 100 / whole, 0, 100));
}

}  // namespace

uint32_t FillBuildPattern(uint8_t* buffer, uint32_t bufferSize, uint32_t patternLength, uint32_t blockSize,
                          bool align) {
  uint32_t unit = patternLength;
  if (unit == 0 || bufferSize == 0) return 0;
  if (blockSize > unit) unit = Repeat(buffer, unit, blockSize);
  if (align && unit % blockSize != 0) {
    const uint32_t padded = (unit + blockSize - 1) / blockSize * blockSize;
    std::memset(buffer + unit, 0, padded - unit);
    unit = padded;
  }
  const uint32_t filled = Repeat(buffer, unit, bufferSize);
  // The tail shorter than a unit starts the pattern again.
  std::memcpy(buffer + filled, buffer, bufferSize - filled);
  return filled;
}

int32_t FillSectorsRun(FillRunContext& c) {
  DeviceObject& device = *c.device;
  DevDiscardAllChanges(device);
  const int64_t deviceBytes = device.geometry.totalSectors * int64_t(device.blockSize);
  const int64_t total = std::clamp<int64_t>(std::min(c.totalBytes, deviceBytes - c.startByte), 0, c.totalBytes);
  const uint32_t bps = std::max<uint32_t>(device.geometry.bytesPerSector, 1);
  int64_t done = 0, position = c.startByte;
  uint32_t block = c.bufferSize;
  c.completed = c.aborted = false;
  while (done < total) {
    if (c.progress) {
      ArgRecord args;
      args.u64(uint64_t(FloorDiv(done, bps))).u64(uint64_t(done)).i32(PercentOf(done, total));
      c.progress->SetText(TextPtr(kProgressFormat), args, PercentOf(done, total));
    }
    block = uint32_t(std::min<int64_t>(block, total - done));
    DevStatus s = DevWriteDirect(device, c.buffer, block, kFillWriteFlags, position);
    if (s == kDevOk) s = device.lastWriteStatus;
    FsStatus status = FsStatusFromIo(s, kFillWriteFlags);
    bool written = true;
    if (status == kFsAborted) {
      status = kFsOk;
      written = false;
      if (c.progress) c.progress->RequestAbort();
    }
    if (c.progress && c.progress->PollAbort(&device)) {
      c.aborted = true;
      c.abortedPosition = written ? position + block : position;
      break;
    }
    if (!written) continue;
    if (status != kFsOk) ++c.writeErrors;
    done += block;
    position += block;
    if (c.unitLength < block) {
      // The next block goes on with the pattern where this one ended.
      std::memmove(c.buffer, c.buffer + (block - c.unitLength), c.unitLength);
      std::memcpy(c.buffer + c.unitLength, c.buffer, block - c.unitLength);
    }
  }
  c.completed = !c.aborted && done >= total && total == c.totalBytes && c.writeErrors == 0;
  return 1;
}

}  // namespace zova
