// Reflected 32-bit CRCs by folding: four 128-bit lanes of the message are
// carried forward with carry-less multiplies by x^n mod P, the last lane is
// reduced through the byte table. One routine serves every polynomial.
#include <immintrin.h>

#include "base/crc_fold.h"

#define ZOVA_TARGET_PCLMUL __attribute__((target("pclmul")))

namespace zova {

namespace {

constexpr size_t kLane = 16;
constexpr size_t kFourLanes = 4 * kLane;
constexpr uint64_t kLaneBits = 8 * kLane;

// x^n mod P, in the reflected form (x^0 is the top bit).
uint32_t XPowerMod(uint64_t n, uint32_t reflectedPolynomial) {
  uint32_t r = 0x80000000;
  for (; n; --n) r = (r & 1) ? (r >> 1) ^ reflectedPolynomial : r >> 1;
  return r;
}

// A 32-bit reflected remainder as the 64-bit multiplier the fold takes. The
// multiply of two reflected values comes out one power of x short, which the
// exponents below make up.
uint64_t Multiplier(uint64_t n, uint32_t reflectedPolynomial) {
  return uint64_t(XPowerMod(n, reflectedPolynomial)) << 32;
}

// Moving a lane `bits` further: its first eight bytes stand 64 bits above its
// last eight.
void MakePair(uint64_t* pair, uint64_t bits, uint32_t reflectedPolynomial) {
  pair[0] = Multiplier(bits + 63, reflectedPolynomial);
  pair[1] = Multiplier(bits - 1, reflectedPolynomial);
}

ZOVA_TARGET_PCLMUL inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

ZOVA_TARGET_PCLMUL inline __m128i Fold(__m128i lane, __m128i k, __m128i onto) {
  return _mm_xor_si128(_mm_xor_si128(onto, _mm_clmulepi64_si128(lane, k, 0x00)),
                       _mm_clmulepi64_si128(lane, k, 0x11));
}

ZOVA_TARGET_PCLMUL inline __m128i Pair(const uint64_t* pair) {
  return _mm_set_epi64x(int64_t(pair[1]), int64_t(pair[0]));
}

}  // namespace

CrcFoldConstants MakeCrcFoldConstants(uint32_t reflectedPolynomial) {
  CrcFoldConstants k;
  MakePair(k.across4, 4 * kLaneBits, reflectedPolynomial);
  MakePair(k.across1, kLaneBits, reflectedPolynomial);
  return k;
}

ZOVA_TARGET_PCLMUL uint32_t CrcFoldSteps(const Crc32Engine& engine, uint32_t reg, const uint8_t* p, size_t n) {
  if (n < kFourLanes) return CrcTableSteps(engine.table, reg, p, n);
  // The register joins the message at its first four bytes.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(reg)));
  __m128i x1 = Load(p + kLane);
  __m128i x2 = Load(p + 2 * kLane);
  __m128i x3 = Load(p + 3 * kLane);
  p += kFourLanes;
  n -= kFourLanes;
  const __m128i across4 = Pair(engine.fold.across4);
  for (; n >= kFourLanes; p += kFourLanes, n -= kFourLanes) {
    x0 = Fold(x0, across4, Load(p));
    x1 = Fold(x1, across4, Load(p + kLane));
    x2 = Fold(x2, across4, Load(p + 2 * kLane));
    x3 = Fold(x3, across4, Load(p + 3 * kLane));
  }
  const __m128i across1 = Pair(engine.fold.across1);
  x1 = Fold(x0, across1, x1);
  x2 = Fold(x1, across1, x2);
  x3 = Fold(x2, across1, x3);
  for (; n >= kLane; p += kLane, n -= kLane) x3 = Fold(x3, across1, Load(p));
  // The CRC of the remaining lane from a clear register is the lane mod P.
  uint8_t lane[kLane];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), x3);
  reg = CrcTableSteps(engine.table, 0, lane, kLane);
  return CrcTableSteps(engine.table, reg, p, n);
}

}  // namespace zova
