#include "host/vga.h"

namespace zova {

namespace {

constexpr uint8_t kDefaultPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr uint8_t kPrimary = 42, kSecondary = 21;  // 6-bit levels of the EGA colour bits
constexpr uint16_t kSegments[4] = {0xA000, 0xA000, 0xB000, 0xB800};

// The 64 EGA colours: bits 0-2 blue, green, red at two thirds, bits 3-5 the
// same at one third.
DacColor EgaColor(unsigned n) {
  auto level = [n](unsigned primaryBit, unsigned secondaryBit) {
    return uint8_t(((n >> primaryBit) & 1) * kPrimary + ((n >> secondaryBit) & 1) * kSecondary);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

}  // namespace

void VgaState::reset(uint8_t miscellaneous) {
  for (unsigned i = 0; i < dac.size(); ++i) dac[i] = EgaColor(i % 64);
  for (unsigned i = 0; i < attributePalette.size(); ++i) attributePalette[i] = kDefaultPalette[i];
  graphics.fill(0);
  graphics[kVgaMiscellaneousRegister] = miscellaneous;
  graphicsIndex = 0;
  blink = true;
}

uint16_t VgaState::memorySegment() const { return kSegments[(graphics[kVgaMiscellaneousRegister] >> 2) & 3]; }

TextPalette VgaState::textPalette() const {
  TextPalette p{};
  for (unsigned i = 0; i < p.size(); ++i) p[i] = dac[attributePalette[i]];
  return p;
}

void VgaState::mapPorts(PortBus& bus) {
  bus.map(
      kVgaGraphicsIndexPort, 2,
      [this](uint16_t port, int) -> uint32_t {
        if (port == kVgaGraphicsIndexPort) return graphicsIndex;
        return graphicsIndex < graphics.size() ? graphics[graphicsIndex] : 0xFF;
      },
      [this](uint16_t port, uint32_t value, int width) {
        // A 16-bit write to the index port sets the index and then the data.
        if (port == kVgaGraphicsIndexPort) {
          graphicsIndex = uint8_t(value);
          if (width < 2) return;
          value >>= 8;
        }
        if (graphicsIndex < graphics.size()) graphics[graphicsIndex] = uint8_t(value);
      });
}

}  // namespace zova
