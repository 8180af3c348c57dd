#pragma once
// Number writers behind the formatter's integer and size conversions. Every
// writer takes the room in units without the NUL (the buffer holds room + 1),
// writes a NUL-terminated text and returns its length, or 0 when it does not
// fit. Output is UTF-8 bytes or, with `wide`, UTF-16 units.
#include <cstdint>

namespace zova {

// Layout of one integer. The width counts digits, not separators.
struct IntegerStyle {
  int width = 0;
  bool zero = false;
  bool left = false;
  bool plus = false;
  uint16_t separator = 0;  // digit-group separator, 0 for none
};

// letter: d, i, u (decimal), x, o (lower-case hex), X (upper-case hex), b
// (binary). Without is64 only the low 32 bits count.
int FormatInteger(char letter, void* dst, int room, const IntegerStyle& style, uint64_t value, bool is64, bool wide);

int UInt64ToDecimal(void* dst, uint16_t separator, int room, bool wide, uint64_t value);

// Digits of one 32-bit half; `continuing` keeps leading zeros (the low half
// after a non-zero high half).
constexpr char kHexDigitsUpper[] = "0123456789ABCDEF";
constexpr char kHexDigitsLower[] = "0123456789abcdef";
int FormatHex32(void* dst, uint32_t value, int room, bool continuing, const char* digits, bool wide);
int FormatBinary32(void* dst, uint32_t value, int room, bool continuing, bool wide);

// A byte count as a size with unit, scaled by the kilobyte setting. `width`
// chooses the form: 6 and more put a no-break space between number and unit,
// 8 and more add "B" (or "iB"). Narrow only; buf holds kSizeTextBytes.
constexpr int kSizeTextBytes = 20;
int FormatSizeWithUnit(char* buf, int width, uint64_t value);

}  // namespace zova
