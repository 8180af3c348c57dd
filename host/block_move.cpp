#include "host/block_move.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zova {
namespace {

constexpr uintptr_t kCacheLineMask = 63;
constexpr size_t kCacheLine = 64;
constexpr size_t kMisalignedPiece = 2048;

#if defined(__SSE2__)
// Whole cache lines of the destination, four 16-byte streaming stores each.
void StreamLines(uint8_t* to, const uint8_t* from, size_t lines) {
  for (size_t i = 0; i < lines * kCacheLine; i += kCacheLine) {
    const auto* s = reinterpret_cast<const __m128i*>(from + i);
    auto* d = reinterpret_cast<__m128i*>(to + i);
    const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
    const __m128i c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
    _mm_stream_si128(d, a);
    _mm_stream_si128(d + 1, b);
    _mm_stream_si128(d + 2, c);
    _mm_stream_si128(d + 3, e);
  }
  // Later loads and stores of this thread come after the streamed ones.
  _mm_sfence();
}
#endif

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

void StreamMove(void* dst, const void* src, size_t n) {
  auto* to = static_cast<uint8_t*>(dst);
  const auto* from = static_cast<const uint8_t*>(src);
  const bool overlap = to < from + n && from < to + n;
#if defined(__SSE2__)
  const size_t head = std::min(n, (kCacheLine - (reinterpret_cast<uintptr_t>(to) & kCacheLineMask)) & kCacheLineMask);
  if (!overlap && n - head >= kCacheLine) {
    std::memcpy(to, from, head);
    const size_t lines = (n - head) / kCacheLine;
    StreamLines(to + head, from + head, lines);
    const size_t done = head + lines * kCacheLine;
    std::memcpy(to + done, from + done, n - done);
    return;
  }
#endif
  BlockMove(to, from, n);
}

}  // namespace zova
