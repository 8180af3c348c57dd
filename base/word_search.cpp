#include "base/word_search.h"

#include <cstring>

#include "base/endian.h"

namespace zova {
namespace {

using Lanes = uint32_t __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(Lanes) / sizeof(uint32_t);
constexpr size_t kStrideVectors = 4;
constexpr size_t kStrideBytes = kStrideVectors * sizeof(Lanes);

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

}  // namespace

size_t FindLe32Either(const uint8_t* data, size_t from, size_t end, uint32_t a, uint32_t b) {
  const Lanes va = Splat(HostOrder(a));
  const Lanes vb = Splat(HostOrder(b));
  size_t p = from;
  // Whole strides first; the one with a match is searched word by word.
  for (; end >= kStrideBytes && p <= end - kStrideBytes; p += kStrideBytes) {
    Lanes l[kStrideVectors];
    std::memcpy(l, data + p, kStrideBytes);
    const auto hit = (l[0] == va) | (l[0] == vb) | (l[1] == va) | (l[1] == vb) | (l[2] == va) | (l[2] == vb) |
                     (l[3] == va) | (l[3] == vb);
    uint64_t any[2];
    std::memcpy(any, &hit, sizeof any);
    if (any[0] | any[1]) break;
  }
  for (; end >= sizeof(uint32_t) && p <= end - sizeof(uint32_t); p += sizeof(uint32_t)) {
    const uint32_t w = LoadLe32(data + p);
    if (w == a || w == b) return p;
  }
  return end;
}

}  // namespace zova
