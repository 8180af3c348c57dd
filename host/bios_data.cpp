/*
 * Writes the BIOS data fields and the interrupt table into low memory at fixed linear addresses.
 * Vectors are stored by WriteVector() and fetched by ReadVector(), which must agree on one layout
 * of four bytes per vector.
 */
#include "host/bios_data.h"

#include "host/machine_layout.h"
#include "host/real_mode_regs.h"

namespace zova {

namespace {

constexpr uint8_t kTextMode80x25 = 3;
constexpr uint16_t kColumns = 80;
constexpr uint8_t kRows = 25;
constexpr uint16_t kCharHeight = 16;
constexpr uint16_t kColourCrtc = 0x3D4;
constexpr uint16_t kCursorLines6To7 = 0x0607;  // start line high, end line low
// A text page rounded up to 4 KiB, as the BIOS reports it.
constexpr uint16_t kTextPageBytes = 0x1000;

}  // namespace

void InitBiosDataArea(LowMemory& mem) {
  // Paragraphs to KiB: a segment of 9000h would give 576.
  mem.write16(kBdaMemorySizeKb, uint16_t(uint32_t(kArenaEndSegment) * 16 / 1024));
  mem.write8(kBdaKeyboardFlags, 0);
  mem.write8(kBdaKeyboardFlags2, 0);
  mem.write8(kBdaVideoMode, kTextMode80x25);
  mem.write16(kBdaColumns, kColumns);
  mem.write16(kBdaPageSize, kTextPageBytes);
  mem.write16(kBdaCursorShape, kCursorLines6To7);
  mem.write16(kBdaCrtcPort, kColourCrtc);
  mem.write32(kBdaTickCount, 0);
  mem.write8(kBdaMidnightFlag, 0);
  mem.write8(kBdaRowsMinusOne, kRows - 1);
  mem.write16(kBdaCharHeight, kCharHeight);
}

void InitInterruptVectors(LowMemory& mem) {
  // An interrupt that no one has hooked lands on this one instruction and returns at once.
  mem.write8(LinearOf(kRomSegment, kDefaultIretOffset), kIretOpcode);
  // The counter is an int because a uint8_t would wrap before reaching 256.
  for (int v = 0; v < 256; ++v) WriteVector(mem, uint8_t(v), kRomSegment, kDefaultIretOffset);
}

uint32_t ReadVector(const LowMemory& mem, uint8_t vector) {
  return mem.read32(kIvtLinear + uint32_t(vector) * 4);
}

void WriteVector(LowMemory& mem, uint8_t vector, uint16_t segment, uint16_t offset) {
  // Vector 13h, for example, lies 4Ch bytes into the table.
  mem.write32(kIvtLinear + uint32_t(vector) * 4, RealAddress(segment, offset));  // offset word first
}

}  // namespace zova
