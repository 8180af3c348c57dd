/*
 * Reads chunk items and the superblock's system chunk array, and turns a logical address into the
 * physical place of one copy. WalkSysArray bounds the entries for BtrfsSysChunkFind and
 * BtrfsSysChunkList; BtrfsMapLogicalSys joins the find with BtrfsChunkMapCopy, which also works on
 * an item from a tree leaf. Entries point into the array, so it must outlive them. The builders
 * write the layout that the walk reads back.
 */
#include "fs/btrfs/btrfs_chunk.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_params.h"

namespace zova {
namespace {

using namespace btrfs_chunk;

constexpr uint32_t kEntryHead = kBtrfsKeyBytes + kStripes;
constexpr uint64_t kSystemDup = kBtrfsChunkSystem | kBtrfsChunkDup;

uint32_t StripeCount(const uint8_t* chunk) { return LoadLe16(chunk + kStripeCount); }

// The stripes the item holds: the count, cut at the item's end.
uint32_t StripesHeld(const uint8_t* chunk, uint32_t size) {
  // Also keeps the subtraction below from wrapping on an item shorter than its head.
  if (size < kBtrfsChunkMinBytes) return 0;
  return std::min(StripeCount(chunk), (size - kStripes) / kStripeBytes);
}

const uint8_t* Stripe(const uint8_t* chunk, uint32_t i) { return chunk + kStripes + i * kStripeBytes; }

// Calls fn(entry) for each whole entry of the array until fn says stop.
template <class Fn>
void WalkSysArray(const uint8_t* array, uint32_t arraySize, Fn fn) {
  const uint32_t size = std::min(arraySize, kBtrfsSysChunkArrayMax);
  uint32_t pos = 0;
  while (pos < size && size - pos >= kEntryHead) {
    const uint8_t* chunk = array + pos + kBtrfsKeyBytes;
    const uint32_t stripes = StripeCount(chunk);
    // The next entry's place depends on this count, so one that runs past the array ends the walk.
    if ((size - pos - kEntryHead) / kStripeBytes < stripes) return;
    // The key is objectid (8 bytes), type (1) and offset, so the offset starts at byte 9.
    const BtrfsSysChunk entry{LoadLe64(array + pos + 9), chunk, kStripes + stripes * kStripeBytes};
    if (!fn(entry)) return;
    pos += kBtrfsKeyBytes + entry.size;
  }
}

}  // namespace

BtrfsChunkMapping BtrfsChunkMapCopy(const uint8_t* chunk, uint32_t size, uint64_t deviceId, uint32_t copy,
                                    uint64_t offsetInChunk) {
  BtrfsChunkMapping m;
  if (size < kBtrfsChunkMinBytes) {
    m.status = kBtrfsBad;
    return m;
  }
  if (LoadLe64(chunk + kType) & kBtrfsChunkStriped) {
    m.status = kFsNotSupported;
    return m;
  }
  const uint64_t length = LoadLe64(chunk + kLength);
  m.bytesLeft = offsetInChunk < length ? length - offsetInChunk : 0;
  uint64_t chosen = 0;
  const uint32_t held = StripesHeld(chunk, size);
  for (uint32_t i = 0; i < held; ++i) {
    const uint64_t devid = LoadLe64(Stripe(chunk, i) + kStripeDevid);
    if (deviceId != 0 && devid != 0 && devid != deviceId) continue;
    // Counting goes on past the chosen stripe so that copies is the total. With stripes on devices
    // 2 and 1 and deviceId 1, the first is passed over and the second is copy 0.
    if (m.copies++ == copy) chosen = LoadLe64(Stripe(chunk, i) + kStripeOffset);
  }
  if (m.copies == 0) {
    m.status = kFsNotSupported;
  } else if (copy >= m.copies || chosen == 0) {
    m.status = kBtrfsBad;
  } else {
    m.physical = chosen + offsetInChunk;
    if (m.physical < chosen) {  // wraps: no such position
      m.physical = 0;
      m.status = kBtrfsBad;
    }
  }
  return m;
}

bool BtrfsSysChunkFind(const uint8_t* array, uint32_t arraySize, uint64_t logical, BtrfsSysChunk& out) {
  bool found = false;
  WalkSysArray(array, arraySize, [&](const BtrfsSysChunk& e) {
    // The start is compared first so that the subtraction below cannot wrap; an entry without
    // stripes has nothing to map.
    if (e.size < kBtrfsChunkMinBytes || e.logical > logical) return true;
    if (logical - e.logical >= LoadLe64(e.chunk + kLength)) return true;
    out = e;
    found = true;
    return false;
  });
  return found;
}

int BtrfsSysChunkList(const uint8_t* array, uint32_t arraySize, BtrfsChunkRow* rows) {
  // rows must have room for all 21, however few entries the array has.
  std::fill(rows, rows + kBtrfsSysChunkRowsMax, BtrfsChunkRow{});
  int n = 0;
  WalkSysArray(array, arraySize, [&](const BtrfsSysChunk& e) {
    BtrfsChunkRow& r = rows[n++];
    r.logical = int64_t(e.logical);
    r.length = int64_t(LoadLe64(e.chunk + kLength));
    r.type = LoadLe64(e.chunk + kType);
    const uint32_t held = StripesHeld(e.chunk, e.size);
    if (held > 0) r.copy1 = int64_t(LoadLe64(Stripe(e.chunk, 0) + kStripeOffset));
    if (held > 1) r.copy2 = int64_t(LoadLe64(Stripe(e.chunk, 1) + kStripeOffset));
    // An entry without stripes takes only 65 bytes, so 31 would fit in 2048; this stop keeps n
    // inside rows.
    return n < kBtrfsSysChunkRowsMax;
  });
  return n;
}

BtrfsChunkMapping BtrfsMapLogicalSys(const uint8_t* array, uint32_t arraySize, uint64_t deviceId, uint32_t copy,
                                     uint64_t logical) {
  BtrfsSysChunk e;
  if (!BtrfsSysChunkFind(array, arraySize, logical, e)) {
    BtrfsChunkMapping m;
    m.status = kBtrfsBad;
    return m;
  }
  return BtrfsChunkMapCopy(e.chunk, e.size, deviceId, copy, logical - e.logical);
}

// buffer needs 97 bytes for one copy (17 + 48 + 32) and 129 for two; a copy2 of 0 means one copy.
uint32_t BtrfsBuildChunkEntry(uint8_t* buffer, uint64_t logical, uint64_t length, uint64_t copy1, uint64_t copy2) {
  const uint32_t stripes = copy2 ? 2 : 1;
  const uint32_t size = kEntryHead + stripes * kStripeBytes;
  // Device ids stay 0, which BtrfsChunkMapCopy matches with any device.
  std::memset(buffer, 0, size);
  BtrfsKeyWrite(buffer, {kBtrfsFirstChunkTree, kBtrfsChunkItem, logical});
  uint8_t* chunk = buffer + kBtrfsKeyBytes;
  StoreLe64(chunk + kLength, length);
  StoreLe64(chunk + kType, copy2 ? kSystemDup : 0);
  StoreLe16(chunk + kStripeCount, uint16_t(stripes));
  StoreLe16(chunk + kSubStripes, 1);
  StoreLe64(chunk + kStripes + kStripeOffset, copy1);
  if (copy2) StoreLe64(chunk + kStripes + kStripeBytes + kStripeOffset, copy2);
  return size;
}

uint32_t BtrfsBuildChunkFromRange(const BtrfsFoundRange& range, uint8_t* buffer) {
  // buffer is left unwritten in this case, so callers must test the size before using it.
  if (range.logical == 0 || range.copy1 == 0) return 0;
  return BtrfsBuildChunkEntry(buffer, uint64_t(range.logical), uint64_t(range.length), uint64_t(range.copy1),
                              uint64_t(range.copy2));
}

}  // namespace zova
