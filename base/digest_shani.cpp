// SHA-1 and SHA-256 block kernels on the processor's SHA instructions. Each
// group of four rounds is one template instance, so that the round-function
// selector and the message-schedule steps are compile-time choices.
#include <immintrin.h>

#include <utility>

#include "base/digest.h"
#include "base/digest_blocks.h"

#define ZOVA_TARGET_SHA __attribute__((target("sha,ssse3,sse4.1")))
#define ZOVA_SHA_INLINE ZOVA_TARGET_SHA __attribute__((always_inline)) inline

namespace zova {

namespace {

constexpr int kShaGroupsSha1 = 20;
constexpr int kShaGroupsSha256 = 16;

ZOVA_SHA_INLINE __m128i LoadBlockPart(const uint8_t* p, int part) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
}

// The schedule words of the last four groups sit in m[g % 4]; the state is
// ABCD with E in the top lane of e[], the two e[] taking turns.
struct Sha1Regs {
  __m128i abcd;
  __m128i e[2];
  __m128i m[4];
};

template <int G>
ZOVA_SHA_INLINE void Sha1Group(Sha1Regs& r, const uint8_t* p, __m128i order) {
  if constexpr (G < 4) r.m[G] = _mm_shuffle_epi8(LoadBlockPart(p, G), order);
  __m128i& cur = r.e[G % 2];
  if constexpr (G == 0) {
    cur = _mm_add_epi32(cur, r.m[0]);
  } else {
    cur = _mm_sha1nexte_epu32(cur, r.m[G % 4]);
  }
  r.e[(G + 1) % 2] = r.abcd;
  if constexpr (G >= 3 && G <= 18) r.m[(G + 1) % 4] = _mm_sha1msg2_epu32(r.m[(G + 1) % 4], r.m[G % 4]);
  r.abcd = _mm_sha1rnds4_epu32(r.abcd, cur, G / 5);
  if constexpr (G >= 1 && G <= 16) r.m[(G + 3) % 4] = _mm_sha1msg1_epu32(r.m[(G + 3) % 4], r.m[G % 4]);
  if constexpr (G >= 2 && G <= 17) r.m[(G + 2) % 4] = _mm_xor_si128(r.m[(G + 2) % 4], r.m[G % 4]);
}

template <int... G>
ZOVA_SHA_INLINE void Sha1Rounds(Sha1Regs& r, const uint8_t* p, __m128i order, std::integer_sequence<int, G...>) {
  (Sha1Group<G>(r, p, order), ...);
}

// State as ABEF and CDGH, the order the round instruction takes.
struct Sha256Regs {
  __m128i abef;
  __m128i cdgh;
  __m128i m[4];
};

template <int G>
ZOVA_SHA_INLINE void Sha256Group(Sha256Regs& r, const uint8_t* p, __m128i order) {
  if constexpr (G < 4) r.m[G] = _mm_shuffle_epi8(LoadBlockPart(p, G), order);
  const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + 4 * G));
  __m128i msg = _mm_add_epi32(r.m[G % 4], k);
  r.cdgh = _mm_sha256rnds2_epu32(r.cdgh, r.abef, msg);
  if constexpr (G >= 3 && G <= 14) {
    const __m128i tail = _mm_alignr_epi8(r.m[G % 4], r.m[(G + 3) % 4], 4);
    r.m[(G + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(r.m[(G + 1) % 4], tail), r.m[G % 4]);
  }
  msg = _mm_shuffle_epi32(msg, 0x0E);
  r.abef = _mm_sha256rnds2_epu32(r.abef, r.cdgh, msg);
  if constexpr (G >= 1 && G <= 12) r.m[(G + 3) % 4] = _mm_sha256msg1_epu32(r.m[(G + 3) % 4], r.m[G % 4]);
}

template <int... G>
ZOVA_SHA_INLINE void Sha256Rounds(Sha256Regs& r, const uint8_t* p, __m128i order,
                                  std::integer_sequence<int, G...>) {
  (Sha256Group<G>(r, p, order), ...);
}

}  // namespace

ZOVA_TARGET_SHA void Sha1BlocksShaNi(uint32_t* state, const uint8_t* blocks, size_t count) {
  // Reverses the 16 bytes: big-endian words, W0 in the top lane.
  const __m128i order = _mm_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F);
  Sha1Regs r;
  r.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  r.e[0] = _mm_set_epi32(int(state[4]), 0, 0, 0);
  for (; count; --count, blocks += kHashBlockSize) {
    const __m128i abcdBefore = r.abcd;
    const __m128i eBefore = r.e[0];
    Sha1Rounds(r, blocks, order, std::make_integer_sequence<int, kShaGroupsSha1>{});
    r.e[0] = _mm_sha1nexte_epu32(r.e[0], eBefore);
    r.abcd = _mm_add_epi32(r.abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(r.abcd, 0x1B));
  state[4] = uint32_t(_mm_extract_epi32(r.e[0], 3));
}

ZOVA_TARGET_SHA void Sha256BlocksShaNi(uint32_t* state, const uint8_t* blocks, size_t count) {
  // Byte-swaps each 32-bit word.
  const __m128i order = _mm_set_epi64x(0x0C0D0E0F08090A0B, 0x0405060700010203);
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  Sha256Regs r;
  r.abef = _mm_alignr_epi8(cdab, efgh, 8);
  r.cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count; --count, blocks += kHashBlockSize) {
    const __m128i abefBefore = r.abef;
    const __m128i cdghBefore = r.cdgh;
    Sha256Rounds(r, blocks, order, std::make_integer_sequence<int, kShaGroupsSha256>{});
    r.abef = _mm_add_epi32(r.abef, abefBefore);
    r.cdgh = _mm_add_epi32(r.cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(r.abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(r.cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace zova
