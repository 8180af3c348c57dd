#pragma once
// Arithmetic on counts and positions read from a disk. A damaged structure
// can hold any value, so a sum or product of them is either checked (false
// when it does not fit, out untouched) or saturated (held at the type's
// limit, which every bound check then rejects), never wrapped.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace zova {

template <std::integral T>
[[nodiscard]] constexpr bool CheckedAdd(T a, T b, T& out) {
  T sum{};
  if (__builtin_add_overflow(a, b, &sum)) return false;
  out = sum;
  return true;
}

template <std::integral T>
[[nodiscard]] constexpr bool CheckedMul(T a, T b, T& out) {
  T product{};
  if (__builtin_mul_overflow(a, b, &product)) return false;
  out = product;
  return true;
}

// a + b, held at the type's maximum or minimum when it does not fit.
template <std::integral T>
constexpr T SaturatingAdd(T a, T b) {
  T sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  if constexpr (std::is_signed_v<T>)
    if (b < 0) return std::numeric_limits<T>::min();
  return std::numeric_limits<T>::max();
}

// a × b, held at the type's maximum or minimum when it does not fit.
template <std::integral T>
constexpr T SaturatingMul(T a, T b) {
  T product{};
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  if constexpr (std::is_signed_v<T>)
    if ((a < 0) != (b < 0)) return std::numeric_limits<T>::min();
  return std::numeric_limits<T>::max();
}

// The part of length bytes from start that lies before limit (a device's or
// a volume's end): 0 when start is negative or at or past limit.
constexpr int64_t ClipLength(int64_t start, int64_t length, int64_t limit) {
  if (start < 0 || length <= 0 || start >= limit) return 0;
  return std::min(length, limit - start);
}

}  // namespace zova
