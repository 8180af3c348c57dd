#pragma once
// The EXTENT_DATA item of a file: 21 bytes of header (generation, decoded
// size, compression, encryption, other encoding, type), then either the
// inline data or, for regular and preallocated extents, the logical disk
// address and size of the extent on disk and the part of it this item uses
// (offset into the decoded extent, number of bytes).
#include <cstdint>

namespace zova {

constexpr uint32_t kBtrfsExtentHeadBytes = 21;
constexpr uint32_t kBtrfsExtentRegularBytes = 53;

constexpr uint8_t kBtrfsExtentInline = 0;
constexpr uint8_t kBtrfsExtentRegular = 1;
constexpr uint8_t kBtrfsExtentPrealloc = 2;

struct BtrfsFileExtent {
  uint64_t ramBytes = 0;  // decoded size of the whole extent (inline: of the inline data)
  uint8_t compression = 0;
  uint8_t encryption = 0;
  uint16_t otherEncoding = 0;
  uint8_t type = 0;
  // Regular and preallocated.
  uint64_t diskBytenr = 0;  // 0: a hole
  uint64_t diskNumBytes = 0;
  uint64_t offset = 0;  // into the decoded extent
  uint64_t numBytes = 0;
  // Inline: the bytes as stored, inside the item.
  const uint8_t* inlineData = nullptr;
  uint32_t inlineBytes = 0;
};

// False for an item too short for its type.
bool BtrfsFileExtentParse(const uint8_t* item, uint32_t size, BtrfsFileExtent& out);

}  // namespace zova
