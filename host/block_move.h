#pragma once
// memmove for the large copies between the machine's memory and program
// buffers. The C library's string-move path runs several times slower on
// some processors when the destination is not cache-line aligned relative to
// the source (a heap buffer against page-aligned memory), so such copies go
// in pieces below the size at which that path is taken.
#include <cstddef>

namespace zova {

void BlockMove(void* dst, const void* src, size_t n);

// The same move for a large destination that is read later as a whole, often
// by another processor: the stores pass the cache, so the destination's lines
// are neither fetched first nor taken back from the processor that read them
// last. Overlapping ranges, and processors without such stores, get BlockMove.
void StreamMove(void* dst, const void* src, size_t n);

}  // namespace zova
