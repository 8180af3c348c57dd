#pragma once
// LZNT1, the compression of NTFS compression units: chunks of 4096 output
// bytes, each with a 16-bit header (bits 0-11 the chunk's size - 3, bit 15
// set when compressed), compressed chunks as tag bytes of 8 tokens, literals
// or back-references whose offset/length split moves with the position in
// the chunk.
#include <cstdint>
#include <span>

namespace zova {

constexpr uint32_t kLznt1ChunkBytes = 4096;

// Fills dst (all of it, when the data holds enough) from the chunks in src.
// 0 when the wanted bytes were produced or a zero chunk header ended the
// data, -1 for malformed or short data. Output slots of short chunks keep
// what the caller put there.
int NtfsLznt1Decompress(std::span<uint8_t> dst, std::span<const uint8_t> src);

// The offset in the compressed unit of the chunk that holds decompressed
// offset `offset`, or -1 when the chunks before it run out of data.
int64_t Lznt1ChunkOffset(std::span<const uint8_t> unit, uint32_t offset);

}  // namespace zova
