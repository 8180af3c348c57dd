#pragma once
// Blocks of bytes that start on a page boundary, like the real first
// megabyte and the buffers devices move data through: copies between such
// blocks run whole cache lines at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace zova {

constexpr size_t kPageBlockAlignment = 4096;

struct PageBlockDelete {
  void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(kPageBlockAlignment)); }
};
using PageBlock = std::unique_ptr<uint8_t[], PageBlockDelete>;

// n bytes, cleared when asked; throws std::bad_alloc as new does.
inline PageBlock PageBlockAlloc(size_t n, bool cleared = false) {
  constexpr std::align_val_t kAlign{kPageBlockAlignment};
  return PageBlock(cleared ? new (kAlign) uint8_t[n]() : new (kAlign) uint8_t[n]);
}

}  // namespace zova
