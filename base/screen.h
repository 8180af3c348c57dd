#pragma once
// The text screen's cell buffers. All drawing goes into the draw buffer; the
// shadow buffer holds what the screen shows; when the outermost update ends
// with a flush, only the cells that differ are copied to video memory (or
// through the BIOS with "biosoutput="). In right-to-left mode the screen
// shows the picture mirrored.
#include <cstdint>

#include "base/msgtext.h"
#include "base/rect.h"
#include "base/text_layout.h"

namespace zova {

extern bool ScreenBiosOutput;  // "biosoutput="

int ScreenColumns();
int ScreenRows();
const Cell* ScreenDrawBuffer();
const Cell* ScreenShadowBuffer();

void ScreenBufferSetup();
// The next flush rewrites every cell.
void ScreenBufferClear();
void ScreenReset();

// Each writes draw-buffer cells inside an update of its rectangle, without
// flushing. Attribute words: with bit 100h a cell keeps its background.
void ScreenFillRect(const Rect& r, uint8_t ch, uint32_t attr);
void ScreenSetRectAttr(const Rect& r, uint8_t attr);
void ScreenWriteRect(const Rect& r, int stride, const Cell* cells);
void ScreenScrollRect(const Rect& source, int left, int top);
// One line of UI text at (column, row) through TextLayoutLine, over
// maxCells cells (<= 0: the text's width).
void ScreenWriteText(int column, int row, const void* text, int length, int* cursor, unsigned flags, uint32_t attr,
                     int maxCells, int skip);

void ScreenUpdateBegin(const Rect& r);
void ScreenUpdateEnd(bool flush);
void ScreenUpdateEndNoFlush();
void ScreenUpdateFlushAll(bool flush);
void ScreenMirrorUpdate(const Rect& r);
void ScreenFlushRect(const Rect& box);
// right and bottom exclusive.
void ScreenFlushRegion(int left, int top, int right, int bottom);
void ScreenWriteBios(int column, int row, Cell* cells, int count);

// Display width in cells, with the hot-key rule.
int TextMeasureWidth(TextArg text, int length, bool wide);
int TextDisplayWidth(const char16_t* text);

}  // namespace zova
