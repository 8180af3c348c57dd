/*
 * Checks the base integer helpers at run time: joining and splitting 64-bit values, byte swaps,
 * floor division and comparison by halves. BaseSelfTestFailure runs the checks in order and gives
 * the label of the first that fails, or null. BaseSelfTest prints that label through FatalSelfTest
 * and turns the outcome into a bool.
 */
#include "base/selftest.h"

#include <cstdint>
#include <cstdio>

#include "base/bits.h"
#include "base/endian.h"

namespace zova {

// Flushes at once so the label is out even if the program ends abruptly afterwards. The result is
// always false, so a caller can return it directly as its own failure.
bool FatalSelfTest(const char* label) {
  std::fputs(label, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  return false;
}

namespace {

// Inputs go through volatile so that the compiler cannot fold the checks away.
template <class T>
T Opaque(T v) {
  // The volatile read makes the value unknown at compile time, so the helpers really run on it.
  volatile T x = v;
  return x;
}

// A second way to swap the bytes, kept apart from ByteSwap32 so that the two can be compared.
uint32_t SwapByShifts32(uint32_t v) {
  return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

// Quotients round down and remainders are never negative: -1 divided by FFFFFFFFh gives -1 with
// remainder FFFFFFFEh, since -FFFFFFFFh + FFFFFFFEh is -1.
struct DivCase {
  const char* label;
  int64_t value;
  int64_t quotient;
  uint32_t remainder;
};

// Floor division by FFFFFFFFh for each sign of the value and of the result.
constexpr DivCase kDivCases[] = {
    {"!idw-+-", int64_t(0x3456985618539874), 0x34569856, 0x4CAA30CA},
    {"!idw+-+", -int64_t(0x3456985618539874), -int64_t(0x34569857), 0xB355CF35},
    {"!idw+--", -1, -1, 0xFFFFFFFE},
    {"!idw--+", int64_t(0xFFFFFFFE), 0, 0xFFFFFFFE},
    {"!idw---", INT64_MIN, -int64_t(0x80000001), 0x7FFFFFFF},
    {"!idw---0", -int64_t(0xFFFFFFFF) * 3, -3, 0},
};

struct CmpCase {
  const char* label;
  uint64_t a, b;
  int expected;
};

// The first two rows fail if a half is compared as signed, and the third fails if the low half
// outweighs the high one.
constexpr CmpCase kCmpCases[] = {
    {"!qw_cmp.1", 0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, 1},
    {"!qw_cmp.2", 0x0000000180000000ull, 0x0000000100000000ull, 1},
    {"!qw_cmp.3", 0x00000000FFFFFFFFull, 0x0000000100000000ull, -1},
    {"!qw_cmp.4", 0x80000000FFFFFFFFull, 0x80000000FFFFFFFFull, 0},
};

}  // namespace

const char* BaseSelfTestFailure() {
  const uint64_t joined = MakeQword(Opaque(0x9ABCDEF0u), Opaque(0x12345678u));
  if (HighDword(joined) != 0x9ABCDEF0u || LowDword(joined) != 0x12345678u) return "!dwhi";
  if (int64_t(LowDword(joined)) != 0x12345678) return "!i2dd";
  const uint32_t v32 = Opaque(0x823456A1u);
  // Checked against the shifts and against a written-out result, so an error shared by both swaps
  // would still show.
  if (ByteSwap32(v32) != SwapByShifts32(v32) || ByteSwap32(v32) != 0xA1563482u) return "!bswp32";
  const uint16_t v16 = Opaque(uint16_t(0x83A7));
  if (ByteSwap16(v16) != uint16_t(((v16 & 0xFF) << 8) | (v16 >> 8))) return "!bswp16";
  for (const DivCase& c : kDivCases) {
    uint32_t r = 0;
    const int64_t q = FloorDivMod(Opaque(c.value), Opaque(0xFFFFFFFFu), &r);
    if (q != c.quotient || r != c.remainder) return c.label;
  }
  for (const CmpCase& c : kCmpCases) {
    const uint64_t a = Opaque(c.a), b = Opaque(c.b);
    if (CompareQwordHalves(HighDword(a), LowDword(a), HighDword(b), LowDword(b)) != c.expected) return c.label;
  }
  return nullptr;
}

bool BaseSelfTest() {
  const char* label = BaseSelfTestFailure();
  return label ? FatalSelfTest(label) : true;
}

}  // namespace zova
