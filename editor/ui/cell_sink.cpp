/*
 * Forwards laid-out rows and cleared areas to the canvas, dropping empty requests and doing
 * nothing when there is no canvas.
 */
#include "editor/ui/cell_sink.h"

#include "ui/canvas.h"

namespace zova {

void EditorCellSink::DrawCells(int32_t x, int32_t y, const Cell* cells, int32_t rows, int32_t count) {
  if (canvas_ && count > 0 && rows > 0) CanvasRepeatCells(*canvas_, x, y, count, rows, cells);
}

void EditorCellSink::ClearRect(const Rect& rect, uint8_t attr) {
  if (canvas_ && !RectIsEmpty(rect)) CanvasClearRect(*canvas_, rect, attr);
}

}  // namespace zova
