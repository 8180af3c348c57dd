#pragma once
// Measuring texts in lines and cells with the hot-key rule of the layout:
// "&" takes no cell, "&&" takes one.
#include <cstdint>

namespace zova {

constexpr uint16_t kMeasureHotKeys = 0x01;
constexpr uint16_t kMeasureWrap = 0x02;        // wrap at spaces outside double quotes
constexpr uint16_t kMeasureSingleLine = 0x04;  // CR and LF are characters; an overflow ends measuring
constexpr uint16_t kMeasureFirstLine = 0x10;
constexpr uint16_t kMeasureLastWidth = 0x20;   // the last line's width instead of the widest

// Sets the line count and the width in cells; returns the offset where the
// next line would begin. length -1: up to the NUL; wrap <= 0: no wrapping.
// A byte text counts one cell per byte, a UTF-16 text one per unit.
int TextMeasureCore(const void* text, int length, uint16_t flags, bool wide, int* lines, int* width, int wrap);
int TextMeasureWide(const char16_t* text, uint16_t flags, int wrap, int* lines, int* width);

}  // namespace zova
