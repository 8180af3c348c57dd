#pragma once
// The VGA adapter's state that text mode shows: the 256 DAC colours, the
// attribute controller's 16 palette registers and blink bit, the graphics
// controller's registers (register 6 tells where video memory is mapped),
// and the current mode's geometry.
#include <array>
#include <cstdint>

#include "host/io_ports.h"
#include "host/terminal_output.h"

namespace zova {

constexpr uint16_t kVgaGraphicsIndexPort = 0x3CE;
constexpr uint16_t kVgaGraphicsDataPort = 0x3CF;
constexpr uint8_t kVgaMiscellaneousRegister = 6;
constexpr uint8_t kVgaGraphicsRegisters = 9;

// Graphics controller register 6: bit 0 graphics (not text), bits 2-3 the
// memory map (0, 1: A000h; 2: B000h; 3: B800h).
constexpr uint8_t kVgaMiscGraphics = 0x01;
constexpr uint8_t kVgaMiscOddEven = 0x02;
constexpr uint8_t VgaMemoryMap(uint8_t segmentCode) { return uint8_t(segmentCode << 2); }

struct VgaState {
  std::array<DacColor, 256> dac{};
  std::array<uint8_t, 16> attributePalette{};
  std::array<uint8_t, kVgaGraphicsRegisters> graphics{};
  uint8_t graphicsIndex = 0;
  bool blink = true;  // attribute bit 7 blinks instead of brightening the background

  // Every register as a mode set leaves it.
  void reset(uint8_t miscellaneous);
  uint16_t memorySegment() const;
  bool textMode() const { return !(graphics[kVgaMiscellaneousRegister] & kVgaMiscGraphics); }
  // The colours of the 16 text attributes: DAC entries through the palette registers.
  TextPalette textPalette() const;

  // The graphics controller's index and data ports.
  void mapPorts(PortBus& bus);
};

}  // namespace zova
