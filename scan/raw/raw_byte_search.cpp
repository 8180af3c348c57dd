#include "scan/raw/raw_byte_search.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "host/cpu_features.h"

namespace zova {
namespace {

using Lanes = uint8_t __attribute__((vector_size(16)));
constexpr int32_t kLanes = int32_t(sizeof(Lanes));
constexpr int32_t kStride = 4 * kLanes;
constexpr int32_t kPatternBytes = 4;
constexpr int32_t kLast = kPatternBytes - 1;

Lanes Splat(uint8_t b) {
  Lanes v;
  for (int32_t i = 0; i < kLanes; ++i) v[i] = b;
  return v;
}

Lanes Load(const uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool Any(Lanes v) {
  uint64_t words[2];
  std::memcpy(words, &v, sizeof words);
  return (words[0] | words[1]) != 0;
}

bool At(const uint8_t* p, const std::array<uint8_t, 4>& pattern) {
  return std::memcmp(p, pattern.data(), pattern.size()) == 0;
}

// The sixteen places from p whose first and last bytes are the pattern's.
Lanes Candidates(const uint8_t* p, Lanes first, Lanes last) {
  return Lanes(Load(p) == first) & Lanes(Load(p + kLast) == last);
}

int64_t FindIn(const uint8_t* data, int64_t from, int64_t to, const std::array<uint8_t, 4>& pattern) {
  for (int64_t j = from; j < to; ++j)
    if (At(data + j, pattern)) return j;
  return -1;
}

bool plainOnly = false;

int64_t FindBytes4Lanes(const uint8_t* data, int64_t from, int64_t end, const std::array<uint8_t, 4>& pattern) {
  const Lanes first = Splat(pattern[0]), last = Splat(pattern[kLast]);
  int64_t i = from;
  // Groups of places whose first and last bytes both lie in range; a group
  // where both match somewhere is searched place by place.
  for (; i + kStride + kLast <= end; i += kStride) {
    const Lanes hit = Candidates(data + i, first, last) | Candidates(data + i + kLanes, first, last) |
                      Candidates(data + i + 2 * kLanes, first, last) |
                      Candidates(data + i + 3 * kLanes, first, last);
    if (!Any(hit)) continue;
    const int64_t j = FindIn(data, i, i + kStride, pattern);
    if (j >= 0) return j;
  }
  // The rest sixteen places at a time, the last group moved back to end at
  // the range's end (its places before i were searched already).
  if (end - from < kLanes + kLast) return FindIn(data, i, end - kLast, pattern);
  while (i + kLast < end) {
    const int64_t at = std::min<int64_t>(i, end - kLanes - kLast);
    if (Any(Candidates(data + at, first, last))) {
      const int64_t j = FindIn(data, i, at + kLanes, pattern);
      if (j >= 0) return j;
    }
    i = at + kLanes;
  }
  return -1;
}

constexpr int32_t kWide = 32;

// Thirty-two bytes from p.
__attribute__((target("avx2"))) __m256i WideLoad(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The places from p whose first and last bytes are the pattern's, one byte
// of ones each.
__attribute__((target("avx2"))) __m256i WideMatches(const uint8_t* p, __m256i first, __m256i last) {
  const __m256i a = WideLoad(p);
  const __m256i b = WideLoad(p + kLast);
  return _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last));
}

// Those of two neighbouring groups, one bit each.
__attribute__((target("avx2"))) uint64_t WideBits(__m256i low, __m256i high) {
  return uint64_t(uint32_t(_mm256_movemask_epi8(low))) | uint64_t(uint32_t(_mm256_movemask_epi8(high))) << kWide;
}

// The first place from i whose candidate bit is set and that holds the
// pattern, or -1.
int64_t FirstAt(const uint8_t* data, int64_t i, uint64_t hits, const std::array<uint8_t, 4>& pattern) {
  for (; hits != 0; hits &= hits - 1) {
    const int64_t j = i + __builtin_ctzll(hits);
    if (At(data + j, pattern)) return j;
  }
  return -1;
}

// A hundred and twenty-eight places a step, their candidates looked at one
// by one only where there is some; then sixty-four a step; the rest goes to
// the sixteen-byte search.
__attribute__((target("avx2"))) int64_t FindBytes4Wide(const uint8_t* data, int64_t from, int64_t end,
                                                       const std::array<uint8_t, 4>& pattern) {
  const __m256i first = _mm256_set1_epi8(char(pattern[0])), last = _mm256_set1_epi8(char(pattern[kLast]));
  int64_t i = from;
  for (; i + 4 * kWide + kLast <= end; i += 4 * kWide) {
    const __m256i m0 = WideMatches(data + i, first, last), m1 = WideMatches(data + i + kWide, first, last);
    const __m256i m2 = WideMatches(data + i + 2 * kWide, first, last);
    const __m256i m3 = WideMatches(data + i + 3 * kWide, first, last);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
    if (_mm256_testz_si256(any, any)) continue;
    int64_t j = FirstAt(data, i, WideBits(m0, m1), pattern);
    if (j < 0) j = FirstAt(data, i + 2 * kWide, WideBits(m2, m3), pattern);
    if (j >= 0) return j;
  }
  for (; i + 2 * kWide + kLast <= end; i += 2 * kWide) {
    const int64_t j =
        FirstAt(data, i, WideBits(WideMatches(data + i, first, last), WideMatches(data + i + kWide, first, last)),
                pattern);
    if (j >= 0) return j;
  }
  return FindBytes4Lanes(data, i, end, pattern);
}

// The zero tail sixteen bytes at a time, then byte by byte.
int32_t NonZeroLengthLanes(const uint8_t* data, int32_t n) {
  while (n >= kStride && !Any(Load(data + n - kStride) | Load(data + n - 3 * kLanes) | Load(data + n - 2 * kLanes) |
                              Load(data + n - kLanes)))
    n -= kStride;
  while (n > 0 && data[n - 1] == 0) --n;
  return n;
}

// A hundred and twenty-eight bytes of the zero tail a step; the rest goes
// to the sixteen-byte test.
__attribute__((target("avx2"))) int32_t NonZeroLengthWide(const uint8_t* data, int32_t n) {
  constexpr int32_t kWideStride = 4 * kWide;
  for (; n >= kWideStride; n -= kWideStride) {
    const uint8_t* p = data + n - kWideStride;
    const __m256i any = _mm256_or_si256(_mm256_or_si256(WideLoad(p), WideLoad(p + kWide)),
                                        _mm256_or_si256(WideLoad(p + 2 * kWide), WideLoad(p + 3 * kWide)));
    if (!_mm256_testz_si256(any, any)) break;
  }
  return NonZeroLengthLanes(data, n);
}

}  // namespace

void UsePlainRawByteSearch(bool plain) { plainOnly = plain; }

int64_t RawFindBytes4(const uint8_t* data, int64_t from, int64_t end, const std::array<uint8_t, 4>& pattern) {
  static const bool wide = CpuHasAvx2();
  return wide && !plainOnly ? FindBytes4Wide(data, from, end, pattern) : FindBytes4Lanes(data, from, end, pattern);
}

int32_t RawNonZeroLength(const uint8_t* data, int32_t length) {
  if (length > 0 && data[length - 1] != 0) return length;
  static const bool wide = CpuHasAvx2();
  return wide && !plainOnly ? NonZeroLengthWide(data, length) : NonZeroLengthLanes(data, length);
}

}  // namespace zova
