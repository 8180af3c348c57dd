/*
 * Does the arithmetic of template expressions and parses GUID text. Binary and unary operators are
 * chosen by code; add, subtract, multiply and negate run on unsigned words, where wrapping is
 * defined. Division and remainder share one helper so that they agree with each other.
 */
#include "editor/template_ops.h"

#include "base/endian.h"
#include "base/parse.h"

namespace zova {
namespace {

constexpr int kShiftLimit = 64;

// Floor division with a remainder that has the divisor's sign handling of
// the language: for a negative left side the remainder is (-left) mod right
// turned around. Computed on unsigned words so that no value overflows.
void Divide(int64_t left, int64_t right, int64_t* quotient, int64_t* remainder) {
  if (right == 0) {
    *quotient = 0;
    *remainder = 0;
    return;
  }
  if (right == -1) {  // the one quotient that overflows is INT64_MIN / -1
    *quotient = int64_t(0 - uint64_t(left));
    *remainder = 0;
    return;
  }
  if (left >= 0) {
    *quotient = left / right;
    *remainder = left % right;
    return;
  }
  // Left -7 by right 3: the magnitude 7 leaves 1, turned around to 3 - 1 = 2, and (-7 - 2) / 3
  // gives the quotient -3.
  const uint64_t magnitude = 0 - uint64_t(left);
  const uint64_t divisor = right < 0 ? 0 - uint64_t(right) : uint64_t(right);
  int64_t r = int64_t(magnitude % divisor);
  if (r != 0) r = int64_t(uint64_t(right) - uint64_t(r));
  *remainder = r;
  *quotient = int64_t(uint64_t(left) - uint64_t(r)) / right;
}

}  // namespace

int64_t TemplateBinary(int32_t code, int64_t left, int64_t right) {
  const uint64_t l = uint64_t(left);
  const uint64_t r = uint64_t(right);
  int64_t quotient = 0;
  int64_t remainder = 0;
  switch (code) {
    case kOpMul: return int64_t(l * r);
    case kOpDiv: Divide(left, right, &quotient, &remainder); return quotient;
    case kOpMod: Divide(left, right, &quotient, &remainder); return remainder;
    case kOpAdd: return int64_t(l + r);
    case kOpSub: return int64_t(l - r);
    // C++ leaves a shift by a negative count or by 64 and more undefined, so these give 0.
    case kOpShl: return right < 0 || right >= kShiftLimit ? 0 : int64_t(l << r);
    // Shifts in zeros, even for a negative left side: -1 by 60 gives 15.
    case kOpShr: return right < 0 || right >= kShiftLimit ? 0 : int64_t(l >> r);
    case kOpLt: return left < right;
    case kOpLe: return left <= right;
    case kOpGt: return left > right;
    case kOpGe: return left >= right;
    case kOpEq: return left == right;
    case kOpNe: return left != right;
    case kOpAnd: return int64_t(l & r);
    case kOpXor: return int64_t(l ^ r);
    case kOpOr: return int64_t(l | r);
    default: return 0;
  }
}

int64_t TemplateUnary(int32_t code, int64_t value) {
  switch (code) {
    case kOpPlus: return value;
    case kOpNegate: return int64_t(0 - uint64_t(value));
    case kOpComplement: return int64_t(~uint64_t(value));
    case kOpNot: return value == 0;
    default: return 0;
  }
}

namespace {

// Hex digits at p, between min and max of them; false otherwise.
bool HexGroup(const char*& p, int min, int max, uint64_t* value) {
  // p moves only on success. A digit beyond max is left for the next Expect, which then fails on
  // it.
  int n = 0;
  uint64_t v = 0;
  while (n < max && IsHexDigitChar(p[n])) v = v * 16 + uint64_t(HexDigitValue(p[n++]));
  if (n < min) return false;
  p += n;
  *value = v;
  return true;
}

bool Expect(const char*& p, char ch) {
  if (*p != ch) return false;
  ++p;
  return true;
}

}  // namespace

bool TemplateParseGuid(const char* text, uint8_t* guid) {
  const char* p = text;
  while (IsScanBlank(*p)) ++p;
  uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
  if (!Expect(p, '{') || !HexGroup(p, 1, 8, &a) || !Expect(p, '-') || !HexGroup(p, 1, 4, &b) ||
      !Expect(p, '-') || !HexGroup(p, 1, 4, &c) || !Expect(p, '-') || !HexGroup(p, 4, 4, &d) ||
      !Expect(p, '-') || !HexGroup(p, 12, 12, &e) || !Expect(p, '}'))
    return false;
  // Nothing is written before the whole text has matched. The first three groups are stored low
  // byte first, the rest in reading order: 01020304 becomes 04 03 02 01.
  StoreLe32(guid, uint32_t(a));
  StoreLe16(guid + 4, uint16_t(b));
  StoreLe16(guid + 6, uint16_t(c));
  StoreBe16(guid + 8, uint16_t(d));
  // e holds 48 bits; i = 0 takes the top byte with a shift of 40.
  for (int i = 0; i < 6; ++i) guid[10 + i] = uint8_t(e >> (8 * (5 - i)));
  return true;
}

}  // namespace zova
