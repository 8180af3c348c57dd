#pragma once
// Where editor rows go once they are laid out in a line of cells: onto the
// canvas of a drawing, or, in the text export, into a file.
#include <cstdint>

#include "base/text_layout.h"
#include "ui/rect.h"

namespace zova {

class Canvas;

class EditorCellSink {
 public:
  explicit EditorCellSink(Canvas* canvas) : canvas_(canvas) {}
  virtual ~EditorCellSink() = default;
  // rows lines of the same count cells from (x, y).
  virtual void DrawCells(int32_t x, int32_t y, const Cell* cells, int32_t rows, int32_t count);
  virtual void ClearRect(const Rect& rect, uint8_t attr);

 private:
  Canvas* canvas_;
};

}  // namespace zova
