/*
 * Turns an edit at a file offset into writes to the device's overlay. EditBufferWrite is the
 * centre: it maps the whole range to device chunks, starts a hold on the change set, writes chunk
 * by chunk, then ends the hold or takes the level back. Fill and paste only supply the bytes and
 * call it as one undo level, while copy goes the other way, from the file into the clipboard
 * block. Messages pass through one global hook; without it a failure shows only in the return
 * value.
 */
#include "editor/edit_buffer.h"

#include <algorithm>
#include <new>

#include "device/change_levels.h"
#include "device/device.h"
#include "device/status.h"
#include "device/write_paths.h"

namespace zova {
namespace {

constexpr char kBufferFullText[] = "Buffer is full.";

EditBufferMessageHook g_messageHook = nullptr;

void Tell(void* owner, TextArg message, const ArgRecord* args = nullptr) {
  if (g_messageHook) g_messageHook(owner, message, args);
}

void TellSector(void* owner, uint16_t message, int64_t sector) {
  ArgRecord args;
  args.u64(uint64_t(sector));
  Tell(owner, message, &args);
}

struct Chunk {
  int64_t position = -1;  // device byte position, -1 not mapped
  int64_t length = 0;
};

// The device bytes behind one file offset: up to the end of the sector, then
// whole sectors while the file stays contiguous on the device.
Chunk ChunkAt(const FileRef& ref, int64_t offset, int64_t remaining, int64_t sectorSize) {
  Chunk c;
  c.position = FileRefOffsetToLba(ref, offset);
  if (c.position < 0) return c;
  // With 512-byte sectors, device byte 2948 lies 388 bytes into its sector, so the first step is
  // 124 bytes. From there on the loop stands on sector borders and needs to test one position per
  // sector.
  c.length = sectorSize - c.position % sectorSize;
  while (c.length < remaining && FileRefOffsetToLba(ref, offset + c.length) == c.position + c.length)
    c.length += sectorSize;
  c.length = std::min(c.length, remaining);
  return c;
}

// The chunks of the whole range; false at the first offset without a device
// position.
bool PlanChunks(const FileRef& ref, int64_t offset, int64_t length, int64_t sectorSize, std::vector<Chunk>& plan) {
  // Each chunk has at least one byte, so the loop ends. On false the plan holds only the chunks
  // before the gap and must not be used.
  while (length > 0) {
    const Chunk c = ChunkAt(ref, offset, length, sectorSize);
    if (c.position < 0) return false;
    plan.push_back(c);
    offset += c.length;
    length -= c.length;
  }
  return true;
}

void TellFailure(void* owner, const FileRef& ref, DevStatus status, int64_t position, int64_t sectorSize) {
  if (status == kDevErrOverlayFull) {
    Tell(owner, TextPtr(kBufferFullText));
    return;
  }
  const int64_t sector = position < 0 ? -1 : position / sectorSize;
  const bool reading = ref.changeLevel != 0 && status != kDevErrWriteNotSupported;
  TellSector(owner, reading ? kMsgSectorError : kMsgErrorWritingSector, sector);
}

}  // namespace

EditorClipboard& EditorClipboardBlock() {
  static EditorClipboard clipboard;
  return clipboard;
}

void SetEditBufferMessageHook(EditBufferMessageHook hook) { g_messageHook = hook; }

bool EditBufferWrite(void* owner, FileRef& ref, const uint8_t* data, bool apply, uint16_t changeKind, int64_t length,
                     int64_t offset) {
  if (!ref.device || length <= 0) return false;
  DeviceObject& device = *ref.device;
  // A block size of 0 counts as 1, since the chunk and sector arithmetic divides by it.
  const int64_t sectorSize = device.blockSize ? device.blockSize : 1;
  if (ref.changeLevel == 0) ref.changeLevel = DevNewChangeLevel(device);
  const int32_t set = ref.changeLevel;
  std::vector<Chunk> plan;
  // Planning comes before the hold, so a gap late in the range is found while the overlay is still
  // untouched.
  if (!PlanChunks(ref, offset, length, sectorSize, plan)) {
    TellFailure(owner, ref, kDevErrInvalidSector, -1, sectorSize);
    return false;
  }
  if (!DevStartHeldChanges(device, set, &ref.previousAnswered, apply)) return false;
  for (const Chunk& c : plan) {
    const DevStatus st = DevWriteVirtual(device, data, uint32_t(c.length), changeKind, set, c.position);
    if (st != kDevOk) {
      TellFailure(owner, ref, st, c.position, sectorSize);
      // With a level of its own the write is taken back whole.
      if (apply)
        DevHeldChangesCancel(device, set);
      else
        DevOverlayHoldEnd(device, set, false);
      DevPostChanged(device);
      return false;
    }
    // The edit is one unbroken buffer even where the file is split on the device.
    data += c.length;
  }
  DevOverlayHoldEnd(device, set, apply);
  return true;
}

bool EditBufferFillRange(void* owner, FileRef& ref, int64_t start, int64_t end) {
  if (!ref.device || end <= start) return false;
  const DeviceObject& device = *ref.device;
  const OverlayCounters& counters = device.overlay.Counters();
  const __int128 ss = device.blockSize;
  // The bytes wanted plus the sectors already changed must fit the capacity. With 512-byte
  // sectors, a capacity of 1000 and 990 changed, up to 5120 bytes pass. The products are 128 bits
  // wide so that they cannot overflow.
  if (__int128(end - start) + ss * counters.changedSectors > ss * counters.capacity) {
    Tell(owner, kMsgBlockTooBig);
    return false;
  }
  std::vector<uint8_t> zeros;
  try {
    zeros.assign(size_t(end - start), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return EditBufferWrite(owner, ref, zeros.data(), true, kChangeKindFill, end - start, start);
}

bool EditBufferCopyRange(void* owner, const FileRef& ref, ReadOptions flags, int64_t start, int64_t end,
                         int32_t readArgument) {
  if (end <= start) return false;
  // This returns before the block is touched, so the earlier copy stays. The limit also makes the
  // length fit the int32_t handed to the read.
  if (end - start > kClipboardMaxBytes) {
    Tell(owner, kMsgBlockTooBig);
    return false;
  }
  EditorClipboard& clip = EditorClipboardBlock();
  try {
    clip.data.assign(size_t(end - start), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  FileRefReadData(ref, int32_t(end - start), clip.data.data(), start, flags, readArgument);
  ++clip.generation;
  return true;
}

bool EditBufferPasteClip(void* owner, FileRef& ref, int64_t offset) {
  const EditorClipboard& clip = EditorClipboardBlock();
  if (clip.data.empty()) return false;
  // The block goes in whole or not at all: if it would run past the mapped part of the file,
  // planning refuses it.
  return EditBufferWrite(owner, ref, clip.data.data(), true, kChangeKindPaste, int64_t(clip.data.size()), offset);
}

}  // namespace zova
