#pragma once
// The text screen's state, shared by the video set-up and the screen
// buffers: sizes, where video memory is, the cell buffers, the dirty
// rectangle with its update lock, and the hardware cursor.
#include <cstdint>

#include "base/rect.h"
#include "base/text_layout.h"

namespace zova {

struct ScreenState {
  int columns = 80;          // at most 256
  int rows = 25;
  int physicalColumns = 80;  // the row stride of video memory
  uint16_t segment = 0xB800;
  uint8_t startMode = 3;
  uint8_t currentMode = 3;
  int charHeight = 16;
  Cell* draw = nullptr;
  Cell* shadow = nullptr;
  Cell* output = nullptr;    // the draw buffer, or the mirrored picture
  Rect dirty;
  bool dirtyValid = false;
  int32_t lockCount = 0;
  uint16_t cursorPosition = 0;  // row high, column low
  uint16_t cursorShape = 0;
  uint16_t startShape = 0;
  bool cursorShown = false;
};

extern ScreenState Screen;

// Cell (column, row) of a buffer of the screen's size.
inline Cell& CellAt(Cell* buffer, int column, int row) { return buffer[row * Screen.columns + column]; }

// Frees the draw, shadow and output buffers.
void ScreenBuffersFree();

}  // namespace zova
