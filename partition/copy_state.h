#pragma once
// The rating of an on-disk structure and of its backup copy, and how two
// ratings compare.
#include <cstdint>

namespace zova {

using CopyState = int32_t;

constexpr CopyState kCopyAbsent = 0;
constexpr CopyState kCopyValid = 1;
constexpr CopyState kCopyValidSecond = 2;  // usable, not fully consistent
constexpr CopyState kCopyInvalid = 3;
constexpr CopyState kCopyCorrected = 4;  // usable after values were adjusted

// 1, 2 or 4.
constexpr bool CopyStateValid(CopyState s) { return s == kCopyValid || s == kCopyValidSecond || s == kCopyCorrected; }
// 1 or 2.
constexpr bool CopyStateStrict(CopyState s) { return s == kCopyValid || s == kCopyValidSecond; }

// Either is 0, both are equal, or both are strictly valid.
constexpr bool CopyStateCompatible(CopyState a, CopyState b) {
  return a == kCopyAbsent || b == kCopyAbsent || a == b || (CopyStateStrict(a) && CopyStateStrict(b));
}

// a ranks strictly above b. Invalid never ranks above anything, and a
// corrected copy ranks only above an absent one.
constexpr bool CopyStateBetter(CopyState a, CopyState b) {
  if (a == kCopyValid) return b != kCopyValid;
  if (a == kCopyValidSecond) return !CopyStateStrict(b);
  if (a == kCopyCorrected) return b == kCopyAbsent;
  return false;
}

}  // namespace zova
