#pragma once
// The GPT header (92 bytes used, little-endian): its check, which rates it
// and in lenient mode moves a misplaced header, and the standard header for
// an LBA.
#include <cstddef>
#include <cstdint>

#include "partition/copy_state.h"

namespace zova {

constexpr uint32_t kGptHeaderBytes = 92;
constexpr uint32_t kGptEntryBytes = 128;

namespace gpt_offset {
constexpr size_t kSignature = 0;
constexpr size_t kRevision = 8;
constexpr size_t kHeaderSize = 12;
constexpr size_t kHeaderCrc = 16;
constexpr size_t kOwnLba = 24;
constexpr size_t kAlternateLba = 32;
constexpr size_t kFirstUsable = 40;
constexpr size_t kLastUsable = 48;
constexpr size_t kDiskGuid = 56;
constexpr size_t kEntryArrayLba = 72;
constexpr size_t kEntryCount = 80;
constexpr size_t kEntrySize = 84;
constexpr size_t kEntryArrayCrc = 88;
}  // namespace gpt_offset

// Field values; LBAs are taken as signed 64-bit.
struct GptHeaderFields {
  uint32_t headerSize = 0;
  int64_t ownLba = 0;
  int64_t alternateLba = 0;
  int64_t firstUsable = 0;
  int64_t lastUsable = 0;
  const uint8_t* diskGuid = nullptr;
  int64_t entryArrayLba = 0;
  uint32_t entryCount = 0;
  uint32_t entrySize = 0;
  uint32_t entryArrayCrc = 0;
};
GptHeaderFields GptHeaderRead(const uint8_t* header);

// header holds `bytes` bytes (at least the header size for a valid rating).
// Lenient mode may rewrite the own LBA and the entry array LBA.
CopyState GptHeaderCheck(uint8_t* header, size_t bytes, uint32_t sectorSize, bool strict, int64_t expectedLba,
                         int64_t diskSectors);
// Fills 92 bytes; disk GUID and both CRCs stay 0.
void GptHeaderBuild(uint8_t* header, uint32_t sectorSize, int64_t ownLba, int64_t diskSectors);

}  // namespace zova
