#include "host/block_move.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zova {
namespace {

constexpr uintptr_t kCacheLineMask = 63;
constexpr size_t kMisalignedPiece = 2048;

}  // namespace

void BlockMove(void* dst, const void* src, size_t n) {
  auto* to = static_cast<uint8_t*>(dst);
  const auto* from = static_cast<const uint8_t*>(src);
  const uintptr_t distance = reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from);
  // Overlapping ranges need memmove's own order.
  const bool overlap = to < from + n && from < to + n;
  if ((distance & kCacheLineMask) == 0 || overlap) return void(std::memmove(to, from, n));
  // memmove, not memcpy: a compiler turns a memcpy of bounded size into a
  // string move.
  for (size_t done = 0; done < n; done += kMisalignedPiece)
    std::memmove(to + done, from + done, std::min(kMisalignedPiece, n - done));
}

}  // namespace zova
