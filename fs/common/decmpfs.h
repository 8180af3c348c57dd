#pragma once
// Files compressed by the file system (decmpfs), as HFS+ and APFS store
// them: the header of a "com.apple.decmpfs" attribute, and the data it or
// the resource fork holds, expanded. zlib (types 3 and 4) is read.
#include <cstdint>
#include <span>
#include <vector>

#include "volume/fs_status.h"

namespace zova {

// Data that does not expand to its stated size.
constexpr FsStatus kDecmpfsDamaged = kFsNotMapped;
// What is expanded in memory at most; larger files are refused.
constexpr uint64_t kMaxExpandedBytes = uint64_t(1) << 30;

struct HfsCompression {
  bool present = false;  // the file has a decmpfs header
  uint32_t type = 0;
  uint64_t size = 0;  // uncompressed
};
// What a decmpfs attribute's header says (the header is little-endian on
// every file system that stores one).
HfsCompression HfsParseDecmpfsHeader(std::span<const uint8_t> attribute);

constexpr uint32_t kDecmpfsZlibInline = 3;
constexpr uint32_t kDecmpfsZlibResource = 4;

// The data of a decmpfs attribute of type 3, or of a type 4 resource fork;
// status 0x8005 when it does not expand to the stated size.
FsStatus HfsInflateInline(std::span<const uint8_t> attribute, uint64_t size, std::vector<uint8_t>& out);
FsStatus HfsInflateResourceFork(std::span<const uint8_t> fork, uint64_t size, std::vector<uint8_t>& out);

}  // namespace zova
