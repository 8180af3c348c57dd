/*
 * Finds room by walking the gaps between blocks, which the map keeps sorted by segment, so no free
 * list has to be maintained.
 */
#include "host/memory_arena.h"

#include <algorithm>

namespace zova {

MemoryArena::MemoryArena(uint16_t firstSegment, uint16_t endSegment) : first_(firstSegment), end_(endSegment) {}

std::optional<uint16_t> MemoryArena::allocate(uint16_t paragraphs) {
  uint32_t gapStart = first_;
  for (auto it = blocks_.begin();; ++it) {
    const uint32_t gapEnd = it == blocks_.end() ? end_ : it->first;
    // A request for 0 paragraphs matches no gap and ends with none; a block of length 0 would
    // share its segment with whatever is allocated there next.
    if (paragraphs > 0 && gapEnd - gapStart >= paragraphs) {
      blocks_.emplace_hint(it, uint16_t(gapStart), paragraphs);
      return uint16_t(gapStart);
    }
    if (it == blocks_.end()) return std::nullopt;
    gapStart = uint32_t(it->first) + it->second;
  }
}

bool MemoryArena::release(uint16_t segment) { return blocks_.erase(segment) == 1; }

uint16_t MemoryArena::largestFree() const {
  uint32_t largest = 0, gapStart = first_;
  for (const auto& [segment, paragraphs] : blocks_) {
    largest = std::max(largest, segment - gapStart);
    gapStart = uint32_t(segment) + paragraphs;
  }
  return uint16_t(std::max(largest, end_ - gapStart));
}

}  // namespace zova
