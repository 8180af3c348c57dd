#pragma once
// Conventional memory handed out in paragraphs (DPMI 0100h/0101h): first
// fit between two segments, blocks never overlap.
#include <cstdint>
#include <map>
#include <optional>

namespace zova {

class MemoryArena {
 public:
  MemoryArena(uint16_t firstSegment, uint16_t endSegment);

  // The block's segment, or none when no free run is long enough.
  std::optional<uint16_t> allocate(uint16_t paragraphs);
  // False when no block starts at the segment.
  bool release(uint16_t segment);
  uint16_t largestFree() const;

 private:
  uint16_t first_;
  uint16_t end_;
  std::map<uint16_t, uint16_t> blocks_;  // segment -> paragraphs
};

}  // namespace zova
