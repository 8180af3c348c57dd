#pragma once
// Searches for little-endian 32-bit words on a 4-byte grid. Signatures in
// a scan are rare and the bytes around them arbitrary: a byte search for
// the first byte stops every 256 bytes of random data, while this compares
// sixteen words at a time (thirty-two where the processor has AVX2).
#include <cstddef>
#include <cstdint>

namespace zova {

// The first offset from + 4k (k >= 0, offset + 4 <= end) whose word is a
// or b; end when there is none.
size_t FindLe32Either(const uint8_t* data, size_t from, size_t end, uint32_t a, uint32_t b);
// Tests: the search without its wide kernel, which must answer the same.
void UsePlainWordSearch(bool plain);

}  // namespace zova
