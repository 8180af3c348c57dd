/*
 * Turns integers into decimal, hexadecimal or binary text, and byte sizes into short texts with a
 * unit. The public functions go through Dispatch, which picks the narrow or wide instance of a
 * template writer; a writer returns its length, or 0 when the text does not fit, and Dispatch then
 * leaves an empty string. Lengths are worked out before anything is written to the caller's
 * buffer, so a text is written whole or not at all. Room counts units without the closing NUL.
 * FormatSizeWithUnit builds on the decimal writer with a fixed-point value, so no floating point
 * is involved.
 */
#include "base/numbers.h"

#include <algorithm>
#include <bit>

#include "base/format_settings.h"

namespace zova {
namespace {

// 10^19 is the largest power of ten that fits in 64 bits, and the largest index DecimalDigitCount
// can produce is 19, from (64 * 1233) >> 12.
constexpr uint64_t kPow10[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};
constexpr int kDecimalGroup = 3;
constexpr int kHexGroup = 4;
// Sign, 64 binary digits and 15 separators, with margin.
constexpr int kIntegerTextMax = 96;
constexpr int kMaxDecimalDigits = 20;

constexpr uint64_t kChunk = 100000000;  // eight digits
// The two digits of a pair n stand at 2n and 2n + 1, so 47 is read from places 94 and 95.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// x / 100 for every 32-bit x, as a multiplication by the reciprocal.
constexpr uint32_t Div100(uint32_t x) { return uint32_t((uint64_t(x) * 1374389535u) >> 37); }

// Steps back before writing, so the digits of a pair stay in reading order while the number grows
// to the left. The pair must be below 100.
template <class Unit>
void PutPair(Unit** p, uint32_t pair) {
  *p -= 2;
  (*p)[0] = Unit(kDigitPairs[2 * pair]);
  (*p)[1] = Unit(kDigitPairs[2 * pair + 1]);
}

// Writes the digits of v so that they end at `end`; returns their start.
// Two digits per step from a pair table, with no division instruction.
template <class Unit>
Unit* DecimalBackward(Unit* end, uint64_t v) {
  Unit* p = end;
  while (v >= kChunk) {
    const uint64_t high = v / kChunk;  // a constant divisor compiles to a multiplication
    uint32_t chunk = uint32_t(v - high * kChunk);
    // A chunk with more digits to its left needs all eight of its own, zeros included, so the
    // count of steps is fixed. For 100000005 the chunk is 5 and gives 00000005, and the 1 is
    // written after the loop.
    for (int i = 0; i < 4; ++i) {
      const uint32_t rest = Div100(chunk);
      PutPair(&p, chunk - rest * 100);
      chunk = rest;
    }
    v = high;
  }
  uint32_t x = uint32_t(v);
  while (x >= 100) {
    const uint32_t rest = Div100(x);
    PutPair(&p, x - rest * 100);
    x = rest;
  }
  // A single leading digit is written alone so that no zero precedes it; this is also where a
  // value of 0 becomes "0". No NUL is written, which is left to the caller.
  if (x >= 10)
    PutPair(&p, x);
  else
    *--p = Unit('0' + x);
  return p;
}

// The bit width gives an estimate that is corrected by one comparison. Both 999 and 1000 have 10
// bits and a guess of 3; 999 is below 10^3 and gets 3 digits, 1000 gets 4. Zero would come out as
// no digits and is handled first.
int DecimalDigitCount(uint64_t v) {
  if (v == 0) return 1;
  const int guess = (int(std::bit_width(v)) * 1233) >> 12;  // log10(2) ~ 1233 / 4096
  return guess + 1 - (v < kPow10[guess]);
}

template <class Unit>
int Decimal(Unit* dst, uint16_t separator, int room, uint64_t v) {
  // The digits are built aside because the separators depend on their count, and the length must
  // be checked before dst is touched.
  char text[kMaxDecimalDigits];
  const char* digits = DecimalBackward(text + kMaxDecimalDigits, v);
  const int count = int(text + kMaxDecimalDigits - digits);
  const int len = count + (separator ? (count - 1) / kDecimalGroup : 0);
  if (len > room) return 0;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // Groups are counted from the right: in 1234567 a separator goes in where 6 and 3 digits
    // remain, giving 1,234,567. The test on i keeps one from leading a number such as 123456.
    if (separator && i > 0 && (count - i) % kDecimalGroup == 0) dst[n++] = Unit(separator);
    dst[n++] = Unit(digits[i]);
  }
  dst[n] = 0;
  return n;
}

template <class Unit>
int Digits(Unit* dst, uint32_t v, int room, int bitsPerDigit, int digitsPerHalf, const char* table) {
  // Rounds the bits up to whole digits: 1FFh has 9 bits, and (9 + 3) / 4 is 3. Zero has no bits
  // but still needs one digit.
  const int used = std::max(1, int(std::bit_width(v) + bitsPerDigit - 1) / bitsPerDigit);
  const int n = digitsPerHalf ? digitsPerHalf : used;
  if (n > room) return 0;
  const uint32_t mask = (1u << bitsPerDigit) - 1;
  for (int i = n - 1; i >= 0; --i) {
    dst[i] = Unit(table[v & mask]);
    v >>= bitsPerDigit;
  }
  dst[n] = 0;
  return n;
}

template <class Unit>
int Hex32(Unit* dst, uint32_t v, int room, bool continuing, const char* table) {
  // A low half that follows a high half must keep its leading zeros, or 100000005h would read as
  // 15h.
  return Digits(dst, v, room, 4, continuing ? 8 : 0, table);
}

template <class Unit>
int Binary32(Unit* dst, uint32_t v, int room, bool continuing) {
  return Digits(dst, v, room, 1, continuing ? 32 : 0, kHexDigitsUpper);
}

// Must agree with what HexOrBinaryDigits writes, since Integer places the text by this count. For
// 100000000h it is 1 + 8 = 9 digits in hexadecimal and 1 + 32 = 33 in binary.
int HexOrBinaryDigitCount(char letter, uint64_t value, bool is64) {
  const int bits = letter == 'b' ? 1 : 4;
  const uint32_t high = uint32_t(value >> 32);
  const auto count = [bits](uint32_t v) { return std::max(1, (int(std::bit_width(v)) + bits - 1) / bits); };
  return is64 && high ? count(high) + 32 / bits : count(uint32_t(value));
}

// Hexadecimal or binary digits: the high half (when it counts) without
// leading zeros, then the low half with all its digits.
template <class Unit>
void HexOrBinaryDigits(Unit* dst, char letter, uint64_t value, bool is64, bool wide) {
  const uint32_t high = uint32_t(value >> 32);
  const uint32_t low = uint32_t(value);
  const bool twoHalves = is64 && high != 0;
  // This is the size of the scratch buffer, not the room at dst. The caller must already know that
  // the digits and the NUL written after them fit.
  const int room = kIntegerTextMax - 1;
  int n = 0;
  if (letter == 'b') {
    if (twoHalves) n = Binary32(dst, high, room, false);
    Binary32(dst + n, low, room - n, twoHalves);
    return;
  }
  const char* table = (letter == 'X' || wide) ? kHexDigitsUpper : kHexDigitsLower;
  if (twoHalves) n = Hex32(dst, high, room, false, table);
  Hex32(dst + n, low, room - n, twoHalves, table);
}

// Exactly `count` digits at dst, with a separator before every group.
template <class Unit>
void WriteDigits(Unit* dst, char letter, uint64_t magnitude, bool is64, int count, uint16_t separator, bool wide) {
  // The count must be the exact number of digits, because the decimal digits are placed backward
  // from dst + count.
  const bool decimal = letter == 'd' || letter == 'i' || letter == 'u';
  if (!separator) {
    if (decimal)
      DecimalBackward(dst + count, magnitude);
    else
      HexOrBinaryDigits(dst, letter, magnitude, is64, wide);
    return;
  }
  char raw[kIntegerTextMax];
  if (decimal)
    DecimalBackward(raw + count, magnitude);
  else
    HexOrBinaryDigits(raw, letter, magnitude, is64, wide);
  const int group = decimal ? kDecimalGroup : kHexGroup;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % group == 0) *dst++ = Unit(separator);
    *dst++ = Unit(raw[i]);
  }
}

// Sign, digits with separators, and padding to the width, built in place.
// The zero fill goes between sign and digits and keeps the grouping.
template <class Unit>
int Integer(char letter, Unit* dst, int room, const IntegerStyle& style, uint64_t value, bool is64, bool wide) {
  const bool decimal = letter == 'd' || letter == 'i' || letter == 'u';
  const int group = decimal ? kDecimalGroup : kHexGroup;
  const uint16_t separator = style.separator;
  int width = std::max(style.width, 0);
  // With a separator the width counts digits, so the separators are added on top: a width of 9
  // becomes 11 in groups of three.
  if (separator && width > 0) width += (width - 1) / group;
  if (room <= 0 || room < width) return 0;
  if (!is64) value = uint32_t(value);
  char signChar = 0;
  uint64_t magnitude = value;
  if (decimal) {
    const uint64_t topBit = is64 ? (1ull << 63) : (1ull << 31);
    const bool negative = letter != 'u' && (value & topBit);
    // Negated in unsigned arithmetic, which also holds for the lowest value: 80000000h gives
    // 80000000h again, the magnitude 2147483648.
    if (negative) magnitude = is64 ? 0 - value : uint32_t(0u - uint32_t(value));
    if (negative || style.plus) signChar = negative ? '-' : '+';
  }
  const int count = decimal ? DecimalDigitCount(magnitude) : HexOrBinaryDigitCount(letter, value, is64);
  const int sign = signChar ? 1 : 0;
  const int len = sign + count + (separator ? (count - 1) / group : 0);
  if (len > room) return 0;
  const int total = std::max(width, len);
  const int pad = total - len;
  const bool zeroFill = pad > 0 && style.zero && !style.left;
  // Left alignment wins over zero fill. With zero fill the sign goes to the very start and the
  // digits follow the padding; otherwise the sign stands right before the digits.
  const int textAt = style.left || zeroFill ? 0 : pad;
  if (sign) dst[textAt] = Unit(signChar);
  WriteDigits(dst + (zeroFill ? pad : textAt) + sign, letter, magnitude, is64, count, separator, wide);
  // The padding has to come after the digits: the hexadecimal and binary writers put a NUL right
  // behind them, and in a left-aligned field the spaces must cover it.
  if (style.left) {
    std::fill(dst + len, dst + total, Unit(' '));
  } else if (!zeroFill) {
    std::fill(dst, dst + pad, Unit(' '));
  } else {
    const int period = group + 1;
    const int field = total - sign;
    // Positions count from the right end, starting at 1, and go on where the digits stop. For 1234
    // with width 9 the text 1,234 fills 5 of 11 places; positions 6 to 11 get zeros with a
    // separator at 8, giving 000,001,234.
    for (int pos = len - sign + 1; pos <= field; ++pos) {
      // The leftmost place always takes a zero: -1 with width 4 becomes -0001, although position 4
      // is a separator's place.
      const bool sep = separator && pos % period == 0 && pos < field;
      dst[total - pos] = sep ? Unit(separator) : Unit('0');
    }
  }
  dst[total] = 0;
  return total;
}

// Runs a writer on narrow or wide output; a text that does not fit leaves
// an empty one.
template <class Write>
int Dispatch(void* dst, bool wide, Write write) {
  if (wide) {
    auto* out = static_cast<char16_t*>(dst);
    const int n = write(out);
    // The NUL is written even when the room is 0, so dst must hold at least one unit.
    if (n == 0) out[0] = 0;
    return n;
  }
  auto* out = static_cast<char*>(dst);
  const int n = write(out);
  if (n == 0) out[0] = 0;
  return n;
}

}  // namespace

int FormatInteger(char letter, void* dst, int room, const IntegerStyle& style, uint64_t value, bool is64, bool wide) {
  return Dispatch(dst, wide, [&](auto* out) { return Integer(letter, out, room, style, value, is64, wide); });
}

int UInt64ToDecimal(void* dst, uint16_t separator, int room, bool wide, uint64_t value) {
  return Dispatch(dst, wide, [&](auto* out) { return Decimal(out, separator, room, value); });
}

int FormatHex32(void* dst, uint32_t value, int room, bool continuing, const char* digits, bool wide) {
  return Dispatch(dst, wide, [&](auto* out) { return Hex32(out, value, room, continuing, digits); });
}

int FormatBinary32(void* dst, uint32_t value, int room, bool continuing, bool wide) {
  return Dispatch(dst, wide, [&](auto* out) { return Binary32(out, value, room, continuing); });
}

namespace {

constexpr uint64_t kFixedOne = 10000;  // fixed-point scale of the size in units
constexpr int kMaxUnitIndex = 8;
// The blank at index 0 lets the unit index address its letter directly, from 1 for kilo up to
// kMaxUnitIndex.
constexpr char kUnitLetters[] = " KMGTPEZY";
constexpr int kWidthForSpace = 6;
constexpr int kWidthForBytes = 8;

// The size in units times kFixedOne, and the unit index (1 = kilo).
void ScaleToUnit(uint64_t value, uint64_t k, uint64_t* fixed, int* unit) {
  const uint64_t k2 = k * k;
  // Larger values are divided before they are scaled, because multiplying them by kFixedOne first
  // could overflow. The quotient is then at least kFixedOne, so the fraction lost is too small to
  // matter in three digits.
  if (value >= (1ull << 63) || value > k2 * kFixedOne) {
    *fixed = (value / k2) * kFixedOne;
    *unit = 2;
  } else if (value > k * kFixedOne) {
    *fixed = (value / k) * kFixedOne;
    *unit = 1;
  } else {
    *fixed = (value * kFixedOne) / k;
    *unit = 1;
  }
  // Moves up a unit as soon as rounding to a whole number would show k itself. With k = 1024,
  // 1023.5 is 10235000 and becomes 9995 in the next unit, which FixedText shows as 1.00 and not
  // 1024.
  while (*fixed >= k * kFixedOne - kFixedOne / 2 && *unit < kMaxUnitIndex) {
    *fixed /= k;
    ++*unit;
  }
}

// "%d.%02d", "%d.%d" or "%d" of the fixed-point value, rounded half up.
int FixedText(char* dst, uint64_t fixed) {
  uint64_t scaled;
  int decimals;
  // The limits are the points where rounding would add a digit, which keeps the text at three
  // digits below 1000. 99949 gives 9.99, while 99950 would round to 10.00 and so takes one decimal
  // and gives 10.0.
  if (fixed < 99950) {
    scaled = (fixed / 10 + 5) / 10;
    decimals = 2;
  } else if (fixed < 999500) {
    scaled = (fixed / 100 + 5) / 10;
    decimals = 1;
  } else {
    scaled = (fixed / 1000 + 5) / 10;
    decimals = 0;
  }
  const uint64_t divisor = kPow10[decimals];
  int n = UInt64ToDecimal(dst, 0, kSizeTextBytes, false, scaled / divisor);
  if (decimals == 0) return n;
  dst[n++] = '.';
  uint64_t fraction = scaled % divisor;
  // Filled from the right over a fixed number of places, so a fraction of 5 with two decimals is
  // written as 05.
  for (int i = decimals - 1; i >= 0; --i) {
    dst[n + i] = char('0' + fraction % 10);
    fraction /= 10;
  }
  n += decimals;
  dst[n] = 0;
  return n;
}

}  // namespace

int FormatSizeWithUnit(char* buf, int width, uint64_t value) {
  const uint64_t k = KilobyteSetting();
  // Zero is shown as a bare digit at any width, without a space or unit.
  if (value == 0) {
    buf[0] = '0';
    buf[1] = 0;
    return 1;
  }
  char number[kSizeTextBytes];
  char unit[4];
  int unitLen = 0;
  int numberLen;
  // Below one kilo the count is exact and has no unit letter; it can still get the B of a wide
  // field.
  if (value < k) {
    numberLen = UInt64ToDecimal(number, 0, kSizeTextBytes - 1, false, value);
  } else {
    uint64_t fixed;
    int index;
    ScaleToUnit(value, k, &fixed, &index);
    numberLen = FixedText(number, fixed);
    unit[unitLen++] = index == 1 && k == kKilobyteDecimal ? 'k' : kUnitLetters[index];
  }
  if (width >= kWidthForBytes) {
    // The i follows a letter only, so a plain byte count ends in B and never in iB.
    if (unitLen && k == kKilobyteBinary) unit[unitLen++] = 'i';
    unit[unitLen++] = 'B';
  }
  // The width chooses the form and does not pad. With k = 1024 and the unit last, 1536 gives 1.50K
  // at width 5, 1.50 K at 6 and 1.50 KiB at 8.
  const bool space = width >= kWidthForSpace;
  const char* first = SizeUnitFirst() ? unit : number;
  const char* second = SizeUnitFirst() ? number : unit;
  const int firstLen = SizeUnitFirst() ? unitLen : numberLen;
  const int secondLen = SizeUnitFirst() ? numberLen : unitLen;
  int n = 0;
  for (int i = 0; i < firstLen; ++i) buf[n++] = first[i];
  if (space) buf[n++] = char(NbspByte());
  for (int i = 0; i < secondLen; ++i) buf[n++] = second[i];
  buf[n] = 0;
  return n;
}

}  // namespace zova
