#include "base/word_search.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "base/endian.h"
#include "host/cpu_features.h"

namespace zova {
namespace {

using Lanes = uint32_t __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(Lanes) / sizeof(uint32_t);
constexpr size_t kStrideBytes = 4 * sizeof(Lanes);

// The word as the bytes it stands for read in host order.
uint32_t HostOrder(uint32_t le) {
  uint8_t bytes[sizeof le];
  StoreLe32(bytes, le);
  uint32_t host = 0;
  std::memcpy(&host, bytes, sizeof host);
  return host;
}

Lanes Splat(uint32_t w) {
  Lanes v;
  for (size_t i = 0; i < kLanes; ++i) v[i] = w;
  return v;
}

// Per lane: the word at p has target's bits under mask. Loaded by value,
// so the words stay in registers.
Lanes Shares(const uint8_t* p, Lanes mask, Lanes target) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return Lanes((v & mask) == target);
}

bool plainOnly = false;

// The first word from p on the grid that is a or b, looked for word by word
// from the stride of candidates at p.
size_t FirstOf(const uint8_t* data, size_t p, size_t stride, uint32_t a, uint32_t b) {
  for (size_t q = p; q < p + stride; q += sizeof(uint32_t)) {
    const uint32_t w = LoadLe32(data + q);
    if (w == a || w == b) return q;
  }
  return SIZE_MAX;
}

constexpr size_t kWideBytes = 32;
constexpr size_t kWideStrideBytes = 4 * kWideBytes;

__attribute__((target("avx2"))) __m256i WideShares(const uint8_t* p, __m256i mask, __m256i target) {
  __m256i v;
  std::memcpy(&v, p, sizeof v);
  return _mm256_cmpeq_epi32(_mm256_and_si256(v, mask), target);
}

// A hundred and twenty-eight bytes a step: the word found, or SIZE_MAX with
// p where the sixteen-byte search goes on.
__attribute__((target("avx2"))) size_t FindSharedWide(const uint8_t* data, size_t& p, size_t end, uint32_t mask,
                                                      uint32_t target, uint32_t a, uint32_t b) {
  const __m256i m = _mm256_set1_epi32(int32_t(mask)), t = _mm256_set1_epi32(int32_t(target));
  for (; end >= kWideStrideBytes && p <= end - kWideStrideBytes; p += kWideStrideBytes) {
    const uint8_t* stride = data + p;
    const __m256i hit = _mm256_or_si256(_mm256_or_si256(WideShares(stride, m, t), WideShares(stride + kWideBytes, m, t)),
                                        _mm256_or_si256(WideShares(stride + 2 * kWideBytes, m, t),
                                                        WideShares(stride + 3 * kWideBytes, m, t)));
    if (_mm256_testz_si256(hit, hit)) continue;
    const size_t q = FirstOf(data, p, kWideStrideBytes, a, b);
    if (q != SIZE_MAX) return q;
  }
  return SIZE_MAX;
}

}  // namespace

void UsePlainWordSearch(bool plain) { plainOnly = plain; }

size_t FindLe32Either(const uint8_t* data, size_t from, size_t end, uint32_t a, uint32_t b) {
  // One compare per word for both: the bits a and b share, masked. A word
  // that only shares them is sorted out word by word.
  const uint32_t same = ~(a ^ b);
  const Lanes mask = Splat(HostOrder(same));
  const Lanes target = Splat(HostOrder(a & same));
  size_t p = from;
  static const bool wide = CpuHasAvx2();
  if (wide && !plainOnly) {
    const size_t q = FindSharedWide(data, p, end, HostOrder(same), HostOrder(a & same), a, b);
    if (q != SIZE_MAX) return q;
  }
  for (; end >= kStrideBytes && p <= end - kStrideBytes; p += kStrideBytes) {
    const uint8_t* stride = data + p;
    const Lanes hit = Shares(stride, mask, target) | Shares(stride + sizeof(Lanes), mask, target) |
                      Shares(stride + 2 * sizeof(Lanes), mask, target) |
                      Shares(stride + 3 * sizeof(Lanes), mask, target);
    uint64_t any[2];
    std::memcpy(any, &hit, sizeof any);
    if (!(any[0] | any[1])) continue;
    const size_t q = FirstOf(data, p, kStrideBytes, a, b);
    if (q != SIZE_MAX) return q;
  }
  for (; end >= sizeof(uint32_t) && p <= end - sizeof(uint32_t); p += sizeof(uint32_t)) {
    const uint32_t w = LoadLe32(data + p);
    if (w == a || w == b) return p;
  }
  return end;
}

}  // namespace zova
