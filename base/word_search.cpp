#include "base/word_search.h"

#include <cstring>

#include "base/endian.h"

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

}  // namespace

size_t FindLe32Either(const uint8_t* data, size_t from, size_t end, uint32_t a, uint32_t b) {
  // One compare per word for both: the bits a and b share, masked. A word
  // that only shares them is sorted out word by word.
  const uint32_t same = ~(a ^ b);
  const Lanes mask = Splat(HostOrder(same));
  const Lanes target = Splat(HostOrder(a & same));
  size_t p = from;
  for (; end >= kStrideBytes && p <= end - kStrideBytes; p += kStrideBytes) {
    const uint8_t* stride = data + p;
    const Lanes hit = Shares(stride, mask, target) | Shares(stride + sizeof(Lanes), mask, target) |
                      Shares(stride + 2 * sizeof(Lanes), mask, target) |
                      Shares(stride + 3 * sizeof(Lanes), mask, target);
    uint64_t any[2];
    std::memcpy(any, &hit, sizeof any);
    if (!(any[0] | any[1])) continue;
    for (size_t q = p; q < p + kStrideBytes; q += sizeof(uint32_t)) {
      const uint32_t w = LoadLe32(data + q);
      if (w == a || w == b) return q;
    }
  }
  for (; end >= sizeof(uint32_t) && p <= end - sizeof(uint32_t); p += sizeof(uint32_t)) {
    const uint32_t w = LoadLe32(data + p);
    if (w == a || w == b) return p;
  }
  return end;
}

}  // namespace zova
