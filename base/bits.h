#pragma once
// Bit tests, 64-bit helpers and the scaling of positions between a large
// count and a small range (scroll bars, progress).
#include <cstdint>

namespace zova {

bool HasAtLeastNBits(uint32_t v, int n);
constexpr bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
int LowestSetBitIndex(uint32_t v);
int FloorLog2(uint32_t v);

constexpr uint64_t MakeQword(uint32_t hi, uint32_t lo) { return (uint64_t(hi) << 32) | lo; }
constexpr uint32_t LowDword(uint64_t v) { return uint32_t(v); }
constexpr uint32_t HighDword(uint64_t v) { return uint32_t(v >> 32); }
// Three-way compare of unsigned 64-bit values held as halves: -1, 0 or 1.
int CompareQwordHalves(uint32_t hiA, uint32_t loA, uint32_t hiB, uint32_t loB);
// Floor division with a non-negative remainder (divisor not 0).
int64_t FloorDivMod(int64_t value, uint32_t divisor, uint32_t* remainder);

int32_t ScaleToRange32(int32_t value, int32_t total, int32_t range);
int32_t ScaleFromRange32(int32_t position, int32_t range, int32_t total);
int32_t ScaleToRange64(int32_t range, uint64_t value, uint64_t total);
uint64_t ScaleFromRange64(int32_t position, int32_t range, uint64_t total);

template <class T>
constexpr T IfThenElse(bool flag, T a, T b) {
  return flag ? a : b;
}

}  // namespace zova
