#pragma once
// The video BIOS (int 10h) of a VGA in text mode: mode set and query, the
// cursor, scrolling, the blink bit, DAC colour blocks, character fonts (the
// text rows follow the font height, as far as the terminal has rows) and
// writing strings of character/attribute pairs.
#include <cstdint>

#include "host/low_memory.h"
#include "host/real_mode_regs.h"
#include "host/vga.h"

namespace zova {

struct VideoModeInfo {
  uint8_t number;
  bool text;
  uint16_t columns;
  uint8_t rows;          // character rows; for graphics modes the BIOS text rows
  uint8_t miscellaneous; // graphics controller register 6
};

class BiosVideo {
 public:
  explicit BiosVideo(LowMemory& mem) : mem_(mem) {}

  // The adapter as the BIOS leaves it at power-on: mode 3.
  void powerOn();
  void int10(RealModeRegs& r);

  // The rows a text mode may have at most (the terminal's height); 0: no
  // limit. Fewer than 25 still give 25.
  void setMaxRows(int rows) { maxRows_ = rows; }

  VgaState& vga() { return vga_; }
  const VgaState& vga() const { return vga_; }
  const VideoModeInfo& mode() const { return mode_; }
  uint16_t columns() const;
  uint8_t rows() const;
  uint8_t charHeight() const;
  // Page 0's cursor: row high, column low; and its shape.
  uint16_t cursorPosition() const;
  uint16_t cursorShape() const;
  // Linear address of the first text cell.
  uint32_t textLinear() const { return uint32_t(vga_.memorySegment()) * 16; }

 private:
  void setMode(RealModeRegs& r);
  void applyMode(const VideoModeInfo& mode, bool clear);
  void setCharHeight(uint8_t height);
  void scrollUp(RealModeRegs& r);
  void attributeFunctions(RealModeRegs& r);
  void dacBlock(RealModeRegs& r, bool write);
  void fontFunctions(RealModeRegs& r);
  void writeString(RealModeRegs& r);
  void scrollWindow(int top, int left, int bottom, int right, int lines, uint8_t attribute);
  void putCell(int row, int column, uint8_t ch, uint8_t attribute);

  LowMemory& mem_;
  VgaState vga_;
  VideoModeInfo mode_{};
  int maxRows_ = 0;
};

}  // namespace zova
