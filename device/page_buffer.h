#pragma once
// Heap blocks whose usable address is 4096-aligned (DMA tables, parity work).
#include <cstddef>

namespace zova {

constexpr size_t kPageBytes = 4096;

// Stores the raw block through raw and returns the first aligned address in
// it; null (and a null raw block) when memory ran out.
void* PageAlignedAlloc(void** raw, size_t size);
// Frees the raw block and clears both variables.
void PageAlignedFree(void** raw, void** aligned);

}  // namespace zova
