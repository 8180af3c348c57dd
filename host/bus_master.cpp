/*
 * Runs one channel's bus-master registers and walks the PRD table as data moves. Setting the start
 * bit latches the table address; toMemory and fromMemory then share the move loop, which loads
 * entries through loadRegion when needed and copies piece by piece until n bytes are done or the
 * engine stops. The place in the table is kept in members between calls, so one transfer can be
 * delivered in several calls.
 */
#include "host/bus_master.h"

#include <algorithm>
#include <cstring>

#include "host/byte_order.h"

namespace zova {

namespace {

constexpr uint16_t kCommand = 0, kStatus = 2, kTable = 4;
constexpr uint8_t kStatusWritable = kBmStatusDrive0Dma | kBmStatusDrive1Dma;
constexpr uint8_t kStatusWriteClear = kBmStatusError | kBmStatusInterrupt;
constexpr uint32_t kBlockMask = 0xFFFF0000u;
constexpr uint32_t kBlockBytes = 0x10000;
constexpr uint16_t kEndOfTable = 0x8000;
constexpr uint32_t kPrdEntryBytes = 8;

// Adds offset but drops the carry out of bit 15: base 1FFF8h plus 10h gives 10008h, not 20008h.
uint32_t InBlock(uint32_t base, uint32_t offset) { return (base & kBlockMask) | ((base + offset) & ~kBlockMask); }

}  // namespace

uint8_t BusMaster::read(uint16_t offset) const {
  switch (offset) {
    case kCommand:
      return command_;
    case kStatus:
      return status_;
    case kTable:
    case kTable + 1:
    case kTable + 2:
    case kTable + 3:
      return uint8_t(table_ >> (8 * (offset - kTable)));
    default:
      return 0;
  }
}

void BusMaster::write(uint16_t offset, uint8_t value) {
  switch (offset) {
    case kCommand: {
      const bool wasStarted = command_ & kBmCommandStart;
      command_ = value & (kBmCommandStart | kBmCommandToMemory);
      // Only the 0-to-1 edge rewinds to the first entry. The table's end leaves the start bit set
      // in command_, so the program must clear it before it can start another transfer.
      if (!wasStarted && (value & kBmCommandStart)) {
        status_ |= kBmStatusActive;
        entryAt_ = table_;
        regionLoaded_ = false;
      } else if (wasStarted && !(value & kBmCommandStart)) {
        status_ &= ~kBmStatusActive;
      }
      return;
    }
    case kStatus:
      // Drive bits are replaced, error and interrupt are cleared by ones, and active is kept:
      // status 27h written with 44h becomes 43h.
      status_ = uint8_t((status_ & ~kStatusWritable & ~(value & kStatusWriteClear)) | (value & kStatusWritable));
      return;
    case kTable:
    case kTable + 1:
    case kTable + 2:
    case kTable + 3: {
      const unsigned shift = 8u * (offset - kTable);
      table_ = ((table_ & ~(0xFFu << shift)) | (uint32_t(value) << shift)) & ~3u;
      return;
    }
    default:
      return;
  }
}

void BusMaster::setDmaCapable(int device, bool capable) {
  const uint8_t bit = device == 0 ? kBmStatusDrive0Dma : kBmStatusDrive1Dma;
  status_ = capable ? uint8_t(status_ | bit) : uint8_t(status_ & ~bit);
}

void BusMaster::stop(bool error) {
  status_ &= ~kBmStatusActive;
  if (error) status_ |= kBmStatusError;
}

bool BusMaster::loadRegion() {
  const uint8_t* e = mem_.at(entryAt_, kPrdEntryBytes);
  if (!e) {
    stop(true);
    return false;
  }
  regionBase_ = ReadLe32(e) & ~1u;
  const uint32_t count = ReadLe16(e + 4) & ~1u;
  regionLength_ = count ? count : kBlockBytes;
  lastRegion_ = ReadLe16(e + 6) & kEndOfTable;
  regionDone_ = 0;
  regionLoaded_ = true;
  entryAt_ = InBlock(entryAt_, kPrdEntryBytes);
  return true;
}

template <class Copy>
size_t BusMaster::move(size_t n, Copy copy) {
  size_t done = 0;
  while (done < n && active()) {
    if (!regionLoaded_ && !loadRegion()) break;
    const uint32_t address = InBlock(regionBase_, regionDone_);
    // A piece ends at the request, the region or the 64 KiB block, whichever is nearest. A region
    // of 2000h bytes at 1F000h is copied as 1000h bytes there and 1000h at 10000h.
    const size_t piece =
        std::min<size_t>({n - done, regionLength_ - regionDone_, kBlockBytes - (address & ~kBlockMask)});
    uint8_t* memory = mem_.at(address, uint32_t(piece));
    if (!memory) {
      stop(true);
      break;
    }
    copy(memory, done, piece);
    done += piece;
    regionDone_ += uint32_t(piece);
    if (regionDone_ == regionLength_) {
      regionLoaded_ = false;
      // The engine stops as soon as the last region is full, so active() is already false when a
      // request that fits exactly returns.
      if (lastRegion_) stop(false);
    }
  }
  return done;
}

size_t BusMaster::toMemory(const uint8_t* src, size_t n) {
  return move(n, [src](uint8_t* memory, size_t at, size_t k) { std::memcpy(memory, src + at, k); });
}

size_t BusMaster::fromMemory(uint8_t* dst, size_t n) {
  return move(n, [dst](const uint8_t* memory, size_t at, size_t k) { std::memcpy(dst + at, memory, k); });
}

}  // namespace zova
