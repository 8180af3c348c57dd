#pragma once
// The limits of the volume tree's containers. Passing one raises VfsLimitError
// with one of the fixed texts below; the container is left unchanged, tree
// operations leave their update bracket and let the exception travel.
#include <stdexcept>

namespace zova {

inline constexpr const char* kVfsIntLimitText = "Int Limit Exceeded";
inline constexpr const char* kVfsMaxStructText = "MaxStructSize Exceeded";
inline constexpr const char* kVfsMaxStruct64Text = "MaxStructSize Exceeded (64-bit version is needed)";
inline constexpr const char* kSegArrayTableText = "MaxStructSize Exceeded (1)";
inline constexpr const char* kSegArrayBlockText = "MaxStructSize Exceeded (2)";

class VfsLimitError : public std::runtime_error {
 public:
  explicit VfsLimitError(const char* text) : std::runtime_error(text) {}
};

}  // namespace zova
