#include "ui/int_helpers.h"

namespace zova {
namespace {

// Floor division by a positive divisor.
__int128 FloorDiv(__int128 n, __int128 d) {
  __int128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}

}  // namespace

uint32_t FlagsUpdate(uint32_t& word, uint32_t mask, bool clear, bool set) {
  const uint32_t before = word & mask;
  if (clear)
    word &= ~mask;
  else if (set && before != mask)
    word |= mask;
  return before;
}

int32_t MulDivRound32(uint32_t a, uint32_t b, int32_t c) {
  if (b == 0) return c;
  return int32_t(FloorDiv(__int128(a) * c, b));
}

int64_t MulDivRound64(uint64_t a, uint64_t b, int64_t c) {
  if (b == 0) return c;
  return int64_t(FloorDiv(__int128(a) * c, __int128(b)));
}

}  // namespace zova
