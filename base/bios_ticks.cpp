/*
 * Reads the tick count and shift flags from the BIOS data area through real-mode memory, afresh on
 * each call.
 */
#include "base/bios_ticks.h"

#include "base/endian.h"
#include "base/realmode.h"
#include "host/real_mode_regs.h"

namespace zova {
namespace {

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kTickCountOffset = 0x006C;
constexpr uint16_t kShiftFlagsOffset = 0x0017;
constexpr uint32_t kMsPerTick = 55;

}  // namespace

uint32_t BiosTickCount() {
  uint8_t bytes[4] = {};
  RealMemRead(RealAddress(kBiosDataSegment, kTickCountOffset), bytes, sizeof bytes);
  return LoadLe32(bytes);
}

// Moves in steps of 55 ms, so 18 ticks give 990.
uint32_t BiosTickMs() { return BiosTickCount() * kMsPerTick; }

uint8_t BiosKeyboardFlags() {
  uint8_t flags = 0;
  RealMemRead(RealAddress(kBiosDataSegment, kShiftFlagsOffset), &flags, 1);
  return flags;
}

}  // namespace zova
