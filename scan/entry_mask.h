#pragma once
// One bit per fixed-size entry of a group that passes a cheap test, found
// without a branch per entry: the test is unrolled over the group, so most
// groups of other data cost a few loads and no mispredicted jump.
#include <cstddef>
#include <cstdint>
#include <utility>

namespace zova {

// Bit i is set when test(first + i * kStride) holds, for i < kCount.
template <uint32_t kCount, size_t kStride, class Test>
uint32_t EntryMask(const uint8_t* first, Test test) {
  static_assert(kCount <= 32, "one bit per entry in 32 bits");
  return [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
    return ((uint32_t(test(first + kIndex * kStride)) << kIndex) | ...);
  }(std::make_index_sequence<kCount>());
}

}  // namespace zova
