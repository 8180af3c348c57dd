/*
 * Prepares the descriptor table (PRD) that a bus-master DMA controller reads to find its data
 * buffer. DmaPrdBuild places table and data in the conventional buffers, and DmaPrdLayout splits
 * the data into template entries. For each transfer DmaPrdPrepare derives the live table from that
 * template and writes it to real-mode memory. The state is shared through DmaState, and the copy
 * functions refuse to work until a layout has set ready.
 */
#include "device/dma_prd.h"

#include <algorithm>

#include "base/endian.h"
#include "base/realmode.h"
#include "device/conv_buffers.h"

namespace zova {
namespace {

constexpr uint32_t kBoundary = 0x10000;
constexpr uint32_t kTableAlign = 128;
constexpr uint32_t kVideoMemory = 0xA0000;
constexpr uint32_t kTableInPrimaryBytes = 32;
constexpr uint32_t kMinPrimaryForTable = 544;
constexpr uint32_t kMinDataBytes = 512;

// Gives 1 to 0x10000: an aligned address has a full 64 KB ahead of it, not 0.
uint32_t ToBoundary(uint32_t address) { return kBoundary - (address % kBoundary); }

uint32_t EntryLength(const PrdEntry& e) { return e.byteCount == 0 ? kBoundary : e.byteCount; }

// Linear = physical below 1 MB; the flat selector reaches it as real-mode
// segment:offset with offset below 16.
uint32_t RealAddress(uint32_t linear) { return (linear >> 4) << 16 | (linear & 0xF); }

}  // namespace

DmaTables& DmaState() {
  static DmaTables tables;
  return tables;
}

void DmaPrdLayout(uint32_t data, uint32_t dataSize, uint32_t table, uint32_t space, DmaTables& t) {
  t = DmaTables();
  if (dataSize < kMinDataBytes) return;
  // The table must not cross a 64 KB boundary. It moves up to the next one if more space lies
  // behind the boundary than before it: at 0x1FF80 with 1024 bytes it moves to 0x20000 and keeps
  // 896.
  if (table % kBoundary != 0 && 2 * ToBoundary(table) < space) {
    space -= ToBoundary(table);
    table += ToBoundary(table);
  }
  std::vector<PrdEntry> entries;
  uint32_t covered = 0;
  while (covered < dataSize) {
    const uint32_t at = data + covered;
    const uint32_t length = std::min(ToBoundary(at), dataSize - covered);
    // A full 64 KB does not fit 16 bits and is stored as 0, which EntryLength turns back.
    PrdEntry e{at, uint16_t(length), 0};
    covered += length;
    const uint32_t used = uint32_t(entries.size() + 1) * kPrdEntryBytes;
    const bool noRoomForNext = used + kPrdEntryBytes > space ||
                               (table + used + kPrdEntryBytes - 1) / kBoundary != table / kBoundary;
    if (covered == dataSize || entries.size() + 1 == kPrdMaxEntries || noRoomForNext) e.flags = kPrdEndOfTable;
    entries.push_back(e);
    if (e.flags) break;
  }
  if (entries.empty() || uint32_t(entries.size()) * kPrdEntryBytes > space) return;
  t.tableAddress = table;
  t.templ = entries;
  t.live = entries;
  t.tableBytes = uint32_t(entries.size()) * kPrdEntryBytes;
  // May be less than dataSize if the table ran out of room; the copy functions use it as their
  // limit.
  t.totalBytes = covered;
  t.dataAddress = data;
  t.ready = true;
}

void DmaPrdBuild() {
  DmaTables& t = DmaState();
  t = DmaTables();
  const ConventionalBuffers& b = ConvBuffers();
  uint32_t dataSize = b.primary.size;
  // The outer modulo keeps the shift at 0 for an address that is already aligned.
  const uint32_t shift = (kTableAlign - b.secondary.linear % kTableAlign) % kTableAlign;
  uint32_t table = b.secondary.linear + shift;
  uint32_t space = b.secondary.size > shift ? b.secondary.size - shift : 0;
  if (b.secondary.size == 0 || table >= kVideoMemory) {
    if (dataSize < kMinPrimaryForTable) return;
    dataSize -= kTableInPrimaryBytes;
    table = b.primary.linear + dataSize;
    space = kTableInPrimaryBytes;
  }
  DmaPrdLayout(b.primary.linear, dataSize, table, space, t);
}

void DmaPrdFree() { DmaState() = DmaTables(); }

// With template entries of 0x8000 bytes each, n = 0xA000 keeps the first whole and ends the table
// in the second with 0x2000. The template stays unchanged for the next transfer.
void DmaPrdPrepare(uint32_t n) {
  DmaTables& t = DmaState();
  size_t used = 0;
  for (size_t i = 0; i < t.templ.size(); ++i) {
    t.live[i] = t.templ[i];
    ++used;
    const uint32_t length = EntryLength(t.templ[i]);
    if (n > length && !(t.templ[i].flags & kPrdEndOfTable)) {
      n -= length;
      continue;
    }
    t.live[i].byteCount = uint16_t(std::min(n, length));
    t.live[i].flags = kPrdEndOfTable;
    break;
  }
  uint8_t bytes[kPrdMaxEntries * kPrdEntryBytes];
  for (size_t i = 0; i < used; ++i) {
    StoreLe32(bytes + i * kPrdEntryBytes, t.live[i].address);
    StoreLe16(bytes + i * kPrdEntryBytes + 4, t.live[i].byteCount);
    StoreLe16(bytes + i * kPrdEntryBytes + 6, t.live[i].flags);
  }
  RealMemWrite(bytes, RealAddress(t.tableAddress), used * kPrdEntryBytes);
}

bool DmaBufferFromCaller(const uint8_t* buffer, uint32_t n) {
  const DmaTables& t = DmaState();
  return t.ready && n <= t.totalBytes && RealMemWrite(buffer, RealAddress(t.dataAddress), n);
}

bool DmaBufferToCaller(uint8_t* buffer, uint32_t n) {
  const DmaTables& t = DmaState();
  return t.ready && n <= t.totalBytes && RealMemRead(RealAddress(t.dataAddress), buffer, n);
}

}  // namespace zova
