#include "base/parse_number.h"

#include "base/parse.h"

namespace zova {
namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* t) {
  while (IsScanBlank(*t)) ++t;
  return t;
}

// Largest magnitudes by value size: negative, then non-negative.
bool DecimalFits(uint64_t magnitude, bool negative, bool signedRead, int valueSize) {
  if (valueSize == 8) {
    if (negative) return magnitude <= (1ull << 63);
    return !signedRead || magnitude <= (1ull << 63) - 1;
  }
  const int bits = valueSize * 8;
  if (negative) return magnitude <= (1ull << (bits - 1));
  return magnitude <= (1ull << bits) - 1;
}

ScanNumberResult Decimal(const char* t, const ScanNumberSpec& spec) {
  ScanNumberResult r;
  bool negative = false;
  bool signedRead = spec.letter == 'q' || spec.bareI;
  if (*t == '-' || *t == '+') {
    if (*t == '-' && spec.letter == 'u') return r;
    negative = *t == '-';
    signedRead = true;
    ++t;
  }
  uint64_t magnitude = 0;
  int digits = 0;
  while (IsDecimalDigit(*t) && (spec.maxDigits == 0 || digits < spec.maxDigits)) {
    const uint64_t d = uint64_t(*t - '0');
    if (magnitude > (UINT64_MAX - d) / 10) return r;
    magnitude = magnitude * 10 + d;
    ++digits;
    ++t;
    if (!IsDecimalDigit(*t)) ScanSkipGroupSeparator(&t, spec.flag);
  }
  if (digits == 0 || !DecimalFits(magnitude, negative, signedRead, spec.valueSize)) return r;
  r.end = t;
  r.value = negative ? 0 - magnitude : magnitude;
  r.decimal = true;
  return r;
}

ScanNumberResult Digits(const char* t, const ScanNumberSpec& spec, int bitsPerDigit) {
  ScanNumberResult r;
  if (HexDigitValue(*t) < 0) return r;
  const int valueBits = spec.valueSize * 8;
  const int base = 1 << bitsPerDigit;
  uint64_t value = 0;
  int digits = 0;
  for (int d = HexDigitValue(*t); d >= 0 && d < base; d = HexDigitValue(*t)) {
    if (spec.maxDigits != 0 && digits >= spec.maxDigits) break;
    if ((value >> (valueBits - bitsPerDigit)) != 0) return r;  // would shift set bits out
    value = (value << bitsPerDigit) | uint64_t(d);
    ++digits;
    ++t;
    // A digit is never taken for a separator, whatever the flag matches.
    const int next = HexDigitValue(*t);
    if (next < 0 || next >= base) ScanSkipGroupSeparator(&t, spec.flag);
  }
  r.end = t;
  r.value = value;
  return r;
}

}  // namespace

ScanNumberResult ScanNumber(const char* t, const ScanNumberSpec& spec) {
  if (spec.bareI) return Decimal(t, spec);
  t = SkipBlanks(t);
  if (spec.letter == 'b') return Digits(t, spec, 1);
  if (spec.letter == 'o') return Digits(t, spec, 3);
  if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return Digits(t + 2, spec, 4);
  if (spec.letter == 'x' || spec.letter == 'X' || spec.letter == 'p') return Digits(t, spec, 4);
  return Decimal(t, spec);
}

}  // namespace zova
