#pragma once
// Format walks that follow an open file's own structure while the scan
// reads it: JPEG segments and entropy-coded data up to the EOI marker, PNG
// chunks up to IEND with its CRC, GIF blocks up to the trailer. A walk that
// reaches the end knows the file's exact size; one that meets bytes its
// format does not allow stops, and the file is ended by the markers the
// scan sees instead. The walk reads each byte once, whatever the sector
// boundaries.
#include <array>
#include <cstdint>

namespace zova {

enum class RawWalkKind : uint8_t { kNone, kJpeg, kPng, kGif };

struct RawWalk {
  RawWalkKind kind = RawWalkKind::kNone;
  bool broken = false;
  bool done = false;
  int64_t start = 0;
  int64_t position = 0;  // device position of the next byte the walk reads
  int64_t end = 0;       // with done: the position right after the file
  uint8_t step = 0;
  uint32_t skip = 0;  // bytes to pass over before the next structure
  uint32_t held = 0;  // bytes of a structure header gathered so far
  std::array<uint8_t, 16> header = {};
  uint32_t flags = 0;  // per-format bits
};

// The walk for a file of the type that begins at start, or one of kind
// kNone.
RawWalk RawWalkBegin(int32_t type, int64_t start);
// Feeds the bytes at device position at (the walk skips what it has read
// already and stops at a gap). True while the walk goes on.
bool RawWalkFeed(RawWalk& walk, const uint8_t* bytes, int64_t length, int64_t at);
// Whether the position lies inside a structure the walk has measured but
// not yet passed (a segment or chunk whose length it read).
bool RawWalkInside(const RawWalk& walk, int64_t position);

}  // namespace zova
