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

// The places from p whose first and last bytes are the pattern's, one bit
// each.
__attribute__((target("avx2"))) uint32_t WideCandidates(const uint8_t* p, __m256i first, __m256i last) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kLast));
  return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
}

// Sixty-four places a step, each candidate tested where its bit says; the
// rest goes to the sixteen-byte search.
__attribute__((target("avx2"))) int64_t FindBytes4Wide(const uint8_t* data, int64_t from, int64_t end,
                                                       const std::array<uint8_t, 4>& pattern) {
  const __m256i first = _mm256_set1_epi8(char(pattern[0])), last = _mm256_set1_epi8(char(pattern[kLast]));
  int64_t i = from;
  for (; i + 2 * kWide + kLast <= end; i += 2 * kWide) {
    uint64_t hits = uint64_t(WideCandidates(data + i, first, last)) |
                    uint64_t(WideCandidates(data + i + kWide, first, last)) << kWide;
    for (; hits != 0; hits &= hits - 1) {
      const int64_t j = i + __builtin_ctzll(hits);
      if (At(data + j, pattern)) return j;
    }
  }
  return FindBytes4Lanes(data, i, end, pattern);
}

}  // namespace

void UsePlainRawByteSearch(bool plain) { plainOnly = plain; }

int64_t RawFindBytes4(const uint8_t* data, int64_t from, int64_t end, const std::array<uint8_t, 4>& pattern) {
  static const bool wide = CpuHasAvx2();
  return wide && !plainOnly ? FindBytes4Wide(data, from, end, pattern) : FindBytes4Lanes(data, from, end, pattern);
}

int32_t RawNonZeroLength(const uint8_t* data, int32_t length) {
  if (length > 0 && data[length - 1] != 0) return length;
  int32_t n = length;
  while (n >= kStride && !Any(Load(data + n - kStride) | Load(data + n - 3 * kLanes) | Load(data + n - 2 * kLanes) |
                              Load(data + n - kLanes)))
    n -= kStride;
  while (n > 0 && data[n - 1] == 0) --n;
  return n;
}

}  // namespace zova
